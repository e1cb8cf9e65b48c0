// Copying a dragged section or group of the Properties panel: the rows a drag queues, a drop as one
// revision of the target's effect that undo takes back whole, the copies' guards and report lines,
// the drops that are refused, and a drop while the preview stage runs the target (TSan).
#include <string.h>

#include <string>

#include "app/composition.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class GroupCopyTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        FillContextTables();
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        SetSharedGraphs(&editor->graph_tables);
        AddAllProperties(&editor->properties);
        LoadPropertyConditionTypes(&editor->properties);
        effect = test_kit::RichEffect(library, "Fire", 2);
        source = effect->children.data[0];
        target = effect->children.data[1];
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_ribbon_emitter) ribbon = child;
        const vyr_str_t<64> name("R2");
        other_ribbon = vyr__add_new_ribbon_to_effect(effect, &name);
        // The source's settings differ from the target's before the effect's first revision.
        test_kit::SetGraph(source, vyr_graph_base_life, 900.0f);
        test_kit::SetGraph(source, vyr_graph_base_weight, 4.0f);
        vyr__get_particle_emitter_properties(source)->drag_half_life = 3.0f;
        vyr__get_particle_emitter_properties(source)->spawn_impulse = 7.0f;
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_noise_frequency = 5.0f;
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_lag_time = 120.0f;
        ReIndexRootParent(&editor->history, library);
        CreateInitialCommits(EditContextOf(editor.get()), library);
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = source;
        // The context keeps the per-emitter compute lookups a drop refreshes from their first use.
        const int32_t before = vyrGetAllocator()->blocks_in_use;
        vyr__update_library_emitter_compute_nodes(target);
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
    }
    // The rows' context of the editor, made again for each call as the panel makes it each frame.
    PropertyContext& Context() {
        context = PropertyContextOf(editor.get());
        return context;
    }
    PropertyContext context = {};
    vyr_property_section_t* Section(uint32_t s) { return &editor->properties.sections.data[s]; }
    float First(vyr_effect_descriptor_s* d, uint32_t type) { return vyr__graph_node(FindDescriptorGraph(&editor->graph_tables, d, type), 0)->value; }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    // The lines a row copy wrote.
    std::string Lines(const vyr_stream_s& lines) { return lines.size ? std::string((const char*)lines.data) : std::string(); }

    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* source = nullptr;
    vyr_effect_descriptor_s* target = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
    vyr_effect_descriptor_s* other_ribbon = nullptr;
};

TEST_F(GroupCopyTest, ADragQueuesTheCopyableRowsWhoseConditionsHold) {
    editor->selection.edited_emitter = nullptr;
    BeginPropertyGroupDrag(Context(), Section(0), nullptr);
    EXPECT_EQ(editor->properties.drag_payload.rows.size, 0u); // the effect's own settings carry no copy
    BeginPropertyGroupDrag(Context(), Section(1), nullptr);
    EXPECT_EQ(editor->properties.drag_payload.rows.size, 20u);
    EXPECT_EQ(editor->properties.drag_payload.source_kind, (uint32_t)vyr_type_effect);
    BeginPropertyGroupDrag(Context(), Section(1), &Section(1)->groups.data[2]);
    EXPECT_EQ(editor->properties.drag_payload.rows.size, 14u);
    EXPECT_STREQ(editor->properties.drag_payload.name.c_str(), "Effect Global Multipliers##treenode");

    // An emitter without Single queues the delay row only of its spawn options; a Point emitter
    // queues the emission type row but neither paired-emitter row.
    editor->selection.edited_emitter = source;
    BeginPropertyGroupDrag(Context(), Section(6), nullptr);
    ASSERT_EQ(editor->properties.drag_payload.rows.size, 1u);
    EXPECT_STREQ(editor->properties.drag_payload.rows.data[0].key.c_str(), "delay_spawning");
    BeginPropertyGroupDrag(Context(), Section(2), nullptr);
    ASSERT_EQ(editor->properties.drag_payload.rows.size, 2u);
    EXPECT_STREQ(editor->properties.drag_payload.rows.data[0].key.c_str(), "emission_type");
    EXPECT_STREQ(editor->properties.drag_payload.rows.data[1].key.c_str(), "emitter_offset");
    EXPECT_EQ(editor->properties.drag_payload.source_kind, (uint32_t)vyr_type_emitter);
}

TEST_F(GroupCopyTest, ADropIsOneRevisionWhoseUndoRestoresTheTarget) {
    ASSERT_TRUE(RevertChanges(EditContextOf(editor.get()), effect, 0)); // the derived data as an undo leaves it
    SetCurrentEmitter(EditContextOf(editor.get()), source, effect);      // the undo selected the effect: no tree node was selected
    const float life_before = First(target, vyr_graph_base_life);
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions_before = Revisions();

    BeginPropertyGroupDrag(Context(), Section(10), nullptr);
    ASSERT_GT(editor->properties.drag_payload.rows.size, 10u);
    vyr_stream_s report = {};
    ASSERT_EQ(DropPropertyGroup(Context(), target, &report), PropertyDrop_Copied);
    EXPECT_EQ(Revisions(), revisions_before + 1);
    EXPECT_FLOAT_EQ(First(target, vyr_graph_base_life), 900.0f);
    EXPECT_FLOAT_EQ(First(target, vyr_graph_base_weight), 4.0f);
    EXPECT_FLOAT_EQ(vyr__get_particle_emitter_properties(target)->drag_half_life, 3.0f);
    const std::string lines = Lines(report);
    EXPECT_NE(lines.find("Drag half life\n"), std::string::npos);
    EXPECT_NE(lines.find("Spawn impulse\n"), std::string::npos);
    EXPECT_NE(lines.find("Color Overtime Graph\n"), std::string::npos);
    report.Free();
    const vyr_effect_change_t& revision = GetEmitterData(&editor->history, effect)->revisions.data[revisions_before];
    EXPECT_EQ(revision.kind, (uint32_t)vyr_change_dropped_copy);
    EXPECT_NE(strstr(revision.description.c_str(), "E1 (particle emitter): properties copied from E0"), nullptr);
    EXPECT_EQ(editor->notifications.notifications.size, 1u);

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_FLOAT_EQ(First(target, vyr_graph_base_life), life_before);
    EXPECT_FLOAT_EQ(vyr__get_particle_emitter_properties(target)->drag_half_life, 0.0f);
    EXPECT_EQ(HashEffectState(effect), hash_before);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    EXPECT_FLOAT_EQ(First(target, vyr_graph_base_life), 900.0f);
    EXPECT_FLOAT_EQ(vyr__get_particle_emitter_properties(target)->spawn_impulse, 7.0f);
}

TEST_F(GroupCopyTest, ARibbonOptionsDropIsUndoneWithItsNoiseAndLagSettings) {
    vyr_effect_descriptor_s* other = other_ribbon;
    const float frequency = vyr__get_ribbon_emitter_properties(other)->ribbon_noise_frequency;
    const float lag = vyr__get_ribbon_emitter_properties(other)->ribbon_lag_time;
    editor->selection.edited_emitter = nullptr;
    editor->selection.edited_ribbon = ribbon;
    BeginPropertyGroupDrag(Context(), Section(12), nullptr);
    ASSERT_EQ(DropPropertyGroup(Context(), other, nullptr), PropertyDrop_Copied);
    EXPECT_FLOAT_EQ(vyr__get_ribbon_emitter_properties(other)->ribbon_noise_frequency, 5.0f);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_FLOAT_EQ(vyr__get_ribbon_emitter_properties(other)->ribbon_noise_frequency, frequency);
    EXPECT_FLOAT_EQ(vyr__get_ribbon_emitter_properties(other)->ribbon_lag_time, lag);
}

// Each row copy's guard: what it copies, what it refuses, and the lines it writes.
TEST_F(GroupCopyTest, EachCopyRefusesWhatItsGuardRefusesAndSaysSo) {
    source->common.property_flags &= ~VYR_PROPERTY_LIFETIME_UNIFORM_SIZE; // separate width and height
    struct Case {
        const char* what;
        const char* key; // the row whose copy runs
        int from;        // 0 effect, 1 source emitter, 2 ribbon, 3 second emitter
        int to;
        const char* lines;
    };
    vyr_effect_descriptor_s* ends[] = {effect, source, ribbon, target};
    const Case kCases[] = {
        {"a graph onto itself", "base_weight", 1, 1, ""},
        {"an emitter-only graph onto a ribbon", "base_weight", 1, 2, ""},
        {"a shared graph onto a ribbon", "base_lifetime", 1, 2, "Base Life\n"},
        {"drag onto a ribbon", "drag_half_life", 1, 2, ""},
        {"drag onto an emitter", "drag_half_life", 1, 3, "Drag half life\n"},
        {"angles onto a ribbon", "billboarding", 1, 2, "Particle angle properties can only be copied to other particle emitters.\n"},
        {"emission onto a ribbon", "emission_type", 1, 2, "Not the same emitter types so some emission properties not copied\n"},
        {"ribbon options onto an emitter", "r_emission_type", 2, 3, "None! You can only copy these properties between 2 ribbons.\n"},
        {"a width and height overtime onto a ribbon", "overtime_size", 1, 2, "Width Overtime Graph\n"},
        {"spawn options of a ribbon onto an emitter", "r_delay_spawning", 2, 3,
         "Spawn Amount\nSingle Shot Limit\nSingle Decay\nDelay Spawning\n"},
        {"an effect graph onto its own effect", "global_life", 0, 0, ""},
    };
    for (const Case& c : kCases) {
        vyr_property_t* row = FindPropertyRow(&editor->properties, c.key);
        ASSERT_NE(row, nullptr) << c.key;
        vyr_stream_s lines = {};
        if (c.from == 0) row->copy(row, &lines, Context(), ends[c.from], nullptr, ends[c.to], nullptr);
        else row->copy(row, &lines, Context(), effect, ends[c.from], nullptr, ends[c.to]);
        EXPECT_EQ(Lines(lines), c.lines) << c.what;
        lines.Free();
    }
    // A row copy queues what it copies for the door: the one drag copy that went through queued its key once.
    uint32_t drags = 0;
    for (const EditCopyItem& item : editor->properties.drop_items) drags += item.kind == EditCopy_Key && strcmp(item.key, "drag_half_life") == 0;
    EXPECT_EQ(drags, 1u);
}

TEST_F(GroupCopyTest, DropsThatCannotApplyAreRefusedAndChangeNothing) {
    const uint32_t before = Revisions();
    BeginPropertyGroupDrag(Context(), Section(6), nullptr); // a particle emitter's spawn options
    EXPECT_EQ(DropPropertyGroup(Context(), nullptr, nullptr), PropertyDrop_BadTarget);
    EXPECT_EQ(DropPropertyGroup(Context(), effect, nullptr), PropertyDrop_BadTarget);
    editor->properties.drag_payload.rows.clear();
    EXPECT_EQ(DropPropertyGroup(Context(), target, nullptr), PropertyDrop_NothingQueued);
    editor->selection.edited_emitter = nullptr;
    BeginPropertyGroupDrag(Context(), Section(1), nullptr); // effect graphs go to effects only
    EXPECT_EQ(DropPropertyGroup(Context(), target, nullptr), PropertyDrop_BadTarget);
    editor->selection.edited_effect = nullptr;
    EXPECT_EQ(DropPropertyGroup(Context(), effect, nullptr), PropertyDrop_BadTarget);
    EXPECT_EQ(Revisions(), before);
    EXPECT_EQ(editor->notifications.notifications.size, 0u);
}

// The copies write records the stage's update thread reads for every particle; the drop waits for
// it first (TSan reports the race otherwise).
TEST_F(GroupCopyTest, ADropNeverWritesAnEmitterWhileTheStageRunsIt) {
    MakePreviewStage();
    editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
    vyrCurrentContext->requested_worker_count = 2;
    vyr_ResumeVyrelight();
    SetCurrentEmitter(EditContextOf(editor.get()), source, effect);
    vyr__get_particle_emitter_properties(source)->drag_half_life = 1.0f;
    BeginPropertyGroupDrag(Context(), Section(10), nullptr);
    for (int frame = 0; frame < 20; frame++) {
        UpdatePreviewStage(&editor->preview, editor->app.update_rate.update_interval_ms); // the update thread takes it
        ASSERT_EQ(DropPropertyGroup(Context(), target, nullptr), PropertyDrop_Copied);
        vyr__get_particle_emitter_properties(source)->drag_half_life = 2.0f + (float)frame; // as the next frame's widget would
    }
    vyr_CompleteStageWork(editor->preview.preview_stage);
    EXPECT_FLOAT_EQ(vyr__get_particle_emitter_properties(target)->drag_half_life, 20.0f);
    vyr_SuspendVyrelight();
}

} // namespace
