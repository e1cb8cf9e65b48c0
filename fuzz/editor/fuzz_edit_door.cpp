// Hands arbitrary bytes to the edit door as a run of edits on a small library (an effect of two
// particle emitters, each with a force and a path, a ribbon emitter and a sub-effect, the first
// emitter selected, a stage made that the door's listeners wait for), each edit as a pane hands it in:
// - a property's key and value text (the value entry; a drag's live steps before its release);
// - a graph's nodes written by the door's write callback, or several graphs as one edit with no
//   primary graph (as the Graphs window scales them to the loop length);
// - an emitter's path points;
// - an emitter's or the effect's hue and colour factor (with the GPU rows and colour ramps the hue
//   rows bring up to date themselves);
// - an undo or a redo through the same door.
// A run stops at 48 edits; inputs over 4 KiB are passed over. Checks that:
// - every state the effect held at a revision comes back, by its state hash, when undo or redo lands
//   on that revision: undoing every revision gives the first state, redoing them all the last;
// - the door marks the library unsaved for every edit it applies;
// - nothing crashes on any bytes; the library and the door's records give back every block at the end.
// The target builds the door alone: the document layer (vyr_editor_document) and the particle
// library, with the test kit's records and listener table (tests/support/editor/door_document.h).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "support/editor/door_document.h"
#include "support/editor/effect_builder.h"

using namespace vyr_editor;

[[noreturn]] static void fail(const char* what, uint32_t revision) {
    fprintf(stderr, "edit door fuzz: %s (revision %u)\n", what, revision);
    abort();
}

namespace {

// Property keys the rows hand to the door by value, of particle emitters, ribbon emitters and effects.
const char* const kKeys[] = {
    "spawn_amount",  "delay_spawning",      "layer",          "noise_speed_bias", "angle_setting",       "loop_length",
    "single",        "grid_rows",           "grid_columns",   "spawn_on_grid",    "emission_divisions",  "emission_jitter",
    "random_color",  "orient_to_camera",    "warmup_time",    "sort_passes",      "ribbon_lag_time",     "ribbon_noise_speed",
    "image_animate", "image_frame_rate",    "roll_jitter",    "fill_area",        "noise_base_offset_range",
    "relative_position", "use_spawn_ratio", "uniform_distribution",
};

// The bytes, read front to back; zero once they run out.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    int16_t i16() { return (int16_t)(u8() | (u8() << 8)); }
    bool left() const { return at < size; }
};

// A property value as a row writes it (a number), or any bytes.
void value_text(Bytes& in, char* text, size_t capacity) {
    const uint8_t how = in.u8();
    if (how & 3) {
        snprintf(text, capacity, "%g", (double)in.i16() / (double)(1u << (how >> 5)));
        return;
    }
    size_t n = (how >> 2) % (capacity - 1);
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        const char c = (char)in.u8();
        if (c) text[k++] = c;
    }
    text[k] = 0;
}

struct DoorRun {
    std::unique_ptr<test_kit::DoorDocument> records;
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* targets[4] = {}; // E0, E1, R and the effect

    EditContext Door() { return records->Door(); }
    EmitterData* Data() { return GetEmitterData(&records->history, effect); }
    uint32_t Revision() { return (uint32_t)Data()->current_revision; }

    void Open() {
        records = std::make_unique<test_kit::DoorDocument>();
        library = vyr_CreateLibrary();
        records->document.library = library;
        effect = test_kit::RichEffect(library, "Fire", 2);
        targets[0] = effect->children.data[0];
        targets[1] = effect->children.data[1];
        targets[2] = effect->children.data[2];
        targets[3] = effect;
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        vyr__update_library_control_profiles(library); // as a load derives them
        ReIndexRootParent(&records->history, library);
        InitGraphTables(&records->graph_tables);
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 2000;
        info.max_effects = 4;
        records->calls.stage = vyr_CreateStage(info);
        vyr__update_library_compute_nodes();
        CreateInitialCommits(Door(), library);
        SetCurrentEmitter(Door(), targets[0], effect);
        records->Drain();
    }
    void Close() {
        vyr_FreeStage(records->calls.stage);
        records->calls.stage = nullptr;
        test_kit::ReleaseDoorDocument(records.get());
        vyr_FreeLibrary(library);
        records->document.library = nullptr;
        records.reset();
    }
    // The frame's end: the queued events go (to the test kit's own listener, which only keeps them).
    void Drain() {
        records->Drain();
        records->drained.clear();
    }

    // A property value, after `live` drag steps when the key's value is a number.
    bool Value(Bytes& in) {
        vyr_effect_descriptor_s* d = targets[in.u8() % 4];
        const char* key = kKeys[in.u8() % (sizeof kKeys / sizeof kKeys[0])];
        char text[40];
        const uint32_t live = in.u8() % 4;
        for (uint32_t i = 0; i < live; i++) {
            value_text(in, text, sizeof text);
            Edit step;
            step.step = EditStep_Live;
            step.descriptor = d;
            step.key = key;
            step.value = text;
            step.record = EditRecord_Property;
            ApplyEdit(Door(), step);
        }
        value_text(in, text, sizeof text);
        Edit done; // the value entry's finished edit, recorded as the key's line
        done.descriptor = d;
        done.key = key;
        done.value = text;
        done.record = EditRecord_Property;
        done.tier = vyr_change_tier_restart_when_single;
        ApplyEdit(Door(), done);
        return true;
    }

    // A graph of `d`'s lists by index (property list, then transform list); null when it has none.
    vyr_graph_s* GraphOf(vyr_effect_descriptor_s* d, uint32_t pick) {
        vyr_graph_list_s* lists[2] = {vyr_GetLibraryGraphList(library, d->common.graph_list),
                                      vyr_GetLibraryGraphList(library, d->common.transform_graph_list)};
        const uint32_t sizes[2] = {lists[0] ? lists[0]->graphs.size : 0u, lists[1] ? lists[1]->graphs.size : 0u};
        if (sizes[0] + sizes[1] == 0) return nullptr;
        pick %= sizes[0] + sizes[1];
        vyr_graph_s* graph = pick < sizes[0] ? &lists[0]->graphs.data[pick] : &lists[1]->graphs.data[pick - sizes[0]];
        return vyr_GraphNodeCount(graph) ? graph : nullptr;
    }
    // Writes a node's value (and, with `frames`, its frame within the graph's range) from the bytes.
    static void WriteNode(Bytes& in, vyr_graph_s* graph, bool frames) {
        vyr_attribute_node_s* node = vyr_GraphNode(graph, in.u8() % vyr_GraphNodeCount(graph));
        node->value = (float)in.i16() / 256.0f;
        if (frames && node->index > 0) node->frame = (float)(in.u8()) / 255.0f * node->frame;
        vyr_ClampGraphNodes(graph);
        vyr_SortGraph(graph);
    }

    // A node of one graph, or nodes of several graphs as one edit with no primary graph.
    bool Graphs(Bytes& in) {
        vyr_effect_descriptor_s* d = targets[in.u8() % 4];
        const uint32_t count = 1 + in.u8() % 3;
        if (count == 1) {
            vyr_graph_s* graph = GraphOf(d, in.u8());
            if (!graph) return false;
            Edit edit;
            edit.descriptor = d;
            edit.graph = graph;
            edit.record = EditRecord_Graph;
            edit.tier = vyr_change_tier_restart_when_single;
            const bool frames = in.u8() & 1;
            ApplyEdit(Door(), edit, [&] {
                WriteNode(in, graph, frames);
                edit.graph_change = {graph->type, Changes_NodeChanged, *vyr_GraphNode(graph, 0), false, {}};
                return true;
            });
            return true;
        }
        vyr_graph_s* graphs[3] = {};
        uint32_t n = 0;
        for (uint32_t i = 0; i < count; i++) {
            vyr_graph_s* graph = GraphOf(d, in.u8());
            bool again = false;
            for (uint32_t k = 0; k < n; k++) again |= graphs[k] == graph;
            if (graph && !again && graph->type != vyr_graph_force_wave) graphs[n++] = graph;
        }
        if (!n) return false;
        WaitForEditStage(Door());
        for (uint32_t i = 0; i < n; i++) WriteNode(in, graphs[i], true);
        Edit edit; // several whole graphs as one revision, no primary graph
        edit.descriptor = d;
        edit.tier = vyr_change_tier_restart_when_single;
        edit.record = EditRecord_Graphs;
        edit.graphs = graphs;
        edit.graph_count = n;
        edit.text = "All graphs scaled to loop length";
        ApplyEdit(Door(), edit);
        return true;
    }

    // An emitter's path: 4 to 19 points.
    bool Path(Bytes& in) {
        vyr_effect_descriptor_s* d = targets[in.u8() % 3];
        vyr_emitter_path_s* path = d->common.path == VYR_NONE ? nullptr : vyr_GetLibraryPath(library, d->common.path);
        if (!path) return false;
        const uint32_t count = 4 + in.u8() % 16;
        Edit edit;
        edit.descriptor = d;
        edit.record = EditRecord_Path;
        edit.path = path;
        edit.tier = vyr_change_tier_restart_when_single;
        ApplyEdit(Door(), edit, [&] {
            path->points.clear();
            for (uint32_t i = 0; i < count; i++) {
                const float x = (float)(int8_t)in.u8() / 8.0f, y = (float)(int8_t)in.u8() / 8.0f, z = (float)(int8_t)in.u8() / 8.0f;
                path->points.push_back({x, y, z});
            }
            vyr__build_path_nodes(path);
            return true;
        });
        return true;
    }

    // What the hue rows bring up to date themselves after a re-tint: the GPU rows (the colour ramps
    // on the GPU are the preview's).
    void RefreshColors(vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(d);
        else vyr_UpdateEffectGPUProperties(d);
    }

    // The hue row of an emitter, or of the effect.
    bool Hue(Bytes& in) {
        vyr_effect_descriptor_s* d = targets[in.u8() % 4];
        EmitterData* data = GetEmitterData(&records->history, d);
        if (!data) return false;
        const float hue = (float)in.u8() * (360.0f / 256.0f);
        const float factor = d == effect ? 0.5f + (float)in.u8() / 128.0f : data->color_factor;
        Edit edit;
        edit.descriptor = d;
        edit.tier = vyr_change_tier_refresh;
        if (d == effect) {
            edit.record = EditRecord_EffectHue;
            edit.hue = hue;
            edit.color_factor = factor;
            ApplyEdit(Door(), edit, [&] {
                data->hue = hue;
                data->color_factor = factor;
                AdjustEffectColors(Door(), d, hue, factor);
                RefreshColors(d);
                return true;
            });
            return true;
        }
        vyr_graph_list_s* list = vyr_GetLibraryGraphList(library, d->common.graph_list);
        if (!list) return false;
        edit.record = EditRecord_Color;
        edit.text = "Hue was adjusted.";
        ApplyEdit(Door(), edit, [&] {
            data->hue = hue;
            AdjustColors(data, list, hue, data->color_factor);
            vyr_UpdateLibraryColorGraphs(library, d->common.graph_list);
            RefreshColors(d);
            return true;
        });
        return true;
    }
};

// Walks the effect to `revision` by undo or redo, checking every revision it lands on.
static void walk_to(DoorRun& run, const std::vector<uint64_t>& hashes, uint32_t revision) {
    while (run.Revision() != revision) {
        const bool back = run.Revision() > revision;
        if (!(back ? Undo(run.Door(), run.effect) : Redo(run.Door(), run.effect))) fail(back ? "undo refused" : "redo refused", run.Revision());
        run.Drain();
        if (HashEffectState(run.effect) != hashes[run.Revision()]) fail(back ? "undo gave another state" : "redo gave another state", run.Revision());
    }
}

} // namespace

// Opens the library, runs the edits the bytes say, undoes and redoes them all and closes the library;
// with `count_blocks`, checks that every block is given back.
static void run_edits(const uint8_t* data, size_t size, bool count_blocks) {
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    DoorRun run;
    run.Open();
    std::vector<uint64_t> hashes(1, HashEffectState(run.effect));
    Bytes in = {data, size};
    for (uint32_t edits = 0; edits < 48 && in.left(); edits++) {
        const uint8_t op = in.u8() % 6;
        run.library->unsaved_changes = 0;
        bool handed = false;
        switch (op) {
        case 0: handed = run.Value(in); break;
        case 1: handed = run.Graphs(in); break;
        case 2: handed = run.Path(in); break;
        case 3: handed = run.Hue(in); break;
        case 4: Undo(run.Door(), run.effect); break;
        case 5: Redo(run.Door(), run.effect); break;
        }
        if (handed && run.library->unsaved_changes != 1) fail("an edit left the library marked saved", run.Revision());
        run.Drain();
        // A new revision drops those past it; the state at the revision the effect stands on is its hash.
        hashes.resize(run.Data()->revisions.size);
        if (op < 4) hashes[run.Revision()] = HashEffectState(run.effect);
        else if (HashEffectState(run.effect) != hashes[run.Revision()]) fail("undo or redo gave another state", run.Revision());
    }
    walk_to(run, hashes, 0);
    walk_to(run, hashes, (uint32_t)hashes.size() - 1);
    run.Close();
    if (count_blocks && vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block leaked", 0);
}

// Every kind of edit once, then undo and redo: the context's tables that grow on first use (and keep
// their memory) have grown before the blocks are counted.
static const uint8_t kWarmUp[] = {0, 0, 0, 1, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 3, 1, 2, 3, 0, 0, 0, 0, 0,
                                  2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 64, 3, 3, 128, 100, 3, 2, 200, 4, 5};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!ready) abort();
    if (size > 4096) return 0;
    static bool warm = false;
    if (!warm) {
        run_edits(kWarmUp, sizeof kWarmUp, false);
        warm = true;
    }
    run_edits(data, size, true);
    return 0;
}
