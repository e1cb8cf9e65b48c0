// What the document marks on its own library: unsaved, with the library tab's label; and what it
// reads off a descriptor tree (the emitters spawning on another emitter) or mends in one as it is
// loaded (the old ribbon emission type).
#include "document/document.h"
#include "document/history.h"

namespace vyr_editor {

void MakeDirty(Document* document, History* history) {
    if (document->library) document->library->unsaved_changes = 1;
    history->tree_changes++;
    UpdateLibraryLabel(document, history);
}

// The root-level item the descriptor lies in (itself for one).
static vyr_effect_descriptor_s* root_item_of(vyr_effect_descriptor_s* descriptor) {
    vyr_effect_descriptor_s* item = descriptor;
    while (item && item->parent) item = item->parent;
    return item;
}

void NoteEditedItems(Document* document, History* history, const Selection* selection, vyr_effect_descriptor_s* const* descriptors, uint32_t count) {
    const uint64_t edit = ++document->edit_count;
    bool named = false;
    for (uint32_t i = 0; i < count; i++) {
        EmitterData* data = descriptors[i] ? GetEmitterData(history, root_item_of(descriptors[i])) : nullptr;
        if (data) data->edited_at = edit;
        named = named || data;
    }
    if (!named) document->whole_library_edited_at = edit;
    // What the door derives for the edited effect (its emitters' states) goes with any edit.
    if (EmitterData* data = selection ? GetEmitterData(history, root_item_of(selection->edited_effect)) : nullptr) data->edited_at = edit;
}

bool EditedSince(const Document* document, History* history, const vyr_effect_descriptor_s* root_item, uint64_t count) {
    if (document->whole_library_edited_at > count) return true;
    // An item without a record came with an edit that named no descriptor, counted above.
    const EmitterData* data = GetEmitterData(history, root_item);
    return data && data->edited_at > count;
}

void UpdateLibraryLabel(const Document* document, History* history) {
    const vyr_library_s* library = document->library;
    const char* name = library && library->has_file ? library->name.text : "Unsaved Effect Library";
    history->library_tab_label.Setf("%s###effect_library_tab", name);
}

void StorePairedEmitters(vyr_effect_descriptor_s* descriptor, vyr_vector_t<vyr_paired_emitter_s>* pairs) {
    if (!descriptor || descriptor->type == vyr_type_folder) return;
    vyr_WalkDescriptors(&descriptor, 1, [&](vyr_effect_descriptor_s* d) {
        if (!vyr_IsEmitter(d)) return false;
        const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(d);
        if (!shared || !vyr_EmitsFromAnotherEmitter(shared->emission_type)) return false;
        if (shared->emission_type == vyr_emission_other_emitter && shared->paired_emitter_hash == 0) return false;
        vyr_effect_descriptor_s* partner = vyr_GetLibraryEffectByKey(d->library, shared->paired_emitter_hash);
        if (partner) pairs->push_back({d, partner}); // a hash the library does not hold pairs nothing
        return false;
    });
}

// Whether any node of the ribbon's graph at `index` holds a value other than 0.
static bool graph_has_value(vyr_effect_descriptor_s* ribbon, uint32_t index) {
    const vyr_graph_s* graph = vyr_GetEffectGraph(ribbon, index);
    for (uint32_t i = 0; graph && i < vyr_GraphNodeCount(graph); i++) {
        if (vyr_GraphNodeValue(graph, i) != 0.0f) return true;
    }
    return false;
}

void MigrateRibbonEmissionTypes(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_WalkDescriptors(&descriptor, 1, [](vyr_effect_descriptor_s* d) {
        vyr_shared_emitter_properties_s* shared = d->type == vyr_type_ribbon_emitter ? vyr_GetSharedProperties(d) : nullptr;
        if (!shared || shared->emission_type != vyr_emission_path) return false;
        const bool sized = graph_has_value(d, vyr_ribbon_graph_emitter_width) || graph_has_value(d, vyr_ribbon_graph_emitter_height) ||
                           graph_has_value(d, vyr_ribbon_graph_emitter_depth);
        shared->emission_type = sized ? vyr_emission_area : vyr_emission_point;
        return false;
    });
}

void MigrateRibbonEmissionTypes(vyr_library_s* library) {
    if (!library) return;
    for (vyr_effect_descriptor_s* root : library->effects) MigrateRibbonEmissionTypes(root);
}

} // namespace vyr_editor
