// The preview's emission-shape and path geometry: sample points of each emission shape (with the
// near-duplicates left out), the angular step of direction arrows, the edited emitter's starting
// rotation, a path's pitch and yaw, and path nodes moved into preview space.
#include <math.h>

#include <string>
#include <vector>

#include "gizmos/widget_maths.h"
#include "gizmos/widget_geometry.h"
#include "preview/preview_geometry.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

using vyr_editor::widget_maths::kPi;

// The library is built on the first Emitter call, not in a SetUp, so a test has to call Emitter
// before it uses library or effect. Later calls in the same test hand back the same emitter with
// its type and open-ends flag rewritten.
class PreviewGeometry : public test_kit::LibraryFilesTest {
protected:
    // A particle emitter of a new library, of the emission type.
    vyr_effect_descriptor_s* Emitter(uint32_t type, bool open_ends = false) {
        // One library serves every row of a table test; only the first call pays for building it
        // and makes it the editor's document.
        if (!library) {
            library = vyr_CreateLibrary();
            effect = test_kit::AddFullEffect(library, nullptr, "Shapes", 1, false, {});
            editor->document.library = library;
        }
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        vyr__get_shared_emitter_properties(emitter)->emission_type = type;
        // Both branches write the flag because the emitter is reused: without the clearing one,
        // the row after "area with open ends" would inherit the flag and lose its z faces.
        if (open_ends) emitter->common.property_flags |= VYR_PROPERTY_AREA_OPEN_ENDS;
        else emitter->common.property_flags &= ~VYR_PROPERTY_AREA_OPEN_ENDS;
        return emitter;
    }
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
};

vyr_vec3_t Plus(vyr_vec3_t a, vyr_vec3_t b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The tolerance is per axis, wide enough for expected values written to six decimals such as
// 0.707107. A NaN component fails, since every comparison with it is false.
bool Near(vyr_vec3_t a, vyr_vec3_t b) { return fabsf(a.x - b.x) < 1e-4f && fabsf(a.y - b.y) < 1e-4f && fabsf(a.z - b.z) < 1e-4f; }

TEST_F(PreviewGeometry, EmissionShapesGiveTheirDistinctSamplePoints) {
    struct Case {
        const char* what;
        uint32_t type;
        bool open_ends;
        // The first three values are the extents along x, y and z, centred for an area: 2, 4, 6
        // puts its faces at 1, 2 and 3. The fourth is the arc in radians and the fifth the angle
        // where it begins: a start of 2 gives x = sin 2 = 0.909297 and y = cos 2 = -0.416147.
        emission_widget_source_t source;
        uint32_t count;
        std::vector<vyr_vec3_t> starts; // the first points, in order
    };
    // The counts follow from merging equal points. An area of width 0 keeps 1 of its 2 x faces,
    // the 4 other faces and 4 of its 8 corners, so 9. The icosphere has 2 + 3 * 6 = 20, the upper
    // ellipse 1 + 4 * 6 = 25. A full circle is cut into 8 steps, as its end would repeat its
    // start; the half cylinder uses 7 steps, so its 8 points per ring include both ends of the
    // arc.
    const Case cases[] = {
        {"area: 6 faces and 8 corners", vyr_emission_area, false, {2, 4, 6, 0, 0}, 14, {{-1, 0, 0}, {1, 0, 0}, {0, -2, 0}, {0, 2, 0}, {0, 0, -3}, {0, 0, 3}, {-1, -2, -3}, {1, -2, -3}}},
        {"area with open ends: 4 faces and 8 corners", vyr_emission_area, true, {2, 2, 2, 0, 0}, 12, {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {-1, -1, -1}}},
        {"area of width 0: one point for both x faces", vyr_emission_area, false, {0, 2, 2, 0, 0}, 9, {{0, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, -1}}},
        {"line of height 4", vyr_emission_line, false, {1, 4, 1, 0, 0}, 5, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}},
        {"icosphere: two poles and three rings of 6", vyr_emission_icosphere, false, {2, 2, 2, 0, 0}, 20, {{0, 1, 0}}},
        {"ellipse over its upper half: a pole and four rings", vyr_emission_ellipse, false, {2, 2, 2, kPi / 2, 0}, 25, {{0, 1, 0}}},
        {"ellipse arc ending before its start: one ring", vyr_emission_ellipse, false, {2, 2, 2, -1, 2}, 6, {{0.909297f, -0.416147f, 0}}},
        {"full disc: 8 points 45 degrees apart", vyr_emission_disc, false, {2, 5, 2, 2 * kPi, 0}, 8, {{1, 0, 0}, {0.707107f, 0, -0.707107f}, {0, 0, -1}}},
        {"disc wider than a circle steps by 45 degrees", vyr_emission_disc, false, {2, 0, 2, 7, 0}, 8, {{1, 0, 0}, {0.707107f, 0, -0.707107f}}},
        {"disc of negative arc: one point", vyr_emission_disc, false, {2, 0, 2, -1, 0}, 1, {{1, 0, 0}}},
        {"half cylinder: two rings of 8 over 7 steps", vyr_emission_cylinder, false, {2, 3, 2, kPi, 0}, 16, {{1, 0, 0}}},
        {"cylinder of height 0: one ring", vyr_emission_cylinder, false, {2, 0, 2, 2 * kPi, 0}, 8, {{1, 0, 0}}},
        {"point: none", vyr_emission_point, false, {2, 2, 2, 0, 0}, 0, {}},
        {"path: none", vyr_emission_path, false, {2, 2, 2, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One slot more than the most samples a shape may give; its marker value shows a write
        // past that limit.
        vyr_vec3_t out[kMaxEmissionShapeSamples + 1];
        out[kMaxEmissionShapeSamples] = {99, 99, 99}; // past the room
        // A copy, because the builder takes a non-const pointer and the table is const.
        emission_widget_source_t source = c.source;
        const uint32_t count = BuildEmissionShapeSamples(Emitter(c.type, c.open_ends), &source, out);
        // ASSERT rather than EXPECT: the loops below index out by these counts, and slots past the
        // real count hold no value.
        ASSERT_EQ(count, c.count);
        for (size_t i = 0; i < c.starts.size(); i++)
            EXPECT_TRUE(Near(out[i], c.starts[i])) << i << ": " << out[i].x << ", " << out[i].y << ", " << out[i].z;
        // Every pair is compared, not just neighbours, since equal points can come from different
        // faces, corners or rings. The distance is the sum of the three axis differences.
        for (uint32_t i = 0; i < count; i++)
            for (uint32_t j = i + 1; j < count; j++)
                EXPECT_GE(fabsf(out[i].x - out[j].x) + fabsf(out[i].y - out[j].y) + fabsf(out[i].z - out[j].z), 0.0001f) << i << " and " << j;
        EXPECT_EQ(out[kMaxEmissionShapeSamples].x, 99.0f);
    }
    emission_widget_source_t source = {1, 1, 1, 0, 0};
    // With no emitter the count is 0 and nothing is written, so even a null output array is
    // accepted.
    EXPECT_EQ(BuildEmissionShapeSamples(nullptr, &source, nullptr), 0u);
}

TEST(PreviewGeometrySteps, AnAngularStepTurnsAboutItsAxis) {
    struct Case {
        const char* what;
        vyr_vec3_t a, b;
        float angle;
        // Chooses between two forms. Unscaled, a is turned about b and the scales are ignored,
        // which is why those rows can pass 0. Scaled, b is turned about a and a is then added.
        bool scaled;
        float scale_a, scale_b;
        vyr_vec3_t expected;
    };
    // In the scaled quarter turn, b = (1, 0, 0) times 3 turns about y to (0, 0, -3), and a = (0,
    // 1, 0) times 2 adds (0, 2, 0), giving (0, 2, -3). The part along the axis goes only when
    // there is a turn: at angle 0 the vector keeps its y of 2.
    const Case cases[] = {
        {"a quarter turn of x about y", {1, 0, 0}, {0, 1, 0}, kPi / 2, false, 0, 0, {0, 0, -1}},
        {"no turn keeps a", {1, 2, 3}, {0, 1, 0}, 0, false, 0, 0, {1, 2, 3}},
        {"the part along the axis is dropped", {1, 1, 0}, {0, 1, 0}, kPi / 2, false, 0, 0, {0, 0, -1}},
        {"scaled: b turned about a, plus a", {0, 1, 0}, {1, 0, 0}, kPi / 2, true, 2, 3, {0, 2, -3}},
        {"scaled without a turn", {0, 1, 0}, {1, 0, 0}, 0, true, 1, 1, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vyr_vec3_t v = ApplyEmissionStep(c.a, c.b, c.angle, c.scaled, c.scale_a, c.scale_b);
        EXPECT_TRUE(Near(v, c.expected)) << v.x << ", " << v.y << ", " << v.z;
    }
}

TEST(PreviewGeometrySteps, PathPitchAndYawMakeItsQuaternion) {
    struct Case {
        float pitch, yaw;
        vyr_quaternion_t expected;
    };
    // The cosine and sine of 45 degrees: a quaternion holds half the angle, so a quarter turn
    // gives this value twice.
    const float h = sqrtf(0.5f);
    const Case cases[] = {
        {0, 0, {1, 0, 0, 0}},
        {kPi / 2, 0, {h, h, 0, 0}},
        {0, kPi / 2, {h, 0, h, 0}},
        {kPi / 2, kPi / 2, {0.5f, 0.5f, 0.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        vyr_emitter_path_s path = {};
        path.path_rotation_pitch = c.pitch;
        path.path_rotation_yaw = c.yaw;
        const vyr_quaternion_t q = BuildPathPitchYawQuaternion(&path);
        // Components are compared one by one, so the sign counts too: the negated quaternion is
        // the same rotation but would fail here.
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f);
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f);
        // The yaw about y after the pitch about x.
        const vyr_quaternion_t pitch = {cosf(c.pitch / 2), sinf(c.pitch / 2), 0, 0}, yaw = {cosf(c.yaw / 2), 0, sinf(c.yaw / 2), 0};
        // The order shows in z alone: yaw * pitch gives z = -0.5 for two quarter turns, while
        // pitch * yaw would give +0.5 with the same w, x and y.
        const vyr_quaternion_t product = yaw * pitch;
        EXPECT_NEAR(q.w, product.w, 1e-5f);
        EXPECT_NEAR(q.z, product.z, 1e-5f);
    }
}

TEST(PreviewGeometrySteps, PathNodesAreCopiedOrMovedIntoThePreview) {
    // x equals the node's index, so an output tells which node it came from; z is 1 so that a
    // scale along z shows.
    float x[5] = {0, 1, 2, 3, 4}, y[5] = {0, 0, 0, 0, 0}, z[5] = {1, 1, 1, 1, 1}, w[5] = {};
    vyr_emitter_path_s path = {};
    path.path_node_count = 5;
    path.nodes = {x, y, z, w};
    const vyr_quaternion_t identity = {1, 0, 0, 0};
    const vyr_quaternion_t quarter_y = {sqrtf(0.5f), 0, sqrtf(0.5f), 0};
    struct Case {
        const char* what;
        uint32_t flags;
        bool transform;
        vyr_vec3_t scale, offset;
        vyr_quaternion_t first, second;
        vyr_vec3_t first_out, last_out;
    };
    // The order is scale, first turn, offset, second turn. For "scaled and moved", node 4 goes
    // from (4, 0, 1) to (8, 0, 3) and then to (9, 1, 4). The "copied" row passes 9s and quarter
    // turns that must have no effect with transform off. The turned rows get their expected points
    // from the library's own rotation, so they check the order of steps and not the rotation
    // itself.
    const Case cases[] = {
        {"copied", 0, false, {9, 9, 9}, {9, 9, 9}, quarter_y, quarter_y, {0, 0, 1}, {4, 0, 1}},
        {"reversed: node 4 first", VYR_PATH_REVERSE_DIRECTION, false, {1, 1, 1}, {0, 0, 0}, identity, identity, {4, 0, 1}, {0, 0, 1}},
        {"scaled and moved", 0, true, {2, 1, 3}, {1, 1, 1}, identity, identity, {1, 1, 4}, {9, 1, 4}},
        {"turned, moved, turned", 0, true, {1, 1, 1}, {0, 5, 0}, quarter_y, identity,
         Plus(vyr__rotate_vector_quaternion(quarter_y, {0, 0, 1}), {0, 5, 0}), Plus(vyr__rotate_vector_quaternion(quarter_y, {4, 0, 1}), {0, 5, 0})},
        {"moved before the second turn", 0, true, {1, 1, 1}, {1, 0, 0}, identity, quarter_y, vyr__rotate_vector_quaternion(quarter_y, {1, 0, 1}),
         vyr__rotate_vector_quaternion(quarter_y, {5, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Six slots for five nodes, with the capacity given as 6: the last slot must keep its -7
        // because the path ends, not because the room does.
        float ox[6], oy[6], oz[6], ow[6];
        for (int i = 0; i < 6; i++) ox[i] = oy[i] = oz[i] = -7;
        vyr_path_nodes_soa_s out = {ox, oy, oz, ow};
        path.flags = c.flags;
        EXPECT_EQ(TransformPathNodesForPreview(&path, out, 6, c.transform, c.scale, c.offset, c.first, c.second), 5u);
        EXPECT_TRUE(Near({ox[0], oy[0], oz[0]}, c.first_out)) << ox[0] << ", " << oy[0] << ", " << oz[0];
        EXPECT_TRUE(Near({ox[4], oy[4], oz[4]}, c.last_out)) << ox[4] << ", " << oy[4] << ", " << oz[4];
        EXPECT_EQ(ox[5], -7.0f) << "written past the nodes";
    }
    // A path with no built nodes writes nothing.
    vyr_emitter_path_s unbuilt = {};
    // The node count says 4 but the node arrays are null, so the count alone must not be trusted
    // to mean there are nodes to read.
    unbuilt.path_node_count = 4;
    float ox[1] = {-7}, oy[1] = {-7}, oz[1] = {-7};
    vyr_path_nodes_soa_s out = {ox, oy, oz, nullptr};
    EXPECT_EQ(TransformPathNodesForPreview(&unbuilt, out, 1, false, {1, 1, 1}, {0, 0, 0}, identity, identity), 0u);
    EXPECT_EQ(ox[0], -7.0f);
}

// A path longer than the preview arrays is cut at their capacity, forwards and reversed, and
// nothing past the arrays is written.
TEST(PreviewGeometrySteps, PathNodesLongerThanThePreviewArraysAreCutAtTheirCapacity) {
    const uint32_t built = kPathPreviewNodeCapacity + 500;
    // Again x is the node's index, so the first and last outputs show which stretch of the path
    // was kept.
    std::vector<float> x(built), y(built, 0.0f), z(built, 2.0f), w(built, 0.0f);
    for (uint32_t i = 0; i < built; i++) x[i] = (float)i;
    vyr_emitter_path_s path = {};
    path.path_node_count = built;
    path.nodes = {x.data(), y.data(), z.data(), w.data()};
    const vyr_quaternion_t identity = {1, 0, 0, 0};
    struct Case {
        const char* what;
        uint32_t flags;
        float first_x, last_x;
    };
    // Reversed, the cut keeps the path's end: the copy starts at node built - 1 and runs down to
    // node 500, rather than turning round the nodes the forward case keeps.
    const Case cases[] = {
        {"forwards: the first nodes", 0, 0.0f, (float)(kPathPreviewNodeCapacity - 1)},
        {"reversed: the last nodes, last first", VYR_PATH_REVERSE_DIRECTION, (float)(built - 1), (float)(built - kPathPreviewNodeCapacity)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t guard = 16;
        // The arrays are longer than the capacity passed to the call, so an overrun lands in the
        // guard slots and is seen there instead of corrupting memory.
        std::vector<float> ox(kPathPreviewNodeCapacity + guard, -7.0f), oy(ox), oz(ox);
        vyr_path_nodes_soa_s out = {ox.data(), oy.data(), oz.data(), nullptr};
        path.flags = c.flags;
        EXPECT_EQ(TransformPathNodesForPreview(&path, out, kPathPreviewNodeCapacity, false, {1, 1, 1}, {0, 0, 0}, identity, identity),
                  kPathPreviewNodeCapacity);
        EXPECT_EQ(ox[0], c.first_x);
        EXPECT_EQ(ox[kPathPreviewNodeCapacity - 1], c.last_x);
        EXPECT_EQ(oz[kPathPreviewNodeCapacity - 1], 2.0f);
        for (uint32_t i = 0; i < guard; i++) {
            EXPECT_EQ(ox[kPathPreviewNodeCapacity + i], -7.0f) << "written past the arrays at " << i;
            EXPECT_EQ(oz[kPathPreviewNodeCapacity + i], -7.0f) << "written past the arrays at " << i;
        }
    }
}

TEST_F(PreviewGeometry, EditedEmitterRotationIsTheEmittersAfterTheEffects) {
    vyr_effect_descriptor_s* emitter = Emitter(vyr_emission_area);
    // A transform graph is reached through the descriptor's list index in the library, then its
    // place in that list; it is cleared to a single node, so its starting value is the one given.
    auto set_first = [&](vyr_effect_descriptor_s* d, uint32_t index, float value) {
        vyr_graph_s* graph = &library->graph_lists.data[d->common.transform_graph_list].graphs.data[index];
        vyr__clear_graph_to_one(graph, value);
    };
    // Must run before the selection is set below. Checking w is enough, as a unit quaternion with
    // w = 1 has no other part.
    EXPECT_NEAR(BuildEditedEmitterRotation(&editor->selection).w, 1.0f, 1e-6f) << "nothing edited: the identity";
    editor->selection.edited_effect = effect;
    editor->selection.edited_emitter = emitter;
    // Effect and emitter turn about different axes, so multiplying them in the wrong order gives
    // another result. All six angles are written, leaving none to the graphs' defaults.
    set_first(effect, vyr_transform_graph_yaw, 0.5f);
    set_first(effect, vyr_transform_graph_pitch, 0.25f);
    set_first(effect, vyr_transform_graph_roll, 0.0f);
    set_first(emitter, vyr_transform_graph_roll, 0.75f);
    set_first(emitter, vyr_transform_graph_pitch, 0.0f);
    set_first(emitter, vyr_transform_graph_yaw, 0.0f);
    // The arguments are pitch, yaw and roll. The emitter's rotation stands on the left, so it is
    // applied after the effect's.
    const vyr_quaternion_t expected = vyr__euler_to_quaternion(0.0f, 0.0f, 0.75f) * vyr__euler_to_quaternion(0.25f, 0.5f, 0.0f);
    const vyr_quaternion_t q = BuildEditedEmitterRotation(&editor->selection);
    EXPECT_NEAR(q.w, expected.w, 1e-6f);
    EXPECT_NEAR(q.x, expected.x, 1e-6f);
    EXPECT_NEAR(q.y, expected.y, 1e-6f);
    EXPECT_NEAR(q.z, expected.z, 1e-6f);
    // The selection lets go of the library's records before the fixture is torn down.
    editor->selection.edited_effect = editor->selection.edited_emitter = nullptr;
}

} // namespace
