// Writes pictures as 8-bit indexed PNG files whose palette is the DAC.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "emu/adapter.h"
#include "emu/machine.h"

namespace host {

// Writes picture to path, each pixel as scale x scale pixels; false with a
// message on failure.
bool write_indexed_png(const std::string& path, const Picture& picture, std::string* error, int scale = 1);

// Writes 0xAARRGGBB pixels, width a row, as an RGB PNG (the alpha is dropped).
bool write_rgb_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string* error);

// Writes the picture the adapter shows now into the current folder as
// STEM-frameNNNNNN.png, and scaled by scale as STEM-frameNNNNNN-Nx.png when
// scale > 1. *message says where they went, or why not.
bool save_screenshot(const std::string& stem, int scale, std::string* message);

// Checks that dir exists or makes it (*created says which), and that it can
// be written to.
bool prepare_dump_directory(const std::string& dir, bool* created, std::string* error);

// Writes DIR/frame-%06d.png for every frame the program showed; a run
// refused before its first frame removes dir again when it was created.
std::unique_ptr<FrameListener> make_frame_dumper(const std::string& dir, bool created);

}  // namespace host
