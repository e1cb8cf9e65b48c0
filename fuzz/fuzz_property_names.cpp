// Property names and values as they come from library text and undo records: the input is a run of
// operations, each a descriptor (effect, emitter, ribbon emitter, folder), an operation (one of the
// five setters, the getter with the property as text, or a force graph's written name), a 32-bit
// value and a name of up to 255 bytes. After every operation:
// - an effect's sprite-sheet, sprite-data and preview-camera records change only through the effect;
// - a folder changes only its name, and answers no key but "name";
// - every clamped field lies in its range, the two flag words that get 0x4 keep it;
// - a descriptor's name holds at most 63 characters and no control character;
// - the property text is shorter than 256 characters and a resolved force graph is one of the
//   emitter's wave graphs;
// and nothing is left allocated at the end.

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "support/vyr/library_builder.h"
#include "vyrelight.h"

#define check(condition)                                                        \
    do {                                                                        \
        if (!(condition)) {                                                     \
            fprintf(stderr, "property_names: check failed at line %d\n", __LINE__); \
            __builtin_trap();                                                   \
        }                                                                       \
    } while (0)

namespace {

struct world_s {
    vyr_library_s* library;
    vyr_effect_descriptor_s* descriptors[4]; // effect, emitter, ribbon emitter, folder
    vyr_graph_s* waves[2];
};

// A descriptor of `type` with the slots its type owns (the kit's library builder; a ribbon's path
// with the settings a new path gets), held as a root: the setters and the getter do not look at the tree.
vyr_effect_descriptor_s* make(vyr_library_s* library, uint32_t type) {
    vyr_effect_descriptor_s* d = vyr_CreateEffectDescriptor(type);
    vyr__set_effect_name(d, "d");
    test_kit::TakeDescriptorSlots(library, d);
    if (d->common.path != VYR_NONE) {
        vyr__free_library_path(library, d->common.path);
        d->common.path = VYR_NONE;
        vyr__create_emitter_path_attributes(d);
    }
    library->effects.push_back(d);
    return d;
}

void build(world_s* w) {
    w->library = vyr_CreateLibrary();
    check(w->library);
    for (uint32_t t = 0; t < 4; t++) w->descriptors[t] = make(w->library, t);
    vyr_particle_emitter_properties_s* p = vyr__get_particle_emitter_properties(w->descriptors[1]);
    p->force_count = 2;
    p->forces[0].wave_list = vyr__add_library_graphs(w->library, vyr_type_force);
    p->forces[1].wave_list = vyr__add_library_graphs(w->library, vyr_type_force);
    p = vyr__get_particle_emitter_properties(w->descriptors[1]);
    for (uint32_t i = 0; i < 2; i++) w->waves[i] = &vyr__get_library_graph_list(w->library, p->forces[i].wave_list)->graphs.data[0];
}

std::vector<uint8_t> effect_records(vyr_library_s* library) {
    std::vector<uint8_t> bytes;
    auto add = [&](const void* p, size_t n) { bytes.insert(bytes.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    add(library->sprite_sheet_settings.data, library->sprite_sheet_settings.size * sizeof(vyr_sprite_sheet_settings_s));
    add(library->sprite_data_settings.data, library->sprite_data_settings.size * sizeof(vyr_sprite_data_settings_s));
    add(library->preview_camera_settings.data, library->preview_camera_settings.size * sizeof(vyr_preview_camera_settings_s));
    return bytes;
}

void check_ranges(world_s* w) {
    for (vyr_effect_descriptor_s* d : w->descriptors) {
        check(d->sort_passes <= 5);
        check(!(d->common.loop_length < 0.0f) && !(d->noise_base_offset_range < 0.0f));
        size_t length = strnlen(d->name.text, sizeof(d->name.text));
        check(length <= VYR_MAX_NAME_CHARACTERS && d->name.length == length + 1);
        for (size_t i = 0; i < length; i++) check((unsigned char)d->name.text[i] >= 0x20 && d->name.text[i] != 0x7F);
        vyr_shared_emitter_properties_s* s = vyr__get_shared_emitter_properties(d);
        if (s) check(s->layer <= 3 && !(s->single_decay_time < 0.0f) && !(s->noise_offset_variation < 0.0f));
        vyr_emitter_path_s* path = vyr__get_path(d);
        if (path) check(path->rotation_steps.divisions >= 1 && path->rotation_steps.distribution < 4 && !(path->rotation_steps.jitter < 0.0f) && !(path->rotation_steps.jitter > 1.0f));
    }
    vyr_particle_emitter_properties_s* p = vyr__get_particle_emitter_properties(w->descriptors[1]);
    check(p->vector_align_type < 4 && p->emission_steps.divisions >= 1 && p->roll_steps.divisions >= 1);
    check(p->emission_steps.distribution < 4 && p->roll_steps.distribution < 4);
    check(!(p->noise_speed_bias < -1.0f) && !(p->noise_speed_bias > 1.0f));
    check(!(p->emission_steps.jitter < 0.0f) && !(p->emission_steps.jitter > 1.0f));
    check((int32_t)p->emission_direction < 6);
    vyr_effect_descriptor_s* e = w->descriptors[0];
    vyr_library_s* library = w->library;
    check(library->sprite_sheet_settings.data[e->sprite_sheet_settings].animation_flags & 4u);
    check(library->sprite_data_settings.data[e->sprite_data_settings].flags & 4u);
    check((int32_t)library->sprite_sheet_settings.data[e->sprite_sheet_settings].color_option < 4);
    check(library->preview_camera_settings.data[e->preview_camera_settings].camera.isometric_scale != 0.0f);
    check(library->sprite_sheet_settings.data[e->sprite_sheet_settings].camera.isometric == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vyrCurrentContext) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        vyr__initialise_graph_indexes();
    }
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    world_s w;
    build(&w);
    // The effect's records start from values the checks accept (a zero isometric scale would be one
    // the setter never stores, so it is set by hand here).
    w.library->preview_camera_settings.data[0].camera.isometric_scale = 5.0f;

    size_t at = 0;
    while (at + 7 <= size) {
        vyr_effect_descriptor_s* d = w.descriptors[data[at] % 4];
        uint32_t operation = data[at + 1] % 7;
        uint32_t value;
        memcpy(&value, data + at + 2, sizeof(value));
        size_t length = data[at + 6];
        at += 7;
        if (length > size - at) length = size - at;
        vyr_str_t<256> name;
        memcpy(name.text, data + at, length); // vyr_str_t<256> holds 255 characters and the NUL
        name.text[length] = 0;
        name.length = (uint32_t)length + 1;
        at += length;

        std::vector<uint8_t> effects_before = effect_records(w.library);
        vyr_effect_descriptor_s folder_before = *w.descriptors[3];
        float f;
        memcpy(&f, &value, sizeof(f));
        switch (operation) {
        case 0: vyr__assign_effector_property_int(d, &name, (int32_t)value); break;
        case 1: vyr__assign_effector_property_u32(d, &name, value); break;
        case 2: vyr__assign_effector_property(d, &name, f); break;
        case 3: vyr__assign_effector_property_bool(d, &name, value & 1); break;
        case 4: {
            vyr_str_t<256> key("name");
            vyr__assign_effector_property_str(d, &key, name.text);
            break;
        }
        case 5: {
            vyr_descriptor_property_s answer;
            int answered = vyr_GetDescriptorProperty(d, name.text, &answer);
            if (d->type == vyr_type_folder) check(!answered || strcmp(name.text, "name") == 0);
            vyr_str_t<256> text = vyr__get_property_as_string(d, &name);
            check(text.characters() < 256 && strnlen(text.text, 256) == text.characters());
            break;
        }
        default: {
            vyr_graph_s* graph = vyr__get_force_graph_from_saved_name(d, &name);
            check(!graph || graph == w.waves[0] || graph == w.waves[1]);
            break;
        }
        }
        if (d != w.descriptors[0]) check(effect_records(w.library) == effects_before);
        if (!(operation == 4 && d == w.descriptors[3])) check(memcmp(&folder_before, w.descriptors[3], sizeof(folder_before)) == 0);
        check_ranges(&w);
    }

    vyr_FreeLibrary(w.library);
    if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
    check(vyrGetAllocator()->blocks_in_use == blocks_before);
    return 0;
}
