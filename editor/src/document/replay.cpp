// Undo and redo: a root effect is moved to one revision of its history by restoring the nearest kept
// snapshot at or below it (kept_snapshots.cpp), else its base snapshot, and applying the lines of the
// revisions after that one up to the target again, in order, with the particle library's own line
// readers; then what the preview derives from the effect is rebuilt, the path map and the colour
// ramps of the effect's own descriptors only. The selection and the panes follow in the commands that
// move an effect (revision_commands.cpp).
#include <string.h>

#include <string_view>
#include <utility>

#include "document/change_commit.h"
#include "document/edit_door.h"

namespace vyr_editor {

// One line of a revision, split into the pieces the library's readers take.
struct ReplayLine {
    const char* text;
    uint32_t length;
};

// Calls visit(line) for every non-empty line of a revision from byte `start`; a trailing NUL is not
// part of the text. Stops early when visit returns false.
template <typename Visit>
static void for_each_line(const vyr_stream_s& lines, uint64_t start, Visit visit) {
    if (!lines.data) return;
    uint64_t end = lines.size;
    while (end > start && lines.data[end - 1] == 0) end -= 1;
    uint64_t at = start;
    while (at < end) {
        uint64_t stop = at;
        while (stop < end && lines.data[stop] != '\n') stop += 1;
        uint64_t line_end = stop;
        if (line_end > at && lines.data[line_end - 1] == '\r') line_end -= 1;
        const uint64_t next = stop + 1;
        if (line_end > at && !visit(ReplayLine{lines.data + at, (uint32_t)(line_end - at)}, next)) return;
        at = next;
    }
}

static bool has_equals(const ReplayLine& line) { return memchr(line.text, '=', line.length) != nullptr; }

// A property line in its two pieces: split at the first "=" only, so that a value holding "="
// (a name) comes back whole.
static void split_property_line(const ReplayLine& line, vyr_line_pieces_t* pieces) {
    pieces->clear();
    const char* equals = (const char*)memchr(line.text, '=', line.length);
    if (!equals) return;
    char key[256] = {};
    char value[256] = {};
    const size_t key_length = (size_t)(equals - line.text) < 255 ? (size_t)(equals - line.text) : 255;
    memcpy(key, line.text, key_length);
    const size_t rest = line.length - (size_t)(equals - line.text) - 1;
    memcpy(value, equals + 1, rest < 255 ? rest : 255);
    pieces->push_back(vyr_str_t<256>(key));
    pieces->push_back(vyr_str_t<256>(value));
}

static void split_at(const ReplayLine& line, vyr_line_pieces_t* pieces, char delimiter) {
    pieces->clear();
    vyr_SplitText(line.text, line.length, pieces, delimiter);
}

// The descriptor's graph whose property name is `name` (transform graphs included); null for none.
static vyr_graph_s* graph_named(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const char* name) {
    if (descriptor->type >= GraphListKind_Count) return nullptr;
    const vyr_vector_t<uint32_t>& table = tables->graph_type_indexes[descriptor->type];
    for (uint32_t type = 0; type < table.size && type < vyr_graph_none; type++) {
        if (table.data[type] == VYR_NONE) continue;
        if (strcmp(vyr_GraphTypeName(type).c_str(), name) != 0) continue;
        return vyr_IsTransformGraphType(type) ? vyr_GetEffectTransformGraph(descriptor, table.data[type])
                                                  : vyr_GetEffectGraph(descriptor, table.data[type]);
    }
    return nullptr;
}

static void empty_graph(vyr_graph_s* graph) {
    if (graph) vyr_TruncateGraphNodes(graph, 0);
}

// Empties every graph a node line of the revision names.
static void empty_named_graphs(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, vyr_line_pieces_t* pieces) {
    for_each_line(lines, 0, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) return true;
        split_at(line, pieces, ',');
        if (pieces->size) empty_graph(graph_named(tables, descriptor, pieces->data[0].c_str()));
        return true;
    });
}

// Replaces a path's control points and rebuilds its nodes.
static void set_path_points(vyr_emitter_path_s* path, const vyr_vector_t<vyr_vec3_t>& points) {
    if (!path) return;
    path->points.clear();
    for (const vyr_vec3_t& point : points) path->points.push_back(point);
    vyr_BuildPathNodes(path);
}

// The path of a selector: the second path for 1 when the descriptor has one, else its path.
static vyr_emitter_path_s* path_of_selector(vyr_effect_descriptor_s* descriptor, uint32_t selector) {
    const uint32_t slot = selector == vyr_change_path_second && descriptor->common.second_path != VYR_NONE ? descriptor->common.second_path
                                                                                                      : descriptor->common.path;
    return slot == VYR_NONE ? nullptr : vyr_GetLibraryPath(descriptor->library, slot);
}

// Whether a property key holds a number with decimals (a float of the data-type dictionary).
static bool key_is_float(const char* key) {
    vyr_data_types_dictionary_s* dictionary = vyr_GetDataDictionary();
    vyr_data_type kind;
    return dictionary && vyr_GetDataType(dictionary, key, strlen(key), &kind) && kind == vyr_data_type_float;
}

// Property and node lines of one pass; "path_" keys rebuild the path in the first slot afterwards.
// With `floats_only`, property lines other than numbers with decimals are passed over (a commit
// settling the values its text rounds).
static void apply_lines_pass(vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces,
                             bool floats_only = false) {
    // A switch to Path gave the emitter a path that undo took away from it (the slot is still the
    // library's): given back before the lines, as a Path emission needs its path.
    if (change.made_path != VYR_NONE && descriptor->common.path == VYR_NONE && vyr_GetLibraryPath(descriptor->library, change.made_path))
        descriptor->common.path = change.made_path;
    bool path_key = false, trajectory_key = false;
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t) {
        if (change.kind == vyr_change_graph_nodes && has_equals(line)) { // a two-node graph's settings
            split_at(line, pieces, ',');
            vyr_AssignGraphProperties(descriptor, pieces);
        } else if (change.kind == vyr_change_graph_nodes || (change.kind == vyr_change_dropped_copy && !has_equals(line))) {
            split_at(line, pieces, ',');
            vyr_AssignGraphNodeLine(descriptor, pieces);
        } else if (change.kind == vyr_change_graph_settings) {
            split_at(line, pieces, ',');
            vyr_AssignGraphProperties(descriptor, pieces);
        } else {
            split_property_line(line, pieces);
            if (pieces->size != 2) return true;
            if (floats_only && !key_is_float(pieces->data[0].c_str())) return true;
            if (strncmp(pieces->data[0].c_str(), "path_", 5) == 0) path_key = true;
            if (strcmp(pieces->data[0].c_str(), "use_path_as_trajectory") == 0) trajectory_key = true;
            vyr_AssignPropertyLine(descriptor, pieces);
        }
        return true;
    });
    if (path_key) {
        if (vyr_emitter_path_s* path = path_of_selector(descriptor, vyr_change_path_emitter)) vyr_BuildPathNodes(path);
    }
    // The trajectory switch also decides how the velocity graph reads: replayed with it.
    if (trajectory_key) ApplyTrajectoryVelocityPreset(descriptor);
}

// Runs a pass with the descriptor's first path slot pointing at its second path when it has one.
template <typename Pass>
static void on_second_path(vyr_effect_descriptor_s* descriptor, Pass pass) {
    const uint32_t own = descriptor->common.path;
    if (descriptor->common.second_path != VYR_NONE) descriptor->common.path = descriptor->common.second_path;
    pass();
    descriptor->common.path = own;
}

void ApplyForcesEmitterSection(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, uint64_t start) {
    vyr_line_pieces_t pieces = {};
    for_each_line(lines, start, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) return true;
        split_at(line, &pieces, ',');
        if (pieces.size >= 2) empty_graph(graph_named(tables, descriptor, pieces.data[0].c_str()));
        return true;
    });
    for_each_line(lines, start, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) {
            split_property_line(line, &pieces);
            if (pieces.size == 2) vyr_AssignPropertyLine(descriptor, &pieces);
        } else {
            split_at(line, &pieces, ',');
            if (pieces.size >= 2) vyr_AssignGraphNodeLine(descriptor, &pieces);
        }
        return true;
    });
    pieces.free();
}

static void apply_forces(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    vyr_ClearEmitterForces(descriptor);
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t next) {
        split_at(line, pieces, ',');
        if (pieces->size == 1) {
            if (strcmp(pieces->data[0].c_str(), "emitter_noise_settings") != 0) return true;
            ApplyForcesEmitterSection(tables, descriptor, change.lines, next);
            return false;
        }
        const char* first = pieces->size ? pieces->data[0].c_str() : "";
        if (!strcmp(first, "force3") || !strcmp(first, "force2") || !strcmp(first, "force")) {
            vyr_AssignForceLine(descriptor, pieces);
        } else if (has_equals(line)) {
            vyr_AssignForceGraphProperties(descriptor, pieces);
        } else {
            vyr_AssignForceGraphNodeLine(descriptor, pieces);
        }
        return true;
    });
}

// The passes of a revision's lines by its path selector: one on the path it names, or one on each.
static void apply_line_passes(vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces,
                              bool floats_only = false) {
    if (change.path_selector == vyr_change_path_second) {
        on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces, floats_only); });
    } else {
        apply_lines_pass(descriptor, change, pieces, floats_only);
        if (change.path_selector == vyr_change_path_both) on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces, floats_only); });
    }
}

// Empties the graphs a graph-nodes revision rewrites: the one it names and every graph its lines
// name. A colour revision names the red graph and brings the green and blue ones in its lines; an
// edit of the red graph alone leaves them as they are.
static void empty_revision_graphs(const GraphTables* tables, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    vyr_effect_descriptor_s* descriptor = change.descriptor;
    if (change.graph_index >= 0) {
        const uint32_t index = (uint32_t)change.graph_index;
        empty_graph(vyr_IsTransformGraphType(change.graph_type) ? vyr_GetEffectTransformGraph(descriptor, index)
                                                                    : vyr_GetEffectGraph(descriptor, index));
    }
    empty_named_graphs(tables, descriptor, change.lines, pieces);
}

// The node ids of the graphs a revision names, kept while a commit reads the graphs back: the
// curve editor names its selected and dragged nodes by id, and a commit must not lose them.
struct KeptNodeIds {
    vyr_graph_s* graph;
    uint32_t counter;
    vyr_vector_t<uint32_t> ids;
};

static void keep_node_ids(const GraphTables* tables, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces, vyr_vector_t<KeptNodeIds>* kept) {
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t) {
        split_at(line, pieces, ',');
        vyr_graph_s* graph = pieces->size ? graph_named(tables, change.descriptor, pieces->data[0].c_str()) : nullptr;
        if (!graph) return true;
        for (const KeptNodeIds& k : *kept) {
            if (k.graph == graph) return true;
        }
        KeptNodeIds& k = kept->push_back(KeptNodeIds{graph, graph->node_id_counter, {}});
        for (uint32_t i = 0; i < vyr_GraphNodeCount(graph); i++) k.ids.push_back(vyr_GraphNode(graph, i)->id);
        return true;
    });
}

// The ids given back to the nodes of a graph read back with as many nodes, in their order.
static void restore_node_ids(vyr_vector_t<KeptNodeIds>* kept) {
    for (KeptNodeIds& k : *kept) {
        if (vyr_GraphNodeCount(k.graph) == k.ids.size) {
            for (uint32_t i = 0; i < k.ids.size; i++) vyr_GraphNode(k.graph, i)->id = k.ids.data[i];
            k.graph->node_id_counter = k.counter;
        }
        k.ids.free();
    }
    kept->free();
}

// Applies one revision to the library.
static void apply_revision(const EditContext& context, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    vyr_effect_descriptor_s* descriptor = change.descriptor;
    if (!descriptor) return;
    switch (change.kind) {
    case vyr_change_effect_hue:
        AdjustEffectColors(context, descriptor, change.hue, change.color_factor);
        if (EmitterData* data = GetEmitterData(context.history, descriptor)) {
            data->hue = change.hue;
            data->color_factor = change.color_factor;
        }
        return;
    case vyr_change_child_order:
        if (descriptor->parent && change.child_order.size && descriptor->parent->children.size >= 2) {
            ReorderChildrenToMatch(descriptor->parent, change.child_order.data, change.child_order.size);
        }
        return;
    case vyr_change_forces: apply_forces(context.tables, descriptor, change, pieces); return;
    case vyr_change_dropped_copy:
        empty_named_graphs(context.tables, descriptor, change.lines, pieces);
        apply_lines_pass(descriptor, change, pieces);
        if (change.path_points.size && descriptor->common.path != VYR_NONE) {
            set_path_points(path_of_selector(descriptor, change.path_selector), change.path_points);
        }
        if (change.second_path_points.size && descriptor->common.second_path != VYR_NONE) {
            on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces); });
            set_path_points(vyr_GetLibraryPath(descriptor->library, descriptor->common.second_path), change.second_path_points);
        }
        break;
    default:
        if (change.kind == vyr_change_path_points) {
            if (descriptor->common.path != VYR_NONE) set_path_points(path_of_selector(descriptor, change.path_selector), change.path_points);
            return;
        }
        if (!change.lines.size) return;
        if (change.kind == vyr_change_graph_nodes) empty_revision_graphs(context.tables, change, pieces);
        apply_line_passes(descriptor, change, pieces);
        break;
    }
    if (change.relink_shape) RelinkEmitterImage(descriptor, context.document->default_shape_key);
    if (change.gpu_rules) vyr_SanitizeGPUEmitter(descriptor);
    if (change.refresh_color_copies) RestartColorCopies(context.history, descriptor);
    if (change.sets_hue) {
        if (EmitterData* data = GetEmitterData(context.history, descriptor)) {
            data->hue = change.hue;
            data->color_factor = change.color_factor;
        }
    }
}

void ApplyChangesUptoRevision(const EditContext& context, EmitterData* data, uint32_t from, uint32_t target) {
    // The node readers find graphs by name through the context's table, which a library loaded from a
    // file has filled; an effect built in the editor alone may be the first to need it.
    if (vyrCurrentContext && vyrCurrentContext->graph_indexes.size() == 0) vyr_InitialiseGraphIndexes();
    vyr_line_pieces_t pieces = {};
    pieces.reserve(16);
    // The base snapshot keeps the paths its descriptors have now: a path that a switch to Path made is
    // let go here (its slot stays the library's) and given back by its revision's replay. A kept
    // snapshot gave each descriptor the path it had at its revision. The revisions that made a path
    // are looked for once each (a commit forgets those it drops).
    for (uint32_t i = data->made_paths_scanned; i < data->revisions.size; i++)
        if (i > 0 && data->revisions.data[i].made_path != VYR_NONE) data->made_path_revisions.push_back(i);
    data->made_paths_scanned = data->revisions.size;
    for (uint32_t k = 0; from == 0 && k < data->made_path_revisions.size; k++) {
        const vyr_effect_change_t& change = data->revisions.data[data->made_path_revisions.data[k]];
        if (change.made_path != VYR_NONE && change.descriptor && change.descriptor->common.path == change.made_path)
            change.descriptor->common.path = VYR_NONE;
    }
    for (uint32_t i = from + 1; i <= target && i < data->revisions.size; i++) apply_revision(context, data->revisions.data[i], &pieces);
    pieces.free();
}

// What an effect's state takes from its settings, derived as undo and redo derive it: the two-node
// graphs in their two-node form and the emitters' states.
static void derive_effect_state(vyr_effect_descriptor_s* effect) {
    vyr_UpdateLerpGraphsOfEffect(effect, true);
    RefreshEmitterControlProfiles(effect);
}

// Calls visit on the descriptor and every descendant, parents first.
template <typename Visit>
static void for_each_descriptor(vyr_effect_descriptor_s* descriptor, Visit visit) {
    visit(descriptor);
    for (vyr_effect_descriptor_s* child : descriptor->children) for_each_descriptor(child, visit);
}

// The maximum lives of every emitter and ribbon emitter of a tree, and the ribbons' bucket keys.
static void derive_lives_and_buckets(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (vyr_IsEmitter(d)) vyr_UpdateEmitterMaxLife(d);
        if (d->type == vyr_type_ribbon_emitter) vyr_UpdateRibbonBucketId(d);
    });
}

// Whether an emitter's colour list plots differently from the ramp row it names.
static bool ramp_row_stale(vyr_effect_descriptor_s* emitter) {
    const vyr_graph_list_s* list = vyr_GetLibraryGraphList(emitter->library, emitter->common.graph_list);
    if (!list || !list->graphs.size) return false;
    const uint32_t index = (list->color_ramp_location >> 16) & 0x7FFFu, row = list->color_ramp_location & 0xFFFFu;
    const vyr_bitmap_s* bitmap = index < vyr_GetColorRampBitmapCount(emitter->library) ? vyr_GetColorRampBitmap(emitter->library, index) : nullptr;
    if (!bitmap || !bitmap->pixels || row >= bitmap->height) return true;
    alignas(16) uint8_t pixels[VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL];
    vyr_bitmap_s fresh = {};
    fresh.width = VYR_COLOR_RAMP_SIZE;
    fresh.height = 1;
    fresh.bytes_per_pixel = VYR_COLOR_RAMP_BYTES_PER_PIXEL;
    fresh.stride = fresh.size = sizeof pixels;
    fresh.pixels = pixels;
    vyr_PlotColorRamp(list, &fresh, 0);
    return memcmp(pixels, (const uint8_t*)bitmap->pixels + (size_t)row * bitmap->stride, sizeof pixels) != 0;
}

// What the values a commit settled (written back as the revision's text gives them) imply beyond
// the effect's two-node forms and states: the colour list of the revision's emitter plotted again
// when its ramp row no longer shows it (its GPU row following; the entry's event takes them to the
// GPU, and the effect restarts at the frame's end when the list had to take a new row), its compute
// nodes, and the maximum lives and bucket keys of the tree.
static void derive_settled(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* d) {
    if (d && vyr_IsEmitter(d) && DescriptorIsLive(d)) {
        if (ramp_row_stale(d)) {
            if (vyr_UpdateLibraryColorGraphs(d->library, d->common.graph_list)) QueueRestart(context, 0.0f);
            context.queue->settled_gpu |= EditGpu_ColorRamps | EditGpu_Properties;
        }
        vyr_UpdateEmitterGPUProperties(d);
        vyr_UpdateEmitterComputeNodes(d);
    }
    derive_lives_and_buckets(effect);
}

// The text of a stream's lines, without the terminating zero bytes.
static std::string_view stream_text(const vyr_stream_s& stream) {
    if (!stream.data) return {};
    uint64_t end = stream.size;
    while (end && stream.data[end - 1] == 0) end -= 1;
    return std::string_view(stream.data, (size_t)end);
}

// The graphs a graph-nodes revision names, written again as it holds them: each graph's node lines
// in the order the revision first names it, then its settings line when the revision has one.
static void rewrite_graph_lines(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, vyr_line_pieces_t* pieces,
                                vyr_stream_s* out) {
    struct Named {
        vyr_str_t<256> name;
        bool settings;
    };
    vyr_vector_t<Named> named = {};
    for_each_line(lines, 0, [&](const ReplayLine& line, uint64_t) {
        split_at(line, pieces, ',');
        if (!pieces->size) return true;
        Named* entry = nullptr;
        for (Named& n : named) {
            if (strcmp(n.name.c_str(), pieces->data[0].c_str()) == 0) entry = &n;
        }
        if (!entry) entry = &named.push_back(Named{pieces->data[0], false});
        if (has_equals(line)) entry->settings = true;
        return true;
    });
    for (const Named& n : named) {
        const vyr_graph_s* graph = graph_named(tables, descriptor, n.name.c_str());
        if (!graph) continue;
        vyr_WriteGraphNodeLines(n.name.c_str(), descriptor, graph, out);
        if (n.settings) vyr_WriteGraphSettingsLine(n.name.c_str(), descriptor, graph, out);
    }
    named.free();
}

// The wave graphs of a forces revision read back from its lines in place (the forces and their wave
// lists stay where they are, the nodes keep their ids): a node as the text gives it, its values
// rounded and its flags those a read gives, as undo and redo give it.
static void settle_force_waves(vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    const vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(descriptor);
    if (!particle) return;
    vyr_vector_t<KeptNodeIds> kept = {};
    const uint32_t count = particle->force_count < VYR_MAX_FORCES ? particle->force_count : VYR_MAX_FORCES;
    for (uint32_t i = 0; i < count; i++) {
        vyr_graph_list_s* list = particle->forces[i].wave_list == VYR_NONE ? nullptr : vyr_GetLibraryGraphList(descriptor->library, particle->forces[i].wave_list);
        if (!list || !list->graphs.size) continue;
        vyr_graph_s* wave = &list->graphs.data[0];
        KeptNodeIds& k = kept.push_back(KeptNodeIds{wave, wave->node_id_counter, {}});
        for (uint32_t n = 0; n < vyr_GraphNodeCount(wave); n++) k.ids.push_back(vyr_GraphNode(wave, n)->id);
        empty_graph(wave);
    }
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t) {
        split_at(line, pieces, ',');
        if (pieces->size == 1) return strcmp(pieces->data[0].c_str(), "emitter_noise_settings") != 0; // the emitter's own section ends them
        const char* first = pieces->size ? pieces->data[0].c_str() : "";
        if (!strcmp(first, "force3") || !strcmp(first, "force2") || !strcmp(first, "force")) return true;
        if (has_equals(line)) vyr_AssignForceGraphProperties(descriptor, pieces);
        else vyr_AssignForceGraphNodeLine(descriptor, pieces);
        return true;
    });
    restore_node_ids(&kept);
}

// The values a revision's text rounds, written back through the readers replay uses. A graph read
// back can differ from its text where the reader moves a value (a curve pulled back into its range
// from handles the text rounded outside it): the graphs are then written again and read again until
// they read back to the text the revision holds, so undo, redo and a reload give what is committed.
static void settle_committed_values(const GraphTables* tables, vyr_effect_change_t* change) {
    vyr_effect_descriptor_s* descriptor = change->descriptor;
    if (!descriptor || !change->lines.size) return;
    if (vyrCurrentContext && vyrCurrentContext->graph_indexes.size() == 0) vyr_InitialiseGraphIndexes();
    constexpr uint32_t kMaxRounds = 8;
    vyr_line_pieces_t pieces = {};
    switch (change->kind) {
    case vyr_change_graph_nodes: {
        vyr_vector_t<KeptNodeIds> kept = {};
        keep_node_ids(tables, *change, &pieces, &kept);
        for (uint32_t round = 0; round < kMaxRounds; round++) {
            empty_revision_graphs(tables, *change, &pieces);
            apply_line_passes(descriptor, *change, &pieces);
            vyr_stream_s again = {};
            rewrite_graph_lines(tables, descriptor, change->lines, &pieces, &again);
            const bool settled = stream_text(again) == stream_text(change->lines);
            if (!settled) std::swap(change->lines, again);
            again.Free();
            if (settled) break;
        }
        restore_node_ids(&kept);
        break;
    }
    case vyr_change_graph_settings: apply_line_passes(descriptor, *change, &pieces); break;
    case vyr_change_property_lines: apply_line_passes(descriptor, *change, &pieces, true); break;
    case vyr_change_forces: settle_force_waves(descriptor, *change, &pieces); break;
    default: break; // copies of values already settled, points and orders: exact as they are
    }
    pieces.free();
}

void SettleCommit(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change) {
    WaitForEditStage(context);
    settle_committed_values(context.tables, change);
    derive_effect_state(effect);
    derive_settled(context, effect, change->descriptor);
}

void ReapplySourceEmitterFlags(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_effect) vyr_UpdateSourceEmitterFlags(d);
    });
}

void RebuildEmitterComputeNodes(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (vyr_IsEmitter(d)) vyr_UpdateEmitterComputeNodes(d);
    });
}

void RefreshEmitterControlProfiles(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_effect) vyr_UpdateEmitterStatesOfEffect(d);
    });
}

vyr_effect_descriptor_s* GetRootEffect(History* history, const vyr_effect_descriptor_s* descriptor) {
    const EmitterData* data = GetEmitterData(history, descriptor);
    return data ? data->root : nullptr;
}

// What the path map takes from an effect's tree: each descriptor in order, whether it is hidden, and
// its name.
struct PathShape {
    vyr_vector_t<const vyr_effect_descriptor_s*> descriptors = {};
    vyr_vector_t<uint8_t> hidden = {};
    vyr_vector_t<vyr_str_t<64>> names = {};
    void free() {
        descriptors.free();
        hidden.free();
        names.free();
    }
};

static void take_path_shape(vyr_effect_descriptor_s* effect, PathShape* shape) {
    for_each_descriptor(effect, [shape](vyr_effect_descriptor_s* d) {
        shape->descriptors.push_back(d);
        shape->hidden.push_back(vyr_IsDescriptorHidden(d) ? 1 : 0);
        shape->names.push_back(d->name);
    });
}

static bool same_path_shape(const PathShape& a, const PathShape& b) {
    if (a.descriptors.size != b.descriptors.size) return false;
    for (uint32_t i = 0; i < a.descriptors.size; i++) {
        if (a.descriptors.data[i] != b.descriptors.data[i] || a.hidden.data[i] != b.hidden.data[i]) return false;
        if (strcmp(a.names.data[i].text, b.names.data[i].text) != 0) return false;
    }
    return true;
}

// The path map after a move: rebuilt when the effect's names, hidden descriptors or order changed;
// else every path stands as it stood, as a rebuild would leave it.
static void settle_effect_paths(vyr_effect_descriptor_s* effect, const PathShape& before) {
    vyr_library_s* library = effect->library;
    if (!library) return;
    PathShape after;
    take_path_shape(effect, &after);
    if (!same_path_shape(before, after)) vyr_UpdateLibraryEffectPaths(library);
    after.free();
}

// The colour ramps of the effect's own emitters and ribbon emitters, at any depth, plotted again (on
// rows of their own), and the ramp words of its particle emitters' GPU rows after them.
static void replot_effect_color_ramps(vyr_effect_descriptor_s* effect) {
    vyr_library_s* library = effect->library;
    if (!library) return;
    for_each_descriptor(effect, [library](vyr_effect_descriptor_s* d) {
        if (!vyr_IsEmitter(d)) return;
        vyr_UpdateLibraryColorGraphs(library, d->common.graph_list);
        if (d->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(d);
    });
}

// Marks the target the one current revision (the record's current index names the one marked).
static void mark_current(EmitterData* data, uint32_t target) {
    const int32_t was = data->current_revision;
    if (was >= 0 && (uint32_t)was < data->revisions.size) data->revisions.data[was].current = 0;
    else ClearCurrentRevisions(&data->revisions);
    data->current_revision = (int32_t)target;
    data->revisions.data[target].current = 1;
}

bool MoveToRevision(const EditContext& context, vyr_effect_descriptor_s* effect, uint32_t target) {
    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data || target >= data->revisions.size) return false;
    WaitForEditStage(context);
    vyr_ReindexEffect(effect);
    PathShape before;
    take_path_shape(effect, &before);
    // From the nearest kept state at or below the target, else from revision 0. The hue rows' records
    // as they were then: at revision 0 the restored colours are their copies, with no hue offset; the
    // replayed revisions set them as their edits did. The colours are not computed again from the
    // copies, which would lose a colour edit that did not refresh them.
    const KeptSnapshot* kept = NearestKeptSnapshot(data, target);
    if (kept) {
        RestoreKeptSnapshot(context.history, effect, kept);
    } else {
        RestoreSnapshotTree(&data->base_snapshot);
        UpdateDataColors(context.history, effect);
        data->hue = 0.0f;
        data->color_factor = 1.0f;
    }
    ApplyChangesUptoRevision(context, data, kept ? kept->revision : 0, target);

    vyr_UpdateEffectColorGraphs(effect);
    derive_effect_state(effect);
    derive_lives_and_buckets(effect); // a ribbon's bucket follows its segment count as a live edit's does
    RebuildEmitterComputeNodes(effect);

    ReIndexRootEmitter(context.history, effect, effect);
    settle_effect_paths(effect, before);
    before.free();
    ReapplySourceEmitterFlags(effect);
    replot_effect_color_ramps(effect);
    vyr_UpdateEffectGPUProperties(effect);

    data = GetEmitterData(context.history, effect);
    if (!data->root) data->root = vyr_GetRootEffect(effect) ? vyr_GetRootEffect(effect) : effect;
    mark_current(data, target);
    data->state_off_history = 0;
    data->insights_stale = 1;
    return true;
}

} // namespace vyr_editor
