// Reading back the PNGs the program writes, for tests.
#pragma once
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace png_test {

// What is seen: RGB bytes, row by row; empty when unreadable.
inline std::vector<uint8_t> read_png_rgb(const std::filesystem::path& path, int* width = nullptr,
                                         int* height = nullptr) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    if (width) *width = static_cast<int>(image.width);
    if (height) *height = static_cast<int>(image.height);
    return rgb;
}

}  // namespace png_test
