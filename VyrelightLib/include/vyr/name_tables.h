// Text names of graphs and settings: graph types to the property names the library text writes, the
// graph index table from written names back to list positions, easing and colour-mode display names,
// and one property, one graph setting or one whole graph as text.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/descriptor.h"
#include "vyr/stream.h"

#define VYR_GRAPH_INDEX_NAME_COUNT 193

void vyr__initialise_graph_indexes(void);                          // fills the context's graph index table
uint32_t vyr__get_graph_index_by_name(const char* name);           // VYR_NONE when unknown
vyr_str_t<64> vyr__graph_type_to_property_string(uint32_t type);   // empty for 54 and above 101
vyr_str_t<32> vyr__graph_sampling_type_to_string(uint32_t easing); // empty for unknown easings
vyr_str_t<32> vyr__get_color_interpolation_as_string(uint32_t mode); // "Unknown" for unknown modes
vyr_str_t<256> vyr__get_property_as_string(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* key);
vyr_str_t<256> vyr__get_graph_property_as_string(const vyr_graph_s* graph, const vyr_str_t<256>* key);
vyr_stream_s vyr__get_graph_as_string(vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, bool with_name); // caller frees the stream
vyr_graph_s* vyr__get_force_graph_from_saved_name(vyr_effect_descriptor_s* descriptor, const vyr_str_t<256>* name); // null when it does not resolve
