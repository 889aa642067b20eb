#include "platform/record/hash/frame_hash.h"

#include <cstdio>
#include <cstring>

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

uint64_t PictureHasher::hash(const Picture& picture) {
    const uint64_t sum = rows_sum(picture);
    const uint64_t dac_word = dac_first_word(picture);
    if (!dac_known_ || dac_word != dac_first_word_ || std::memcmp(dac_, picture.dac, sizeof dac_) != 0) {
        std::memcpy(dac_, picture.dac, sizeof dac_);
        dac_first_word_ = dac_word;
        dac_share_ = frame_hash::share(&picture.dac[0][0], sizeof picture.dac, dac_word);
        dac_known_ = true;
    }
    return frame_hash::finish(sum + dac_share_, static_cast<uint32_t>(picture.width),
                              static_cast<uint32_t>(picture.height));
}

namespace {

class FrameHasher final : public FrameListener {
public:
    explicit FrameHasher(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    void frame_shown(const Picture& picture, uint64_t) override {
        // As "%016" PRIx64 "\n" would write it, without parsing that each time.
        uint64_t hash = hasher_->hash(picture);
        char line[17];
        for (int i = 15; i >= 0; --i, hash >>= 4) line[i] = "0123456789abcdef"[hash & 15];
        line[16] = '\n';
        std::fwrite(line, 1, sizeof line, output_->file());
    }
    bool reads_refresh_pictures() const override { return false; }

    bool finish(std::string* error) override { return output_->commit(error); }
    void abandon() override { output_->discard(); }

private:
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
