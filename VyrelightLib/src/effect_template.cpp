// Freeing an effect template: out of its library's list, then its private copy, its maps and itself.

#include "vyr/effect_template.h"

#include <string.h>

#include "vyr/context.h"
#include "vyr/descriptor.h"
#include "vyr/library.h"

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

    // The copy is freed whether or not its descriptors made it into the map.
    effect_template->descriptors.free();
    if (effect_template->effect) vyr__free_effect(effect_template->effect);
    effect_template->effect = nullptr;
    effect_template->overrides.free();

    effect_template->tag = 0;
    vyr_Free(vyrGetAllocator(), effect_template);
}
