#include "platform/record/hash/frame_hash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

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
    FrameHasher(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~FrameHasher() override {
        if (file_) std::fclose(file_);
    }

    void frame_shown(const Picture& picture, uint64_t) override {
        std::fprintf(file_, "%016" PRIx64 "\n", hash_picture(picture));
    }
    bool reads_refresh_pictures() const override { return false; }

    bool finish(std::string* error) override {
        const bool ok = std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (ok && closed) return true;
        *error = "cannot write the frame hashes " + path_;
        return false;
    }

private:
    std::FILE* file_;
    std::string path_;
};

}  // namespace

std::unique_ptr<FrameListener> make_frame_hasher(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        *error = "cannot write the frame hashes " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FrameHasher>(file, path);
}

}  // namespace host
