// A revision is a promise: after Undo, Redo or a save and reload, an effect is exactly the state
// that was committed. Over seeded random sequences of edits made as the panes make them (the edit
// driver: property rows, the curve editor, the gradient bar, the hue rows and the gizmos), on the
// sample library and on a library with every kind of graph: every committed state is recorded
// (its state hash, its graphs and maximum lives bit for bit, its library text) and reloaded from a
// saved package equal to itself; undoing everything gives the opened library back, redoing
// everything the last state, and random undo, redo and new edits always land on a recorded state.
// A failure names its seed; VYR_EDIT_SEEDS=n runs n seeds per library, VYR_EDIT_SEED=s one seed.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/composition.h"
#include "library/library_files.h"
#include "preview/preview_instances.h"
#include "support/editor/edit_driver.h"
#include "support/editor/graph_hash.h"
#include "support/editor/effect_builder.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

// What a committed state is made of: the effect's state hash, its graphs (nodes, handles, flags and
// settings) and every descriptor's maximum life bit for bit, its library text, and what the hue rows
// read and start from (the editor's, not the library's).
struct EffectState {
    uint64_t hash = 0;
    uint64_t bits = 0;
    std::string text;
    std::string hues;
};

// The graphs and maximum lives of a descriptor tree (with `visible`, only what a save writes).
void feed_tree(vyr_hasher_s* hasher, vyr_effect_descriptor_s* d, bool visible) {
    if (visible && vyr__is_descriptor_hidden(d)) return;
    vyr__hasher_add(hasher, &d->type, sizeof d->type);
    vyr__hasher_add(hasher, &d->common.max_life, sizeof d->common.max_life);
    test_kit::FeedGraphList(hasher, d->library, d->common.graph_list);
    test_kit::FeedGraphList(hasher, d->library, d->common.transform_graph_list);
    if (d->type == vyr_type_emitter) {
        const vyr_particle_emitter_properties_s* p = vyr__get_particle_emitter_properties(d);
        for (uint32_t f = 0; p && f < p->force_count && f < VYR_MAX_FORCES; f++) test_kit::FeedGraphList(hasher, d->library, p->forces[f].wave_list);
    }
    for (vyr_effect_descriptor_s* child : d->children) feed_tree(hasher, child, visible);
}

uint64_t tree_bits(vyr_effect_descriptor_s* d, bool visible) {
    vyr_hasher_s hasher;
    vyr__hasher_reset(&hasher, 0);
    feed_tree(&hasher, d, visible);
    return vyr__get_hash(&hasher);
}

vyr_editor::History* g_history = nullptr; // the run's editor history, for the hue rows' records

// Whether a graph's nodes give a colour with some hue with the other two (a grey gradient looks the
// same at every hue, so a hue that changed nothing may be no revision).
bool has_hue(const vyr_graph_s copies[3]) {
    for (uint32_t c = 0; c < 3; c++) {
        for (uint32_t i = 0; i < vyr__graph_node_count(&copies[c]); i++) {
            const float t = vyr__graph_node(&copies[c], i)->frame;
            float v[3];
            for (uint32_t k = 0; k < 3; k++) v[k] = vyr__get_linear_graph_value_by_percent_of_life(&copies[k], t);
            if (fabsf(v[0] - v[1]) > 1e-4f || fabsf(v[1] - v[2]) > 1e-4f) return true;
        }
    }
    return false;
}

// What the hue rows read and start from, as text: each emitter's colour copies and hue offset, and
// the effect's hue and colour factor (the hues of trees without colour are left out, a hue of 360
// reads as 0).
void hue_text(vyr_effect_descriptor_s* d, bool* coloured, std::string* out) {
    const vyr_editor::EmitterData* data = g_history ? vyr_editor::GetEmitterData(g_history, d) : nullptr;
    char line[96];
    bool inside = false;
    std::string children;
    for (vyr_effect_descriptor_s* child : d->children) hue_text(child, &inside, &children);
    if (data && (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter)) {
        *out += d->name.c_str();
        *out += " copies";
        for (uint32_t c = 0; c < 3; c++) {
            *out += c ? " |" : "";
            for (uint32_t i = 0; i < vyr__graph_node_count(&data->color_copies[c]); i++) {
                const vyr_attribute_node_s* n = vyr__graph_node(&data->color_copies[c], i);
                snprintf(line, sizeof line, " %.9g:%.9g", n->frame, n->value);
                *out += line;
            }
        }
        inside = inside || has_hue(data->color_copies);
    }
    if (data && inside) {
        snprintf(line, sizeof line, " hue %.9g factor %.9g\n", fmodf(data->hue, 360.0f), data->color_factor);
        *out += " ";
        *out += d->name.c_str();
        *out += line;
    } else if (data && (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter)) {
        *out += "\n";
    }
    *out += children;
    *coloured = *coloured || inside;
}

EffectState state_of(vyr_effect_descriptor_s* effect) {
    bool coloured = false;
    std::string hues;
    hue_text(effect, &coloured, &hues);
    return {HashEffectState(effect), tree_bits(effect, false), test_kit::EffectText(effect), hues};
}

// The root effects of a library, inside folders at any depth, hidden ones left out.
void root_effects(const vyr_vector_t<vyr_effect_descriptor_s*>& list, std::vector<vyr_effect_descriptor_s*>* out) {
    for (vyr_effect_descriptor_s* d : list) {
        if (vyr__is_descriptor_hidden(d)) continue;
        if (d->type == vyr_type_folder) root_effects(d->children, out);
        else if (d->type == vyr_type_effect) out->push_back(d);
    }
}

// Every visible descriptor of a tree.
void visible_tree(vyr_effect_descriptor_s* d, std::vector<vyr_effect_descriptor_s*>* out) {
    if (vyr__is_descriptor_hidden(d)) return;
    out->push_back(d);
    for (vyr_effect_descriptor_s* child : d->children) visible_tree(child, out);
}

// Seeds: a few by default, VYR_EDIT_SEEDS of them when set, or the one VYR_EDIT_SEED names.
std::vector<uint32_t> seeds(uint32_t first) {
    if (const char* one = getenv("VYR_EDIT_SEED")) return {(uint32_t)strtoul(one, nullptr, 10)};
    uint32_t count = 3;
    if (const char* many = getenv("VYR_EDIT_SEEDS")) count = (uint32_t)strtoul(many, nullptr, 10);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; i++) out.push_back(first + i);
    return out;
}

class EditExactness : public test_kit::LibraryFilesTest {
public:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        MakePreviewStage();
        InitPropertyChangeTiers(&editor->graph_tables);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        CreatePresetGadients(&editor->colours);
        g_history = &editor->history;
        editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
    }
    void TearDown() override {
        if (editor->preview.preview_stage) vyr_FreeStage(editor->preview.preview_stage);
        editor->preview.preview_stage = nullptr;
        g_history = nullptr;
        LibraryFilesTest::TearDown();
    }

    // Opens a library through the editor's own open (a folder library when `folder`).
    void Open(const std::string& path, bool folder) {
        editor->jobs.file_op_open_folder = folder;
        ASSERT_EQ(LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), false), vyrFileResult_Done) << path;
        library = editor->document.library;
    }
    // The sample library the editor ships.
    void OpenSamples() { Open(std::string(VYR_SAMPLES_FOLDER) + "/Sample Effects", true); }
    // A library with every kind of graph (effects, transforms, particle and ribbon emitters, force
    // waves), nested folders and a hidden effect, saved once and opened as the editor opens a file.
    void OpenEveryGraph() {
        const std::string path = folder.at("every_graph.vyr");
        if (every_graph_saved) return Open(path, false);
        every_graph_saved = true;
        test_kit::OpenEveryTagLibrary(editor.get(), 1, 2);
        ReIndexRootParent(&editor->history, editor->document.library);
        CreateInitialCommits(EditContextOf(editor.get()), editor->document.library);
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        editor->jobs.file_op_path = path;
        ASSERT_EQ(SaveEffectLibraryPackage(LibraryFilesContextOf(editor.get())), vyrFileResult_Done);
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
        Open(path, false);
    }

    // The effect as a save and a reload give it back: its library text and, bit for bit, the graphs
    // and maximum lives of what the save writes.
    void ExpectReloadEqual(vyr_effect_descriptor_s* effect, const std::string& context) {
        vyr__update_library_effect_paths(library);
        SettleSpriteSheetSettings(library);
        const LibrarySaveSources sources = GatherSaveSources(editor->shapes, editor->document.default_shape_key);
        const vyr_library_save_info_s info = SaveInfo(sources, false);
        vyr_stream_s* bytes = vyr_BuildEffectLibraryPackage(library, &info);
        ASSERT_NE(bytes, nullptr) << context;
        vyr_library_s* copy = vyr_LoadEffectLibraryFromMemory(bytes->data, (uint32_t)bytes->size, nullptr, nullptr, nullptr);
        vyr__free_stream(bytes);
        ASSERT_NE(copy, nullptr) << context;
        MigrateRibbonEmissionTypes(copy);
        vyr_effect_descriptor_s* again = vyr__get_library_effect_by_key(copy, effect->path_hash);
        EXPECT_NE(again, nullptr) << context << ": the effect is not in the reloaded library";
        if (again) {
            EXPECT_TRUE(test_kit::EffectText(again) == test_kit::EffectText(effect)) << context << ": the reloaded text differs\n"
                                                                  << Difference(test_kit::EffectText(effect), test_kit::EffectText(again));
            EXPECT_EQ(tree_bits(again, true), tree_bits(effect, true)) << context << ": the reloaded graphs or maximum lives differ\n"
                                                                       << GraphDifference(effect, again);
        }
        vyr_FreeLibrary(copy);
    }
    // The first line where two texts differ.
    static std::string Difference(const std::string& a, const std::string& b) {
        size_t line = 0, at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) {
            if (a[at] == '\n') line = at + 1;
            at++;
        }
        return "  live:     " + a.substr(line, a.find('\n', line) - line) + "\n  compared: " + b.substr(line, b.find('\n', line) - line);
    }
    // The first node that differs between two trees of equal shape, for the message.
    static std::string GraphDifference(vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b) {
        std::vector<vyr_effect_descriptor_s*> as, bs;
        visible_tree(a, &as);
        visible_tree(b, &bs);
        char text[512];
        for (size_t k = 0; k < as.size() && k < bs.size(); k++) {
            if (as[k]->common.max_life != bs[k]->common.max_life) {
                snprintf(text, sizeof text, "  %s: maximum life %.9g, compared %.9g", as[k]->name.c_str(), as[k]->common.max_life, bs[k]->common.max_life);
                return text;
            }
            for (uint32_t slot : {0u, 1u}) {
                vyr_graph_list_s* la = vyr__get_library_graph_list(a->library, slot ? as[k]->common.transform_graph_list : as[k]->common.graph_list);
                vyr_graph_list_s* lb = vyr__get_library_graph_list(b->library, slot ? bs[k]->common.transform_graph_list : bs[k]->common.graph_list);
                for (uint32_t g = 0; la && lb && g < la->graphs.size && g < lb->graphs.size; g++) {
                    const vyr_graph_s* ga = &la->graphs.data[g];
                    const vyr_graph_s* gb = &lb->graphs.data[g];
                    for (uint32_t i = 0; i < vyr__graph_node_count(ga) && i < vyr__graph_node_count(gb); i++) {
                        const vyr_attribute_node_s* na = vyr__graph_node(ga, i);
                        const vyr_attribute_node_s* nb = vyr__graph_node(gb, i);
                        if (memcmp(&na->frame, &nb->frame, 6 * sizeof(float)) == 0 && na->flags == nb->flags) continue;
                        snprintf(text, sizeof text, "  %s graph %s node %u: (%.9g, %.9g) left (%.9g, %.9g) right (%.9g, %.9g) flags %u; compared (%.9g, %.9g) left (%.9g, %.9g) right (%.9g, %.9g) flags %u",
                                 as[k]->name.c_str(), vyr__graph_type_to_property_string(ga->type).c_str(), i, na->frame, na->value, na->left_x, na->left_y,
                                 na->right_x, na->right_y, na->flags, nb->frame, nb->value, nb->left_x, nb->left_y, nb->right_x, nb->right_y, nb->flags);
                        return text;
                    }
                    if (vyr__graph_node_count(ga) != vyr__graph_node_count(gb)) {
                        snprintf(text, sizeof text, "  %s graph %s: %u nodes, compared %u", as[k]->name.c_str(),
                                 vyr__graph_type_to_property_string(ga->type).c_str(), vyr__graph_node_count(ga), vyr__graph_node_count(gb));
                        return text;
                    }
                }
            }
        }
        return "  (no node differs)";
    }
    // The state now against one recorded.
    void ExpectState(vyr_effect_descriptor_s* effect, const EffectState& expected, const std::string& context) {
        const EffectState now = state_of(effect);
        EXPECT_EQ(now.hash, expected.hash) << context << ": the state hash differs";
        EXPECT_EQ(now.bits, expected.bits) << context << ": the graphs or maximum lives differ";
        EXPECT_TRUE(now.text == expected.text) << context << ": the library text differs\n" << Difference(expected.text, now.text);
        EXPECT_TRUE(now.hues == expected.hues) << context << ": what the hue rows read and start from differs\n"
                                               << Difference(expected.hues, now.hues);
    }

    // One random edit of the effect through the driver; its name for the messages.
    std::string Edit(vyr_effect_descriptor_s* effect, std::mt19937* random);
    // Each step lands on a recorded state: after an edit that committed, the new one (recorded now,
    // and reloaded), else the current one. An edit that committed several revisions at once has the
    // ones before its last recorded as undo gives them, and redo must then come back to the last.
    void Settle(vyr_effect_descriptor_s* effect, const std::string& step) {
        std::vector<EffectState>& record = states[effect];
        int32_t current = Current(effect);
        ASSERT_GE(current, 0) << step;
        if ((size_t)current > record.size()) {
            const EffectState last = state_of(effect);
            const int32_t target = current;
            while ((size_t)Current(effect) > record.size() && Current(effect) > 0) drive.Undo();
            ASSERT_EQ((size_t)Current(effect), record.size()) << step << ": undo inside the edit's revisions";
            for (;;) {
                record.push_back(state_of(effect));
                EXPECT_EQ(record.back().hash, Data(effect)->revisions.data[Current(effect)].state_hash) << step << ": the stored hash";
                ExpectReloadEqual(effect, step + " (revision " + std::to_string(Current(effect)) + ")");
                if (Current(effect) == target) break;
                drive.Redo();
            }
            ExpectState(effect, last, step + ": redo to the edit's last revision");
            return;
        }
        const uint64_t stored = Data(effect)->revisions.data[current].state_hash;
        if ((size_t)current == record.size() || (current > 0 && record[(size_t)current].hash != stored)) {
            // A new revision: what the history holds from here on is this state.
            record.resize((size_t)current);
            record.push_back(state_of(effect));
            EXPECT_EQ(record.back().hash, stored) << step << ": the stored hash";
            ExpectReloadEqual(effect, step);
            return;
        }
        ExpectState(effect, record[(size_t)current], step);
    }

    // A seeded run on the library `open` opens afresh: edits, undo all, redo all, then undo, redo and
    // edits in any order.
    void Run(void (EditExactness::*open)(), uint32_t seed, uint32_t edits, uint32_t mixed);

    EmitterData* Data(vyr_effect_descriptor_s* effect) { return GetEmitterData(&editor->history, effect); }
    int32_t Current(vyr_effect_descriptor_s* effect) { return Data(effect) ? Data(effect)->current_revision : -1; }

    vyr_library_s* library = nullptr;
    test_kit::EditDriver drive{nullptr};
    // The committed states of each effect, by revision.
    std::map<vyr_effect_descriptor_s*, std::vector<EffectState>> states;
    std::string log; // the edits of the run, for the messages
    bool every_graph_saved = false;
};

// A float in [lo, hi] as a drag row leaves it: rounded to two decimals.
float row_value(std::mt19937* random, float lo, float hi) {
    std::uniform_real_distribution<float> pick(lo, hi);
    return roundf(pick(*random) * 100.0f) / 100.0f;
}

// A gradient whose red, green and blue graphs hold their nodes at times of their own (a few shared),
// as a gradient written by hand or by another tool may: into `graphs`, as a copy button leaves it,
// with the values and times a library text gives back.
void random_gradient(std::mt19937* random, vyr_graph_s graphs[3]) {
    static const float kTimes[] = {0.1f, 0.25f, 0.4f, 0.5f, 0.75f, 1.0f};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t c = 0; c < 3; c++) {
        if (graphs[c].nodes.bucket_size == 0) vyr__init_graph(&graphs[c], 8);
        vyr__reset_graph(&graphs[c], vyr__text_float(unit(*random)), kColorGraphPreset, true, 0.0f);
        for (float time : kTimes) {
            if (unit(*random) < 0.5f) vyr__add_graph_node_values(&graphs[c], time, vyr__text_float(unit(*random)), 0, 0, 0, 0, 0);
        }
    }
}

std::string EditExactness::Edit(vyr_effect_descriptor_s* effect, std::mt19937* random) {
    std::uniform_int_distribution<uint32_t> any(0, 1u << 30);
    auto roll = [&](uint32_t n) { return n ? any(*random) % n : 0u; };
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<vyr_effect_descriptor_s*> tree;
    visible_tree(effect, &tree);
    vyr_effect_descriptor_s* d = tree[roll((uint32_t)tree.size())];
    drive.SelectEffect(effect);
    if (d->type != vyr_type_effect) drive.SelectEmitter(d);
    else editor->selection.selected_tree_node = d;
    char name[256];
    // The graph types the descriptor's kind has.
    std::vector<uint32_t> types;
    const vyr_vector_t<uint32_t>& table = editor->graph_tables.graph_type_indexes[d->type];
    for (uint32_t type = 0; type < table.size && type < vyr_graph_none; type++)
        if (table.data[type] != VYR_NONE && type != vyr_graph_force_wave) types.push_back(type);
    const uint32_t type = types.empty() ? 0 : types[roll((uint32_t)types.size())];
    vyr_graph_s* graph = types.empty() ? nullptr : FindDescriptorGraph(&editor->graph_tables, d, type);
    const uint32_t preset = graph ? graph->preset : 0;
    const float lo = vyr__get_min_graph_values(preset).y, hi = vyr__get_max_graph_values(preset).y;
    const float max_frame = vyr__get_max_graph_values(preset).x;
    const uint32_t nodes = graph ? vyr__graph_node_count(graph) : 0;
    const bool colours = d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter;
    const uint32_t stops = colours ? GradientStopCount(drive.ColorGraph(d, 0), drive.ColorGraph(d, 1), drive.ColorGraph(d, 2)) : 0;
    const float picked[3] = {unit(*random), unit(*random), unit(*random)};
    const char* d_name = d->name.c_str();

    switch (roll(16)) {
    case 0: { // a graph row
        const float value = row_value(random, lo > -999.0f ? lo : -999.0f, hi < 999.0f ? hi : 999.0f);
        const vyr_editor::vyr_change_trigger trigger = roll(2) ? vyr_change_trigger_deactivated : vyr_change_trigger_edited;
        snprintf(name, sizeof name, "graph row %s of %s to %g", vyr__graph_type_to_property_string(type).c_str(), d_name, value);
        if (graph) drive.RowGraphValue(d, type, value, trigger);
        return name;
    }
    case 1:
    case 2:
    case 3: { // a node dragged in the curve editor
        const float frame = unit(*random) * max_frame, value = lo + unit(*random) * (hi - lo);
        const uint32_t node = roll(nodes);
        const bool free_move = roll(4) == 0;
        snprintf(name, sizeof name, "curve node %u of %s of %s to (%.9g, %.9g)%s", node, vyr__graph_type_to_property_string(type).c_str(), d_name,
                 frame, value, free_move ? " free" : "");
        if (graph) drive.CurveDragNode(d, type, node, frame, value, free_move);
        return name;
    }
    case 4: { // a curve handle
        const float frame = unit(*random) * max_frame, value = lo + unit(*random) * (hi - lo);
        const uint32_t node = roll(nodes);
        const bool left = roll(2);
        snprintf(name, sizeof name, "curve %s handle of node %u of %s of %s to (%.9g, %.9g)", left ? "left" : "right", node,
                 vyr__graph_type_to_property_string(type).c_str(), d_name, frame, value);
        if (graph) drive.CurveDragHandle(d, type, node, left, frame, value);
        return name;
    }
    case 5: { // a node added, deleted or curved, or the loop line dragged
        const uint32_t what = roll(4);
        if (what == 3) {
            const float length = 100.0f + unit(*random) * 3000.0f;
            const bool scale = roll(2);
            snprintf(name, sizeof name, "loop line of %s in %s to %.9g%s", d_name, vyr__graph_type_to_property_string(type).c_str(), length,
                     scale ? " scaling" : "");
            if (!graph || d->type == vyr_type_folder) return name;
            if (!(d->common.loop_length > 0.0f)) { // the loop line shows once the descriptor loops
                drive.RowValue(d, "loop_length", "1500");
                Settle(effect, std::string("loop length of ") + d_name + ", before " + name);
            }
            drive.CurveLoopDrag(d, type, length, scale);
            return name;
        }
        const float frame = unit(*random) * max_frame, value = lo + unit(*random) * (hi - lo);
        const uint32_t node = roll(nodes);
        snprintf(name, sizeof name, "curve %s %s of %s (node %u, %.9g, %.9g)", what == 0 ? "add to" : what == 1 ? "delete from" : "toggle curve of",
                 vyr__graph_type_to_property_string(type).c_str(), d_name, node, frame, value);
        if (!graph) return name;
        if (what == 0 && nodes < 8) drive.CurveAddNode(d, type, frame, value);
        else if (what == 1) drive.CurveDeleteNode(d, type, node);
        else drive.CurveToggleCurve(d, type, node);
        return name;
    }
    case 6:
    case 7: { // a stop's colour from the picker or a swatch
        const uint32_t stop = roll(stops);
        const bool swatch = roll(3) == 0;
        snprintf(name, sizeof name, "gradient stop %u of %s to (%.9g, %.9g, %.9g)%s", stop, d_name, picked[0], picked[1], picked[2], swatch ? " swatch" : "");
        if (colours) drive.GradientStopColor(d, stop, picked, swatch);
        return name;
    }
    case 8: { // the gradient's stops added, moved, deleted, flipped, reset, a preset, or a pasted gradient
        const uint32_t what = roll(7);
        const float time = 0.001f + unit(*random) * 0.999f;
        const uint32_t stop = 1 + roll(stops > 1 ? stops - 1 : 1);
        const uint32_t frames = 1 + roll(3);
        static const char* const kWhat[] = {"add", "move", "delete", "flip", "reset", "preset", "paste"};
        snprintf(name, sizeof name, "gradient %s of %s (stop %u, time %.9g, %u frames)", kWhat[what], d_name, stop, time, frames);
        if (!colours) return name;
        if (what == 0 && stops < 8) drive.GradientAddStop(d, time, picked);
        else if (what == 1) drive.GradientMoveStop(d, stop, time, frames);
        else if (what == 2) drive.GradientDeleteStop(d, stop);
        else if (what == 3) drive.GradientFlip(d);
        else if (what == 4 && roll(3) == 0) drive.GradientReset(d);
        else if (what == 5) {
            // Under the presets popup's sliders half the time.
            PresetAdjustment adjustment;
            if (roll(2)) adjustment = {unit(*random) * 360.0f, unit(*random) * 5.0f, unit(*random) * 2.0f, unit(*random) * 3.0f};
            drive.GradientPreset(d, roll(kPresetGradientCount), adjustment);
        } else if (what == 6) {
            random_gradient(random, editor->colours.clipboard);
            editor->colours.clipboard_filled = true;
            drive.GradientPaste(d);
        }
        return name;
    }
    case 9: { // the hue rows
        const float hue = roundf(unit(*random) * 3600.0f) / 10.0f;
        snprintf(name, sizeof name, "hue of %s to %g", d_name, hue);
        if (colours) drive.EmitterHue(d, hue);
        else drive.EffectHue(effect, hue);
        return name;
    }
    case 10: { // the emitter gizmo, or a path tool's offset
        if (d->type == vyr_type_ribbon_emitter && d->common.path != VYR_NONE && roll(2)) {
            const int32_t node = (int32_t)roll(4);
            snprintf(name, sizeof name, "path offset of %s to node %d", d_name, node);
            drive.PathOffsetToNode(node);
            return name;
        }
        const uint32_t axis = roll(2);
        const float by = (unit(*random) - 0.5f) * 3.0f;
        snprintf(name, sizeof name, "gizmo of %s along %c by %.9g", d_name, axis ? 'y' : 'x', by);
        if (!colours) return name;
        if (d->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER) {
            drive.RowCheckbox(d, "emitter_handle_auto_center", &d->common.state_flags, VYR_STATE_EMITTER_HANDLE_AUTO_CENTER);
            Settle(effect, std::string("centring of ") + d_name + " off, before " + name);
        }
        drive.GizmoMoveEmitter(axis, by);
        return name;
    }
    case 11: { // a number row
        char text[32];
        if (d->type == vyr_type_effect) {
            snprintf(text, sizeof text, "%u", roll(6));
            snprintf(name, sizeof name, "sort passes of %s to %s", d_name, text);
            drive.RowValue(d, "sort_passes", text);
        } else if (d->type == vyr_type_emitter && roll(2)) {
            snprintf(text, sizeof text, "%.2f", unit(*random) * 2.0f);
            snprintf(name, sizeof name, "noise offset variation of %s to %s", d_name, text);
            drive.RowValue(d, "noise_offset_variation", text);
        } else {
            snprintf(text, sizeof text, "%.1f", unit(*random) * 60.0f);
            snprintf(name, sizeof name, "frame rate of %s to %s", d_name, text);
            drive.RowValue(d, "image_frame_rate", text);
        }
        return name;
    }
    case 12: { // a checkbox row
        snprintf(name, sizeof name, "checkbox of %s", d_name);
        if (d->type == vyr_type_effect) drive.RowDrawOrder(d, "draw_order_by_age", !(d->effect_flags & VYR_EFFECT_DRAW_ORDER_BY_AGE));
        else if (d->type == vyr_type_emitter) drive.RowCheckbox(d, "image_animate", &d->common.state_flags, VYR_STATE_IMAGE_ANIMATE);
        else drive.RowCheckbox(d, "ribbon_lag", &d->ribbon_flags, VYR_RIBBON_LAG);
        return name;
    }
    case 13: { // the effect's global life, as its row sets it
        const float value = row_value(random, 0.25f, 3.0f);
        snprintf(name, sizeof name, "global life of %s to %g", effect->name.c_str(), value);
        drive.SelectEffect(effect);
        drive.RowGraphValue(effect, vyr_graph_global_life, value, vyr_change_trigger_deactivated);
        return name;
    }
    default: { // a life graph's first node in the curve editor
        if (d->type == vyr_type_effect) {
            const float value = 0.25f + unit(*random) * 2.75f;
            snprintf(name, sizeof name, "curve global life of %s to %.9g", d_name, value);
            drive.CurveDragNode(d, vyr_graph_global_life, 0, 0.0f, value, false);
        } else {
            const float value = 100.0f + unit(*random) * 3000.0f;
            snprintf(name, sizeof name, "curve base life of %s to %.9g", d_name, value);
            drive.CurveDragNode(d, vyr_graph_base_life, 0, 0.0f, value, false);
        }
        return name;
    }
    }
}

void EditExactness::Run(void (EditExactness::*open)(), uint32_t seed, uint32_t edits, uint32_t mixed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    (this->*open)();
    if (HasFailure()) return;
    states.clear();
    log.clear();
    std::mt19937 random(seed);
    drive.editor = editor.get();
    std::vector<vyr_effect_descriptor_s*> effects;
    root_effects(library->effects, &effects);
    ASSERT_FALSE(effects.empty());
    std::uniform_int_distribution<uint32_t> any(0, 1u << 30);

    // The opened states, as each effect is first selected.
    std::map<vyr_effect_descriptor_s*, EffectState> opened;
    for (vyr_effect_descriptor_s* effect : effects) {
        drive.SelectEffect(effect);
        opened[effect] = state_of(effect);
        states[effect] = {opened[effect]};
        ExpectReloadEqual(effect, "opened " + std::string(effect->name.c_str()));
    }

    auto edit = [&](uint32_t i) {
        vyr_effect_descriptor_s* effect = effects[any(random) % effects.size()];
        const int32_t before = Current(effect);
        const std::string what = Edit(effect, &random);
        log += "  " + std::to_string(i) + ": " + what + "\n";
        Settle(effect, "edit " + std::to_string(i) + " (" + what + ") on revision " + std::to_string(before) + "\nedits:\n" + log);
    };

    for (uint32_t i = 0; i < edits && !HasFailure(); i++) edit(i);

    // Undo everything, then redo everything.
    for (vyr_effect_descriptor_s* effect : effects) {
        if (HasFailure()) return;
        drive.SelectEffect(effect);
        const std::vector<EffectState>& record = states[effect];
        while (Current(effect) > 0 && !HasFailure()) {
            const int32_t from = Current(effect);
            drive.Undo();
            ASSERT_EQ(Current(effect), from - 1) << "undo of " << effect->name.c_str();
            ExpectState(effect, record[(size_t)Current(effect)], "undo to revision " + std::to_string(Current(effect)) + " of " +
                                                                   effect->name.c_str() + "\nedits:\n" + log);
        }
        ExpectState(effect, opened[effect], std::string("undo all of ") + effect->name.c_str());
        while ((size_t)Current(effect) + 1 < Data(effect)->revisions.size && !HasFailure()) {
            const int32_t from = Current(effect);
            drive.Redo();
            ASSERT_EQ(Current(effect), from + 1) << "redo of " << effect->name.c_str();
            ExpectState(effect, record[(size_t)Current(effect)], "redo to revision " + std::to_string(Current(effect)) + " of " +
                                                                   effect->name.c_str() + "\nedits:\n" + log);
        }
        ExpectState(effect, record.back(), std::string("redo all of ") + effect->name.c_str());
    }

    // Undo, redo and new edits in any order.
    for (uint32_t i = 0; i < mixed && !HasFailure(); i++) {
        const uint32_t roll = any(random) % 10;
        if (roll < 6) {
            edit(edits + i);
            continue;
        }
        vyr_effect_descriptor_s* effect = effects[any(random) % effects.size()];
        drive.SelectEffect(effect);
        const int32_t from = Current(effect);
        if (roll < 8) drive.Undo();
        else drive.Redo();
        log += "  " + std::to_string(edits + i) + (roll < 8 ? ": undo " : ": redo ") + effect->name.c_str() + "\n";
        Settle(effect, (roll < 8 ? "undo" : "redo") + std::string(" from ") + std::to_string(from) + " of " + effect->name.c_str() + "\nedits:\n" + log);
    }
}

TEST_F(EditExactness, TheSampleLibrary) {
    for (uint32_t seed : seeds(1000)) {
        if (HasFailure()) break;
        Run(&EditExactness::OpenSamples, seed, 30, 40);
    }
}

TEST_F(EditExactness, ALibraryWithEveryKindOfGraph) {
    for (uint32_t seed : seeds(2000)) {
        if (HasFailure()) break;
        Run(&EditExactness::OpenEveryGraph, seed, 30, 40);
    }
}

} // namespace

// ---- The faults the property found, each on its own -------------------------------------------------------

namespace {

using namespace vyr_editor;

class ExactEdits : public EditExactness {
protected:
    void SetUp() override {
        EditExactness::SetUp();
        drive.editor = editor.get();
    }
    vyr_effect_descriptor_s* At(const char* path) {
        vyr_effect_descriptor_s* d = test_kit::FindByPath(library, path);
        EXPECT_NE(d, nullptr) << path;
        return d;
    }
    // Selects the descriptor (and its effect) as the library tree does.
    void Select(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* d = nullptr) {
        drive.SelectEffect(effect);
        if (d) drive.SelectEmitter(d);
    }
    vyr_graph_s* Graph(vyr_effect_descriptor_s* d, uint32_t type) { return FindDescriptorGraph(&editor->graph_tables, d, type); }
    // The effect's state now is the committed one, and undo then redo and a reload give it back.
    void ExpectCommittedAndKept(vyr_effect_descriptor_s* effect, const std::string& what) {
        ASSERT_GT(Current(effect), 0) << what << ": nothing was committed";
        const EffectState committed = state_of(effect);
        EXPECT_EQ(committed.hash, Data(effect)->revisions.data[Current(effect)].state_hash) << what;
        drive.Undo();
        drive.Redo();
        ExpectState(effect, committed, what + ", undone and redone");
        ExpectReloadEqual(effect, what);
    }
};

// The first node of Flames' red colour graph from 1.0 to 0.5, by its row and by the curve editor:
// its left handle goes with it, and undo, redo and a reload keep it there.
TEST_F(ExactEdits, AMovedFirstNodeKeepsItsHandlesThroughUndoRedoAndReload) {
    for (bool row : {true, false}) {
        SCOPED_TRACE(row ? "graph row" : "curve editor");
        OpenSamples();
        vyr_effect_descriptor_s* fire = At("Fire");
        vyr_effect_descriptor_s* flames = At("Fire/Flames");
        Select(fire, flames);
        const vyr_attribute_node_s* first = vyr__graph_node(Graph(flames, vyr_graph_overtime_red), 0);
        ASSERT_EQ(first->value, 1.0f);
        if (row) drive.RowGraphValue(flames, vyr_graph_overtime_red, 0.5f, vyr_change_trigger_edited);
        else drive.CurveDragNode(flames, vyr_graph_overtime_red, 0, 0.0f, 0.5f, false);
        first = vyr__graph_node(Graph(flames, vyr_graph_overtime_red), 0);
        EXPECT_EQ(first->value, 0.5f);
        EXPECT_EQ(first->left_x, 0.0f);
        EXPECT_EQ(first->left_y, 0.5f);
        ExpectCommittedAndKept(fire, "the first red node at 0.5");
        EXPECT_EQ(vyr__graph_node(Graph(flames, vyr_graph_overtime_red), 0)->left_y, 0.5f);
    }
}

// Colour stops, hue rows and gizmos leave numbers as the pane had them; the commit keeps what the
// library text keeps, so undo, redo and a reload give the committed state bit for bit.
TEST_F(ExactEdits, ColoursHuesAndGizmoDragsComeBackBitForBit) {
    OpenSamples();
    vyr_effect_descriptor_s* smoke = At("Smoke");
    vyr_effect_descriptor_s* puffs = At("Smoke/Puffs");
    Select(smoke, puffs);
    const float picked[3] = {0.1234567f, 0.7654321f, 0.3141593f};
    ASSERT_TRUE(drive.GradientStopColor(puffs, 1, picked, false));
    ExpectCommittedAndKept(smoke, "a picked colour");
    ASSERT_TRUE(drive.GradientMoveStop(puffs, 1, 0.61803398f));
    ExpectCommittedAndKept(smoke, "a moved stop");
    ASSERT_TRUE(drive.EmitterHue(puffs, 123.4f));
    ExpectCommittedAndKept(smoke, "the emitter's hue");
    // The effect's hue turns colours the copies took from the picked ones: the same copies live and
    // on replay, and the same rounding of what the hue makes of them.
    ASSERT_TRUE(drive.GradientStopColor(puffs, 0, picked, false));
    ASSERT_TRUE(drive.EffectHue(smoke, 37.3f));
    ExpectCommittedAndKept(smoke, "the effect's hue");
    if (puffs->common.state_flags & VYR_STATE_EMITTER_HANDLE_AUTO_CENTER)
        drive.RowCheckbox(puffs, "emitter_handle_auto_center", &puffs->common.state_flags, VYR_STATE_EMITTER_HANDLE_AUTO_CENTER);
    ASSERT_TRUE(drive.GizmoMoveEmitter(1, 0.31415926f));
    EXPECT_EQ(puffs->emitter_handle_y, vyr__text_float(puffs->emitter_handle_y)) << "a number as the library text holds it";
    ExpectCommittedAndKept(smoke, "a gizmo drag");
}

// A new global life reaches the maximum life of every emitter and ribbon of the effect, and of the
// emitters the preview runs, from its row and from the curve editor, and undo, redo and a reload
// give the same lives.
TEST_F(ExactEdits, GlobalLifeReachesEveryMaximumLife) {
    OpenSamples();
    for (const char* name : {"Fire", "Ribbon Trail"}) {
        SCOPED_TRACE(name);
        vyr_effect_descriptor_s* effect = At(name);
        Select(effect);
        for (bool row : {true, false}) {
            // The row leaves two decimals; a plot drag any float, which the commit keeps as the text does.
            const float life = row ? 2.0f : 3.2512345f;
            std::vector<float> before;
            for (vyr_effect_descriptor_s* child : effect->children) before.push_back(child->common.max_life);
            if (row) drive.RowGraphValue(effect, vyr_graph_global_life, life, vyr_change_trigger_deactivated);
            else drive.CurveDragNode(effect, vyr_graph_global_life, 0, 0.0f, life, false);
            UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
            vyr_CompleteStageWork(editor->preview.preview_stage);
            for (uint32_t k = 0; k < effect->children.size; k++) {
                vyr_effect_descriptor_s* child = effect->children.data[k];
                SCOPED_TRACE(child->name.c_str());
                const float expected = vyr__get_max_life(child);
                EXPECT_EQ(child->common.max_life, expected);
                EXPECT_NE(expected, before[k]) << "the global life changed it";
                if (child->type != vyr_type_emitter) continue;
                const vyr_particle_emitter_state_s* running = GetPreviewEmitter(&editor->preview, child);
                ASSERT_NE(running, nullptr);
                EXPECT_EQ(running->common.max_life, expected) << "the running emitter";
            }
            ExpectCommittedAndKept(effect, row ? "the global life row" : "the global life in the curve editor");
        }
    }
}

// Picking a colour for a stop puts it at the stop's time in each channel, also when the channels
// hold their nodes at other times (Flames: red at 1.0, green at 0.5, blue at 0.4: its last stop is
// the fourth).
TEST_F(ExactEdits, APickedColourLandsAtTheStopsTimeInEveryChannel) {
    OpenSamples();
    vyr_effect_descriptor_s* flames = At("Fire/Flames");
    Select(At("Fire"), flames);
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(drive.GradientStopColor(flames, 3, blue, false));
    for (uint32_t c = 0; c < 3; c++) {
        const vyr_graph_s* graph = drive.ColorGraph(flames, c);
        const vyr_attribute_node_s* last = vyr__get_graph_last_node(graph);
        EXPECT_EQ(last->frame, 1.0f) << c;
        EXPECT_EQ(last->value, blue[c]) << c;
    }
    EXPECT_EQ(vyr__graph_node(drive.ColorGraph(flames, 1), 1)->frame, 0.5f);
    EXPECT_EQ(vyr__graph_node(drive.ColorGraph(flames, 1), 1)->value, 0.35f) << "green at 0.5 stays";
    EXPECT_EQ(vyr__graph_node(drive.ColorGraph(flames, 2), 1)->frame, 0.4f);
    EXPECT_EQ(vyr__graph_node(drive.ColorGraph(flames, 2), 1)->value, 0.05f) << "blue at 0.4 stays";
    ExpectCommittedAndKept(At("Fire"), "a stop picked blue");
}

// An effect in a folder inside a folder is a root effect with its own history: undo and redo reach it.
TEST_F(ExactEdits, UndoReachesAnEffectInAFolderInAFolder) {
    OpenEveryGraph();
    vyr_effect_descriptor_s* fire = At("Fx/Inner/Fire");
    vyr_effect_descriptor_s* sparks = At("Fx/Inner/Fire/Sparks 0");
    EXPECT_EQ(GetRootEffect(&editor->history, sparks), fire);
    EXPECT_EQ(GetRootEmitterData(&editor->history, sparks), Data(fire));
    Select(fire, sparks);
    const float before = vyr__get_shared_emitter_properties(sparks)->image_frame_rate;
    ASSERT_TRUE(drive.RowValue(sparks, "image_frame_rate", "12.5"));
    drive.Undo();
    EXPECT_EQ(vyr__get_shared_emitter_properties(sparks)->image_frame_rate, before);
    drive.Redo();
    EXPECT_EQ(vyr__get_shared_emitter_properties(sparks)->image_frame_rate, 12.5f);
}

// Graph edits in the curve editor that the revision's own text did not hold: the red colour graph
// edited alone (its green and blue stay), a two-node graph left with one node (constant from then
// on), a node of a Bezier graph whose curve is pulled back into its range (handles the text rounds
// out of it again) and whose handles the preview's processing refits, and a loop drag that scales
// the graph.
TEST_F(ExactEdits, CurveEditorEditsComeBackAsCommitted) {
    OpenEveryGraph();
    vyr_effect_descriptor_s* fire = At("Fx/Inner/Fire");
    vyr_effect_descriptor_s* trail = At("Fx/Inner/Fire/Trail");
    vyr_effect_descriptor_s* sparks = At("Fx/Inner/Fire/Sparks 0");
    Select(fire, trail);
    ASSERT_TRUE(drive.CurveDragNode(trail, vyr_graph_overtime_red, 0, 0.0f, 0.25f, false));
    EXPECT_GT(vyr__graph_node_count(drive.ColorGraph(trail, 1)), 0u);
    ExpectCommittedAndKept(fire, "the red graph alone");
    EXPECT_GT(vyr__graph_node_count(drive.ColorGraph(trail, 1)), 0u);
    EXPECT_GT(vyr__graph_node_count(drive.ColorGraph(trail, 2)), 0u);

    ASSERT_TRUE(drive.CurveDeleteNode(trail, vyr_graph_overlength_gradient_map, 1));
    EXPECT_EQ(Graph(trail, vyr_graph_overlength_gradient_map)->easing, (uint32_t)vyr_easing_constant);
    ExpectCommittedAndKept(fire, "a two-node graph left with one node");

    ASSERT_TRUE(drive.CurveDragNode(trail, vyr_graph_overlength_noise_envelope, 1, 0.6f, 0.039f, false));
    ExpectCommittedAndKept(fire, "a node of a Bezier graph");

    Select(fire, sparks);
    ASSERT_TRUE(drive.RowValue(sparks, "loop_length", "1000"));
    ASSERT_TRUE(drive.CurveAddNode(sparks, vyr_graph_base_amount, 500.0f, 3.0f));
    const uint32_t before = Data(fire)->revisions.size;
    ASSERT_TRUE(drive.CurveLoopDrag(sparks, vyr_graph_base_amount, 2000.0f, true));
    ASSERT_EQ(Data(fire)->revisions.size, before + 2) << "the loop length, then the scaled graph";
    EXPECT_EQ(vyr__graph_node(Graph(sparks, vyr_graph_base_amount), 1)->frame, 1000.0f);
    ExpectCommittedAndKept(fire, "a loop drag that scales the graph");
    drive.Undo();
    EXPECT_EQ(HashEffectState(fire), Data(fire)->revisions.data[Current(fire)].state_hash) << "the loop length alone";
    EXPECT_EQ(vyr__graph_node(Graph(sparks, vyr_graph_base_amount), 1)->frame, 500.0f);
    EXPECT_EQ(sparks->common.loop_length, 2000.0f);
}

// A gradient action that changes nothing commits nothing, and leaves the colour copies the effect's
// hue starts from as they are, as undo and redo leave them.
TEST_F(ExactEdits, AGradientActionThatChangesNothingLeavesTheColourCopies) {
    OpenSamples();
    vyr_effect_descriptor_s* smoke = At("Smoke");
    vyr_effect_descriptor_s* puffs = At("Smoke/Puffs");
    Select(smoke, puffs);
    ASSERT_TRUE(drive.EmitterHue(puffs, 140.0f));
    vyr_graph_s* red = drive.ColorGraph(puffs, 0);
    const float same[3] = {vyr__graph_node(red, 0)->value, vyr__graph_node(drive.ColorGraph(puffs, 1), 0)->value,
                           vyr__graph_node(drive.ColorGraph(puffs, 2), 0)->value};
    EXPECT_FALSE(drive.GradientStopColor(puffs, 0, same, false));
    ASSERT_TRUE(drive.EffectHue(smoke, 50.0f));
    ExpectCommittedAndKept(smoke, "the effect's hue after a gradient action that changed nothing");
}

// ---- Gradient stops whose channels hold their nodes at other times -----------------------------------------

struct TimedValue {
    float time, value;
    bool operator==(const TimedValue& o) const { return time == o.time && value == o.value; }
};
using Channels = std::vector<TimedValue>[3];

void channels_of(test_kit::EditDriver& drive, vyr_effect_descriptor_s* d, Channels& out) {
    for (uint32_t c = 0; c < 3; c++) {
        out[c].clear();
        const vyr_graph_s* graph = drive.ColorGraph(d, c);
        for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) out[c].push_back({vyr__graph_node(graph, i)->frame, vyr__graph_node(graph, i)->value});
    }
}

// The gradient's stops: every time one of the channels has a node at, in order.
std::vector<float> stop_times(const Channels& channels) {
    std::vector<float> times;
    for (uint32_t c = 0; c < 3; c++)
        for (const TimedValue& n : channels[c]) times.push_back(n.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// A channel's nodes away from two times.
std::vector<TimedValue> away_from(const std::vector<TimedValue>& nodes, float a, float b) {
    std::vector<TimedValue> out;
    for (const TimedValue& n : nodes)
        if (n.time != a && n.time != b) out.push_back(n);
    return out;
}

// The colour at a time: each channel's node there (the first), else the straight line between its
// nodes around it, as the colour ramp reads a gradient.
vyr_rgb_s colour_at(const Channels& channels, float time) {
    float rgb[3];
    for (uint32_t c = 0; c < 3; c++) {
        const std::vector<TimedValue>& n = channels[c];
        size_t k = 0;
        while (k < n.size() && n[k].time < time) k++;
        if (k < n.size() && n[k].time == time) rgb[c] = n[k].value;
        else if (k == n.size()) rgb[c] = n.back().value;
        else rgb[c] = n[k - 1].value - (time - n[k - 1].time) / (n[k].time - n[k - 1].time) * (n[k - 1].value - n[k].value);
    }
    return {rgb[0], rgb[1], rgb[2]};
}

// A colour as the library text keeps it (the commit keeps what the text keeps).
vyr_rgb_s as_text(vyr_rgb_s c) {
    return {vyr__text_float(c.r), vyr__text_float(c.g), vyr__text_float(c.b)};
}

// A colour as the hue rows turn it (factor 1) and the library text keeps it.
vyr_rgb_s hue_shifted(vyr_rgb_s c, float hue) {
    vyr_hsv_s hsv = vyr__rgb_to_hsv({fminf(c.r, 1.0f), fminf(c.g, 1.0f), fminf(c.b, 1.0f)});
    hsv.h += hue;
    if (hsv.h > 360.0f) hsv.h -= 360.0f;
    const vyr_rgb_s out = vyr__hsv_to_rgb(hsv);
    return {vyr__text_float(out.r), vyr__text_float(out.g), vyr__text_float(out.b)};
}

// Two colours bit for bit.
::testing::AssertionResult same_colour(vyr_rgb_s a, vyr_rgb_s b) {
    if (a.r == b.r && a.g == b.g && a.b == b.b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ") against (" << b.r << ", " << b.g << ", " << b.b << ")";
}

// Flames' gradient has red's second node at 1.0, green's at 0.5 and blue's at 0.4 (and both at 1.0
// too): four stops, at 0, 0.4, 0.5 and 1.0. Its last stop (at 1.0) moved, deleted, and the emitter's
// hue turned act at 1.0 in every channel and leave green's node at 0.5 and blue's at 0.4 as they
// were; the hue leaves the four stops four.
TEST_F(ExactEdits, FlamesSecondStopActsAtItsTimeInEveryChannel) {
    struct Case {
        const char* what;
        float move_to; // < 0: not a move
        bool remove;
        float hue;
    };
    const Case cases[] = {{"moved to 0.7", 0.7f, false, 0.0f}, {"deleted", -1.0f, true, 0.0f}, {"the hue turned by 90", -1.0f, false, 90.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenSamples();
        vyr_effect_descriptor_s* fire = At("Fire");
        vyr_effect_descriptor_s* flames = At("Fire/Flames");
        Select(fire, flames);
        Channels before, after;
        channels_of(drive, flames, before);
        ASSERT_EQ(before[0].size(), 2u);
        ASSERT_EQ(stop_times(before), (std::vector<float>{0.0f, 0.4f, 0.5f, 1.0f}));
        const vyr_rgb_s at_end = colour_at(before, 1.0f);
        if (c.move_to >= 0.0f) ASSERT_TRUE(drive.GradientMoveStop(flames, 3, c.move_to));
        else if (c.remove) ASSERT_TRUE(drive.GradientDeleteStop(flames, 3));
        else ASSERT_TRUE(drive.EmitterHue(flames, c.hue));
        channels_of(drive, flames, after);
        if (c.hue != 0.0f) {
            EXPECT_EQ(stop_times(after), stop_times(before)) << "the hue adds no stop";
            for (float time : {0.4f, 0.5f, 1.0f})
                EXPECT_TRUE(same_colour(colour_at(after, time), hue_shifted(colour_at(before, time), c.hue))) << "the colour at " << time;
        } else {
            EXPECT_NE(std::find(after[1].begin(), after[1].end(), TimedValue{0.5f, 0.35f}), after[1].end()) << "green at 0.5 stays";
            EXPECT_NE(std::find(after[2].begin(), after[2].end(), TimedValue{0.4f, 0.05f}), after[2].end()) << "blue at 0.4 stays";
        }
        if (c.move_to >= 0.0f) {
            EXPECT_TRUE(same_colour(colour_at(after, c.move_to), at_end)) << "the stop's colour at its new time";
            for (uint32_t ch = 0; ch < 3; ch++) EXPECT_EQ(away_from(after[ch], c.move_to, 1.0f), away_from(before[ch], c.move_to, 1.0f)) << ch;
        } else if (c.remove) {
            for (uint32_t ch = 0; ch < 3; ch++) EXPECT_EQ(after[ch], away_from(before[ch], 1.0f, 1.0f)) << ch;
        }
        ExpectCommittedAndKept(fire, c.what);
    }
}

// A graph keeps one node a frame (a second node at a frame is lost when the committed graph is read
// back): a node dragged in the curve editor onto another node's frame keeps its own frame and takes
// the value, both when the frame snaps there (Flames' red end node to 0.3, snapped to the first
// node's 0) and when it is moved freely (green's 0.5 onto its 1.0); the gradient bar's stop at 1.0
// dragged onto green's 0.5 stays at 1.0.
TEST_F(ExactEdits, NoNodeIsDroppedOnAnotherNodesFrame) {
    OpenSamples();
    vyr_effect_descriptor_s* fire = At("Fire");
    vyr_effect_descriptor_s* flames = At("Fire/Flames");
    Select(fire, flames);
    struct Case {
        uint32_t type, node;
        float frame, value;
        bool free_move;
        float kept_frame;
        uint32_t count;
    };
    const Case cases[] = {{vyr_graph_overtime_red, 1, 0.3f, 0.625f, false, 1.0f, 2}, {vyr_graph_overtime_green, 1, 1.0f, 0.25f, true, 0.5f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vyr__graph_type_to_property_string(c.type).c_str());
        ASSERT_TRUE(drive.CurveDragNode(flames, c.type, c.node, c.frame, c.value, c.free_move));
        const vyr_graph_s* graph = Graph(flames, c.type);
        ASSERT_EQ(vyr__graph_node_count(graph), c.count) << "a node was lost";
        EXPECT_EQ(vyr__graph_node(graph, c.node)->frame, c.kept_frame);
        EXPECT_EQ(vyr__graph_node(graph, c.node)->value, c.value);
        ExpectCommittedAndKept(fire, "a node dragged onto another's frame");
    }
    Channels before, after;
    channels_of(drive, flames, before);
    EXPECT_FALSE(drive.GradientMoveStop(flames, 3, 0.5f)) << "nothing to commit";
    channels_of(drive, flames, after);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(after[c], before[c]) << "channel " << c;
}

// Over seeded random gradients whose channels hold their nodes at times of their own, pasted onto
// Flames: the emitter's and the effect's hue give every time a channel has a node at the turned
// colour that time had; a moved stop (dragged over a few frames) takes its colour to its new time;
// a deleted stop's time leaves every channel; an added or recoloured stop has its colour at its
// time; and no edit touches a node at another time. Each edit commits, and undo, redo and a reload
// keep it. VYR_EDIT_SEEDS and VYR_EDIT_SEED choose the seeds.
TEST_F(ExactEdits, GradientEditsActAtTheStopsTimeInEveryChannel) {
    OpenSamples();
    vyr_effect_descriptor_s* fire = At("Fire");
    vyr_effect_descriptor_s* flames = At("Fire/Flames");
    Select(fire, flames);
    static const char* const kWhat[] = {"emitter hue", "effect hue", "move", "delete", "add", "recolour"};
    for (uint32_t seed : seeds(3000)) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t round = 0; round < 12 && !HasFailure(); round++) {
            random_gradient(&random, editor->colours.clipboard);
            editor->colours.clipboard_filled = true;
            drive.GradientPaste(flames);
            Channels before, after;
            channels_of(drive, flames, before);
            const std::vector<float> times = stop_times(before);
            const uint32_t stops = (uint32_t)times.size();
            uint32_t what = random() % 6;
            if (stops < 2 && (what == 2 || what == 3 || what == 5)) what = 0;
            const uint32_t stop = 1 + (uint32_t)(random() % (stops > 1 ? stops - 1 : 1));
            const float t0 = what >= 2 && what != 4 ? times[stop] : -1.0f;
            const float time = vyr__text_float(0.001f + unit(random) * 0.998f);
            const float hue = 0.1f + roundf(unit(random) * 3590.0f) / 10.0f;
            const float rgb[3] = {vyr__text_float(unit(random)), vyr__text_float(unit(random)), vyr__text_float(unit(random))};
            const std::string step = "round " + std::to_string(round) + ": " + kWhat[what] + " (stop " + std::to_string(stop) + ", time " +
                                     std::to_string(time) + ", hue " + std::to_string(hue) + ")";
            SCOPED_TRACE(step);
            bool committed = false;
            switch (what) {
            case 0: committed = drive.EmitterHue(flames, hue); break;
            case 1: committed = drive.EffectHue(fire, hue); break;
            case 2: committed = drive.GradientMoveStop(flames, stop, time, 1 + (uint32_t)(random() % 3)); break;
            case 3: committed = drive.GradientDeleteStop(flames, stop); break;
            case 4: committed = drive.GradientAddStop(flames, time, rgb); break;
            default: committed = drive.GradientStopColor(flames, stop, rgb, false); break;
            }
            channels_of(drive, flames, after);
            if (what <= 1) {
                EXPECT_EQ(stop_times(after), times) << "the hue adds no stop";
                // Every time of the pasted gradient: the colour it had, turned.
                for (uint32_t c = 0; c < 3; c++)
                    for (const TimedValue& n : before[c])
                        EXPECT_TRUE(same_colour(colour_at(after, n.time), hue_shifted(colour_at(before, n.time), hue))) << "at " << n.time;
            } else {
                const vyr_rgb_s expected = what == 2 ? as_text(colour_at(before, t0)) : vyr_rgb_s{rgb[0], rgb[1], rgb[2]};
                const float at = what == 3 ? -1.0f : what == 5 ? t0 : time;
                if (what != 3) { EXPECT_TRUE(same_colour(colour_at(after, at), expected)) << "the stop's colour at " << at; }
                for (uint32_t c = 0; c < 3; c++) {
                    EXPECT_EQ(away_from(after[c], t0, time), away_from(before[c], t0, time)) << "channel " << c << ": nodes at other times";
                    if (what == 2 || what == 3) {
                        for (const TimedValue& n : after[c]) EXPECT_NE(n.time, t0) << "channel " << c << ": a node left at the stop's old time";
                    }
                }
            }
            if (committed) ExpectCommittedAndKept(fire, step);
        }
    }
}

} // namespace
