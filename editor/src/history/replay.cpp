// Undo and redo: a root effect is moved to one revision of its history by restoring its base
// snapshot and applying the lines of revisions 1 to the target again, in order, with the particle
// library's own line readers; then what the preview derives from the library is rebuilt.
#include <string.h>

#include "editor.h"
#include "history/change_commit.h"
#include "properties/row_widgets.h"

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
    vyr__split_string_stack(line.text, line.length, pieces, delimiter);
}

// The descriptor's graph whose property name is `name` (transform graphs included); null for none.
static vyr_graph_s* graph_named(const Editor* editor, vyr_effect_descriptor_s* descriptor, const char* name) {
    if (descriptor->type >= GraphListKind_Count) return nullptr;
    const vyr_vector_t<uint32_t>& table = editor->properties.graph_type_indexes[descriptor->type];
    for (uint32_t type = 0; type < table.size && type < vyr_graph_none; type++) {
        if (table.data[type] == VYR_NONE) continue;
        if (strcmp(vyr__graph_type_to_property_string(type).c_str(), name) != 0) continue;
        return vyr__is_transform_graph_type(type) ? vyr__get_effect_transform_graph_by_index(descriptor, table.data[type])
                                                  : vyr__get_effect_graph_by_index(descriptor, table.data[type]);
    }
    return nullptr;
}

static void empty_graph(vyr_graph_s* graph) {
    if (graph) vyr__truncate_graph_nodes(graph, 0);
}

// Empties every graph a node line of the revision names.
static void empty_named_graphs(const Editor* editor, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, vyr_line_pieces_t* pieces) {
    for_each_line(lines, 0, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) return true;
        split_at(line, pieces, ',');
        if (pieces->size) empty_graph(graph_named(editor, descriptor, pieces->data[0].c_str()));
        return true;
    });
}

// Replaces a path's control points and rebuilds its nodes.
static void set_path_points(vyr_emitter_path_s* path, const vyr_vector_t<vyr_vec3_t>& points) {
    if (!path) return;
    path->points.clear();
    for (const vyr_vec3_t& point : points) path->points.push_back(point);
    vyr__build_path_nodes(path);
}

// The path of a selector: the second path for 1 when the descriptor has one, else its path.
static vyr_emitter_path_s* path_of_selector(vyr_effect_descriptor_s* descriptor, uint32_t selector) {
    const uint32_t slot = selector == vyr_change_path_second && descriptor->common.second_path != VYR_NONE ? descriptor->common.second_path
                                                                                                      : descriptor->common.path;
    return slot == VYR_NONE ? nullptr : vyr__get_library_path(descriptor->library, slot);
}

// Property and node lines of one pass; "path_" keys rebuild the path in the first slot afterwards.
static void apply_lines_pass(vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    // A switch to Path gave the emitter a path that undo took away from it (the slot is still the
    // library's): given back before the lines, as a Path emission needs its path.
    if (change.made_path != VYR_NONE && descriptor->common.path == VYR_NONE && vyr__get_library_path(descriptor->library, change.made_path))
        descriptor->common.path = change.made_path;
    bool path_key = false, trajectory_key = false;
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t) {
        if (change.kind == vyr_change_graph_nodes || (change.kind == vyr_change_dropped_copy && !has_equals(line))) {
            split_at(line, pieces, ',');
            vyr__assign_graph_node_data(descriptor, pieces);
        } else if (change.kind == vyr_change_graph_settings) {
            split_at(line, pieces, ',');
            vyr__assign_graph_properties(descriptor, pieces);
        } else {
            split_property_line(line, pieces);
            if (pieces->size != 2) return true;
            if (strncmp(pieces->data[0].c_str(), "path_", 5) == 0) path_key = true;
            if (strcmp(pieces->data[0].c_str(), "use_path_as_trajectory") == 0) trajectory_key = true;
            vyr__assign_property_line(descriptor, pieces, 0);
        }
        return true;
    });
    if (path_key) {
        if (vyr_emitter_path_s* path = path_of_selector(descriptor, vyr_change_path_emitter)) vyr__build_path_nodes(path);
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

void ApplyForcesEmitterSection(Editor* editor, vyr_effect_descriptor_s* descriptor, const vyr_stream_s& lines, uint64_t start) {
    vyr_line_pieces_t pieces = {};
    for_each_line(lines, start, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) return true;
        split_at(line, &pieces, ',');
        if (pieces.size >= 2) empty_graph(graph_named(editor, descriptor, pieces.data[0].c_str()));
        return true;
    });
    for_each_line(lines, start, [&](const ReplayLine& line, uint64_t) {
        if (has_equals(line)) {
            split_property_line(line, &pieces);
            if (pieces.size == 2) vyr__assign_property_line(descriptor, &pieces, 0);
        } else {
            split_at(line, &pieces, ',');
            if (pieces.size >= 2) vyr__assign_graph_node_data(descriptor, &pieces);
        }
        return true;
    });
    pieces.free();
}

static void apply_forces(Editor* editor, vyr_effect_descriptor_s* descriptor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    vyr__clear_emitter_forces(descriptor);
    for_each_line(change.lines, 0, [&](const ReplayLine& line, uint64_t next) {
        split_at(line, pieces, ',');
        if (pieces->size == 1) {
            if (strcmp(pieces->data[0].c_str(), "emitter_noise_settings") != 0) return true;
            ApplyForcesEmitterSection(editor, descriptor, change.lines, next);
            return false;
        }
        const char* first = pieces->size ? pieces->data[0].c_str() : "";
        if (!strcmp(first, "force3") || !strcmp(first, "force2") || !strcmp(first, "force")) {
            vyr__assign_force_line(descriptor, pieces);
        } else if (has_equals(line)) {
            vyr__assign_force_graph_properties(descriptor, pieces);
        } else {
            vyr__assign_force_graph_node_data(descriptor, pieces);
        }
        return true;
    });
}

// Applies one revision to the library; true when the maximum lives of the edited effect's emitters
// must be brought up to date afterwards.
static bool apply_revision(Editor* editor, const vyr_effect_change_t& change, vyr_line_pieces_t* pieces) {
    vyr_effect_descriptor_s* descriptor = change.descriptor;
    if (!descriptor) return false;
    switch (change.kind) {
    case vyr_change_effect_hue:
        AdjustEffectColors(editor, descriptor, change.hue, change.color_factor);
        if (EmitterData* data = GetEmitterData(&editor->history, descriptor)) {
            data->hue = change.hue;
            data->color_factor = change.color_factor;
        }
        return false;
    case vyr_change_child_order:
        if (descriptor->parent && change.child_order.size && descriptor->parent->children.size >= 2) {
            ReorderChildrenToMatch(descriptor->parent, change.child_order.data, change.child_order.size);
        }
        return false;
    case vyr_change_forces: apply_forces(editor, descriptor, change, pieces); return false;
    case vyr_change_dropped_copy:
        empty_named_graphs(editor, descriptor, change.lines, pieces);
        apply_lines_pass(descriptor, change, pieces);
        if (change.path_points.size && descriptor->common.path != VYR_NONE) {
            set_path_points(path_of_selector(descriptor, change.path_selector), change.path_points);
        }
        if (change.second_path_points.size && descriptor->common.second_path != VYR_NONE) {
            on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces); });
            set_path_points(vyr__get_library_path(descriptor->library, descriptor->common.second_path), change.second_path_points);
        }
        break;
    default:
        if (change.kind == vyr_change_path_points) {
            if (descriptor->common.path != VYR_NONE) set_path_points(path_of_selector(descriptor, change.path_selector), change.path_points);
            return false;
        }
        if (!change.lines.size) return false;
        if (change.kind == vyr_change_graph_nodes) {
            if (change.graph_index < 0) {
                empty_named_graphs(editor, descriptor, change.lines, pieces);
            } else {
                const uint32_t index = (uint32_t)change.graph_index;
                const bool transform = vyr__is_transform_graph_type(change.graph_type);
                const uint32_t count = change.graph_type == vyr_graph_overtime_red ? 3 : 1; // the colour triple
                for (uint32_t i = 0; i < count; i++) {
                    empty_graph(transform ? vyr__get_effect_transform_graph_by_index(descriptor, index + i)
                                          : vyr__get_effect_graph_by_index(descriptor, index + i));
                }
            }
        }
        if (change.path_selector == vyr_change_path_second) {
            on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces); });
        } else {
            apply_lines_pass(descriptor, change, pieces);
            if (change.path_selector == vyr_change_path_both) on_second_path(descriptor, [&] { apply_lines_pass(descriptor, change, pieces); });
        }
        break;
    }
    if (change.relink_shape) RelinkEmitterImage(descriptor, editor->shapes.default_shape_key);
    if (change.refresh_color_copies) UpdateDataColors(&editor->history, descriptor);
    if (descriptor->type == vyr_type_emitter &&
        (change.kind == vyr_change_dropped_copy || change.graph_type == vyr_graph_base_life || change.graph_type == vyr_graph_variation_life)) {
        vyr__update_emitter_max_life(descriptor);
    }
    return descriptor->type == vyr_type_effect;
}

void ApplyChangesUptoRevision(Editor* editor, EmitterData* data, uint32_t target) {
    // The node readers find graphs by name through the context's table, which a library loaded from a
    // file has filled; an effect built in the editor alone may be the first to need it.
    if (vyrCurrentContext && vyrCurrentContext->graph_indexes.size() == 0) vyr__initialise_graph_indexes();
    vyr_line_pieces_t pieces = {};
    pieces.reserve(16);
    // The restored snapshot keeps the paths its descriptors have now: a path that a switch to Path
    // made is let go here (its slot stays the library's) and given back by its revision's replay.
    for (uint32_t i = 1; i < data->revisions.size; i++) {
        const vyr_effect_change_t& change = data->revisions.data[i];
        if (change.made_path != VYR_NONE && change.descriptor && change.descriptor->common.path == change.made_path)
            change.descriptor->common.path = VYR_NONE;
    }
    bool max_lives = false;
    for (uint32_t i = 1; i <= target && i < data->revisions.size; i++) {
        if (apply_revision(editor, data->revisions.data[i], &pieces)) max_lives = true;
    }
    pieces.free();
    vyr_effect_descriptor_s* edited = editor->selection.edited_effect;
    if (max_lives && EffectIsBeingEdited(&editor->selection)) {
        for (vyr_effect_descriptor_s* child : edited->children) {
            if (child->type == vyr_type_emitter && !vyr__is_descriptor_hidden(child)) vyr__update_emitter_max_life(child);
        }
    }
}

// Calls visit on the descriptor and every descendant, parents first.
template <typename Visit>
static void for_each_descriptor(vyr_effect_descriptor_s* descriptor, Visit visit) {
    visit(descriptor);
    for (vyr_effect_descriptor_s* child : descriptor->children) for_each_descriptor(child, visit);
}

void ReapplySourceEmitterFlags(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_effect) vyr__update_source_emitter_flags(d);
    });
}

void RebuildEmitterComputeNodes(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (vyr__is_emitter_type(d)) vyr__update_library_emitter_compute_nodes(d);
    });
}

void RefreshEmitterControlProfiles(vyr_effect_descriptor_s* descriptor) {
    for_each_descriptor(descriptor, [](vyr_effect_descriptor_s* d) {
        if (d->type == vyr_type_effect) vyr__update_emitter_states_of_effect(d);
    });
}

vyr_effect_descriptor_s* GetRootEffect(History* history, const vyr_effect_descriptor_s* descriptor) {
    const EmitterData* data = GetEmitterData(history, descriptor);
    return data ? data->root : nullptr;
}

static bool is_visible(const vyr_effect_descriptor_s* descriptor) { return descriptor && !vyr__is_descriptor_hidden(descriptor); }

// Makes a descriptor the one being edited: an emitter or ribbon emitter under its parent, anything
// else as the selected tree node with its effect.
static void select_again(Editor* editor, vyr_effect_descriptor_s* descriptor) {
    if (vyr__is_emitter_type(descriptor)) {
        const EmitterData* data = GetEmitterData(&editor->history, descriptor);
        SetCurrentEmitter(editor, descriptor, data ? data->parent : nullptr);
        return;
    }
    editor->selection.selected_tree_node = descriptor;
    editor->selection.edited_emitter = nullptr;
    editor->selection.edited_ribbon = nullptr;
    editor->selection.edited_emitter_data = nullptr;
    SetCurrentEffect(editor, descriptor);
}

// Opens the graph a revision rewrote, with width and height as one where its padlock says so.
static void open_revision_graph(Editor* editor, const vyr_effect_change_t& target) {
    vyr_effect_descriptor_s* descriptor = target.descriptor;
    if (target.graph_index < 0 || target.graph_type >= vyr_graph_none) {
        UnSetCurrentGraph(&editor->curves);
        return;
    }
    const uint32_t type = target.graph_type;
    bool uniform = false;
    if (descriptor->type == vyr_type_effect) {
        uniform = (descriptor->effect_flags & VYR_EFFECT_GLOBAL_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_base_width || type == vyr_graph_variation_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_BASE_UNIFORM_SIZE) != 0;
    } else if (type == vyr_graph_overtime_width) {
        uniform = (descriptor->common.property_flags & VYR_PROPERTY_LIFETIME_UNIFORM_SIZE) != 0;
    }
    SetCurrentGraph(&editor->curves, &editor->properties, descriptor, type, vyr__get_effect_graph_index_by_type(descriptor, type), uniform);
}

// True when one of revisions 1 to `target` is an effect-hue revision.
static bool hue_replayed(const EmitterData* data, uint32_t target) {
    for (uint32_t i = 1; i <= target && i < data->revisions.size; i++) {
        if (data->revisions.data[i].kind == vyr_change_effect_hue) return true;
    }
    return false;
}

bool RevertChanges(Editor* editor, vyr_effect_descriptor_s* effect, uint32_t target) {
    EmitterData* data = GetEmitterData(&editor->history, effect);
    if (!data || target >= data->revisions.size) return false;
    WaitForPreviewStage(editor);
    vyr_effect_descriptor_s* remembered = editor->selection.selected_tree_node;
    vyr__reindex_effect(effect);
    RestoreToBaseEffect(&data->base_snapshot);
    UpdateDataColors(&editor->history, effect);
    ApplyChangesUptoRevision(editor, data, target);

    vyr__update_effect_color_graphs(effect);
    vyr__update_lerp_graphs_of_effect(effect, true);
    RebuildEmitterComputeNodes(effect);
    RefreshEmitterControlProfiles(effect);

    // Undoing past every hue change: the colours are those of the restored snapshot and the lines
    // replayed over it, which no hue has touched. Only what remembers a hue goes back to none; the
    // colours are not computed again from the copies, which would lose a colour edit that did not
    // refresh them.
    data = GetEmitterData(&editor->history, effect);
    if (!hue_replayed(data, target) && (data->hue != 0.0f || data->color_factor != 1.0f)) {
        data->hue = 0.0f;
        data->color_factor = 1.0f;
    }

    ReIndexRootEmitter(&editor->history, effect, effect);
    vyr_library_s* library = effect->library;
    if (library) vyr__update_library_effect_paths(library);
    ReapplySourceEmitterFlags(effect);
    Preview* preview = &editor->preview;
    vyr_library_render_resources_s* resources = library == editor->document.library ? &preview->library_render_resources : nullptr;
    UpdateLibraryColorRamps(library, resources);
    vyr__update_effect_gpu_properties(effect);
    if (resources && resources->context && vyr_GetParticlePropertiesBufferSizeInBytes(library) > 0) {
        vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
    }

    data = GetEmitterData(&editor->history, effect);
    if (!data->root) data->root = vyr__get_root_effect(effect) ? vyr__get_root_effect(effect) : effect;
    data->current_revision = (int32_t)target;
    ClearCurrentRevisions(&data->revisions);
    data->revisions.data[target].current = 1;
    data->insights_stale = 1;
    vesk_vyr_MarkGraphDataChanged(&preview->graph_lookups);

    // The selection: what was selected when it is still shown, else what the revision changed with
    // its graph open, else the effect.
    const vyr_effect_change_t& revision = data->revisions.data[target];
    if (is_visible(remembered)) {
        select_again(editor, remembered);
    } else if (is_visible(revision.descriptor)) {
        select_again(editor, revision.descriptor);
        open_revision_graph(editor, revision);
    } else {
        UnSetCurrentGraph(&editor->curves);
        editor->selection.selected_tree_node = effect;
        SetCurrentEffect(editor, effect);
    }
    if (vyr_effect_descriptor_s* edited = EditedEffect(editor)) MarkSpriteSettingsStale(edited);
    if (editor->gizmos.path_edit_mode != vyr_editor_path_mode_none) {
        SyncPathTransformGizmoToSelection(editor, GetCurrentEditingPath(editor));
    }
    return true;
}

bool Undo(Editor* editor, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(&editor->history, effect);
    if (!data || data->current_revision <= 0) return false;
    return RevertChanges(editor, effect, (uint32_t)data->current_revision - 1);
}

bool Redo(Editor* editor, vyr_effect_descriptor_s* effect) {
    EmitterData* data = GetEmitterData(&editor->history, effect);
    if (!data || data->current_revision < 0 || (uint32_t)data->current_revision + 1 >= data->revisions.size) return false;
    return RevertChanges(editor, effect, (uint32_t)data->current_revision + 1);
}

} // namespace vyr_editor
