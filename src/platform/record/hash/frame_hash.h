// --hash-frames: one line per frame the program showed, the hash of what the
// adapter displays (the 8-bit picture and the DAC), so that a run can be
// compared with another frame by frame whatever the display.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "emu/adapter.h"
#include "emu/machine.h"

namespace host {

// The hash of the picture's indices and its 768 DAC components, read a word
// at a time (frame_hash_words.h gives the definition), all of it afresh.
uint64_t hash_picture(const Picture& picture);

// The same hash for a run's pictures: the shares of rows whose stamps it
// has seen are kept, two per row, as a page-flipping program shows two
// pages in turn, each with the shares of its pieces of 64 pixels; a row
// that changed from one it kept is read again only where it changed. The
// sums of the last two pictures are kept too, so that a picture that
// changed from one of them in some rows is summed over those rows only.
class PictureHasher {
public:
    uint64_t hash(const Picture& picture);
    // The same hash of a picture read in place, which tells nothing of what
    // changed: what was read of the last two pages shown is kept, each piece
    // as it was and its share, and a piece is summed again only where it
    // differs from what was kept.
    uint64_t hash(const ShownRows& shown);

private:
    static constexpr int piece = 64;
    struct Kept {
        uint64_t stamp;  // 0: nothing kept
        uint64_t share;  // the sum of the pieces'
        uint64_t pieces[max_picture_width / piece];
    };
    struct Row {
        Kept kept[2];
        int older;  // the one to make way
    };
    // A page read in place: its pieces as read and their shares.
    struct Page {
        const uint8_t* pixels = nullptr;  // where it lies (ShownRows::pixels)
        int width = 0, height = 0;
        std::unique_ptr<uint8_t[]> kept;     // width x height of them
        std::unique_ptr<uint64_t[]> shares;  // pieces a row x height
        uint64_t sum = 0;                    // of the shares
    };
    // The sum of the rows' shares of a picture as a whole, by its stamp.
    struct Total {
        uint64_t stamp;  // 0: nothing kept
        uint64_t sum;
    };
    static uint64_t read_pieces(const Picture& picture, int y, Kept* kept, unsigned from, unsigned to);
    uint64_t changed_row_share(const Picture& picture, int y);
    uint64_t rows_sum(const Picture& picture);
    uint64_t each_row_sum(const Picture& picture);
    uint64_t dac_share(const uint8_t (*dac)[3], int width, int height);
    static void read_page(const ShownRows& shown, Page* page);
    static uint64_t read_changes(const ShownRows& shown, Page* page);

    Row rows_[max_picture_height] = {};
    Total totals_[2] = {};
    int older_total_ = 0;
    Page pages_[2];
    int older_page_ = 0;
    uint8_t dac_[256][3] = {};
    uint64_t dac_share_ = 0, dac_first_word_ = 0;
    bool dac_known_ = false;
};

// Which of the first pieces of 64 bytes of a line differ from those of
// kept: their indices, in order, into changed; returns how many. With
// 32-byte vectors where the processor has them; the portable way is the
// tests' measure of the other.
size_t find_changed_pieces(const uint8_t* line, const uint8_t* kept, size_t pieces, uint16_t* changed);
size_t find_changed_pieces_portably(const uint8_t* line, const uint8_t* kept, size_t pieces, uint16_t* changed);

// Writes the hashes to path as 16 hex digits a line; nullptr with a message
// when the file cannot be written.
std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error);

}  // namespace host
