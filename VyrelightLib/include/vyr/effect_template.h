// Effect templates: a host's customisable private copy of a library effect with stored overrides.
#pragma once

#include "vyr/containers.h"

struct vyr_library_s;
struct vyr_effect_descriptor_s;

#define VYR_TEMPLATE_MARKED_FOR_DELETION 0x1u
#define VYR_TEMPLATE_REBUILT 0x2u
#define VYR_TEMPLATE_REFUSED_NOTICE_PRINTED 0x4u

#define VYR_TEMPLATE_OVERRIDE_UPDATE_CALLBACK 2u // override kind holding the host's update callback

struct vyr_template_override_s {
    uint32_t kind;        // 0-9
    uint32_t graph_index; // kinds 6 and 7
    uint64_t path_hash;   // of the descriptor the override acts on
    union {
        uint64_t u64;
        void* pointer;
        float f32;
        uint32_t u32;
        uint8_t byte;
    } value;
};

// Allocated on its own with vyrAllocate: the end of the library finds a template the host did not
// free by its tag and its block's size, and frees it.
struct vyr_effect_template_s {
    uint32_t tag; // 0x771F8
    vyr_storage_map_t<vyr_effect_descriptor_s*> descriptors; // the copy's descriptors by path hash
    vyr_storage_map_t<vyr_template_override_s> overrides;
    vyr_effect_descriptor_s* effect; // the private copy
    vyr_effect_descriptor_s* source; // the library effect it was made from
    vyr_library_s* library;
    uint32_t flags;                  // VYR_TEMPLATE_*
};

// Override kinds.
enum vyr_template_override_kind : uint32_t {
    vyr_override_user_data = 0,         // u64: one descriptor's user data
    vyr_override_user_data_all = 1,     // u64: the user data of a descriptor and everything below it
    vyr_override_update_callback = 2,   // pointer: the effect's update callback
    vyr_override_warmup_time = 3,       // f32
    vyr_override_emitter_enabled = 4,   // byte: an emitter's enabled flag
    vyr_override_single_spawn_amount = 5, // u32: spawn_amount of the shared record
    vyr_override_global_graph_scale = 6,  // f32: a global graph, the source effect's scaled
    vyr_override_emitter_graph_scale = 7, // f32: an emitter graph, the library emitter's scaled
    vyr_override_gpu_capacity = 8,      // u32: an emitter's GPU particle capacity
    vyr_override_gpu_key = 9,           // u32: an emitter's GPU key
};
#define VYR_TEMPLATE_OVERRIDE_KIND_COUNT 10

struct vyr_stage_s;
typedef void (*vyr_effect_update_callback)(vyr_stage_s* stage, uint32_t effect_handle);

// ---- Creating, freeing, reading -----------------------------------------------------------------
vyr_effect_template_s* vyr_CreateEffectTemplate(vyr_library_s* library, const char* path); // a private copy of the descriptor at path; null when the library has no such path
// Removes the template from its library's list, frees the copy, both maps and the template.
// Ignores null and objects without the template tag.
void vyr_FreeEffectTemplate(vyr_effect_template_s* effect_template);
void vyr_ResetTemplate(vyr_effect_template_s* effect_template); // releases the copy and every override; the template then has no effect
bool vyr_EffectTemplateIsMarkedForDeletion(const vyr_effect_template_s* effect_template); // its source is gone from the library
vyr_effect_descriptor_s* vyr_GetEffectFromTemplate(vyr_effect_template_s* effect_template); // the private copy, to add to a stage
vyr_effect_descriptor_s* vyr_GetEmitterFromTemplate(vyr_effect_template_s* effect_template, const char* path); // the copy's descriptor at path ("Effect/Emitter"); null when none

// ---- Overrides (stored, and applied again whenever the copy is rebuilt) ----------------------------
void vyr_SetTemplateUserDataAll(vyr_effect_template_s* effect_template, uint64_t user_data);  // every descriptor of the copy; drops the per-descriptor ones
void vyr_SetTemplateEffectUserData(vyr_effect_template_s* effect_template, uint64_t user_data); // the copy's effect
void vyr_SetTemplateUserData(vyr_effect_template_s* effect_template, const char* path, uint64_t user_data); // one descriptor; nothing when the path is not the template's
void vyr_SetTemplateEffectUpdateCallback(vyr_effect_template_s* effect_template, vyr_effect_update_callback callback); // called once per update of the effect
void vyr_SetEffectTemplateWarmupTime(vyr_effect_template_s* effect_template, float warmup_time); // the copy's warm-up time
void vyr_EnableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path);  // sets the emitter's enabled flag
void vyr_DisableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path); // clears it
void vyr_SetTemplateSingleSpawnAmount(vyr_effect_template_s* effect_template, const char* path, uint32_t amount); // the emitter's spawn_amount
void vyr_ScaleTemplateGlobalMultiplier(vyr_effect_template_s* effect_template, uint32_t graph_index, float scale); // global graph := the source effect's times scale
void vyr_ScaleTemplateEmitterGraph(vyr_effect_template_s* effect_template, const char* path, uint32_t graph_index, float scale); // emitter graph := the library emitter's times scale
void vyr_SetTemplateEmitterGPUCapacity(vyr_effect_template_s* effect_template, const char* path, uint32_t capacity); // GPU particle capacity of the emitter
void vyr_SetTemplateEmitterGPUKey(vyr_effect_template_s* effect_template, const char* path, uint32_t key); // GPU key of the emitter

uint64_t vyr__template_override_key(const vyr_template_override_s* override_record); // XXH64 of path hash, kind and graph index
void vyr__set_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record); // stores (one per key) and applies
void vyr__apply_template_override(vyr_effect_template_s* effect_template, const vyr_template_override_s* override_record); // applies one override to the copy; unknown paths and kinds change nothing

// ---- What a library refresh needs ----------------------------------------------------------------
bool vyr__template_source_is_live(const vyr_effect_template_s* effect_template); // the source is still a descriptor of the library's tree
void vyr__refill_template_descriptors(vyr_effect_template_s* effect_template);   // the descriptor map built again from the copy
void vyr__apply_template_overrides(vyr_effect_template_s* effect_template);      // every stored override again, in stored order
void vyr__rebuild_template_copy(vyr_effect_template_s* effect_template);         // the copy made again from a live source, overrides applied, flag 2 set
