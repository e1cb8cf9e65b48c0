// Freeing and resetting an effect template: out of its library's list, then its private copy (taken
// out of the library's path map first when it stands there), its maps and itself.

#include "vyrelight.h"

#include <string.h>


// True when the library's path map names `descriptor` (compared as pointers only).
static bool vyr__path_map_names(const vyr_library_s* library, const vyr_effect_descriptor_s* descriptor) {
    const vyr_vector_t<vyr_effect_descriptor_s*>* values = &library->effect_paths.data;
    for (uint32_t i = 0; i < values->size; i++) {
        if (values->data[i] == descriptor) return true;
    }
    return false;
}

// The copy (whether or not its descriptors made it into the map), the descriptor map and the
// overrides. A copy the library's path map still names leaves it, so no lookup finds it freed.
static void vyr__release_template_contents(vyr_effect_template_s* effect_template) {
    vyr_library_s* library = effect_template->library;
    const bool live_library = vyr__has_tag(library, VYR_LIBRARY_TAG);
    vyr_effect_descriptor_s* copy = effect_template->effect;
    const bool registered = copy && live_library && vyr__path_map_names(library, copy);

    effect_template->descriptors.free();
    // The copy of a nested effect or an emitter still names its source's parent, which the library
    // may have freed since. The copy never stands in the tree and its lists are its own, so it is
    // freed as the top of its own chain, without reading that parent.
    if (copy) copy->parent = nullptr;
    if (copy) vyr__free_effect(copy);
    effect_template->effect = nullptr;
    effect_template->overrides.free();
    if (registered) vyr__update_library_effect_paths(library);
}

void vyr_ResetTemplate(vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG)) return;
    vyr__release_template_contents(effect_template);
}

void vyr_FreeEffectTemplate(vyr_effect_template_s* effect_template) {
    if (!vyr__has_tag(effect_template, VYR_EFFECT_TEMPLATE_TAG)) return;

    vyr_library_s* library = effect_template->library;
    if (vyr__has_tag(library, VYR_LIBRARY_TAG)) {
        // The last entry takes the freed one's place.
        vyr_vector_t<vyr_effect_template_s*>* list = &library->effect_templates;
        for (uint32_t i = 0; i < list->size; i++) {
            if (list->data[i] != effect_template) continue;
            list->data[i] = list->data[list->size - 1];
            list->size--;
            break;
        }
    }

    vyr__release_template_contents(effect_template);
    effect_template->tag = 0;
    vyr_Free(vyrGetAllocator(), effect_template);
}
