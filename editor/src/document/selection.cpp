// The selection: which effect, emitter or ribbon the editor edits, and the checks that a selected
// descriptor still exists. A selection queues an event the preview shows at the frame's end (the
// stage runs the edited effect in front of the camera); the listeners close a graph of another effect.
#include "document/edit_door.h"

namespace vyr_editor {

// A descriptor the selection may use. The freeing paths clear the selection first (ForgetDescriptors);
// the tag is a second check that catches a path that forgot.
static bool live(const vyr_effect_descriptor_s* descriptor) { return descriptor && descriptor->tag == VYR_EFFECT_DESCRIPTOR_TAG; }

void EnableParentEmitters(History* history, vyr_effect_descriptor_s* descriptor) {
    EmitterData* data = GetEmitterData(history, descriptor);
    vyr_effect_descriptor_s* parent = data ? data->parent : nullptr;
    while (parent) {
        parent->common.state_flags |= VYR_STATE_ENABLED;
        EmitterData* parent_data = GetEmitterData(history, parent);
        parent = parent_data ? parent_data->parent : nullptr;
    }
}

void EnableSubEffectEmitters(vyr_effect_descriptor_s* descriptor) {
    vyr_WalkDescriptors(&descriptor, 1, [](vyr_effect_descriptor_s* d) {
        d->common.state_flags |= VYR_STATE_ENABLED;
        return false;
    });
}

bool EffectIsBeingEdited(Selection* selection) {
    if (live(selection->edited_effect)) return true;
    selection->edited_effect = nullptr;
    return false;
}

bool EmitterIsBeingEdited(Selection* selection) {
    if (!selection->edited_effect) return false;
    if (live(selection->edited_emitter)) return true;
    if (selection->edited_emitter) selection->edited_emitter_data = nullptr;
    selection->edited_emitter = nullptr;
    return false;
}

bool RibbonIsBeingEdited(Selection* selection) {
    if (!selection->edited_effect) return false;
    if (live(selection->edited_ribbon)) return true;
    selection->edited_ribbon = nullptr;
    return false;
}

void UnsetAllDescriptors(Selection* selection) {
    selection->edited_effect = nullptr;
    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->selected_tree_node = nullptr;
    selection->edited_emitter_data = nullptr;
}

// The listeners switch what plays for the selection in the library; the preview shows it at the frame's end.
static void show(const EditContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    const EditListeners* listeners = context.listeners;
    if (listeners->shown) listeners->shown(listeners->user, effect, emitter, parent);
}

void UnSetCurrentEffect(const EditContext& context) {
    QueueShow(context, EditShow_Select); // the frame's end shows the stage running nothing
    Selection* selection = context.selection;
    UnsetAllDescriptors(selection);
    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    selection->path_node = kNoPathNode;
    if (selection->path_mode == vyr_editor_path_mode_ribbon) selection->path_mode = vyr_editor_path_mode_none;
}

bool SetCurrentEffect(const EditContext& context, vyr_effect_descriptor_s* effect) {
    Selection* selection = context.selection;
    // A descriptor without a record changes nothing, not even the preview library.
    if (!live(effect) || !vyr_GetDescriptorUserData(effect)) return false;
    selection->import_effect = nullptr;
    vyr_effect_descriptor_s* previous = EffectIsBeingEdited(selection) ? selection->edited_effect : nullptr;
    const EditListeners* listeners = context.listeners;
    if (listeners->selected) listeners->selected(listeners->user, previous, effect);

    selection->edited_emitter = nullptr;
    selection->edited_ribbon = nullptr;
    selection->edited_emitter_data = nullptr;
    selection->camera_settings_index = effect->preview_camera_settings;
    selection->edited_effect = effect;
    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    if (selection->path_mode == vyr_editor_path_mode_ribbon) selection->path_mode = vyr_editor_path_mode_none;

    EmitterData* data = GetEmitterData(context.history, effect);
    if (!data) {
        UnSetCurrentEffect(context);
        return false;
    }
    if (effect->type == vyr_type_effect && vyr_IsRootEffect(effect) && data->revisions.size == 0) InitialCommit(context, effect);
    selection->edited_effect_name = vyr_str_t<512>(effect->name.text);
    show(context, effect, nullptr, nullptr);
    QueueShow(context, EditShow_Select, effect != previous); // the frame's end shows the effect
    return true;
}

bool SelectFirstEffectWhenAsked(const EditContext& context) {
    Selection* selection = context.selection;
    Document* document = context.document;
    if (!document->select_first_effect) return false;
    document->select_first_effect = false;
    vyr_library_s* library = document->library;
    vyr_effect_descriptor_s* first = nullptr;
    if (library) {
        vyr_WalkDescriptors(library->effects.data, library->effects.size, [&](vyr_effect_descriptor_s* d) {
            if (d->type == vyr_type_effect) first = d;
            return first != nullptr;
        });
    }
    if (!first || !SetCurrentEffect(context, first)) return false;
    selection->selected_tree_node = first;
    return true;
}

void SetCurrentEmitter(const EditContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    EmitterData* data = GetEmitterData(context.history, emitter);
    if (!live(emitter) || !data || !data->root) return;
    if (!SetCurrentEffect(context, data->root)) return;
    Selection* selection = context.selection;
    data = GetEmitterData(context.history, emitter); // an initial commit may have grown the map
    if (emitter->type == vyr_type_emitter) {
        selection->edited_emitter = emitter;
        selection->edited_ribbon = nullptr;
    } else {
        selection->edited_ribbon = emitter;
        selection->edited_emitter = nullptr;
    }
    selection->selected_tree_node = emitter;

    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const bool path_emission = shared && shared->emission_type == vyr_emission_path;
    if (emitter->common.path != VYR_NONE && (emitter->type == vyr_type_ribbon_emitter || path_emission)) {
        selection->current_path[0] = emitter->common.path;
        selection->current_path[1] = emitter->common.second_path;
    }
    if (selection->current_path[1] == VYR_NONE && selection->path_mode == vyr_editor_path_mode_ribbon) {
        selection->path_mode = vyr_editor_path_mode_none;
    }
    selection->edited_emitter_data = data;
    show(context, selection->edited_effect, emitter, parent ? parent : data->parent);
    QueueShow(context, EditShow_Select); // the frame's end shows the emitter's line
    selection->node_name_text = emitter->name;
}

bool IsValidLibraryKey(const Document* document, uint64_t* key) {
    if (*key != 0 && document->library && vyr_IsValidEffectKey(document->library, *key)) return true;
    *key = 0;
    return false;
}

vyr_effect_descriptor_s* GetEffectByKey(const Document* document, uint64_t key) {
    return document->library ? vyr_GetLibraryEffectByKey(document->library, key) : nullptr;
}

} // namespace vyr_editor
