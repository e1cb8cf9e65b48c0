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

// Removes the template from its library's list, frees the copy, both maps and the template.
// Ignores null and objects without the template tag.
void vyr_FreeEffectTemplate(vyr_effect_template_s* effect_template);
