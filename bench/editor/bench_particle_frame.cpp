// The whole editor on lavapipe (validation off) in a 1280x768 window with 10,000 and 100,000
// particles in the preview, with the preview's bloom on and off: the main thread's CPU time per
// rendered frame, the process's (lavapipe renders on its own threads) and the frames per second. The particles come from an instance source in place of
// the preview stage (a grid of small billboards 400 wide before the preview camera), so the figure
// is the renderer's and the editor's frame (feeding, upload, the frame graph, drawing, the
// interface), not the simulation's. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_particle_frame
#include <string.h>

#include <vector>

#include "editor_session.h"

namespace {

constexpr uint32_t kColumns = 400; // particles in a row of the grid

struct Particles {
    std::vector<vyr_instance_s> instances;
    uint32_t fed = 0;
    bool bloom = true;
};

void particle_source(void* user, const void** instances, uint32_t* count) {
    Particles* p = (Particles*)user;
    *instances = p->instances.data();
    *count = (uint32_t)p->instances.size();
    p->fed = *count;
}

// The preview's camera looks along +x from the origin: a wall of particles 8 units ahead.
void make_particles(Particles* s, uint32_t count) {
    const uint32_t kRows = count / kColumns;
    s->instances.resize(kColumns * kRows);
    for (uint32_t row = 0; row < kRows; ++row) {
        for (uint32_t column = 0; column < kColumns; ++column) {
            vyr_instance_s& p = s->instances[row * kColumns + column];
            memset(&p, 0, sizeof(p));
            p.position[0] = 8.0f + (float)((row * 7 + column * 13) % 17) * 0.01f;
            p.position[1] = -3.0f + 6.0f * (float)row / kRows;
            p.position[2] = -5.0f + 10.0f * (float)column / kColumns;
            p.quaternion[3] = 32767;
            const uint32_t size = (uint32_t)(0.04f * 511.984375f);
            p.size = size | size << 16;
            p.intensity = 255;
            p.alpha = 255u | 255u << 8 | 128u << 16;
        }
    }
}

// Gives the library's render resources the rows the particles read: one property row, one shape row
// and the colour-ramp image.
void prepare_rows(vyr_editor::Editor* e) {
    vyr_editor::vyr_library_render_resources_s* resources = &e->preview.library_render_resources;
    vyr_gpu_particle_properties_s properties = {};
    vyr_gpu_image_data_s shape = {};
    shape.uv[2] = shape.uv[3] = 1.0f;
    shape.frame_count = 1.0f;
    vyr_editor::vesk__vyr_upload_rows(e->app.context, &resources->particle_properties, &resources->particle_properties_index, &properties,
                                      sizeof(properties), sizeof(properties), "particle properties", "%zu\n");
    vyr_editor::vesk__vyr_upload_rows(e->app.context, &resources->image_data, &resources->image_data_index, &shape, sizeof(shape),
                                      sizeof(shape), "image data", "%zu\n");
    vyr_editor::vesk__vyr_build_color_ramps_texture(resources, e->document.library);
}

void on_frame(editor_bench::Session* session, int frame) {
    vyr_editor::Editor* e = &vyr_editor::editor;
    if (frame != 1) return;
    prepare_rows(e);
    e->preview.instance_source = particle_source;
    e->preview.instance_source_user = session->user;
    e->preview.bloom = ((Particles*)session->user)->bloom;
}

void on_close(editor_bench::Session*) { vyr_editor::editor.preview.instance_source = nullptr; }

void BM_EditorFrameWithParticles(benchmark::State& state) {
    Particles particles;
    make_particles(&particles, (uint32_t)state.range(0));
    particles.bloom = state.range(1) != 0;
    editor_bench::Session session;
    session.on_frame = on_frame;
    session.on_close = on_close;
    session.user = &particles;
    editor_bench::Run(state, &session);
    state.counters["particles_fed"] = particles.fed;
    state.counters["bloom"] = particles.bloom ? 1 : 0;
}
BENCHMARK(BM_EditorFrameWithParticles)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->ArgNames({"particles", "bloom"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
