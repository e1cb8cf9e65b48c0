// The emitter property clipboard and colour adjustment: what a paste copies and records (and that
// undo and redo bring it back exactly), and hue shifts and colour factors as tables.
#include <math.h>
#include <string.h>

#include <string>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

class ClipboardTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        other = test_kit::RichEffect(library, "Smoke", 1);
        ReIndexRootParent(&history, library);
        SetGraphTypeToIndexes(&graph_tables);
        FillContextTables();
        e0 = effect->children.data[0];
        e1 = effect->children.data[1];
        ribbon = effect->children.data[2];
    }
    // Selects the effects as the editor does before any edit (their histories begin here), with the
    // derived emitter states a loaded library has.
    void Begin() {
        for (vyr_effect_descriptor_s* e : {other, effect}) {
            selection.selected_tree_node = nullptr; // undo puts back a selection of its own effect
            SetCurrentEffect(Door(), e);
            RevertChanges(Door(), e, 0);
        }
        selection.selected_tree_node = nullptr;
    }
    EmitterData* Data() { return GetEmitterData(&history, effect); }
    const vyr_effect_change_t& Last() { return Data()->revisions.data[Data()->revisions.size - 1]; }
    std::string LastLines() { return Last().lines.data ? std::string(Last().lines.data, strnlen(Last().lines.data, Last().lines.size)) : ""; }
    void Set(vyr_effect_descriptor_s* d, const char* key, const char* value) { vyr__assign_property_from_string(d, vyr_str_t<256>(key), value); }
    // Copies `from`'s properties and pastes them onto `to`.
    void Paste(vyr_effect_descriptor_s* from, vyr_effect_descriptor_s* to) {
        selection.selected_tree_node = from;
        CopyEmitterPropertiesToClipboard(&selection, &history);
        selection.selected_tree_node = to;
        CopyClipboardToEmitterProperties(Door());
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* other = nullptr;
    vyr_effect_descriptor_s* e0 = nullptr;
    vyr_effect_descriptor_s* e1 = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

TEST_F(ClipboardTest, APasteRecordsWhatChangedAndUndoes) {
    Set(e0, "spawn_amount", "33");
    Set(e0, "layer", "2");
    Set(e0, "angle_offset", "0.5");
    Set(e0, "image_handle_x", "0.25");
    Set(e0, "loop_length", "1500.000000");
    Set(e0, "drag_half_life", "3.000000"); // not listed, but pasted: it comes back on redo too
    Begin();
    const uint32_t before = Data()->revisions.size;
    const uint64_t target_before = HashEffectState(effect);
    Paste(e0, e1);
    ASSERT_EQ(Data()->revisions.size, before + 1);
    EXPECT_STREQ(Last().description.c_str(), "properties pasted from E0.###");
    EXPECT_EQ(Last().relink_shape, 1);
    const std::string lines = LastLines();
    // The listed keys that differed, in their order, then the others the paste changed.
    std::string keys;
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find('\n', at);
        keys += lines.substr(at, lines.find('=', at) - at) + " ";
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    EXPECT_EQ(keys, "layer spawn_amount angle_offset image_handle_x loop_length drag_half_life ");
    EXPECT_EQ(lines.find("emission_type="), std::string::npos); // equal before the paste
    EXPECT_EQ(vyr__get_shared_emitter_properties(e1)->spawn_amount, 33u);

    const uint64_t pasted = HashEffectState(effect);
    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), target_before);
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), pasted);
    EXPECT_EQ(HashEffectState(effect), Last().state_hash);

    Paste(e0, e1); // the same again: nothing differs, nothing is recorded
    EXPECT_EQ(Data()->revisions.size, before + 1);
}

TEST_F(ClipboardTest, BetweenKindsOnlyTheSharedSettings) {
    Set(e0, "spawn_amount", "12");
    Set(e0, "vector_align_type", "2");
    Begin();
    Paste(e0, ribbon);
    const std::string lines = LastLines();
    EXPECT_NE(lines.find("spawn_amount=12"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("vector_align_type"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("ribbon_"), std::string::npos) << lines;
    const uint64_t pasted = HashEffectState(effect);
    ASSERT_TRUE(Undo(Door(), effect));
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(HashEffectState(effect), pasted);
}

TEST_F(ClipboardTest, ThePairedEmitterOnlyBetweenSiblings) {
    vyr__get_shared_emitter_properties(e0)->paired_emitter_hash = 77;
    Begin();
    Paste(e0, e1);
    EXPECT_EQ(vyr__get_shared_emitter_properties(e1)->paired_emitter_hash, 77u);
    EXPECT_NE(LastLines().find("paired_emitter_hash=77"), std::string::npos);
    vyr_effect_descriptor_s* stranger = other->children.data[0];
    const uint64_t own = vyr__get_shared_emitter_properties(stranger)->paired_emitter_hash;
    selection.edited_effect = other;
    Paste(e0, stranger);
    EXPECT_EQ(vyr__get_shared_emitter_properties(stranger)->paired_emitter_hash, own);
}

TEST_F(ClipboardTest, NothingWithoutBothEnds) {
    Begin();
    const uint32_t before = Data()->revisions.size;
    ResetClipboard(&history);
    selection.selected_tree_node = e1;
    CopyClipboardToEmitterProperties(Door());
    selection.selected_tree_node = nullptr;
    CopyEmitterPropertiesToClipboard(&selection, &history);
    EXPECT_EQ(history.emitter_properties_clipboard.emitter, nullptr);
    EXPECT_EQ(Data()->revisions.size, before);
}

// Colour adjustment from the copies: hue shifts wrap once past 360, the factor clamps before the
// shift, and an emitter excluded from the global hue keeps its colours.
TEST_F(ClipboardTest, HueShiftsAndFactors) {
    struct Case {
        float rgb[3];
        float hue, factor;
        float hue_after; // degrees; < 0: check the components instead
        float expect[3];
    };
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 350.0f, 1.0f, 350.0f, {}},
        {{1.0f, 0.0f, 0.0f}, 120.0f, 1.0f, 120.0f, {}},
        {{1.0f, 0.0f, 1.0f / 6.0f}, 20.0f, 1.0f, 10.0f, {}}, // hue 350 + 20 wraps to 10
        {{0.7f, 0.35f, 0.0f}, 0.0f, 2.0f, -1.0f, {1.0f, 0.7f, 0.0f}},
        {{0.2f, 0.4f, 0.6f}, 0.0f, 1.0f, -1.0f, {0.2f, 0.4f, 0.6f}}, // no shift: the copies as they are
    };
    vyr_graph_s* graphs[3];
    for (uint32_t c = 0; c < 3; c++) graphs[c] = vyr__get_effect_graph_by_index(e0, vyr_emitter_graph_overtime_red + c);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hue);
        for (uint32_t i = 0; i < 3; i++) vyr__graph_node(graphs[i], 0)->value = c.rgb[i];
        UpdateDataColors(&history, effect);
        AdjustEffectColors(Door(), effect, c.hue, c.factor);
        const vyr_rgb_s out = {vyr__graph_node(graphs[0], 0)->value, vyr__graph_node(graphs[1], 0)->value, vyr__graph_node(graphs[2], 0)->value};
        if (c.hue_after >= 0.0f) {
            EXPECT_NEAR(vyr__rgb_to_hsv(out).h, c.hue_after, 0.01f);
        } else {
            EXPECT_NEAR(out.r, c.expect[0], 1e-6f);
            EXPECT_NEAR(out.g, c.expect[1], 1e-6f);
            EXPECT_NEAR(out.b, c.expect[2], 1e-6f);
        }
        EXPECT_EQ(GetEmitterData(&history, e0)->hue, c.hue);
        // A second shift starts again from the copies: shifts never pile up.
        AdjustEffectColors(Door(), effect, c.hue, c.factor);
        EXPECT_EQ(vyr__graph_node(graphs[0], 0)->value, out.r);
    }

    // Excluded: its colours stay, its sub-effect's emitter is still shifted.
    vyr_effect_descriptor_s* sub_emitter = e0->children.data[0]->children.data[0];
    vyr_graph_s* sub_red = vyr__get_effect_graph_by_index(sub_emitter, vyr_emitter_graph_overtime_red);
    for (uint32_t i = 0; i < 3; i++) vyr__graph_node(graphs[i], 0)->value = i == 0 ? 1.0f : 0.0f;
    for (uint32_t i = 0; i < 3; i++) vyr__graph_node(sub_red + i, 0)->value = i == 0 ? 1.0f : 0.0f;
    UpdateDataColors(&history, effect);
    e0->common.state_flags |= VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE;
    AdjustEffectColors(Door(), effect, 120.0f, 1.0f);
    EXPECT_EQ(vyr__graph_node(graphs[0], 0)->value, 1.0f);
    EXPECT_EQ(vyr__graph_node(graphs[1], 0)->value, 0.0f);
    EXPECT_LT(vyr__graph_node(sub_red, 0)->value, 0.5f);
}

// Copies and graphs of unequal lengths: the walk stops at the shortest, never past an end.
TEST_F(ClipboardTest, UnequalColourGraphsAreWalkedToTheShortest) {
    vyr_graph_s* red = vyr__get_effect_graph_by_index(e1, vyr_emitter_graph_overtime_red);
    vyr__insert_graph_node(red, 0.5f, 0.3f);
    vyr__insert_graph_node(red, 0.7f, 0.3f);
    EmitterData* data = GetEmitterData(&history, e1);
    UpdateColors(data, red, vyr__get_effect_graph_by_index(e1, vyr_emitter_graph_overtime_red + 1),
                 vyr__get_effect_graph_by_index(e1, vyr_emitter_graph_overtime_red + 2));
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, e1->common.graph_list);
    AdjustColors(data, list, 90.0f, 1.0f); // ASan reports a read past the green or blue nodes
    EXPECT_EQ(vyr__graph_node_count(red), vyr__graph_node_count(&data->color_copies[0]));
}

} // namespace
