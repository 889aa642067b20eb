// Shared set-up for the scene tests: a machine in the unchained mode with
// the pages set up as the director leaves them, a prepared size-12 die, and
// read-back of page pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emu/adapter.h"
#include "emu/machine.h"
#include "fixed/matrix.h"
#include "raster/polygon.h"
#include "scene/die.h"
#include "scene/frame.h"
#include "scene/model.h"
#include "vga/block.h"
#include "vga/mode.h"

namespace scene_test {

using namespace dieroll;

constexpr Fixed whole(int v) { return v * 65536; }

// The latch copy of the label takes whole column groups: its last column
// is that of label_right's group.
constexpr int label_copy_right = label_right | 3;

inline uint8_t pixel(uint16_t segment, int x, int y) {
    return host::plane_byte(x & 3, static_cast<uint16_t>((segment - 0xA000) * 16 + y * 80 + x / 4));
}

inline uint8_t background(int y) { return y < floor_row ? sky_entry : floor_entry; }

inline void paint_background(uint16_t segment) {
    fill_rect(segment, 0, 0, 319, floor_row - 1, sky_entry);
    fill_rect(segment, 0, floor_row, 319, 239, floor_entry);
}

// The 320 x 240 pixels of a page, row-major.
inline std::vector<uint8_t> page_pixels(uint16_t segment) {
    std::vector<uint8_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = pixel(segment, x, y);
    return pixels;
}

// Four-connected regions of exactly this colour.
inline int count_regions(std::vector<uint8_t> pixels, uint8_t colour) {
    int regions = 0;
    std::vector<int> stack;
    for (int start = 0; start < 320 * 240; ++start) {
        if (pixels[start] != colour) continue;
        ++regions;
        pixels[start] = static_cast<uint8_t>(~colour);
        stack.push_back(start);
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % 320, y = p / 320;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[0] >= 320 || n[1] < 0 || n[1] >= 240) continue;
                const int q = n[1] * 320 + n[0];
                if (pixels[q] != colour) continue;
                pixels[q] = static_cast<uint8_t>(~colour);
                stack.push_back(q);
            }
        }
    }
    return regions;
}

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::machine_start(host::MachineSettings{}, nullptr);
        set_mode_x();
        alloc_span_buffer();
        draw_page = 1;
        shown_page = 0;
        draw_segment = page_set.segment[1];
        paint_background(page_set.page_segment[0]);
        paint_background(page_set.page_segment[1]);

        prepare_model();
        object_matrix = identity_matrix;
        label_y = static_cast<int16_t>(170 - 4 * die_size);
        light_from({0, -20, 0, 0});
    }
    void TearDown() override { free_span_buffer(); }

    static void light_from(Vec4 direction) {
        shadow_direction = direction;
        set_light_direction(&shadow_direction);
    }

    static void place(Fixed x, Fixed y, Fixed z) {
        object_matrix.m[0][3] = x;
        object_matrix.m[1][3] = y;
        object_matrix.m[2][3] = z;
    }

    // Every vertex of the die at one world point: its projection is every
    // screen point, and the polygons are single points that draw nothing.
    static void collapse_to(Fixed x, Fixed y, Fixed z) {
        object_matrix = {};
        object_matrix.m[3][3] = 65536;
        place(x, y, z);
    }

    // As the director does it: compose, render, and return the page drawn.
    static uint16_t render() {
        const uint16_t page = draw_page;
        matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
        render_frame(&frame_matrix, model_vertices);
        return page;
    }
};

}  // namespace scene_test
