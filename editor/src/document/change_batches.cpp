// Change batches: several values that change together written into one revision (a property batch,
// a graph batch, the library tree's drop batch), the per-frame queue of graph edits, the texts every
// description begins with, and which of an emitter's two paths an edit belongs to.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "document/change_commit.h"
#include "document/edit_door.h"

namespace vyr_editor {

// The text is built in a local array before the buffer is assigned, so the buffer's own text may
// be among the arguments. Anything past 255 characters is cut off.
void SetText(vyr_str_t<256>* buffer, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *buffer = vyr_str_t<256>(text);
}

const char* DescriptorKindWord(const vyr_effect_descriptor_s* descriptor) {
    // A null descriptor counts as a folder, which has no word and falls to the default.
    switch (descriptor ? descriptor->type : vyr_type_folder) {
    case vyr_type_effect: return "effect";
    case vyr_type_emitter: return "particle emitter";
    case vyr_type_ribbon_emitter: return "ribbon emitter";
    default: return nullptr;
    }
}

void AppendNamePrefix(vyr_str_t<512>* text, const vyr_effect_descriptor_s* descriptor) {
    // An effect named Smoke gives "Smoke (effect): ". A null word adds nothing, and as a null
    // descriptor has no word either, the name is never read through a null pointer.
    if (const char* word = DescriptorKindWord(descriptor)) text->Appendf("%s (%s): ", descriptor->name.c_str(), word);
}

uint32_t CurrentPathSlot(const Selection* selection) {
    return selection->path_mode == vyr_editor_path_mode_ribbon ? 1u : 0u;
}

uint32_t PathSlotOf(vyr_effect_descriptor_s* descriptor, const vyr_emitter_path_s* path) {
    // Slot 0 is also the answer for a path that belongs to neither slot. The test below compares
    // addresses, so a copy of the second path's data would not count as slot 1.
    if (!descriptor || !path || descriptor->common.second_path == VYR_NONE) return 0;
    return vyr_GetLibraryPath(descriptor->library, descriptor->common.second_path) == path ? 1u : 0u;
}

void MarkInsightsStale(History* history, const vyr_effect_descriptor_s* descriptor) {
    if (EmitterData* data = GetEmitterData(history, descriptor)) data->insights_stale = 1;
}

// The change is used up on every route: freed here when the effect has no record, otherwise handed
// to AddHistory. Callers must not touch their own copy afterwards, only the returned revision.
vyr_effect_change_t* CommitNewRevision(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_change_t* change) {
    EmitterData* data = effect ? GetEmitterData(context.history, effect) : nullptr;
    if (!data) {
        FreeEffectChange(change);
        return nullptr;
    }
    // An empty list counts as -1, so a first revision at index 0 still differs from it. With
    // current_revision 4 before the call, 5 after it means a new revision, while 4 again means the
    // state had not changed.
    const int32_t before = data->revisions.size ? data->current_revision : -1;
    vyr_effect_change_t* result = AddHistory(context, effect, change, false);
    data = GetEmitterData(context.history, effect);
    // An unchanged state hands back the current revision, an older one the caller must not touch.
    if (!result || !data || data->current_revision == before) return nullptr;
    return result;
}

vyr_effect_descriptor_s* EditedEffect(Selection* selection) {
    return EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr;
}

// The caller adds lines to the returned change and then passes it to one of the End functions,
// which consumes it. Fields not set here, such as path_selector, can be filled in between, as
// RecordPathOffsetChange does.
vyr_effect_change_t BeginPropertyChanges(Selection* selection, vyr_effect_descriptor_s* descriptor) {
    EffectIsBeingEdited(selection);
    vyr_effect_change_t change;
    change.graph_index = -1;
    change.graph_type = 0;
    change.descriptor = descriptor;
    change.kind = vyr_change_property_lines;
    return change;
}

// The value is read from the descriptor at this moment, so the edit must already be applied.
// RecordPathOffsetChange relies on this when it swaps the path index around its calls.
void AddPropertyChange(vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* key) {
    const vyr_str_t<256> name(key);
    const vyr_str_t<256> value = vyr_GetPropertyText(descriptor, &name);
    change->lines.AddLine("%s=%s", key, value.c_str());
    NoteLineFollowUps(change, key);
}

void NoteLineFollowUps(vyr_effect_change_t* change, const char* key) {
    if (strcmp(key, "image_hash") == 0) change->relink_shape = 1; // replay links the emitter to the shape the line names
    // Switched on, the emitter turns its effect's user spawn locations on: a flag of the effect, which
    // the emitter's revision holds no line of, so replay turns it on as the switch did.
    if (strcmp(key, "run_on_gpu") == 0) change->gpu_rules = 1;
}

bool EndPropertyChanges(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* name,
                        const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendNamePrefix(&change->description, descriptor);
    // With the name "path handle" and the values 1, 2, 3 formatted by "%f, %f, %f", this adds
    // "path handle changed to 1.000000, 2.000000, 3.000000.###".
    change->description.Appendf("%s changed to %s.###", name, text);
    // Marked before the commit, so the insights go stale even when no revision comes of it.
    MarkInsightsStale(context.history, descriptor);
    return CommitNewRevision(context, EditedEffect(context.selection), change) != nullptr;
}

void EndPropertyChangesCopyOp(const EditContext& context, vyr_effect_descriptor_s* descriptor, vyr_effect_change_t* change, const char* text,
                              const vyr_effect_descriptor_s* source) {
    // No name prefix here: "Copied from" with a source named Fire reads "Copied from Fire.###".
    change->description.Appendf("%s %s.###", text, source ? source->name.c_str() : "");
    MarkInsightsStale(context.history, descriptor);
    CommitNewRevision(context, EditedEffect(context.selection), change);
}

vyr_effect_change_t BeginGraphChanges(Selection* selection, vyr_effect_descriptor_s* descriptor) {
    vyr_effect_change_t change = BeginPropertyChanges(selection, descriptor);
    change.kind = vyr_change_graph_nodes;
    return change;
}

void AddGraphChange(vyr_effect_change_t* change, const vyr_graph_s* graph) {
    // The nodes are written against the descriptor given to BeginGraphChanges. Several graphs may
    // be added to one change, and a null graph adds no lines.
    if (graph) vyr_WriteGraphLines(change->descriptor, &change->lines, graph, true);
}

bool EndGraphChanges(const EditContext& context, vyr_effect_change_t* change, const char* text) {
    AppendNamePrefix(&change->description, change->descriptor);
    // Unlike the property batch, this adds no full stop, so the text has to bring its own.
    change->description.Appendf("%s##", text);
    MarkInsightsStale(context.history, change->descriptor);
    return CommitNewRevision(context, EditedEffect(context.selection), change) != nullptr;
}

// The places in an emitter's property graph list of the graphs its noise settings use.

void StreamEmitterNoiseSettings(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    // RecordForcesChange writes these lines after its "emitter_noise_settings" line. A noise
    // property whose key is not in this list is left out of that revision.
    static const char* const keys[] = {"noise_speed_bias", "base_noise_step_x", "base_noise_step_y", "base_noise_step_z",
                                       "noise_offset_variation"};
    for (const char* key : keys) {
        const vyr_str_t<256> name(key);
        stream->AddLine("%s=%s", key, vyr_GetPropertyText(descriptor, &name).c_str());
    }
    for (uint32_t index : vyrForceNoiseGraphIndexes) {
        if (const vyr_graph_s* graph = vyr_GetEffectGraph(descriptor, index)) {
            vyr_WriteGraphLines(descriptor, stream, graph, true);
        }
    }
}

} // namespace vyr_editor

namespace vyr_editor {

void BeginDropChanges(const EditContext& context, vyr_effect_descriptor_s* target) {
    DropBatch* drop = &context.history->drop;
    EmitterData* root = GetRootEmitterData(context.history, target);
    // An effect without revisions gets its first one here, so that the drop has an earlier state
    // to go back to. This must therefore run before the drop alters anything.
    if (root && root->revisions.size == 0) {
        EmitterData* data = GetEmitterData(context.history, target);
        if (data && data->root) InitialCommit(context, data->root);
    }
    // A batch that was begun and never ended still holds its lines, which are released before the
    // record is reset.
    FreeEffectChange(&drop->change);
    drop->change = vyr_effect_change_t{};
    drop->change.descriptor = target;
    drop->change.kind = vyr_change_dropped_copy;
    drop->open = true;
    drop->paths_changed = false;
}

void AddDropPropertyChange(History* history, vyr_effect_descriptor_s* descriptor, const char* key) {
    DropBatch* drop = &history->drop;
    // Outside an open batch the call does nothing, so code shared with other edits need not check
    // first.
    if (!drop->open || !descriptor) return;
    AddPropertyChange(descriptor, &drop->change, key);
}

void AddDropGraphChange(History* history, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph) {
    DropBatch* drop = &history->drop;
    if (!drop->open || !graph) return;
    // The lines are written for the descriptor passed in, which need not be the batch's target.
    vyr_WriteGraphLines(descriptor, &drop->change.lines, graph, true);
    // The types from red to red + 2 are the colour channels. One of them in the batch makes undo
    // and redo take new colour copies.
    if (graph->type >= vyr_graph_overtime_red && graph->type <= vyr_graph_overtime_red + 2) drop->change.refresh_color_copies = 1;
}

void AddDropPathChange(History* history, vyr_effect_descriptor_s* descriptor) {
    (void)descriptor;
    // Only a flag is kept: EndDropChanges copies the points, so the revision gets them as they
    // stand when the drop ends.
    if (history->drop.open) history->drop.paths_changed = true;
}

// Copies a path's control points into a revision's list.
static void copy_points(vyr_library_s* library, uint32_t slot, vyr_vector_t<vyr_vec3_t>* points) {
    const vyr_emitter_path_s* path = slot == VYR_NONE ? nullptr : vyr_GetLibraryPath(library, slot);
    // Cleared even when there is no path, so a missing path leaves an empty list and not old
    // points.
    points->clear();
    if (path) {
        for (const vyr_vec3_t& point : path->points) points->push_back(point);
    }
}

bool EndDropChanges(const EditContext& context, vyr_effect_descriptor_s* descriptor, const char* format, ...) {
    DropBatch* drop = &context.history->drop;
    if (!drop->open) return false;
    // Closed before anything else, so a second call returns false and later Add calls are ignored
    // until the next BeginDropChanges.
    drop->open = false;
    vyr_effect_change_t change = drop->change;
    drop->change = vyr_effect_change_t{}; // the revision's buffers go with it
    // Changed paths add no lines, so a drop that altered only paths has size 0 here and must still
    // go on to be recorded.
    if (change.lines.size == 0 && !drop->paths_changed) {
        FreeEffectChange(&change);
        return false;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendNamePrefix(&change.description, descriptor);
    change.description.Appendf("%s.###", text);
    if (drop->paths_changed && descriptor) {
        copy_points(descriptor->library, descriptor->common.path, &change.path_points);
        if (descriptor->common.second_path != VYR_NONE) copy_points(descriptor->library, descriptor->common.second_path, &change.second_path_points);
        drop->paths_changed = false;
    }
    MarkInsightsStale(context.history, descriptor);
    EmitterData* data = GetEmitterData(context.history, descriptor);
    // The revision goes to the root effect of this descriptor's record, not to the edited effect
    // as in the other batches. Without a record the root is null, and CommitNewRevision frees the
    // change and adds nothing.
    vyr_effect_descriptor_s* root = data ? data->root : nullptr;
    const bool added = CommitNewRevision(context, root, &change) != nullptr;
    // Done whether or not a revision was added.
    if (root) MarkSpriteSettingsStale(root);
    return added;
}

} // namespace vyr_editor
