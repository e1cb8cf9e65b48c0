// Undo gives back what was committed, over seeded random edits made as each pane makes them and
// moved through as a person moves: the Properties panel's rows handing the door their value (the
// ribbon's Segment Count, the layer, amounts, switches, the particle image picked from the library's
// shapes), the effect's draw-order checkboxes, the
// graph rows, the curve editor's drags and menu, the gradient bar, the hue rows, the emitter
// gizmo (the edit driver's pane calls), the force rows, Run on GPU and the combo rows (the emission
// type, the colour interpolation mode), on two effects (particle emitters with forces and paths, a
// ribbon emitter, a sub-effect); Edit > Undo, Edit > Redo and History window jumps in between.
// Wherever an effect lands, it is the state its revision committed: its state hash the one the
// revision stored, its library text the one seen when it was committed. The door's checked mode is
// on throughout (the test kit's), so every entry's derived data is held to a fresh derivation too.
// A failure names its seed and step; VYR_PANE_EDIT_SEEDS=n runs n seeds, VYR_PANE_EDIT_SEED=s one.
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/composition.h"
#include "colours/colours.h"
#include "editor/history_fixture.h"
#include "history/history_tab.h"
#include "history/history_tab_context.h"
#include "support/editor/edit_driver.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// The first line where two texts differ, for a failure's message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t line = 0, at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        if (a[at] == '\n') line = at + 1;
        at++;
    }
    return "committed: " + a.substr(line, a.find('\n', line) - line) + " / now: " + b.substr(line, b.find('\n', line) - line);
}

std::vector<uint32_t> Seeds() {
    if (const char* one = getenv("VYR_PANE_EDIT_SEED")) return {(uint32_t)strtoul(one, nullptr, 10)};
    uint32_t count = 4;
    if (const char* many = getenv("VYR_PANE_EDIT_SEEDS")) count = (uint32_t)strtoul(many, nullptr, 10);
    std::vector<uint32_t> seeds;
    for (uint32_t i = 0; i < count; i++) seeds.push_back(7000 + i);
    return seeds;
}

// What one effect committed, by revision: the library text seen when the revision was made (empty
// when it was made inside another edit and never seen), and the state hash the revision stored.
struct Committed {
    std::vector<std::string> texts;
    std::vector<uint64_t> hashes;
    uint64_t first_hash = 0; // revision 0 stores none: the state undo first gave back there
    std::string first_text;
    bool first_seen = false;
};

class PaneEditUndo : public test_kit::HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effects = {test_kit::RichEffect(library, "Fire", 2), test_kit::RichEffect(library, "Smoke", 1)};
        // Two shapes the Particle Image row picks from.
        for (const char* name : {"glow.png", "smoke.png"}) shape_keys.push_back(test_kit::AddShape(library, name, name, strlen(name), 16.0f));
        SettleLibrary();
        InitPropertyChangeTiers(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        SetSharedGraphs(&editor->graph_tables);
        CreatePresetGadients(&editor->colours);
        editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
        drive.editor = editor.get();
        for (vyr_effect_descriptor_s* effect : effects) {
            Select(effect);
            const EmitterData* data = GetEmitterData(&editor->history, effect);
            committed[effect].hashes.assign(data->revisions.size, 0);
            committed[effect].texts.assign(data->revisions.size, std::string());
        }
    }

    // One random edit of `effect` as a pane makes it; its words for the messages.
    std::string Edit(vyr_effect_descriptor_s* effect, std::mt19937* random);
    // One random move: Edit > Undo, Edit > Redo, or a History window jump to any revision.
    std::string Move(vyr_effect_descriptor_s* effect, std::mt19937* random);
    // After a step: every effect stands on the state its current revision committed; a revision
    // made by the step is recorded as the effect stands.
    void Check(const std::string& step, bool edited);

    std::vector<vyr_effect_descriptor_s*> effects;
    std::vector<uint64_t> shape_keys;
    std::map<vyr_effect_descriptor_s*, Committed> committed;
    test_kit::EditDriver drive{nullptr};
    uint64_t checks = 0;
    uint64_t failures = 0;
};

uint32_t Roll(std::mt19937* random, uint32_t n) { return n ? (uint32_t)((*random)() % n) : 0u; }
float Unit(std::mt19937* random) { return (float)((*random)() % 100000u) / 100000.0f; }

// The visible descriptors of a tree.
void Visible(vyr_effect_descriptor_s* d, std::vector<vyr_effect_descriptor_s*>* out) {
    if (vyr__is_descriptor_hidden(d)) return;
    out->push_back(d);
    for (vyr_effect_descriptor_s* child : d->children) Visible(child, out);
}

std::string PaneEditUndo::Edit(vyr_effect_descriptor_s* effect, std::mt19937* random) {
    std::vector<vyr_effect_descriptor_s*> tree;
    Visible(effect, &tree);
    vyr_effect_descriptor_s* d = tree[Roll(random, (uint32_t)tree.size())];
    if (d->type == vyr_type_folder) d = effect;
    drive.SelectEffect(effect);
    if (d->type != vyr_type_effect) drive.SelectEmitter(d);
    else editor->selection.selected_tree_node = d;
    const bool emitter = d->type == vyr_type_emitter, ribbon = d->type == vyr_type_ribbon_emitter, coloured = emitter || ribbon;
    char text[32], words[256];
    // The graph types of the descriptor's kind, for the graph rows and the curve editor.
    std::vector<uint32_t> types;
    const vyr_vector_t<uint32_t>& table = editor->graph_tables.graph_type_indexes[d->type];
    for (uint32_t type = 0; type < table.size && type < vyr_graph_none; type++)
        if (table.data[type] != VYR_NONE && type != vyr_graph_force_wave) types.push_back(type);
    const uint32_t type = types.empty() ? 0 : types[Roll(random, (uint32_t)types.size())];
    vyr_graph_s* graph = types.empty() ? nullptr : FindDescriptorGraph(&editor->graph_tables, d, type);
    const uint32_t preset = graph ? graph->preset : 0;
    const float lo = vyr__get_min_graph_values(preset).y, hi = vyr__get_max_graph_values(preset).y;
    const char* name = d->name.c_str();
    const EditContext door = drive.Door();
    switch (Roll(random, 13)) {
    case 0:
    case 1: { // a row handing the door its value
        struct Row {
            const char* key;
            uint32_t kinds; // 1 effect, 2 particle emitter, 4 ribbon emitter
            float lo, hi;   // the value's range; hi 0: a switch
        };
        static const Row kRows[] = {
            {"sort_passes", 1, 0, 5},          {"warmup_time", 1, 0, 2000},        {"spawn_amount", 2, 1, 200},
            {"delay_spawning", 2, 0, 1000},    {"layer", 2, 0, 3},                 {"image_frame_rate", 2, 1, 60},
            {"single", 2, 0, 0},               {"random_color", 2, 0, 0},          {"ribbon_segment_count", 4, 32, 1024},
            {"ribbon_lag_time", 4, 0, 500},    {"ribbon_noise_speed", 4, 0, 10},   {"roll_jitter", 2, 0, 3},
            {"image_hash", 6, 0, 1},
        };
        const uint32_t kind = d->type == vyr_type_effect ? 1u : emitter ? 2u : 4u;
        std::vector<const Row*> rows;
        for (const Row& row : kRows)
            if (row.kinds & kind) rows.push_back(&row);
        const Row& row = *rows[Roll(random, (uint32_t)rows.size())];
        if (!strcmp(row.key, "image_hash")) snprintf(text, sizeof text, "%llu", (unsigned long long)shape_keys[Roll(random, 2)]);
        else if (row.hi == 0.0f) snprintf(text, sizeof text, "%u", Roll(random, 2));
        else if (!strcmp(row.key, "ribbon_segment_count")) snprintf(text, sizeof text, "%u", RoundRibbonSegmentCount(32 + Roll(random, 993)));
        else if (!strcmp(row.key, "roll_jitter")) snprintf(text, sizeof text, "%.2f", row.lo + Unit(random) * (row.hi - row.lo));
        else snprintf(text, sizeof text, "%u", (uint32_t)row.lo + Roll(random, (uint32_t)(row.hi - row.lo) + 1));
        snprintf(words, sizeof words, "row %s of %s to %s", row.key, name, text);
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ApplyPropertyValue(door, d, row.key, text, GetPropertyChangeTier(&editor->graph_tables, row.key));
        return words;
    }
    case 2: { // a draw-order checkbox of the effect
        const bool age = Roll(random, 2);
        const uint32_t flag = age ? VYR_EFFECT_DRAW_ORDER_BY_AGE : VYR_EFFECT_DRAW_ORDER_BY_DEPTH;
        snprintf(words, sizeof words, "draw in %s order of %s clicked", age ? "age" : "depth", effect->name.c_str());
        drive.SelectEffect(effect);
        drive.RowDrawOrder(effect, age ? "draw_order_by_age" : "draw_order_by_depth", !(effect->effect_flags & flag));
        return words;
    }
    case 3: { // a graph row
        const float value = roundf((lo + Unit(random) * (std::min(hi, 999.0f) - lo)) * 100.0f) / 100.0f;
        snprintf(words, sizeof words, "graph row %s of %s to %g", vyr__graph_type_to_property_string(type).c_str(), name, value);
        if (graph) drive.RowGraphValue(d, type, value, vyr_change_trigger_deactivated);
        return words;
    }
    case 4:
    case 5: { // the curve editor: a node dragged, added or deleted
        const uint32_t nodes = graph ? vyr__graph_node_count(graph) : 0;
        const float frame = Unit(random) * vyr__get_max_graph_values(preset).x, value = lo + Unit(random) * (hi - lo);
        const uint32_t what = Roll(random, 3), node = Roll(random, nodes);
        snprintf(words, sizeof words, "curve editor %s node %u of %s of %s (%g, %g)", what == 0 ? "drags" : what == 1 ? "adds" : "deletes", node,
                 vyr__graph_type_to_property_string(type).c_str(), name, frame, value);
        if (!graph) return words;
        if (what == 0) drive.CurveDragNode(d, type, node, frame, value, false);
        else if (what == 1 && nodes < 8) drive.CurveAddNode(d, type, frame, value);
        else if (what == 2) drive.CurveDeleteNode(d, type, node);
        return words;
    }
    case 6: { // the gradient bar
        const float rgb[3] = {Unit(random), Unit(random), Unit(random)};
        const uint32_t stops = coloured ? GradientStopCount(drive.ColorGraph(d, 0), drive.ColorGraph(d, 1), drive.ColorGraph(d, 2)) : 0;
        const uint32_t what = Roll(random, 3);
        snprintf(words, sizeof words, "gradient of %s: %s", name, what == 0 ? "a stop's colour" : what == 1 ? "a stop added" : "flipped");
        if (!coloured) return words;
        if (what == 0) drive.GradientStopColor(d, Roll(random, stops), rgb, Roll(random, 2));
        else if (what == 1 && stops < 8) drive.GradientAddStop(d, 0.05f + 0.9f * Unit(random), rgb);
        else drive.GradientFlip(d);
        return words;
    }
    case 7: { // the hue rows
        const float hue = roundf(Unit(random) * 3600.0f) / 10.0f;
        snprintf(words, sizeof words, "hue of %s to %g", coloured ? name : effect->name.c_str(), hue);
        if (coloured) drive.EmitterHue(d, hue);
        else drive.EffectHue(effect, hue);
        return words;
    }
    case 8: { // the emitter gizmo
        const uint32_t axis = Roll(random, 2);
        const float by = (Unit(random) - 0.5f) * 3.0f;
        snprintf(words, sizeof words, "gizmo of %s along %c by %g", name, axis ? 'y' : 'x', by);
        if (!coloured || (d->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER)) return words;
        drive.GizmoMoveEmitter(axis, by);
        return words;
    }
    case 10: { // the force rows: a force's strength set, a force added, deleted or moved
        vyr_particle_emitter_properties_s* particle = emitter ? vyr__get_particle_emitter_properties(d) : nullptr;
        const uint32_t what = Roll(random, 4), count = particle ? particle->force_count : 0;
        snprintf(words, sizeof words, "forces of %s: %s", name, what == 0 ? "a strength" : what == 1 ? "one added" : what == 2 ? "one deleted" : "one moved");
        if (!particle) return words;
        vyr_editor::Edit edit = test_kit::ForcesEdit(d, EditForceWrite_None, VYR_NONE);
        if (what == 0 && count) {
            edit.force_write.kind = EditForceWrite_Set;
            edit.force_write.index = Roll(random, count);
            edit.force_write.force = particle->forces[edit.force_write.index];
            edit.force_write.force.strength = roundf(Unit(random) * 1000.0f) / 100.0f;
        } else if (what == 1 && count < VYR_MAX_FORCES) {
            edit.force_write.kind = EditForceWrite_Add;
            edit.force_write.index = VYR_NONE;
            edit.force_write.force.type = vyr_force_wind + Roll(random, 4);
        } else if (what == 2 && count) {
            edit.force_write.kind = EditForceWrite_Delete;
            edit.force_write.index = Roll(random, count);
        } else if (what == 3 && count >= 2) {
            edit.force_write.kind = EditForceWrite_Move;
            edit.force_write.index = Roll(random, count);
            edit.force_write.to = Roll(random, count);
        } else {
            return words;
        }
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ApplyEdit(door, edit);
        return words;
    }
    case 11: { // Run on GPU, as its row hands the switch and the lines it may clear
        snprintf(words, sizeof words, "run on gpu of %s switched", name);
        if (!emitter || (d->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE)) return words;
        static const char* const kKeys[] = {"run_on_gpu", "edge_traversal", "use_path_as_trajectory", "alt_velocity_lifetime_sampling",
                                            "alt_color_lifetime_sampling", "alt_size_lifetime_sampling", "single_shot_limit", "spawn_distance_max_rate"};
        const bool on = !(d->common.property_flags & VYR_PROPERTY_RUN_ON_GPU);
        const char* values[8] = {on ? "1" : "0"};
        vyr_editor::Edit edit = PropertiesValueEditOf(d, vyr_change_tier_restart, kKeys, values, 8, "run on gpu", on ? "on" : "off");
        edit.record = EditRecord_ChangedProperties;
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ApplyEdit(door, edit);
        return words;
    }
    case 12: { // a combo row: the emission type or the colour interpolation mode
        const bool type_row = emitter && Roll(random, 2);
        static const uint32_t kTypes[4] = {vyr_emission_point, vyr_emission_area, vyr_emission_line, vyr_emission_path};
        snprintf(text, sizeof text, "%u", type_row ? kTypes[Roll(random, 4)] : Roll(random, 3));
        const char* key = type_row ? "emission_type" : "color_interpolation_mode";
        snprintf(words, sizeof words, "combo %s of %s to %s", key, name, text);
        if (!coloured) return words;
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ApplyPropertyValue(door, d, key, text, GetPropertyChangeTier(&editor->graph_tables, key));
        return words;
    }
    default: { // the ribbon's Segment Count, as its row lets it go
        vyr_effect_descriptor_s* r = nullptr;
        for (vyr_effect_descriptor_s* t : tree)
            if (t->type == vyr_type_ribbon_emitter) r = t;
        if (!r) return "no ribbon";
        snprintf(text, sizeof text, "%u", RoundRibbonSegmentCount(32 + Roll(random, 993)));
        snprintf(words, sizeof words, "segment count of %s to %s", r->name.c_str(), text);
        drive.SelectEmitter(r);
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ApplyPropertyValue(door, r, "ribbon_segment_count", text, vyr_change_tier_restart);
        return words;
    }
    }
}

std::string PaneEditUndo::Move(vyr_effect_descriptor_s* effect, std::mt19937* random) {
    drive.SelectEffect(effect);
    const EmitterData* data = GetEmitterData(&editor->history, effect);
    char words[128];
    switch (Roll(random, 3)) {
    case 0:
        drive.Undo();
        snprintf(words, sizeof words, "Edit > Undo on %s", effect->name.c_str());
        return words;
    case 1:
        drive.Redo();
        snprintf(words, sizeof words, "Edit > Redo on %s", effect->name.c_str());
        return words;
    default: {
        const uint32_t revision = Roll(random, data->revisions.size);
        snprintf(words, sizeof words, "History jump of %s to revision %u", effect->name.c_str(), revision);
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        HistoryTabContext tab = HistoryTabContextOf(editor.get());
        JumpToRevision(tab, effect, revision);
        return words;
    }
    }
}

void PaneEditUndo::Check(const std::string& step, bool edited) {
    for (vyr_effect_descriptor_s* effect : effects) {
        const EmitterData* data = GetEmitterData(&editor->history, effect);
        Committed& c = committed[effect];
        const uint32_t current = (uint32_t)data->current_revision;
        // Revisions the step made (new, or in place of an undone tail) are taken as the step left them.
        const uint32_t size = data->revisions.size;
        bool made = false;
        c.texts.resize(size);
        c.hashes.resize(size, 0);
        for (uint32_t k = 1; k < size; k++) {
            if (c.hashes[k] == data->revisions.data[k].state_hash) continue;
            c.hashes[k] = data->revisions.data[k].state_hash;
            c.texts[k].clear();
            made = true;
        }
        const std::string text = test_kit::EffectText(effect);
        if (edited && made && current > 0) c.texts[current] = text;
        if (current == 0 && !c.first_seen) {
            c.first_seen = true;
            c.first_hash = HashEffectState(effect);
            c.first_text = text;
        }
        const uint64_t hash = HashEffectState(effect);
        const uint64_t expected = current ? c.hashes[current] : c.first_hash;
        const std::string& expected_text = current ? c.texts[current] : c.first_text;
        checks++;
        if (hash != expected) {
            failures++;
            ADD_FAILURE() << step << ": " << effect->name.c_str() << " at revision " << current << " holds state hash " << hash
                          << ", its revision committed " << expected << " (" << data->revisions.data[current].description.c_str() << ")";
        }
        if (expected_text.empty()) continue;
        checks++;
        if (text != expected_text) {
            failures++;
            ADD_FAILURE() << step << ": " << effect->name.c_str() << " at revision " << current << " reads otherwise than committed: "
                          << FirstDifference(expected_text, text);
        }
    }
}

TEST_F(PaneEditUndo, EveryRevisionComesBackAsCommittedThroughUndoRedoAndHistoryJumps) {
    const uint32_t steps = 150;
    for (const uint32_t seed : Seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        for (uint32_t i = 0; i < steps && !HasFatalFailure(); i++) {
            vyr_effect_descriptor_s* effect = effects[Roll(&random, (uint32_t)effects.size())];
            const bool edit = Roll(&random, 5) < 3;
            const std::string step = "step " + std::to_string(i) + " (" + (edit ? Edit(effect, &random) : Move(effect, &random)) + ")";
            Check(step, edit);
        }
    }
    printf("[ pane edits ] %llu checks, %llu failures\n", (unsigned long long)checks, (unsigned long long)failures);
    EXPECT_EQ(failures, 0u);
}

// The two faults as a person meets them, step by step: a ribbon's Segment Count comes back with its
// bucket key through undo, redo and a History jump; and ticking one draw-order box while the other is
// on is one revision, whose undo gives the other box back at once.
TEST_F(PaneEditUndo, SegmentCountsBucketKeyComesBackWithItsRevision) {
    vyr_effect_descriptor_s* fire = effects[0];
    vyr_effect_descriptor_s* r = fire->children.data[2];
    ASSERT_EQ(r->type, (uint32_t)vyr_type_ribbon_emitter);
    const vyr_ribbon_emitter_properties_s* ribbon = vyr__get_ribbon_emitter_properties(r);
    const uint32_t loaded = ribbon->ribbon_segment_count;
    drive.SelectEffect(fire);
    drive.SelectEmitter(r);
    for (const char* segments : {"896", "160"}) {
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ASSERT_TRUE(ApplyPropertyValue(drive.Door(), r, "ribbon_segment_count", segments, vyr_change_tier_restart));
    }
    EXPECT_EQ(ribbon->bucket_id, 160u);
    drive.Undo();
    EXPECT_EQ(ribbon->ribbon_segment_count, 896u);
    EXPECT_EQ(ribbon->bucket_id, 896u) << "after undo";
    drive.Undo();
    EXPECT_EQ(ribbon->bucket_id, loaded) << "after undo to the first revision";
    drive.Redo();
    EXPECT_EQ(ribbon->bucket_id, 896u) << "after redo";
    {
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        HistoryTabContext tab = HistoryTabContextOf(editor.get());
        JumpToRevision(tab, fire, GetEmitterData(&editor->history, fire)->revisions.size - 1);
    }
    EXPECT_EQ(ribbon->bucket_id, 160u) << "after a History jump";
}

TEST_F(PaneEditUndo, EachDrawOrderRevisionIsAStateTheLibraryHolds) {
    vyr_effect_descriptor_s* fire = effects[0];
    drive.SelectEffect(fire);
    ASSERT_TRUE(drive.RowDrawOrder(fire, "draw_order_by_depth", true));
    const uint64_t depth = HashEffectState(fire);
    ASSERT_TRUE(drive.RowDrawOrder(fire, "draw_order_by_age", true)) << "one revision";
    const uint64_t age = HashEffectState(fire);
    EXPECT_EQ(fire->effect_flags & (VYR_EFFECT_DRAW_ORDER_BY_AGE | VYR_EFFECT_DRAW_ORDER_BY_DEPTH), (uint32_t)VYR_EFFECT_DRAW_ORDER_BY_AGE);
    const EmitterData* data = GetEmitterData(&editor->history, fire);
    drive.Undo();
    EXPECT_EQ(HashEffectState(fire), depth) << "one Ctrl+Z gives depth order back";
    EXPECT_TRUE(fire->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_DEPTH);
    EXPECT_FALSE(fire->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE);
    drive.Redo();
    EXPECT_EQ(HashEffectState(fire), age);
    EXPECT_EQ(HashEffectState(fire), data->revisions.data[data->current_revision].state_hash) << "the revision as committed";
}

// A shape picked for an emitter comes back with its revision: the door links the emitter to the shape
// the written key names, and undo, redo and History jumps link it again (the base snapshot holds the
// link of revision 0, none here).
TEST_F(PaneEditUndo, APickedShapeComesBackWithItsRevision) {
    vyr_effect_descriptor_s* fire = effects[0];
    vyr_effect_descriptor_s* e0 = fire->children.data[0];
    const char first_bytes[] = "first shape", second_bytes[] = "second shape";
    const uint64_t first = test_kit::AddShape(library, "first.png", first_bytes, sizeof first_bytes, 16.0f);
    const uint64_t second = test_kit::AddShape(library, "second.png", second_bytes, sizeof second_bytes, 16.0f);
    auto linked = [&] { return e0->common.image ? e0->common.image->image_hash : 0u; };
    drive.SelectEffect(fire);
    drive.SelectEmitter(e0);
    for (const uint64_t key : {first, second}) {
        char text[32];
        snprintf(text, sizeof text, "%llu", (unsigned long long)key);
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        ASSERT_TRUE(ApplyPropertyValue(drive.Door(), e0, "image_hash", text, vyr_change_tier_restart));
        EXPECT_EQ(linked(), key) << "picked";
    }
    const uint32_t picked_second = (uint32_t)GetEmitterData(&editor->history, fire)->current_revision;
    drive.Undo();
    EXPECT_EQ(linked(), first) << "after undo";
    drive.Redo();
    EXPECT_EQ(linked(), second) << "after redo";
    for (const uint32_t revision : {picked_second - 1, picked_second}) {
        const test_kit::EditDriver::InterfaceFrame frame{editor.get()};
        HistoryTabContext tab = HistoryTabContextOf(editor.get());
        JumpToRevision(tab, fire, revision);
        EXPECT_EQ(linked(), revision == picked_second ? second : first) << "after a History jump to revision " << revision;
    }
}

} // namespace
