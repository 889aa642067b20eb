// What the fixed-point core costs per frame: transform_point over the 92
// model vertices of the default-size die, one matrix_multiply (view x
// object) and one rotation.
#include <benchmark/benchmark.h>

#include "fixed/matrix.h"
#include "scene/model.h"

namespace {

using namespace dieroll;

// A die turned off every axis and placed in front of the eye, as in a throw.
Matrix tumbling_matrix() {
    Matrix m = identity_matrix;
    rotate_x(&m, 347);
    rotate_y(&m, -1213);
    rotate_z(&m, 2671);
    m.m[0][3] = 40 << 16;
    m.m[1][3] = 500 << 16;
    m.m[2][3] = -300 << 16;
    return m;
}

void BM_transform_model_vertices(benchmark::State& state) {
    die_size = 12;
    prepare_model();
    const Matrix m = tumbling_matrix();
    Vec4 out[vertex_count];
    for (auto _ : state) {
        for (int i = 0; i < vertex_count; ++i) transform_point(&m, &model_vertices[i], &out[i]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertex_count);
}
BENCHMARK(BM_transform_model_vertices);

void BM_matrix_multiply(benchmark::State& state) {
    Matrix view = identity_matrix;
    rotate_x(&view, 150);
    const Matrix object = tumbling_matrix();
    Matrix out = identity_matrix;
    for (auto _ : state) {
        matrix_multiply(&view, &object, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_matrix_multiply);

void BM_rotate_z(benchmark::State& state) {
    Matrix m = tumbling_matrix();
    for (auto _ : state) {
        rotate_z(&m, 7);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_rotate_z);

}  // namespace

BENCHMARK_MAIN();
