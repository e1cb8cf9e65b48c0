// The per-frame widget build over a table of emitters (each emission shape's outline, the handle
// and move gizmo, auto-centred emitters), the hidden preview, no edited effect, widget sizes by
// camera distance, and the sprite-data box (interpolated, and skipped for an empty recording).
#include <math.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_maths.h"
#include "gizmos/widget_geometry.h"
#include "support/editor/widget_writers.h"

namespace {

using namespace vyr_editor;
using writers = test_kit::widget_writers;

using vyr_editor::widget_maths::kPi;


// Builds the baseline input that most tests in this file start from and then change one or two
// fields of. Whatever is not set here stays zero from the empty initialiser, so the handle gizmo
// is off and there is no sprite box; a count of lines then comes from the emitter's outline alone.
widget_frame_input_t edited_emitter(uint32_t type) {
    widget_frame_input_t in = {};
    in.preview_drawn = in.effect_edited = in.emitter_edited = true;
    in.camera_position = {0, 0, 10};
    in.emission_type = type;
    in.area = {1, 2, 3};
    in.arc_size = 2 * kPi;
    // Both are set to none explicitly, not left to the zero fill, so no handle is highlighted or
    // dragged.
    in.gizmo_hovered = in.gizmo_active = vesk_widget_part_none;
    in.emitter_frame = {{1, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
    in.draw_outlines = true;
    return in;
}

// Writers built without arguments take these sizes. The largest outline counted below is 432
// lines, far under 32768, so those counts measure what was built and not where a buffer was cut.
TEST(WidgetFrame, WriterCapacitiesOfTheFrameBuffers) {
    writers w;
    EXPECT_EQ(w.lines.capacity, 32768u);
    EXPECT_EQ(w.draw.vertex_capacity, 16384u);
    EXPECT_EQ(w.draw.index_capacity, 65536u);
    EXPECT_EQ(w.nodes.capacity, 4096u);
}

// Each row changes the shape, the fill and ribbon flags and the arc. The area's 36 lines are 12
// edges plus three ticks at each of eight corners. Filling a cylinder makes it ignore its arc of 1
// and draw all 104 lines, unless the emitter is a ribbon: then the arc is kept and closed as a pie
// of 30 lines.
TEST(WidgetFrame, OutlineOfEachEmissionShape) {
    struct {
        const char* name;
        uint32_t type;
        bool fill, ribbon;
        float arc_size, arc_offset;
        uint32_t lines;
    } cases[] = {
        {"point", vyr_emission_point, false, false, 0, 0, 0},
        {"area", vyr_emission_area, false, false, 0, 0, 36},
        {"ellipse, whole", vyr_emission_ellipse, false, false, 2 * kPi, 0, 432},
        {"ellipse, offset below 0 and past pi", vyr_emission_ellipse, false, false, 5, -1, 432},
        {"icosphere", vyr_emission_icosphere, false, false, 0, 0, 432},
        {"cylinder", vyr_emission_cylinder, false, false, 2 * kPi, 0, 104},
        {"cylinder, filled emitter is whole", vyr_emission_cylinder, true, false, 1, 0, 104},
        {"cylinder arc of a ribbon, filled: pie", vyr_emission_cylinder, true, true, 1, 0, 30},
        {"disc", vyr_emission_disc, false, false, 2 * kPi, 0, 48},
        {"line", vyr_emission_line, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        writers w;
        widget_frame_input_t in = edited_emitter(c.type);
        in.fill_area = c.fill;
        in.ribbon = c.ribbon;
        in.arc_size = c.arc_size, in.arc_offset = c.arc_offset;
        // The baseline height is 2; at zero height one ring of 48 lines is expected in place of
        // the cylinder's 104.
        if (c.type == vyr_emission_disc) in.area.y = 0;
        const widget_geometry_counts_t counts = BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
        EXPECT_EQ(counts.line_count, c.lines) << c.name;
        EXPECT_EQ(counts.vertex_count, 0u) << c.name;
        // The point and line shapes write nothing, so record 0 holds a colour to compare only when
        // the row expects lines.
        if (c.lines) { EXPECT_EQ(w.line_memory[0].colour, 0x64ffffffu) << c.name; }
    }
}

// Width grows by 0.0025 per unit of camera distance: 4 gives 0.01 and 0.2 gives 0.0005. At 20 that
// would be 0.05, but 0.025 is expected, so the growth has a ceiling.
TEST(WidgetFrame, OutlineSizeFollowsTheCameraAndTheCylinderRises) {
    struct {
        float distance, width;
    } cases[] = {{0.2f, 0.0005f}, {20, 0.025f}, {4, 0.01f}};
    for (const auto& c : cases) {
        writers w;
        widget_frame_input_t in = edited_emitter(vyr_emission_area);
        in.camera_position = {0, 0, c.distance};
        BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
        EXPECT_NEAR(w.line_memory[0].width, c.width, 1e-6f) << c.distance;
    }
    writers w;
    widget_frame_input_t in = edited_emitter(vyr_emission_cylinder);
    // The cylinder has a height, so a first ring below y = 5 would mean it was centred on the
    // emitter.
    in.emitter_frame.base = {0, 5, 0};
    BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
    EXPECT_NEAR(w.line_memory[0].start[1], 5.0f, 1e-5f) << "the lower ring sits at the emitter, the cylinder rises from it";
}

// One input and one set of writers go through three builds in a row. The final check that the line
// writer is at 0, after the first build left 4 lines there, shows that a build starts its writers
// afresh and does not append.
TEST(WidgetFrame, HandleGizmoAndHiddenPreview) {
    writers w;
    widget_frame_input_t in = edited_emitter(vyr_emission_point);
    in.show_emitter_gizmo = true;
    in.emitter_handle = {1, 0, 0};
    in.effect_position = {0, 1, 0};
    widget_geometry_counts_t counts = BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
    EXPECT_EQ(counts.line_count, 4u) << "axis cross and the line to the handle";
    EXPECT_EQ(counts.vertex_count, 42u + 3u * 52u) << "the handle's marker and the move gizmo";
    // The marker fills vertices 0 to 41, so 42 is the first vertex of the move gizmo. The handle
    // is an offset from the effect: (0, 1, 0) + (1, 0, 0) = (1, 1, 0).
    EXPECT_NEAR(w.vertex_memory[42].position[0], 1.0f, 1e-6f) << "the gizmo stands on the handle";
    EXPECT_NEAR(w.vertex_memory[42].position[1], 1.0f, 1e-6f);

    in.handle_auto_center = true;
    counts = BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
    EXPECT_EQ(counts.line_count + counts.vertex_count, 0u) << "an auto-centred emitter has no handle";

    in.handle_auto_center = false;
    in.preview_drawn = false;
    counts = BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
    EXPECT_EQ(counts.line_count + counts.vertex_count + counts.index_count + counts.node_count, 0u);
    EXPECT_EQ(w.lines.count, 0u);
}

// The frame position is time / length * frames. Time 50 of 300 over 3 frames is 0.5, half-way
// between -1 and -2, so -1.5. Time 250 is 2.5, half-way from the last frame's -3 back to the first
// frame's -1, so -2. From the end onwards the position is held on the last frame without blending.
TEST(WidgetFrame, SpriteDataBox) {
    const vyr_vec3_t minimum[3] = {{-1, -1, -1}, {-2, -2, -2}, {-3, -3, -3}};
    const vyr_vec3_t maximum[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    struct {
        const char* name;
        float time, length;
        uint32_t frames, recorded;
        bool drawn;
        float min_x;
    } cases[] = {
        {"half-way between frames 0 and 1", 50, 300, 3, 3, true, -1.5f},
        {"the last frame blends towards the first", 250, 300, 3, 3, true, -2.0f},
        {"time past the end stays on the last frame", 900, 300, 3, 3, true, -3.0f},
        {"an endless time stays on the last frame", INFINITY, 300, 3, 3, true, -3.0f},
        {"an empty recording has no box", 50, 300, 3, 0, false, 0},
        {"a recording of no length has no box", 50, 0, 3, 3, false, 0},
    };
    for (const auto& c : cases) {
        // The recorded count is passed apart from the frame count, so a row can claim 3 frames
        // with nothing recorded. The offset of 10 along x shows up in the expected corner.
        widget_sprite_box_input_t box = {c.time, c.length, c.frames, minimum, maximum, c.recorded, {10, 0, 0}, 0};
        vesk_vec3 lo, hi;
        // The corners start uninitialised, so they are read below only when a box was reported.
        ASSERT_EQ(SpriteDataBox(box, &lo, &hi), c.drawn) << c.name;
        if (c.drawn) { EXPECT_NEAR(lo.x, 10 + c.min_x, 1e-5f) << c.name; }
        writers w;
        widget_frame_input_t in = {};
        in.preview_drawn = in.draw_outlines = true;
        in.camera_position = {0, 0, 10};
        in.sprite_box = &box;
        const widget_geometry_counts_t counts = BuildWidgetGeometry(in, w.lines, w.draw, w.nodes);
        EXPECT_EQ(counts.line_count, c.drawn ? 36u : 0u) << c.name << ": with no effect edited only the box is built";
    }
}

} // namespace
