// The per-frame widget build on the CPU, into writers over heap memory the size of the preview's
// widget buffers of one frame in flight:
// - BM_WidgetGeometryEightPaths/N: an effect of 8 emitters, each with a 1,024-node path, the
//   first emitter edited (its move gizmo, area outline and emission cone shown) and the paths of
//   N of them drawn with their lines, node spheres and arc extrusion while path editing is on.
//   N = 1 is the frame as the editor builds it (only the edited emitter's path is drawn); N = 8
//   draws every path and fills the line and node buffers, which then drop the rest.
// Counters: lines, vertices and nodes written per frame.
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "gizmos/widget_geometry.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kEmitters = 8;
constexpr uint32_t kPathNodes = 1024;

struct Frame {
    std::vector<widget_line_instance_t> lines = std::vector<widget_line_instance_t>(kWidgetLineBufferBytes / 32);
    std::vector<widget_vertex_t> vertices = std::vector<widget_vertex_t>(kWidgetVertexBufferBytes / 16);
    std::vector<uint32_t> indices = std::vector<uint32_t>(kWidgetIndexBufferBytes / 4);
    std::vector<widget_node_instance_t> nodes = std::vector<widget_node_instance_t>(kWidgetNodeBufferBytes / 28);
    vyr_emitter_path_s paths[kEmitters];
    std::unique_ptr<PathPreviewNodes> preview = std::make_unique<PathPreviewNodes>();

    Frame() {
        vyr_InitialiseVyrelightMemory(64 << 20, nullptr);
        for (uint32_t e = 0; e < kEmitters; e++) {
            vyr_emitter_path_s& path = paths[e];
            memset((void*)&path, 0, sizeof(path));
            vyr__initialise_path(&path);
            path.points.resize(kPathNodes);
            for (uint32_t i = 0; i < kPathNodes; i++) {
                const float a = 0.05f * (float)i;
                path.points.data[i] = {(1.0f + 0.1f * (float)e) * cosf(a), 0.01f * (float)i, sinf(a)};
            }
            vyr__build_path_nodes(&path);
        }
    }
    ~Frame() {
        for (vyr_emitter_path_s& path : paths) vyr__free_path_memory(&path);
        vyr__release_context_memory(false);
    }
};

void BM_WidgetGeometryEightPaths(benchmark::State& state) {
    Frame frame;
    widget_line_context_t lines = MakeWidgetLineContext(frame.lines.data(), kWidgetLineBufferBytes);
    widget_draw_context_t triangles = MakeWidgetDrawContext(frame.vertices.data(), kWidgetVertexBufferBytes, frame.indices.data(), kWidgetIndexBufferBytes);
    widget_mesh_context_t nodes = MakeWidgetMeshContext(frame.nodes.data(), kWidgetNodeBufferBytes);

    path_draw_input_t paths[kEmitters] = {};
    for (uint32_t e = 0; e < kEmitters; e++) {
        path_draw_input_t& p = paths[e];
        p.path = &frame.paths[e];
        p.draw_outlines = p.editing = p.extrusion_shown = true;
        p.selection_start = 100, p.selection_end = 120;
        p.hovered_node = p.context_node = -1;
        p.falloff_count = 4;
        p.gizmo_hovered = p.gizmo_active = vesk_widget_part_none;
        p.transform = true;
        p.scale = {1, 1, 1};
        p.position = {(float)e, 0, 0};
        p.path_rotation = p.morph_path_rotation = p.emitter_rotation = {1, 0, 0, 0};
        p.arc_size = 0.5f;
    }
    widget_emission_input_t emission = {};
    emission.emission_type = vyr_emission_point;
    emission.rotation = emission.path_rotation = {1, 0, 0, 0};
    emission.range = 1.0f;
    emission.scale = 1;
    widget_frame_input_t input = {};
    input.preview_drawn = input.effect_edited = input.emitter_edited = input.show_emitter_gizmo = input.draw_outlines = true;
    input.camera_position = {0, 2, 12};
    input.emission_type = vyr_emission_area;
    input.area = {1, 1, 1};
    input.gizmo_hovered = input.gizmo_active = vesk_widget_part_none;
    input.emitter_frame = {{1, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1};
    input.emission = &emission;
    input.path_nodes = frame.preview.get();

    widget_geometry_counts_t counts = {};
    for (auto _ : state) {
        // The first emitter's widgets and path through the frame build, the other paths after it,
        // as an effect with every emitter's path on show draws them.
        input.path = &paths[0];
        counts = BuildWidgetGeometry(input, lines, triangles, nodes);
        for (uint32_t e = 1; e < (uint32_t)state.range(0); e++) DrawPathSpline(paths[e], frame.preview.get(), lines, triangles, nodes, input.camera_position);
        benchmark::DoNotOptimize(frame.lines.data());
        benchmark::ClobberMemory();
    }
    state.counters["lines"] = (double)lines.count;
    state.counters["vertices"] = (double)triangles.vertex_count;
    state.counters["nodes"] = (double)nodes.count;
    (void)counts;
}
BENCHMARK(BM_WidgetGeometryEightPaths)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

} // namespace
