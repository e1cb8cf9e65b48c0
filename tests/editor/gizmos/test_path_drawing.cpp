// The path overlay: the Catmull-Rom strip's span rules (whole path, ranges, short paths), the
// extrusions, node colours and sizes by selection, hover and the weighted falloff, the transform
// gizmo by mode, and paths longer than the 2,048-node preview arrays drawn without writing past them.
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"
#include "support/editor/editor_fixture.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;
// The paths live in the particle library's memory.
using PathDrawing = test_kit::EditorTest;

// A built path of n control points along x (node i at (i, sin i, 0)).
struct sine_path {
    vyr_emitter_path_s path;
    sine_path(uint32_t n, bool backwards = false) {
        memset((void*)&path, 0, sizeof(path));
        vyr__initialise_path(&path);
        if (backwards) path.flags |= VYR_PATH_REVERSE_DIRECTION;
        path.points.resize(n);
        for (uint32_t i = 0; i < n; i++) path.points.data[i] = {(float)i, sinf((float)i), 0.0f};
        vyr__build_path_nodes(&path);
    }
    ~sine_path() { vyr__free_path_memory(&path); }
};


path_draw_input_t plain_input(const vyr_emitter_path_s* path) {
    path_draw_input_t in = {};
    in.path = path;
    in.draw_outlines = true;
    in.selection_start = in.selection_end = in.hovered_node = in.context_node = -1;
    in.falloff_count = 4;
    in.gizmo_hovered = in.gizmo_active = vesk_widget_part_none;
    in.scale = {1, 1, 1};
    in.path_rotation = in.morph_path_rotation = in.emitter_rotation = {1, 0, 0, 0};
    in.rotate_axes[0] = {1, 0, 0}, in.rotate_axes[1] = {0, 1, 0}, in.rotate_axes[2] = {0, 0, 1};
    in.rotate_tangent = {1, 0, 0};
    return in;
}

TEST_F(PathDrawing, SplineSpanRules) {
    float x[10], y[10], z[10];
    for (int i = 0; i < 10; i++) x[i] = (float)i, y[i] = 0, z[i] = 0;
    struct {
        const char* name;
        int32_t count, first, last;
        uint32_t lines;
        float start_x, end_x; // where the strip starts and where its closing line lands
    } cases[] = {
        {"whole path", 10, 0, -1, 70, 1, 8},
        {"last past the end", 10, 0, 20, 70, 1, 8},
        {"range 3..6", 10, 3, 6, 30, 3, 6},
        {"range 0..4", 10, 0, 4, 30, 1, 4},
        {"range 5..end", 10, 5, -1, 30, 5, 8},
        {"one node", 10, 4, 4, 0, 0, 0},
        {"four nodes", 4, 0, -1, 10, 1, 2},
        {"three nodes", 3, 0, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        writers w(256, 16, 64, 16);
        PushWidgetPathSpline(w.lines, x, y, z, c.count, {0, 0, 0}, 0.01f, kPathColourLine, 10, c.first, c.last);
        ASSERT_EQ(w.lines.count, c.lines) << c.name;
        if (!c.lines) continue;
        EXPECT_NEAR(w.start(0).x, c.start_x, 1e-5f) << c.name;
        EXPECT_NEAR(w.end(c.lines - 1).x, c.end_x, 1e-5f) << c.name;
        for (uint32_t i = 1; i < c.lines; i++) ASSERT_LE(w.start(i).x, c.end_x + 1e-4f) << c.name << ": the strip never runs past its end node";
    }
}

TEST_F(PathDrawing, Extrusions) {
    sine_path p(6);
    const vyr_quaternion_t identity = {1, 0, 0, 0};
    const float* x = p.path.nodes.x;
    const float* y = p.path.nodes.y;
    const float* z = p.path.nodes.z;
    writers arc;
    PushWidgetPathArcExtrusion(arc.lines, x, y, z, 6, 1.0f, 0, {1, 1, 1}, {0, 0, 0}, &identity, &identity, true, {0, 0, 0}, 0.01f, 1, 32, 8);
    EXPECT_EQ(arc.lines.count, 9u * 32u) << "nine arcs of 32 lines: no sample lies on the Y axis";
    float ax[4] = {0, 0, 0, 0}, ay[4] = {0, 1, 2, 3}, az[4] = {0, 0, 0, 0};
    writers on_axis;
    PushWidgetPathArcExtrusion(on_axis.lines, ax, ay, az, 4, 1.0f, 0, {1, 1, 1}, {0, 0, 0}, &identity, &identity, false, {0, 0, 0}, 0.01f, 1, 32, 8);
    EXPECT_EQ(on_axis.lines.count, 0u) << "samples on the local Y axis draw no arc";
    writers linear;
    PushWidgetPathLinearExtrusion(linear.lines, x, y, z, 6, 0.5f, {1, 1, 1}, {0, 0, 0}, &identity, &identity, false, {0, 0, 0}, 0.01f, 1, 10);
    EXPECT_EQ(linear.lines.count, 2u * 30u);
    EXPECT_NEAR(linear.start(0).x, x[1] + 0.25f, 1e-5f);
    EXPECT_NEAR(linear.start(30).x, x[1] - 0.25f, 1e-5f);

    // The overlay draws an extrusion only strictly above 0.001.
    PathPreviewNodes* nodes = new PathPreviewNodes();
    for (float arc_size : {0.001f, 0.5f}) {
        writers w;
        path_draw_input_t in = plain_input(&p.path);
        in.extrusion_shown = true;
        in.arc_size = arc_size;
        DrawPathSpline(in, nodes, w.lines, w.draw, w.nodes, {0, 0, 10});
        EXPECT_EQ(w.lines.count, arc_size > 0.001f ? 30u + 9u * 32u : 30u) << arc_size;
    }
    delete nodes;
}

TEST_F(PathDrawing, ShortPathDrawsNothingAndKeepsTheArrays) {
    sine_path p(3);
    auto nodes = std::make_unique<PathPreviewNodes>();
    nodes->preview.count = 7;
    nodes->preview.x[0] = 42;
    writers w;
    path_draw_input_t in = plain_input(&p.path);
    in.editing = true;
    DrawPathSpline(in, nodes.get(), w.lines, w.draw, w.nodes, {0, 0, 10});
    EXPECT_EQ(w.lines.count + w.nodes.count + w.draw.vertex_count, 0u);
    EXPECT_EQ(nodes->preview.count, 7u);
    EXPECT_EQ(nodes->preview.x[0], 42.0f);
}

TEST_F(PathDrawing, NodeColoursAndSizes) {
    sine_path p(8);
    auto nodes = std::make_unique<PathPreviewNodes>();
    writers w;
    path_draw_input_t in = plain_input(&p.path);
    in.draw_outlines = false; // editing with outlines off: nodes and no lines
    in.editing = true;
    in.selection_start = 2, in.selection_end = 3;
    in.hovered_node = 5;
    in.context_node = 7;
    const vesk_vec3 camera = {3.5f, 0, 1}; // 1 from the offset along z... distance from the origin
    DrawPathSpline(in, nodes.get(), w.lines, w.draw, w.nodes, camera);
    EXPECT_EQ(w.lines.count, 0u);
    ASSERT_EQ(w.nodes.count, 8u) << "no hovered-node marker over an inner node while editing";
    const float b = fmaxf(0.003f, 0.005f * sqrtf(3.5f * 3.5f + 1));
    struct {
        int node;
        uint32_t colour;
        float size;
    } expected[] = {
        {0, kPathColourEndNode, 1.25f * b},           {1, kPathColourNode, b},
        {2, kPathColourSelectedNode, 1.5f * b},       {3, kPathColourSelectedNode, 1.5f * b},
        {5, kPathColourHoveredNode, 1.5f * b},        {7, kPathColourHoveredNode, 1.5f * b * 1.25f},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(w.node_memory[e.node].colour, e.colour) << e.node;
        EXPECT_NEAR(w.node_memory[e.node].scale[0], e.size, 1e-6f) << e.node;
        EXPECT_EQ(w.node_memory[e.node].position[0], nodes->preview.x[e.node]);
    }
    // Over the last node while editing, the marker is drawn.
    writers marked;
    in.hovered_node = 7;
    DrawPathSpline(in, nodes.get(), marked.lines, marked.draw, marked.nodes, camera);
    EXPECT_EQ(marked.nodes.count, 9u);
}

TEST_F(PathDrawing, TransformGizmoAndWeightedFalloff) {
    sine_path p(12, /*backwards*/ true);
    auto nodes = std::make_unique<PathPreviewNodes>();
    path_draw_input_t in = plain_input(&p.path);
    in.draw_outlines = false;
    in.transform_open = true;
    in.selection_start = in.selection_end = 5;
    in.gizmo_world_position = {5, 0, 0};
    in.offset = {0, 0, 0};
    struct {
        const char* name;
        int32_t mode, type;
        uint32_t lines, vertices;
    } cases[] = {
        {"translate, weighted", path_transform_translate, path_translate_weighted, 0, 3 * 52},
        {"scale", path_transform_scale, path_scale_whole, 36, 3 * 14},
        {"rotate", path_transform_rotate, path_rotate_whole, 144, 0},
        {"split rotate", path_transform_rotate, path_rotate_split, 96, 0},
    };
    for (const auto& c : cases) {
        writers w;
        in.transform_mode = c.mode;
        in.translate_type = in.rotate_type = in.scale_type = c.type;
        DrawPathSpline(in, nodes.get(), w.lines, w.draw, w.nodes, {5, 0, 10});
        EXPECT_EQ(w.lines.count, c.lines) << c.name;
        EXPECT_EQ(w.draw.vertex_count, c.vertices) << c.name;
        ASSERT_EQ(w.nodes.count, 12u) << c.name;
        // A reversed path: node j of the overlay is built node j (the library built it from the last
        // control point), in path space.
        EXPECT_EQ(w.node_memory[0].position[0], p.path.nodes.x[0]) << c.name;
        EXPECT_EQ(w.node_memory[0].position[0], p.path.points.data[11].x) << c.name;
        if (c.mode == path_transform_translate) {
            // Weighted, falloff 4: the node next to the selection (d = 1) has s = 0.84375.
            const float s = 0.84375f;
            const uint32_t colour = 0xffff0000u | ((200u + (uint32_t)(55 * s)) << 8) | (100u + (uint32_t)(155 * s));
            EXPECT_EQ(w.node_memory[4].colour, colour);
            EXPECT_EQ(w.node_memory[1].colour, kPathColourNode) << "4 nodes away: plain";
            EXPECT_EQ(w.node_memory[5].colour, kPathColourSelectedNode);
        }
    }
    // Split rotation with the selection at node 0 draws only the ring after it.
    writers first;
    in.selection_start = in.selection_end = 0;
    DrawPathSpline(in, nodes.get(), first.lines, first.draw, first.nodes, {5, 0, 10});
    EXPECT_EQ(first.lines.count, 48u);
    EXPECT_EQ(first.line_memory[0].colour, 0xffe6a032u);
}

// A path longer than the preview arrays (an import or a free-drawn stroke past the tools' limit)
// is drawn through its first 2,048 nodes; nothing lands past the arrays or the writers.
TEST_F(PathDrawing, PathsLongerThanThePreviewArrays) {
    for (uint32_t n : {2048u, 2049u, 5000u}) {
        for (bool backwards : {false, true}) {
            sine_path p(n, backwards);
            ASSERT_EQ(p.path.path_node_count, n);
            auto nodes = std::make_unique<PathPreviewNodes>();
            path_draw_input_t in = plain_input(&p.path);
            in.editing = true;
            in.morph_path = &p.path;
            in.hovered_node = (int32_t)n - 1;
            writers w;
            DrawPathSpline(in, nodes.get(), w.lines, w.draw, w.nodes, {0, 0, 10});
            EXPECT_EQ(nodes->preview.count, 2048u);
            EXPECT_EQ(nodes->morph_preview.count, 2048u);
            // The hovered last node has its marker only while it lies within the arrays.
            EXPECT_EQ(w.nodes.count, n == 2048 ? 2049u : 2048u);
            // Two strips of 2,045 spans of 10 lines fill the line writer, which stops at its capacity.
            EXPECT_EQ(w.lines.count, w.lines.capacity);
            // The arrays hold the first built nodes; a reversed path's are its last control points.
            EXPECT_EQ(nodes->preview.x[0], p.path.nodes.x[0]);
            EXPECT_EQ(nodes->preview.x[0], p.path.points.data[backwards ? n - 1 : 0].x);
            // The transform gizmo's nodes come from the path itself: the node writer stops at its capacity.
            writers t;
            in.transform_open = true;
            in.selection_start = in.selection_end = 10;
            DrawPathSpline(in, nodes.get(), t.lines, t.draw, t.nodes, {0, 0, 10});
            EXPECT_EQ(t.nodes.count, n < 4096 ? n : 4096u);
        }
    }
}

} // namespace
