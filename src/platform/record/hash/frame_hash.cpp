#include "platform/record/hash/frame_hash.h"

#include <cstdio>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/record/hash/frame_hash_words.h"
#include "platform/record/output_file.h"

namespace host {

namespace {

uint64_t dac_first_word(const Picture& picture) {
    return static_cast<uint64_t>(picture.height) * frame_hash::row_words(picture.width);
}

// Out of line: inlined into the loop over the rows, the pairs run short of
// registers.
[[gnu::noinline]] uint64_t row_share(const Picture& picture, int y) {
    return frame_hash::share(&picture.pixels[y * picture.width], static_cast<uint32_t>(picture.width),
                             static_cast<uint64_t>(y) * frame_hash::row_words(picture.width));
}

// The share of 64 pixels whose first word is word n: four pairs, the
// same sum as frame_hash::share() gives, without its loop.
inline uint64_t piece_share(const uint8_t* bytes, uint64_t n) {
    const uint64_t key = (n + 1) * frame_hash::word_key;
    uint64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t k = key + 2 * i * frame_hash::word_key;
        sum += frame_hash::fold_product(frame_hash::load_word(bytes + 16 * i) ^ k,
                                        frame_hash::load_word(bytes + 16 * i + 8) ^ (k + frame_hash::word_key));
    }
    return sum;
}

}  // namespace

uint64_t hash_picture(const Picture& picture) {
    uint64_t sum = 0;
    for (int y = 0; y < picture.height; ++y) sum += row_share(picture, y);
    sum += frame_hash::share(&picture.dac[0][0], sizeof picture.dac, dac_first_word(picture));
    return frame_hash::finish(sum, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
}

// Pieces [from, to) of row y read again into kept; returns by how much they
// moved its share, which the caller adds where it needs it.
[[gnu::always_inline]] inline uint64_t PictureHasher::read_pieces(const Picture& picture, int y, Kept* kept,
                                                                  unsigned from, unsigned to) {
    const uint8_t* pixels = &picture.pixels[y * picture.width];
    const uint64_t first_word = static_cast<uint64_t>(y) * frame_hash::row_words(picture.width);
    const unsigned width = static_cast<unsigned>(picture.width);
    uint64_t moved = 0;
    for (unsigned p = from; p < to; ++p) {
        const unsigned x0 = p * piece;
        const uint64_t share = x0 + piece <= width ? piece_share(pixels + x0, first_word + x0 / 8)
                                                   : frame_hash::share(pixels + x0, width - x0, first_word + x0 / 8);
        moved += share - kept->pieces[p];
        kept->pieces[p] = share;
    }
    return moved;
}

// A row not kept under its stamp: read again where it changed from one
// kept, else whole.
[[gnu::noinline]] uint64_t PictureHasher::changed_row_share(const Picture& picture, int y) {
    const uint64_t stamp = picture.row_stamps[y];
    if (stamp == 0) return row_share(picture, y);
    Row& row = rows_[y];
    const uint64_t was = picture.row_was[y];
    int from = 0, to = (picture.width + piece - 1) / piece;
    Kept* kept;
    if (was != 0 && (row.kept[0].stamp == was || row.kept[1].stamp == was)) {
        const int i = row.kept[0].stamp == was ? 0 : 1;
        kept = &row.kept[i];
        row.older = 1 - i;
        from = picture.row_from[y] / piece;
        to = (picture.row_to[y] + piece - 1) / piece;
    } else {
        kept = &row.kept[row.older];
        *kept = Kept{};
        row.older = 1 - row.older;
    }
    kept->share += read_pieces(picture, y, kept, static_cast<unsigned>(from), static_cast<unsigned>(to));
    kept->stamp = stamp;
    return kept->share;
}

uint64_t PictureHasher::rows_sum(const Picture& picture) {
    Total* from = nullptr;
    if (picture.stamp != 0) {
        for (Total& total : totals_) {
            if (total.stamp == picture.stamp) return total.sum;
            if (total.stamp == picture.was) from = &total;
        }
    }
    uint64_t sum = 0;
    bool summed = from != nullptr && picture.was != 0;
    if (summed) {
        // The rows that changed, each from a share kept under its stamp
        // before: the sum moves by the difference of the pieces read again.
        sum = from->sum;
        for (int k = 0; k < picture.changed_count && summed; ++k) {
            const int y = picture.changed[k];
            const uint64_t was = picture.row_was[y];
            Row& row = rows_[y];
            const int i = row.kept[0].stamp == was ? 0 : 1;
            summed = was != 0 && row.kept[i].stamp == was;
            if (!summed) break;
            Kept& kept = row.kept[i];
            row.older = 1 - i;
            const uint64_t moved =
                read_pieces(picture, y, &kept, picture.row_from[y] / piece, (picture.row_to[y] + piece - 1u) / piece);
            kept.share += moved;
            kept.stamp = picture.row_stamps[y];
            sum += moved;
        }
    }
    if (!summed) sum = each_row_sum(picture);
    if (picture.stamp != 0) {
        Total& to = from ? *from : totals_[older_total_];
        older_total_ = &to == &totals_[0] ? 1 : 0;
        to = Total{picture.stamp, sum};
    }
    return sum;
}

uint64_t PictureHasher::each_row_sum(const Picture& picture) {
    uint64_t sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint64_t stamp = picture.row_stamps[y];
        Row& row = rows_[y];
        // Which of the two holds it changes with the page: no branch there.
        const bool first = row.kept[0].stamp == stamp;
        if (stamp != 0 && (first || row.kept[1].stamp == stamp)) {
            row.older = first;
            sum += first ? row.kept[0].share : row.kept[1].share;
        } else {
            sum += changed_row_share(picture, y);
        }
    }
    return sum;
}

// The DAC's share, for pictures of the given shape: read again only when
// it changed.
uint64_t PictureHasher::dac_share(const uint8_t (*dac)[3], int width, int height) {
    const uint64_t dac_word = static_cast<uint64_t>(height) * frame_hash::row_words(static_cast<uint32_t>(width));
    if (!dac_known_ || dac_word != dac_first_word_ || std::memcmp(dac_, dac, sizeof dac_) != 0) {
        std::memcpy(dac_, dac, sizeof dac_);
        dac_first_word_ = dac_word;
        dac_share_ = frame_hash::share(&dac[0][0], sizeof dac_, dac_word);
        dac_known_ = true;
    }
    return dac_share_;
}

uint64_t PictureHasher::hash(const Picture& picture) {
    const uint64_t sum = rows_sum(picture) + dac_share(picture.dac, picture.width, picture.height);
    return frame_hash::finish(sum, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
}

namespace {

// Where 64 bytes differ, folded into 32 (one instruction each with 32-byte
// vectors, two without), and whether they differ at all.
typedef uint64_t Bytes32 __attribute__((vector_size(32), aligned(1)));
typedef uint64_t Bytes16 __attribute__((vector_size(16)));
[[gnu::always_inline]] inline void find_difference(const uint8_t* a, const uint8_t* b, Bytes32* differ) {
    *differ = (*reinterpret_cast<const Bytes32*>(a) ^ *reinterpret_cast<const Bytes32*>(b)) |
              (*reinterpret_cast<const Bytes32*>(a + 32) ^ *reinterpret_cast<const Bytes32*>(b + 32));
}
[[gnu::always_inline]] inline bool any_bit(const Bytes32& v) {
    const Bytes16 half = __builtin_shufflevector(v, v, 0, 1) | __builtin_shufflevector(v, v, 2, 3);
    return (half[0] | half[1]) != 0;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same with 32-byte vectors, whose test of all their bits is one
// instruction where the portable way needs five.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i difference_avx2(const uint8_t* a, const uint8_t* b) {
    const __m256i* x = reinterpret_cast<const __m256i*>(a);
    const __m256i* y = reinterpret_cast<const __m256i*>(b);
    return _mm256_or_si256(_mm256_xor_si256(_mm256_loadu_si256(x), _mm256_loadu_si256(y)),
                           _mm256_xor_si256(_mm256_loadu_si256(x + 1), _mm256_loadu_si256(y + 1)));
}

[[gnu::target("avx2")]] size_t find_changed_pieces_avx2(const uint8_t* line, const uint8_t* kept, size_t pieces,
                                                        uint16_t* changed) {
    size_t count = 0, p = 0;
    for (; p + 4 <= pieces; p += 4) {
        __m256i differ[4];
        for (size_t i = 0; i < 4; ++i) differ[i] = difference_avx2(line + 64 * (p + i), kept + 64 * (p + i));
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(differ[0], differ[1]), _mm256_or_si256(differ[2], differ[3]));
        if (_mm256_testz_si256(any, any)) continue;
        for (size_t i = 0; i < 4; ++i) {
            changed[count] = static_cast<uint16_t>(p + i);
            count += !_mm256_testz_si256(differ[i], differ[i]);
        }
    }
    for (; p < pieces; ++p) {
        const __m256i differ = difference_avx2(line + 64 * p, kept + 64 * p);
        changed[count] = static_cast<uint16_t>(p);
        count += !_mm256_testz_si256(differ, differ);
    }
    return count;
}
#endif

}  // namespace

// Four pieces are looked at together first, as most of them did not
// change; no branch is taken on a single piece, as which ones changed moves
// with the picture.
size_t find_changed_pieces_portably(const uint8_t* line, const uint8_t* kept, size_t pieces, uint16_t* changed) {
    size_t count = 0, p = 0;
    for (; p + 4 <= pieces; p += 4) {
        Bytes32 differ[4];
        for (size_t i = 0; i < 4; ++i) find_difference(line + 64 * (p + i), kept + 64 * (p + i), &differ[i]);
        if (!any_bit(differ[0] | differ[1] | differ[2] | differ[3])) continue;
        for (size_t i = 0; i < 4; ++i) {
            changed[count] = static_cast<uint16_t>(p + i);
            count += any_bit(differ[i]);
        }
    }
    for (; p < pieces; ++p) {
        Bytes32 differ;
        find_difference(line + 64 * p, kept + 64 * p, &differ);
        changed[count] = static_cast<uint16_t>(p);
        count += any_bit(differ);
    }
    return count;
}

size_t find_changed_pieces(const uint8_t* line, const uint8_t* kept, size_t pieces, uint16_t* changed) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return find_changed_pieces_avx2(line, kept, pieces, changed);
#endif
    return find_changed_pieces_portably(line, kept, pieces, changed);
}

namespace {

// Piece p of a line of pixels, whose first word is word first_word of the
// picture, read again: copied to what is kept and summed. Returns by how
// much its share moved.
[[gnu::always_inline]] inline uint64_t read_piece(const uint8_t* line, uint8_t* kept, uint64_t* shares, unsigned length,
                                                  uint64_t first_word, unsigned p) {
    constexpr unsigned piece = 64;
    const unsigned x0 = p * piece;
    uint64_t share;
    if (x0 + piece <= length) {
        std::memcpy(kept + x0, line + x0, piece);
        share = piece_share(line + x0, first_word + x0 / 8);
    } else {
        std::memcpy(kept + x0, line + x0, length - x0);
        share = frame_hash::share(line + x0, length - x0, first_word + x0 / 8);
    }
    const uint64_t moved = share - shares[p];
    shares[p] = share;
    return moved;
}

// The pieces of a line that differ from what is kept, read again.
uint64_t read_line(const uint8_t* line, uint8_t* kept, uint64_t* shares, unsigned length, uint64_t first_word) {
    constexpr unsigned piece = 64;
    uint16_t changed[max_picture_width * max_picture_height / piece];
    const size_t count = find_changed_pieces(line, kept, length / piece, changed);
    uint64_t moved = 0;
    for (size_t i = 0; i < count; ++i) moved += read_piece(line, kept, shares, length, first_word, changed[i]);
    const unsigned x = length / piece * piece;
    if (x < length && std::memcmp(line + x, kept + x, length - x) != 0)
        moved += read_piece(line, kept, shares, length, first_word, x / piece);
    return moved;
}

}  // namespace

// The page read afresh, all of it.
void PictureHasher::read_page(const ShownRows& shown, Page* page) {
    const unsigned width = static_cast<unsigned>(shown.width), pieces = (width + piece - 1) / piece;
    if (!page->kept) {
        page->kept.reset(new uint8_t[max_picture_width * max_picture_height]);
        page->shares.reset(new uint64_t[max_picture_width / piece * max_picture_height]);
    }
    page->width = shown.width;
    page->height = shown.height;
    page->sum = 0;
    for (int y = 0; y < shown.height; ++y) {
        uint64_t* shares = &page->shares[y * pieces];
        for (unsigned p = 0; p < pieces; ++p) {
            shares[p] = 0;
            page->sum += read_piece(shown.row(y), &page->kept[y * width], shares, width,
                                    y * uint64_t{frame_hash::row_words(width)}, p);
        }
    }
}

// The pieces that differ from the page kept, copied and summed again;
// returns by how much the sum moved.
uint64_t PictureHasher::read_changes(const ShownRows& shown, Page* page) {
    const unsigned width = static_cast<unsigned>(shown.width), height = static_cast<unsigned>(shown.height);
    const unsigned pieces = (width + piece - 1) / piece;
    if (shown.pitch == width && width % piece == 0) {
        // Rows of whole pieces one after another, as the kept rows are: the
        // words of the picture follow one another too, so they are one line.
        return read_line(shown.pixels, page->kept.get(), page->shares.get(), width * height, 0);
    }
    uint64_t moved = 0;
    for (unsigned y = 0; y < height; ++y)
        moved += read_line(shown.row(static_cast<int>(y)), &page->kept[y * width], &page->shares[y * pieces], width,
                           y * uint64_t{frame_hash::row_words(width)});
    return moved;
}

uint64_t PictureHasher::hash(const ShownRows& shown) {
    // The page that lies where this one does; else the one shown longer ago.
    // Either way only what differs from it is read.
    int i = pages_[0].pixels == shown.pixels ? 0 : pages_[1].pixels == shown.pixels ? 1 : older_page_;
    Page& page = pages_[i];
    older_page_ = 1 - i;
    if (page.width != shown.width || page.height != shown.height) read_page(shown, &page);
    else page.sum += read_changes(shown, &page);
    page.pixels = shown.pixels;
    return frame_hash::finish(page.sum + dac_share(shown.dac, shown.width, shown.height),
                              static_cast<uint32_t>(shown.width), static_cast<uint32_t>(shown.height));
}

namespace {

class FrameHasher final : public FrameListener {
public:
    explicit FrameHasher(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    // A capture of the frame, where one was taken for others (its rows
    // stamped, so that those not changed are not read again); else the rows
    // in place, which cost neither a copy nor the marks of every write.
    void frame_shown(const Picture& picture, uint64_t) override { write(hasher_->hash(picture)); }
    void frame_rows_shown(const ShownRows& rows, uint64_t) override { write(hasher_->hash(rows)); }
    bool reads_refresh_pictures() const override { return false; }
    bool reads_frame_pictures() const override { return false; }
    bool reads_frame_rows() const override { return true; }

    bool finish(std::string* error) override { return output_->commit(error); }
    void abandon() override { output_->discard(); }

private:
    void write(uint64_t hash) {
        // As "%016" PRIx64 "\n" would write it, without parsing that each time.
        char line[17];
        for (int i = 15; i >= 0; --i, hash >>= 4) line[i] = "0123456789abcdef"[hash & 15];
        line[16] = '\n';
        std::fwrite(line, 1, sizeof line, output_->file());
    }

    std::unique_ptr<OutputStream> output_;
    std::unique_ptr<PictureHasher> hasher_ = std::make_unique<PictureHasher>();
};

}  // namespace

std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error) {
    auto output = std::make_unique<OutputStream>();
    if (!output->open(path, "the frame hashes", "w", error)) return nullptr;
    return std::make_unique<FrameHasher>(std::move(output));
}

}  // namespace host
