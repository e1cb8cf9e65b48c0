// One property of a descriptor as the text of its key=value line: the value the getter answers,
// formatted by its kind in the "C" locale (vyr_str_t::Setf), so "0.500000" in every process locale.

#include <string.h>

#include "vyrelight.h"

vyr_str_t<256> vyr__get_property_as_string(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key) {
    vyr_str_t<256> text;
    if (!descriptor || !key || !memchr(key->text, 0, sizeof(key->text))) return text;
    if (strcmp(key->text, "name") == 0) {
        text.Setf("%s", descriptor->name.text);
        return text;
    }
    vyr_descriptor_property_s property;
    if (!vyr_GetDescriptorProperty(descriptor, key->text, &property)) return text;
    switch (property.kind) {
    case vyr_data_type_text: text.Setf("%s", property.value.text); break;
    case vyr_data_type_int: text.Setf("%i", property.value.i32); break;
    case vyr_data_type_uint: text.Setf("%u", property.value.u32); break;
    case vyr_data_type_float: text.Setf("%f", (double)property.value.f32); break;
    case vyr_data_type_bool: text.Setf("%i", property.value.boolean ? 1 : 0); break;
    case vyr_data_type_u64: text.Setf("%llu", (unsigned long long)property.value.u64); break;
    default: break;
    }
    return text;
}
