// What one frame of the die costs: render_frame from the erase to the flip,
// in virtual time, so the wait for the retrace costs nothing.
#include <benchmark/benchmark.h>

#include "emu/machine.h"
#include "fixed/matrix.h"
#include "raster/polygon.h"
#include "scene/frame.h"
#include "scene/model.h"
#include "vga/block.h"
#include "vga/mode.h"

namespace {

using namespace dieroll;

// The machine, the pages and the die as the director sets them up for a throw.
void set_up_scene() {
    host::machine_start(host::MachineSettings{}, nullptr);
    set_mode_x();
    if (!span_list.entries) alloc_span_buffer();
    draw_page = 1;
    shown_page = 0;
    draw_segment = page_set.segment[1];
    for (uint16_t segment : page_set.page_segment) {
        fill_rect(segment, 0, 0, 319, 161, 0);
        fill_rect(segment, 0, 162, 319, 239, 252);
    }
    die_size = 12;
    prepare_model();
    view_matrix = identity_matrix;
    object_matrix = identity_matrix;
    shadow_direction = {-30, -20, 20, 0};
    set_light_direction(&shadow_direction);
    die_box[0] = die_box[1] = shadow_box[0] = shadow_box[1] = {0, 0, 0, 0};
    label_flag = 0;
}

void count_frames(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The die of frame k: turned k times turn_x about x and turn_z about z (in
// decidegrees, cycling every 360 frames), centred at height y. Each frame
// starts from the identity, so that rounding does not pile up over millions
// of frames.
void pose(int k, int16_t turn_x, int16_t turn_z, Fixed y) {
    object_matrix = identity_matrix;
    rotate_x(&object_matrix, static_cast<int16_t>(k % 360 * turn_x));
    rotate_z(&object_matrix, static_cast<int16_t>(k % 360 * turn_z));
    object_matrix.m[1][3] = y;
    object_matrix.m[2][3] = -1536 * 65536;
}

// Tumbling in mid-air: one transform pass, no contact.
void BM_RenderFrameMidAir(benchmark::State& state) {
    set_up_scene();
    int k = 0;
    for (auto _ : state) {
        pose(k++, 17, 11, 0);
        matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
        render_frame(&frame_matrix, model_vertices);
    }
    count_frames(state);
}
BENCHMARK(BM_RenderFrameMidAir)->Unit(benchmark::kMicrosecond);

// Upright and turning about the vertical on the floor, a unit too low every
// frame: contact, lift and a second transform pass.
void BM_RenderFrameOnFloor(benchmark::State& state) {
    set_up_scene();
    int k = 0;
    for (auto _ : state) {
        pose(k++, 0, 0, 648 * 65536 + 1);
        rotate_y(&object_matrix, static_cast<int16_t>(k % 360 * 10));
        matrix_multiply(&view_matrix, &object_matrix, &frame_matrix);
        render_frame(&frame_matrix, model_vertices);
        floor_contact = 0;
    }
    count_frames(state);
}
BENCHMARK(BM_RenderFrameOnFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
