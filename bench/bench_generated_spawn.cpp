// Particles generated per second from a spawn block and run, for a few emission shapes: the CPU
// road of GPU emitters at user spawn locations (and what the GPU's spawn shader does per thread).

#include <benchmark/benchmark.h>

#include <string.h>

#include "vyrelight.h"
#include "spawn/spawn_pipeline.h"

namespace {

// Times how fast one thread turns a fixed spawn block and run into particle rows. The benchmark
// argument is one of these values; make_block lays that shape's settings over defaults shared by
// all shapes, and the timed loop generates particles 0 to 1023. Block and run stay the same
// throughout, so each iteration does the same work over the same rows.
enum shape_case : int64_t { point_cone, area_surface, ellipse_uniform, cylinder_grid, user_cap_steps_3d };

vyr_gpu_spawn_block_s make_block(int64_t which) {
    vyr_gpu_spawn_block_s block;
    // Fields that a shape does not set stay zero, such as the grid points of every shape but
    // cylinder_grid.
    memset(&block, 0, sizeof block);
    block.uid_counter = 0x9E3779B9u;
    block.direction[1] = 1.0f;
    block.frame_length = 16.0f;
    // Must stay the reciprocal of frame_length, here 0.0625, as nothing derives one from the
    // other.
    block.inverse_frame_length = 1.0f / 16.0f;
    block.overall_scale = 1.0f;
    block.base_life = 1000.0f;
    block.life_variation = 500.0f;
    block.base_width = block.base_height = 1.0f;
    block.width_variation = 0.5f;
    block.spin[0] = 1.0f;
    block.spin_variation[0] = 0.5f;
    block.impulse = 2.0f;
    block.splatter = 0.25f;
    block.rotation[3] = block.orientation[3] = 1.0f;
    block.emitter_size[0] = block.emitter_size[1] = block.emitter_size[2] = 4.0f;
    block.step_axis[2] = 1.0f;
    block.angle_offset_roll = 6.2831855f;
    block.emission_direction = vyr_direction_outwards;
    switch (which) {
    case point_cone:
        block.emission_type = vyr_emission_point;
        block.flags = VYR_GPU_SPAWN_CONE;
        block.cone_cos = 0.5f;
        break;
    case area_surface:
        block.emission_type = vyr_emission_area;
        block.flags = VYR_GPU_SPAWN_SHAPE;
        // Replaces the outwards direction set for all shapes above.
        block.emission_direction = vyr_direction_surface;
        break;
    case ellipse_uniform:
        block.emission_type = vyr_emission_ellipse;
        block.flags = VYR_GPU_SPAWN_SHAPE | VYR_GPU_SPAWN_UNIFORM | VYR_GPU_SPAWN_FILL_AREA | VYR_GPU_SPAWN_NOISE | VYR_GPU_SPAWN_NOISE_OFFSETS;
        block.arc[0] = -1.0f;
        block.arc[1] = 1.0f;
        break;
    case cylinder_grid:
        block.emission_type = vyr_emission_cylinder;
        block.flags = VYR_GPU_SPAWN_SHAPE | VYR_GPU_SPAWN_GRID;
        // 32 x 8 x 1 gives 256 points, a quarter of the 1024 particles in a run.
        block.grid_points[0] = 32;
        block.grid_points[1] = 8;
        block.grid_points[2] = 1;
        block.arc[0] = 6.2831855f;
        break;
    // Takes user_cap_steps_3d and also any value outside the enum.
    default:
        block.emission_type = vyr_emission_user;
        block.flags = VYR_GPU_SPAWN_USER | VYR_GPU_SPAWN_EMISSION_STEPS | VYR_GPU_SPAWN_BILLBOARD_3D | VYR_GPU_SPAWN_RELATIVE_ANGLE;
        block.emission_range = 1.5f;
        block.divisions = 12;
        // The shift binds before the or, so this is 3 | 0x40 = 0x43: 3 in the low four bits, 4 in
        // the next four.
        block.distributions = 3u | 0x4u << 4;
        block.emission_jitter = 0.5f;
        break;
    }
    return block;
}

void BM_GenerateGpuSpawn(benchmark::State& state) {
    const vyr_gpu_spawn_block_s block = make_block(state.range(0));
    vyr_gpu_spawn_run_s run;
    memset(&run, 0, sizeof run);
    // Must match the loop bound and the sizes of rows and frames, which are indexed by j.
    run.count = 1024;
    run.none = VYR_NONE;
    run.position[0] = 5.0f;
    run.previous_position[0] = 4.0f;
    run.rotation = 0x5A82000000005A82ull;
    run.flags = VYR_GPU_RUN_ROTATED;
    static vyr_gpu_particle_spawn_s rows[1024];
    float frames[1024];
    for (auto _ : state) {
        for (uint32_t j = 0; j < 1024; j++) vyr__generate_gpu_spawn(&block, &run, nullptr, j, &rows[j], &frames[j]);
        benchmark::DoNotOptimize(rows);
        // Makes the compiler treat the rows as read, so their writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Counts particles, not iterations, so the reported rate is particles per second.
    state.SetItemsProcessed((int64_t)state.iterations() * 1024);
}
BENCHMARK(BM_GenerateGpuSpawn)
    ->Arg(point_cone)
    ->Arg(area_surface)
    ->Arg(ellipse_uniform)
    ->Arg(cylinder_grid)
    ->Arg(user_cap_steps_3d)
    ->ArgName("shape");

} // namespace
