#include "platform/record/hash/frame_hash.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/record/hash/frame_hash_words.h"
#include "platform/record/output_file.h"

namespace host {

namespace {

uint64_t dac_first_word(const Picture& picture) {
    return static_cast<uint64_t>(picture.height) * frame_hash::row_words(picture.width);
}

// Out of line: inlined into the loop over the rows, the pairs run short of registers.
[[gnu::noinline]] uint64_t row_share(const Picture& picture, int y) {
    return frame_hash::share(&picture.pixels[y * picture.width], static_cast<uint32_t>(picture.width),
                             static_cast<uint64_t>(y) * frame_hash::row_words(picture.width));
}

}  // namespace

uint64_t hash_picture(const Picture& picture) {
    uint64_t sum = 0;
    for (int y = 0; y < picture.height; ++y) sum += row_share(picture, y);
    sum += frame_hash::share(&picture.dac[0][0], sizeof picture.dac, dac_first_word(picture));
    return frame_hash::finish(sum, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
}

uint64_t PictureHasher::hash(const Picture& picture) {
    uint64_t sum = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint64_t stamp = picture.row_stamps[y];
        Kept& kept = rows_[y];
        // Which of the two holds it changes with the page: no branch there.
        const bool first = kept.stamp[0] == stamp;
        if (stamp != 0 && (first || kept.stamp[1] == stamp)) {
            sum += first ? kept.share[0] : kept.share[1];
        } else {
            const uint64_t share = row_share(picture, y);
            sum += share;
            if (stamp != 0) kept = {{stamp, kept.stamp[0]}, {share, kept.share[0]}};
        }
    }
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
        std::fprintf(output_->file(), "%016" PRIx64 "\n", hasher_->hash(picture));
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
