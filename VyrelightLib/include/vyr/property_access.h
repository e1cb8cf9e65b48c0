// Every setting of an effect, emitter or ribbon emitter by its text name: the key the library text and
// the undo records write before the equals sign. One getter answers with the kind and value; one setter
// per kind stores a value, clamped as each property's range requires.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/data_file.h"
#include "vyr/descriptor.h"

// The getter's answer: a vyr_data_type and the value read by it.
struct vyr_descriptor_property_s {
    uint32_t kind;          // 0 text, 1 i32, 2 u32, 3 f32, 5 bool, 7 u64
    union {
        const char* text;
        int32_t i32;
        uint32_t u32;
        float f32;
        bool boolean;
        uint64_t u64;
    } value;
};

int vyr__assign_effector_property_str(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, const char* text); // "name" only
int vyr__assign_effector_property_int(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, int32_t value);
int vyr__assign_effector_property_u32(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, uint32_t value);
int vyr__assign_effector_property(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, float value);
int vyr__assign_effector_property_bool(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name, bool value);
uint32_t vyr__get_property_count(void); // names of the property table ("name" is not among them)
const char* vyr__get_property_name(uint32_t index, uint32_t* kind); // a name of the table, in the getter's search order, and its kind; null past the end
