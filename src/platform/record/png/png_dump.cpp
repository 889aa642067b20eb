/*
 * Indexed pictures go through the encoder into memory and from there to disk in one piece, while
 * 32-bit colour pixels go row by row through libpng into a stdio stream. Both routes build on the
 * output helpers, which put a finished file in place by name, so a failure leaves no half picture
 * there. Screenshots use the first route once or twice. The per-frame dumper uses the same encoder
 * but keeps its buffer and folder between frames, and holds the first error until finish hands it
 * over.
 */
#include "platform/record/png/png_dump.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/quote.h"
#include "platform/record/output_file.h"
#include "platform/record/png/png_encoder.h"

namespace host {

bool write_indexed_png(const std::string& path, const Picture& picture, std::string* error, int scale) {
    PngFile file;
    if (scale == 1) {
        encode_indexed_png(picture.pixels, picture.width, picture.height, picture.dac, &file);
    } else {
        const int width = picture.width * scale;
        std::vector<uint8_t> scaled(static_cast<size_t>(width) * picture.height * scale);
        // Each target pixel takes the source pixel at its coordinates divided by scale, rounded
        // down: at scale 3, column 7 reads source column 2. The division must come before the
        // multiplication by picture.width, or rows would blend into each other.
        for (int y = 0; y < picture.height * scale; ++y)
            for (int x = 0; x < width; ++x)
                scaled[static_cast<size_t>(y) * width + x] = picture.pixels[y / scale * picture.width + x / scale];
        encode_indexed_png(scaled.data(), width, picture.height * scale, picture.dac, &file);
    }
    return write_whole_file(path, "the picture", file.bytes.get(), file.size, error);
}

bool write_rgb_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error) {
    // The whole file in one write, and whole or not at all: a reader never
    // finds half a picture.
    char buffer[65536];
    // Declared after buffer so that it is destroyed first: closing the stream on an early return
    // may still flush through buffer.
    OutputStream output;
    if (!output.open(path, "the picture", "wb", error)) return false;
    FILE* file = output.file();
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> line(static_cast<size_t>(width) * 3);
    // libpng reports errors by jumping back here, so a failure in a later png_ call also ends in
    // this branch. The null tests come first because png_jmpbuf needs a valid png. On return the
    // destructor of output removes the temporary file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot encode " + quoted(path);
        return false;
    }
    png_init_io(png, file);
    // Panels are large and flat: the fastest level with one filter loses little.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Sub stores each byte less the one a pixel to its left, so a flat stretch becomes zeros,
    // which even the fastest level packs well.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // The shifts pick red, green and blue in PNG's order: 0xFF102030 is stored as 10 20
            // 30.
            line[x * 3] = static_cast<png_byte>(p >> 16);
            line[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            line[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Data may still sit in the stdio buffer, so only the commit, which closes the stream, shows
    // whether all of it was written.
    return output.commit(error);
}

bool prepare_dump_directory(const std::string& dir, bool* created, std::string* error) {
    struct stat info;
    *created = false;
    if (stat(dir.c_str(), &info) != 0) {
        // mkdir makes one level only; a missing parent fails here with its own errno.
        if (mkdir(dir.c_str(), 0777) != 0) {
            *error = "cannot create the dump folder " + quoted(dir) + ": " + std::strerror(errno);
            return false;
        }
        *created = true;
    } else if (!S_ISDIR(info.st_mode)) {
        *error = "the dump folder " + quoted(dir) + " is not a folder";
        return false;
    }
    // Adding files to a folder takes both write and search permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write to the dump folder " + quoted(dir) + ": " + std::strerror(errno);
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
    // The error_code form does not throw; on failure folder is empty and base becomes a relative
    // name.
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
        // The unscaled file is already saved and stays if this one fails; the message then names
        // it along with the error.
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
    FrameDumper(std::string dir, bool created) : dir_(std::move(dir)), folder_(dir_, "the picture"), created_(created) {}

    void frame_shown(const Picture& picture, uint64_t frame) override {
        // After the first failure later frames are skipped, so error_ keeps the original cause.
        if (!error_.empty()) return;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
        // The row stamps let the encoder reuse what file_ remembers of rows from earlier frames,
        // so the same file_ must serve each call.
        encode_indexed_png(picture.pixels, picture.width, picture.height, picture.dac, &file_, picture.row_stamps);
        folder_.write(name, file_.bytes.get(), file_.size, &error_);
    }
    bool reads_refresh_pictures() const override { return false; }

    bool finish(std::string* error) override {
        *error = error_;
        return error_.empty();
    }

    // Nothing was dumped; a folder made for this run goes again.
    void abandon() override {
        // rmdir removes only an empty folder, so one that holds files survives.
        if (created_) rmdir(dir_.c_str());
    }

private:
    // Must stay declared before folder_, which is constructed from it.
    std::string dir_;
    OutputFolder folder_;
    bool created_;
    std::string error_;
    PngFile file_;  // kept: no fresh pages for every frame
};

}  // namespace

std::unique_ptr<FrameListener> make_frame_dumper(const std::string& dir, bool created) {
    return std::make_unique<FrameDumper>(dir, created);
}

}  // namespace host
