// The whole editor on lavapipe (validation off) in a 1280x768 window with 10,000 and 100,000
// particles in the Preview window, the fed ones with the preview's bloom on and off: the main
// thread's CPU time per rendered frame, the process's (lavapipe renders on its own threads) and the
// frames per second.
// - BM_EditorFrameWithParticles: the particles come from an instance source in place of the
//   preview stage (a grid of small billboards 400 wide before the preview camera), so the figure is
//   the renderer's and the editor's frame (feeding, upload, the frame graph, drawing, the
//   interface), not the simulation's.
// - BM_EditorFrameWithLiveParticles: an effect of the open library plays in the preview stage,
//   edited as a user selects it, its emitter spawning as many particles a second as keep the count
//   steady at the figure: the simulation on the library's workers comes in too.
// Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/editor/editor_bench_particle_frame
#include <string.h>

#include <vector>

#include "editor_session.h"
#include "support/vyr/library_builder.h"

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
    vyr_editor::vyr_library_render_resources_s* resources = &e->preview.render.library_render_resources;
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

// The preview camera at the origin looking along +x, as the grid expects.
void aim_camera(vyr_editor::Editor* e) {
    vesk_camera_t& camera = e->preview.camera;
    camera.position = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.yaw = 0.0f;
    camera.pitch = 0.0f;
    camera.fov = 1.0471976f;
    vesk_CameraUpdateFront(&camera);
}

void on_frame(editor_bench::Session* session, int frame) {
    vyr_editor::Editor* e = &vyr_editor::editor;
    if (frame != 1) return;
    prepare_rows(e);
    aim_camera(e);
    e->preview.render.instance_source = particle_source;
    e->preview.render.instance_source_user = session->user;
    e->preview.render.bloom = ((Particles*)session->user)->bloom;
}

void on_close(editor_bench::Session*) { vyr_editor::editor.preview.render.instance_source = nullptr; }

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

constexpr float kLiveLifeMs = 2000.0f; // a particle's life; the rate is the count over it

struct Live {
    uint32_t count = 0;
    uint32_t peak = 0; // the most particles the stage held in a measured frame
};

// Frame 1: a fountain effect in the open library, selected into the preview as a click in the
// library tree does; then the stage's particle count is watched.
void on_live_frame(editor_bench::Session* session, int frame) {
    vyr_editor::Editor* e = &vyr_editor::editor;
    Live* live = (Live*)session->user;
    if (frame == 1) {
        vyr_library_s* library = e->document.library;
        const float rate = (float)live->count / (kLiveLifeMs / 1000.0f);
        vyr_effect_descriptor_s* effect = test_kit::Fountain(library, "Fountain", 1, rate, kLiveLifeMs, 2.0f);
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        test_kit::SetGraph(emitter, vyr_graph_base_width, 0.05f);
        test_kit::SetGraph(emitter, vyr_graph_base_height, 0.05f);
        vyr__update_all_library_graphs(library);
        vyr_editor::ReIndexRootParent(&e->history, library);
        vyr_editor::UpdateGPUImageData(&e->preview.render.library_render_resources, library);
        vyr_editor::PrepareColorRamps(library, &e->preview.render.library_render_resources);
        vyr_editor::SetCurrentEffect(EditContextOf(e), effect);
        return;
    }
    if (frame > editor_bench::kSettleFrames && e->preview.preview_stage) {
        uint32_t particles = 0;
        for (uint32_t layer = 0; layer < vyr_editor::kPreviewDepthLayers; ++layer) particles += e->preview.render.layer_instance_counts[layer];
        if (particles > live->peak) live->peak = particles;
    }
}

void BM_EditorFrameWithLiveParticles(benchmark::State& state) {
    Live live;
    live.count = (uint32_t)state.range(0);
    editor_bench::Session session;
    session.on_frame = on_live_frame;
    session.user = &live;
    session.settle_frames = 150; // the fountain fills up over a particle's life
    editor_bench::Run(state, &session);
    state.counters["live_particles_peak"] = live.peak;
}
BENCHMARK(BM_EditorFrameWithLiveParticles)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
