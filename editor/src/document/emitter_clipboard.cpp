// The emitter property clipboard: Edit > Copy Properties remembers an emitter, Edit > Paste
// Properties copies its spawn, image and shape settings onto the selected emitter as one revision.
#include <stddef.h>
#include <string.h>

#include "document/change_commit.h"
#include "document/edit_door.h"

namespace vyr_editor {

namespace {

// The keys a paste lists, in the order its revision lists them.
constexpr const char* kSharedKeys[] = {
    "delay_spawning", "emission_type", "image_end_frame", "image_frame_rate", "grid_rows", "grid_columns", "grid_depth", "image_hash",
    "layer", "single_shot_limit", "single_decay_amount", "single_decay_time", "single_decay_shape", "spawn_amount",
    "spawn_amount_variation", "image_start_frame",
};
constexpr const char* kParticleKeys[] = {
    "angle_offset", "angle_offset_pitch", "angle_offset_yaw", "angle_setting", "billboard_option", "emission_direction", "end_behaviour",
    "image_handle_x", "image_handle_y", "vector_align_type",
};
constexpr const char* kRibbonKeys[] = {
    "ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y", "ribbon_fixed_angle_normal_z", "ribbon_segment_count", "ribbon_shader_type",
};
constexpr const char* kPairedKey = "paired_emitter_hash";
constexpr const char* kLastKey = "loop_length";

// Two values of a setting are the same: numbers exactly (a NaN is never the same), texts by their bytes.
bool same_value(const vyr_descriptor_property_s& a, const vyr_descriptor_property_s& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case vyr_data_type_text: return strcmp(a.value.text ? a.value.text : "", b.value.text ? b.value.text : "") == 0;
    case vyr_data_type_float: return a.value.f32 == b.value.f32;
    case vyr_data_type_bool: return a.value.boolean == b.value.boolean;
    case vyr_data_type_u64: return a.value.u64 == b.value.u64;
    default: return a.value.u32 == b.value.u32;
    }
}

// The descriptor's value of a key equals the other's.
bool same_setting(vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b, const char* key) {
    vyr_descriptor_property_s va, vb;
    const bool has_a = vyr_GetDescriptorProperty(a, key, &va) != 0;
    const bool has_b = vyr_GetDescriptorProperty(b, key, &vb) != 0;
    return has_a == has_b && (!has_a || same_value(va, vb));
}

// The values of every setting of the property table, as text, to tell afterwards what a copy changed.
struct SettingTexts {
    vyr_vector_t<vyr_str_t<256>> values = {};
    void take(vyr_effect_descriptor_s* descriptor) {
        values.clear();
        const uint32_t count = vyr_GetPropertyCount();
        for (uint32_t i = 0; i < count; i++) {
            uint32_t kind = 0;
            const vyr_str_t<256> key(vyr_GetPropertyName(i, &kind));
            values.push_back(vyr_GetPropertyText(descriptor, &key));
        }
    }
};

bool listed(const char* key) {
    for (const char* k : kSharedKeys) if (!strcmp(k, key)) return true;
    for (const char* k : kParticleKeys) if (!strcmp(k, key)) return true;
    for (const char* k : kRibbonKeys) if (!strcmp(k, key)) return true;
    return !strcmp(key, kPairedKey) || !strcmp(key, kLastKey);
}

// Copies the clipboard emitter's settings over the target's. What no text key carries (the target's
// forces, its single-shot repeats and lifetime scale, its ribbon bucket) stays the target's own, so
// the revision's lines bring back everything the paste changed; the paired emitter is pasted only
// between siblings, since another parent's emitters are not its siblings.
void copy_settings(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target) {
    vyr_shared_emitter_properties_s* to = vyr_GetSharedProperties(target);
    const vyr_shared_emitter_properties_s* from = vyr_GetSharedProperties(source);
    const vyr_shared_emitter_properties_s own = *to;
    *to = *from;
    to->repeat_count = own.repeat_count;
    to->repeat_interval = own.repeat_interval;
    to->scale_value = own.scale_value;
    if (source->parent != target->parent) to->paired_emitter_hash = own.paired_emitter_hash;
    target->common.loop_length = source->common.loop_length;
    target->common.delay_spawning = source->common.delay_spawning;
    target->common.image_end_frame = source->common.image_end_frame;
    if (source->type == vyr_type_emitter && target->type == vyr_type_emitter) {
        vyr_particle_emitter_properties_s* particle = vyr_GetParticleEmitterProperties(target);
        const vyr_particle_emitter_properties_s* particle_from = vyr_GetParticleEmitterProperties(source);
        if (particle && particle_from) memcpy((void*)particle, (const void*)particle_from, offsetof(vyr_particle_emitter_properties_s, forces));
        vyr_gpu_particle_properties_s* gpu = vyr_GetGPUParticleProperties(target);
        const vyr_gpu_particle_properties_s* gpu_from = vyr_GetGPUParticleProperties(source);
        if (gpu && gpu_from) {
            gpu->image_handle_x = gpu_from->image_handle_x;
            gpu->image_handle_y = gpu_from->image_handle_y;
            gpu->flags = gpu_from->flags;
        }
        target->common.angle_offset_pitch = source->common.angle_offset_pitch;
        target->common.angle_offset_yaw = source->common.angle_offset_yaw;
        target->common.angle_offset = source->common.angle_offset;
    } else if (source->type == vyr_type_ribbon_emitter && target->type == vyr_type_ribbon_emitter) {
        vyr_ribbon_emitter_properties_s* ribbon = vyr_GetRibbonEmitterProperties(target);
        const vyr_ribbon_emitter_properties_s* ribbon_from = vyr_GetRibbonEmitterProperties(source);
        if (ribbon && ribbon_from) {
            const uint32_t bucket = ribbon->bucket_id;
            *ribbon = *ribbon_from;
            ribbon->bucket_id = bucket;
        }
    }
}

} // namespace

void CopyEmitterPropertiesToClipboard(const Selection* selection, History* history) {
    vyr_effect_descriptor_s* node = selection->selected_tree_node;
    if (!node) return;
    EmitterPropertiesClipboard* clipboard = &history->emitter_properties_clipboard;
    clipboard->emitter = node;
    clipboard->key = (uint64_t)(uintptr_t)vyr_GetDescriptorUserData(node);
    clipboard->kind = node->type;
}

void CopyClipboardToEmitterProperties(const EditContext& context) {
    Selection* selection = context.selection;
    vyr_effect_descriptor_s* target = selection->selected_tree_node;
    vyr_effect_descriptor_s* source = context.history->emitter_properties_clipboard.emitter;
    if (!target || !source || target == source) return;
    if (!vyr_GetSharedProperties(target) || !vyr_GetSharedProperties(source)) return;
    WaitForEditStage(context); // the stage reads the records the paste writes

    // The listed keys whose values differ now are the ones the paste changes.
    vyr_vector_t<const char*> keys = {};
    for (const char* key : kSharedKeys) keys.push_back(key);
    if (source->parent == target->parent) keys.push_back(kPairedKey);
    if (source->type == vyr_type_emitter && target->type == vyr_type_emitter) {
        for (const char* key : kParticleKeys) keys.push_back(key);
    } else if (source->type == vyr_type_ribbon_emitter && target->type == vyr_type_ribbon_emitter) {
        for (const char* key : kRibbonKeys) keys.push_back(key);
    }
    keys.push_back(kLastKey);
    vyr_vector_t<const char*> changed = {};
    for (const char* key : keys) {
        if (!same_setting(target, source, key)) changed.push_back(key);
    }
    SettingTexts before;
    before.take(target);

    vyr_effect_change_t change = BeginPropertyChanges(selection, target);
    change.relink_shape = 1;
    copy_settings(source, target);
    RelinkEmitterImage(target, context.document->default_shape_key);
    for (const char* key : changed) AddPropertyChange(target, &change, key);
    // Settings the records carry beyond the listed ones (drag, noise, impulse and the like) are
    // written too: without their lines a redo would not bring them back.
    SettingTexts after;
    after.take(target);
    for (uint32_t i = 0; i < after.values.size; i++) {
        uint32_t kind = 0;
        const char* key = vyr_GetPropertyName(i, &kind);
        if (!listed(key) && strcmp(before.values.data[i].c_str(), after.values.data[i].c_str()) != 0) AddPropertyChange(target, &change, key);
    }
    before.values.free();
    after.values.free();
    keys.free();
    changed.free();

    // One revision of the edited effect, handed to the door with the paste.
    change.description.Appendf("%s %s.###", "properties pasted from", source->name.c_str());
    MarkInsightsStale(context.history, target);
    Edit paste;
    paste.tier = vyr_change_tier_restart;
    paste.descriptor = target;
    paste.record = EditRecord_Batch;
    paste.batch = &change;
    paste.batch_root = EditedEffect(selection);
    ApplyEdit(context, paste);
}

} // namespace vyr_editor
