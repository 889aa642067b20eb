#include "platform/record/hash/frame_hash.h"

#include <cinttypes>
#include <cstdio>

#include "platform/record/output_file.h"

namespace host {

uint64_t hash_picture(const Picture& picture) {
    uint64_t h = 0xCBF29CE484222325u;
    auto add = [&h](const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001B3u;
    };
    add(picture.pixels, static_cast<size_t>(picture.width) * picture.height);
    add(&picture.dac[0][0], sizeof picture.dac);
    return h;
}

namespace {

class FrameHasher final : public FrameListener {
public:
    explicit FrameHasher(std::unique_ptr<OutputStream> output) : output_(std::move(output)) {}

    void frame_shown(const Picture& picture, uint64_t) override {
        std::fprintf(output_->file(), "%016" PRIx64 "\n", hash_picture(picture));
    }
    bool reads_refresh_pictures() const override { return false; }

    bool finish(std::string* error) override { return output_->commit(error); }
    void abandon() override { output_->discard(); }

private:
    std::unique_ptr<OutputStream> output_;
};

}  // namespace

std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error) {
    auto output = std::make_unique<OutputStream>();
    if (!output->open(path, "the frame hashes", "w", error)) return nullptr;
    return std::make_unique<FrameHasher>(std::move(output));
}

}  // namespace host
