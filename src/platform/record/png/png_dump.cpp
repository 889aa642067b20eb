#include "platform/record/png/png_dump.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace host {

bool write_indexed_png(const std::string& path, const Picture& picture, std::string* error, int scale) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        *error = "cannot encode " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, picture.width * scale, picture.height * scale, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = widen_dac(picture.dac[i][0]);
        palette[i].green = widen_dac(picture.dac[i][1]);
        palette[i].blue = widen_dac(picture.dac[i][2]);
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(picture.width) * scale);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = &picture.pixels[y * picture.width];
        if (scale == 1) {
            png_write_row(png, const_cast<png_bytep>(in));
            continue;
        }
        for (int x = 0; x < picture.width; ++x) std::fill_n(&row[static_cast<size_t>(x) * scale], scale, in[x]);
        for (int copy = 0; copy < scale; ++copy) png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool prepare_dump_directory(const std::string& dir, std::string* error) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) {
        if (mkdir(dir.c_str(), 0777) != 0) {
            *error = "cannot create dump directory " + dir + ": " + std::strerror(errno);
            return false;
        }
    } else if (!S_ISDIR(info.st_mode)) {
        *error = "dump directory " + dir + " is not a directory";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write to dump directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool save_screenshot(const std::string& stem, int scale, std::string* message) {
    auto picture = std::make_unique<Picture>();
    capture_picture(picture.get());
    char frame[32];
    std::snprintf(frame, sizeof frame, "-frame%06llu", static_cast<unsigned long long>(machine_frames_shown()));
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::current_path(ec);
    const std::string base = (folder / (stem + frame)).string();
    std::string error;
    if (!write_indexed_png(base + ".png", *picture, &error)) {
        *message = "no screenshot: " + error;
        return false;
    }
    *message = "screenshot saved as " + base + ".png";
    if (scale > 1) {
        const std::string scaled = base + "-" + std::to_string(scale) + "x.png";
        if (!write_indexed_png(scaled, *picture, &error, scale)) {
            *message += "; " + error;
            return false;
        }
        *message += " and " + scaled;
    }
    return true;
}

namespace {

class FrameDumper final : public FrameListener {
public:
    explicit FrameDumper(std::string dir) : dir_(std::move(dir)) {}

    void frame_shown(const Picture& picture, uint64_t frame) override {
        if (!error_.empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
        write_indexed_png(dir_ + name, picture, &error_);
    }

    bool finish(std::string* error) override {
        *error = error_;
        return error_.empty();
    }

private:
    std::string dir_;
    std::string error_;
};

}  // namespace

std::unique_ptr<FrameListener> make_frame_dumper(const std::string& dir) {
    return std::make_unique<FrameDumper>(dir);
}

}  // namespace host
