// Between the library text's line readers and the loader: a property line whose key's kind the
// loader has already looked up.
#pragma once

#include "vyrelight.h"

// vyr__assign_property_from_string for a key (NUL-terminated within its 256 bytes) whose kind in the
// context dictionary is `kind`: the key is neither copied nor looked up again.
void vyr__assign_property_of_kind(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key, vyr_data_type kind, const char* value);
