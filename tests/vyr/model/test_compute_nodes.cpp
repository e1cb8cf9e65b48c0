// The GPU particle-properties words (colour-ramp location, shape image index) and the context-wide
// buffer of compute nodes: its layout across libraries, the values of one row, which graphs get
// rows, the per-emitter rewrite, skipped roots, and reserved rows that upload as zeros.

#include <gtest/gtest.h>

#include <string.h>

#include <utility>
#include <vector>

#include "vyrelight.h"

#include "support/vyr/graph_support.h"
#include "support/vyr/library_fixture.h"

namespace {

void SetComputeNodes(vyr_graph_s* graph, std::initializer_list<test_kit::GraphPoint> points) {
    graph->nodes.size = 0;
    test_kit::AddStraightPoints(graph, points);
}

bool RowIsZero(const vyr_compute_node_s& row) {
    static const vyr_compute_node_s zero = {};
    return memcmp(&row, &zero, sizeof(row)) == 0;
}

class ComputeNodeTest : public test_kit::LibraryTest {
protected:
    void TearDown() override {
        vyr__free_graph_lookups();
        LibraryTest::TearDown();
    }

    // Runs `add` with `target` standing in as the fixture's library.
    template <typename F>
    vyr_effect_descriptor_s* In(vyr_library_s* target, F add) {
        std::swap(library, target);
        vyr_effect_descriptor_s* descriptor = add();
        std::swap(library, target);
        return descriptor;
    }

    // Gives every graph of the descriptor's list the type its place holds, and each two-node graph
    // the straight nodes (0, n) and (1, n + 0.5), n counting the two-node graphs from `first`.
    // Returns how many two-node graphs the list holds.
    static uint32_t TypeGraphs(vyr_effect_descriptor_s* descriptor, float first = 0) {
        vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
        uint32_t count = 0;
        for (uint32_t g = 0; g < list->graphs.size; g++) {
            vyr_graph_s* graph = &list->graphs.data[g];
            graph->type = vyr__graph_type_of_list_index(list->kind, g);
            if (!vyr__is_gpu_graph_type(graph->type)) continue;
            const float n = first + (float)count++;
            SetComputeNodes(graph, {{0, n}, {1, n + 0.5f}});
        }
        return count;
    }

    static vyr_graph_s* GraphOfType(vyr_effect_descriptor_s* descriptor, uint32_t type) {
        return vyr__get_effect_graph_by_index(descriptor, vyr__graph_list_index_of_type(descriptor->type, type));
    }

    static const vyr_compute_node_s* Rows() { return (const vyr_compute_node_s*)vyr_GetGPUGraphLookupsBuffer(); }
    static uint32_t RowCount() { return vyr_GetGPUGraphLookupsBufferSizeInBytes() / sizeof(vyr_compute_node_s); }
};

TEST_F(ComputeNodeTest, LibrariesShareOneBufferWithRowsPackedAndReservationsCounted) {
    vyr_library_s* second = vyr_CreateLibrary();
    ASSERT_NE(second, nullptr);
    vyr_effect_descriptor_s* first_emitter = AddChild(AddRoot(vyr_type_effect, "Fire"), vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* second_emitter = In(second, [&] {
        return AddChild(AddRoot(vyr_type_effect, "Smoke"), vyr_type_emitter, "Puff");
    });
    const uint32_t k = TypeGraphs(first_emitter, 0);
    ASSERT_EQ(k, 21u); // an emitter list holds 21 graphs of types 55-93
    ASSERT_EQ(TypeGraphs(second_emitter, 100), k);

    vyr__update_library_compute_nodes();
    EXPECT_EQ(first_emitter->compute_node_start, 0u);
    EXPECT_EQ(second_emitter->compute_node_start, k);
    ASSERT_EQ(RowCount(), 76u);
    EXPECT_EQ(vyr_GetGPUGraphLookupsBufferSizeInBytes(), 76u * 48u);
    EXPECT_EQ((uintptr_t)Rows() % 16, 0u);
    for (uint32_t i = 0; i < k; i++) {
        EXPECT_EQ(Rows()[i].start, (float)i) << i;
        EXPECT_EQ(Rows()[k + i].start, 100.0f + i) << i;
        EXPECT_EQ(Rows()[k + i].end, 100.5f + i) << i;
    }
    for (uint32_t i = 2 * k; i < 76; i++) EXPECT_TRUE(RowIsZero(Rows()[i])) << i;
    vyr_FreeLibrary(second);
}

TEST_F(ComputeNodeTest, RowsHoldTheCubicValuesOscillatorEasingAndSamplingFlags) {
    vyr_effect_descriptor_s* emitter = AddChild(AddRoot(vyr_type_effect, "Fire"), vyr_type_emitter, "Sparks");
    TypeGraphs(emitter);
    vyr_graph_s* straight = GraphOfType(emitter, vyr_graph_overtime_intensity);       // the first row
    vyr_graph_s* curved = GraphOfType(emitter, vyr_graph_overtime_alpha_sharpness);   // the second
    vyr_graph_s* lone = GraphOfType(emitter, vyr_graph_overtime_curved_alpha);        // the third
    SetComputeNodes(straight, {{0, 0}, {1, 1}});
    straight->easing = vyr_easing_linear;
    straight->flags = VYR_GRAPH_MULTI_NODE | VYR_GRAPH_OSCILLATOR;
    straight->oscillator = {3, 0.5f, 0.25f, -1};
    curved->nodes.size = 0;
    vyr__add_graph_node_values(curved, 0, 0.2f, VYR_NODE_CURVED, 0, 0.2f, 0.3f, 0.9f);
    vyr__add_graph_node_values(curved, 1, 0.4f, VYR_NODE_CURVED, 0.7f, 0.1f, 1, 0.4f);
    curved->flags = VYR_GRAPH_BEZIER;
    curved->easing = vyr_easing_in_out_cubic;
    SetComputeNodes(lone, {{0, 0.6f}});

    vyr__update_library_compute_nodes();
    const vyr_compute_node_s& s = Rows()[0];
    EXPECT_EQ(s.start, 0.0f);
    EXPECT_EQ(s.control_1, 0.33333334f);
    EXPECT_EQ(s.control_2, 0.6666667f);
    EXPECT_EQ(s.end, 1.0f);
    EXPECT_EQ(s.frequency, 3.0f);
    EXPECT_EQ(s.amplitude, 0.5f);
    EXPECT_EQ(s.offset_x, 0.25f);
    EXPECT_EQ(s.offset_y, -1.0f);
    EXPECT_EQ(s.easing, (uint32_t)vyr_easing_linear);
    EXPECT_EQ(s.flags, VYR_GRAPH_OSCILLATOR); // the multi-node bit does not reach the GPU
    const vyr_compute_node_s& c = Rows()[1];
    EXPECT_EQ(c.start, 0.2f);
    EXPECT_EQ(c.control_1, curved->nodes[0].right_y);
    EXPECT_EQ(c.control_2, curved->nodes[1].left_y);
    EXPECT_EQ(c.end, 0.4f);
    EXPECT_EQ(c.flags, VYR_GRAPH_BEZIER);
    EXPECT_EQ(c.easing, (uint32_t)vyr_easing_in_out_cubic);
    const vyr_compute_node_s& l = Rows()[2];
    EXPECT_EQ(l.start, 0.6f);
    EXPECT_EQ(l.end, 0.0f); // one node: the end is 0
    EXPECT_EQ(l.control_1, 0.6f + (0.0f - 0.6f) * 0.33333334f);
    for (const vyr_compute_node_s& row : {s, c, l}) {
        const uint8_t zero[8] = {};
        EXPECT_EQ(memcmp(row.zero, zero, 8), 0);
    }
}

TEST_F(ComputeNodeTest, OnlyGraphTypes55To93GetRows) {
    vyr_effect_descriptor_s* emitter = AddChild(AddRoot(vyr_type_effect, "Fire"), vyr_type_emitter, "Sparks");
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    const std::pair<uint32_t, float> graphs[] = {{55, 1}, {54, 2}, {94, 3}, {100, 4}, {93, 5}, {48, 6}, {56, 7}};
    for (uint32_t g = 0; g < list->graphs.size; g++) list->graphs.data[g].type = vyr_graph_global_life;
    for (uint32_t g = 0; g < 7; g++) {
        list->graphs.data[g].type = graphs[g].first;
        SetComputeNodes(&list->graphs.data[g], {{0, graphs[g].second}, {1, 0}});
    }
    vyr__update_library_compute_nodes();
    EXPECT_EQ(Rows()[0].start, 1.0f);
    EXPECT_EQ(Rows()[1].start, 5.0f);
    EXPECT_EQ(Rows()[2].start, 7.0f);
    for (uint32_t i = 3; i < RowCount(); i++) EXPECT_TRUE(RowIsZero(Rows()[i])) << i;
}

TEST_F(ComputeNodeTest, AnEmittersRowsAreRewrittenInPlaceOrByAFullRebuild) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* only = AddChild(effect, vyr_type_emitter, "Sparks");
    TypeGraphs(only);
    vyr__update_library_compute_nodes();
    ASSERT_EQ(RowCount(), 38u);

    // The only emitter: 0 + 38 is not below 38, so the whole buffer is rebuilt, which also takes in
    // an emitter added since.
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    const uint32_t ribbon_rows = TypeGraphs(ribbon, 50);
    EXPECT_EQ(ribbon_rows, 23u);
    SetComputeNodes(GraphOfType(only, vyr_graph_overtime_intensity), {{0, 9}, {1, 9}});
    vyr__update_library_emitter_compute_nodes(only);
    ASSERT_EQ(RowCount(), 76u);
    // The stack visits the last child first.
    EXPECT_EQ(ribbon->compute_node_start, 0u);
    EXPECT_EQ(only->compute_node_start, ribbon_rows);
    EXPECT_EQ(Rows()[ribbon_rows].start, 9.0f);

    // With room before the count, only that emitter's rows change.
    std::vector<vyr_compute_node_s> before(Rows(), Rows() + RowCount());
    SetComputeNodes(GraphOfType(ribbon, vyr_graph_overlength_lag_profile), {{0, -2}, {1, -3}});
    vyr__update_library_emitter_compute_nodes(ribbon);
    ASSERT_EQ(RowCount(), 76u);
    uint32_t changed = 0;
    for (uint32_t i = 0; i < RowCount(); i++) changed += memcmp(&before[i], &Rows()[i], sizeof(vyr_compute_node_s)) != 0;
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(Rows()[ribbon_rows - 1].start, -2.0f); // the ribbon list's last two-node graph

    // Effects (and folders) have no rows: nothing is written or rebuilt for them.
    before.assign(Rows(), Rows() + RowCount());
    effect->compute_node_start = 70;
    vyr__update_library_emitter_compute_nodes(effect);
    ASSERT_EQ(RowCount(), 76u);
    EXPECT_EQ(memcmp(before.data(), Rows(), sizeof(vyr_compute_node_s) * RowCount()), 0);
}

TEST_F(ComputeNodeTest, AnEmitterAddedSinceTheRebuildNeverWritesOverAnothersRows) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
    TypeGraphs(a, 100);
    TypeGraphs(b, 200);
    vyr__update_library_compute_nodes();
    ASSERT_EQ(RowCount(), 76u);

    // A new emitter holds the start it was made with (0 here, or its source's when cloned), inside
    // the counted rows: rewriting from there would paint over another emitter's rows.
    vyr_effect_descriptor_s* added = AddChild(effect, vyr_type_emitter, "Added");
    TypeGraphs(added, 300);
    added->compute_node_start = a->compute_node_start;
    vyr__update_library_emitter_compute_nodes(added);
    ASSERT_EQ(RowCount(), 114u) << "a full rebuild took the new emitter in";
    EXPECT_EQ(Rows()[a->compute_node_start].start, 100.0f);
    EXPECT_EQ(Rows()[b->compute_node_start].start, 200.0f);
    EXPECT_EQ(Rows()[added->compute_node_start].start, 300.0f);
    EXPECT_NE(added->compute_node_start, a->compute_node_start);

    // Once the rebuild has written its rows, a later edit rewrites them in place.
    SetComputeNodes(GraphOfType(added, vyr_graph_overtime_intensity), {{0, 7}, {1, 7}});
    std::vector<vyr_compute_node_s> before(Rows(), Rows() + RowCount());
    const uint32_t start = added->compute_node_start;
    vyr__update_library_emitter_compute_nodes(added);
    EXPECT_EQ(added->compute_node_start, start);
    uint32_t changed = 0;
    for (uint32_t i = 0; i < RowCount(); i++) changed += memcmp(&before[i], &Rows()[i], sizeof(vyr_compute_node_s)) != 0;
    EXPECT_EQ(changed, 1u);
}

TEST_F(ComputeNodeTest, RowsReservedButNotWrittenUploadAsZeros) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
    vyr_effect_descriptor_s* c = AddChild(effect, vyr_type_emitter, "C");
    const uint32_t k = TypeGraphs(a, 1);
    TypeGraphs(b, 1);
    TypeGraphs(c, 1);
    // Three emitters grow the buffer twice (38, then 76, then 114 rows) and keep the rows already written.
    vyr__update_library_compute_nodes();
    ASSERT_EQ(RowCount(), 114u);
    for (uint32_t i = 0; i < 3 * k; i++) EXPECT_EQ(Rows()[i].start, 1.0f + i % k) << i;

    // Fewer rows the next time: every row past the packed ones is zero again, not left over.
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, b->common.graph_list);
    for (uint32_t g = 0; g < list->graphs.size; g++) list->graphs.data[g].type = vyr_graph_global_life;
    vyr__update_library_compute_nodes();
    ASSERT_EQ(RowCount(), 114u);
    for (uint32_t i = 0; i < 2 * k; i++) EXPECT_EQ(Rows()[i].start, 1.0f + i % k) << i;
    for (uint32_t i = 2 * k; i < 114; i++) EXPECT_TRUE(RowIsZero(Rows()[i])) << i;
}

TEST_F(ComputeNodeTest, RootsMarkedForAlternativeColourSamplingAreSkippedWithTheirSubtree) {
    vyr_effect_descriptor_s* skipped = AddRoot(vyr_type_effect, "Skipped");
    vyr_effect_descriptor_s* hidden_emitter = AddChild(skipped, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* kept = AddChild(folder, vyr_type_effect, "Kept");
    vyr_effect_descriptor_s* emitter = AddChild(kept, vyr_type_emitter, "Sparks");
    skipped->common.property_flags |= VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING;
    hidden_emitter->compute_node_start = 12345;
    TypeGraphs(hidden_emitter);
    TypeGraphs(emitter, 7);
    vyr__update_library_compute_nodes();
    EXPECT_EQ(hidden_emitter->compute_node_start, 12345u);
    EXPECT_EQ(emitter->compute_node_start, 0u);
    EXPECT_EQ(RowCount(), 38u);
    EXPECT_EQ(Rows()[0].start, 7.0f);
}

// ------------------------------------------------------------------------------------------------
// GPU particle-properties words
// ------------------------------------------------------------------------------------------------

TEST_F(ComputeNodeTest, GpuRowsTakeThePackedRampLocationAndTheShapesImageIndex) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* other = AddChild(effect, vyr_type_emitter, "Embers");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    vyr__get_library_graph_list(library, emitter->common.graph_list)->color_ramp_location = 0x80010005u;
    vyr__get_library_graph_list(library, other->common.graph_list)->color_ramp_location = 0x00020007u;
    vyr__get_library_graph_list(library, ribbon->common.graph_list)->color_ramp_location = 0x80000001u;
    vyr_image_data_s linked = {};
    linked.image_index = 4;
    linked.image_hash = 1;
    vyr_image_data_s& shape = library->particle_shapes.SetIndex(1, linked);
    emitter->common.image = &shape;
    vyr__get_gpu_particle_properties(other)->image_index = 99;

    vyr__update_emitter_gpu_properties(emitter);
    EXPECT_EQ(vyr__get_gpu_particle_properties(emitter)->color_ramp_location, 261u);
    EXPECT_EQ(vyr__get_gpu_particle_properties(emitter)->image_index, 4u);
    EXPECT_EQ(vyr__get_gpu_particle_properties(other)->color_ramp_location, 0u);

    vyr__update_effect_gpu_properties(effect);
    EXPECT_EQ(vyr__get_gpu_particle_properties(other)->color_ramp_location, 2u * 256 + 7);
    EXPECT_EQ(vyr__get_gpu_particle_properties(other)->image_index, 0u); // no shape
    // A ribbon emitter has no GPU row of its own (its slot field still names the first emitter's).
    const vyr_gpu_particle_properties_s saved = *vyr__get_gpu_particle_properties(emitter);
    ASSERT_EQ(ribbon->common.gpu_particle_properties, emitter->common.gpu_particle_properties);
    vyr__update_emitter_gpu_properties(ribbon);
    EXPECT_EQ(memcmp(&saved, vyr__get_gpu_particle_properties(emitter), sizeof(saved)), 0);

    shape.image_index = 9;
    vyr__update_all_library_gpu_properties(library);
    EXPECT_EQ(vyr__get_gpu_particle_properties(emitter)->image_index, 9u);
    emitter->common.image = nullptr;
}

} // namespace
