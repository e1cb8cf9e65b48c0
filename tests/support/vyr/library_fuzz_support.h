// Shared pieces of the library loader fuzz targets: starting the context with the tables a load uses,
// and the checks every loaded library must pass whatever text it came from.
#pragma once

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "vyrelight.h"
#include "spawn/icospheres.h"

namespace test_kit {

[[noreturn]] inline void Fail(const char* what) {
    fprintf(stderr, "library fuzz: %s\n", what);
    abort();
}

// The context, its dictionary and graph index table, and the library registry's arrays (kept once a
// library has been registered) exist before the first input, so each input must give back every
// block it takes.
inline void StartContext(void) {
    static bool started = false;
    if (started) return;
    if (!vyr_InitialiseVyrelightMemory(64u << 20, nullptr)) Fail("no library memory");
    vyr__initialise_dictionary(&vyrCurrentContext->data_types);
    vyr__initialise_graph_indexes();
    vyr__make_icospheres();
    vyr_FreeLibrary(vyr_CreateLibrary());
    started = true;
}

inline void CheckGraph(const vyr_graph_s* graph) {
    const float last_frame = vyr__get_max_graph_values(graph->preset).x;
    for (uint32_t i = 0; i < vyr__graph_node_count(graph); i++) {
        const vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        if (!isfinite(node->frame) || !isfinite(node->value)) Fail("a node that is not a number");
        if (!vyr__is_lerp_graph(graph) && (node->frame < 0.0f || node->frame > last_frame)) Fail("a node outside its graph");
        if (i && vyr__graph_node(graph, i - 1)->frame > node->frame) Fail("nodes out of order");
    }
    if (vyr__graph_node_count(graph) > VYR_MAX_READ_GRAPH_NODES + 1) Fail("a graph past its bound");
    if (!isfinite(graph->oscillator.frequency) || !isfinite(graph->oscillator.amplitude)) Fail("an oscillator that is not a number");
}

inline void CheckList(vyr_library_s* library, uint32_t slot, bool required) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list) {
        if (required) Fail("a descriptor without its graph list");
        return;
    }
    for (uint32_t i = 0; i < library->free_graph_lists.size; i++) {
        if (library->free_graph_lists.data[i] == slot) Fail("a graph list that was given back");
    }
    for (uint32_t g = 0; g < list->graphs.size; g++) CheckGraph(&list->graphs.data[g]);
}

// Walks the tree: every kind under the kind that may hold it, parents that match, records and graph
// lists that exist, forces and shapes within their bounds.
inline void CheckDescriptor(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* parent, uint32_t depth) {
    if (depth > VYR_MAX_READ_DEPTH) Fail("a tree deeper than the reader allows");
    if (descriptor->tag != VYR_EFFECT_DESCRIPTOR_TAG || descriptor->library != library) Fail("a stray descriptor");
    if (descriptor->parent != parent) Fail("a parent pointer that does not match");
    if (descriptor->uid >= library->uid) Fail("a uid past the count");
    const uint32_t type = descriptor->type;
    const uint32_t parent_type = parent ? parent->type : vyr_type_folder;
    bool placed = false;
    switch (type) {
    case vyr_type_folder: placed = parent_type == vyr_type_folder; break;
    case vyr_type_effect: placed = parent_type != vyr_type_effect; break;
    default: placed = parent_type == vyr_type_effect; break;
    }
    if (!placed) Fail("a descriptor under a parent that cannot hold it");
    if (type != vyr_type_folder) {
        CheckList(library, descriptor->common.graph_list, true);
        CheckList(library, descriptor->common.transform_graph_list, true);
    }
    if (type == vyr_type_effect && parent && parent->type != vyr_type_folder) {
        // A sub-effect's global graphs are its own or its chain's top effect's, never another list.
        vyr_effect_descriptor_s* top = vyr__get_root_effect(descriptor);
        const uint32_t list = descriptor->common.graph_list;
        // Sub-effects sharing the top effect's list share it with each other too.
        for (vyr_effect_descriptor_s* above = parent; above && above != top; above = above->parent) {
            if (above->common.graph_list == list && above->type == vyr_type_effect && list != top->common.graph_list)
                Fail("a sub-effect on a list of another effect");
        }
    }
    if (type == vyr_type_emitter) {
        vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(descriptor);
        if (!particle || !vyr__get_shared_emitter_properties(descriptor) || !vyr__get_gpu_particle_properties(descriptor)) Fail("an emitter without its records");
        if (particle->force_count > VYR_MAX_FORCES) Fail("too many forces");
        for (uint32_t i = 0; i < particle->force_count; i++) {
            const vyr_force_s& force = particle->forces[i];
            if (force.enabled > 1 || force.type > vyr_force_noise) Fail("a force outside its values");
            if (!isfinite(force.strength) || !isfinite(force.radius) || !isfinite(force.origin.x)) Fail("a force that is not a number");
            CheckList(library, force.wave_list, true);
        }
    }
    if (type == vyr_type_ribbon_emitter && !vyr__get_ribbon_emitter_properties(descriptor)) Fail("a ribbon without its record");
    if (descriptor->common.path != VYR_NONE && descriptor->common.path == descriptor->common.second_path) Fail("two paths in one slot");
    for (uint32_t i = 0; i < descriptor->children.size; i++) CheckDescriptor(library, descriptor->children.data[i], descriptor, depth + 1);
}

// The load report agrees with the status: items left out exactly when 0x80000 is set, listed up to
// the bound; something to tell whenever 0x10 is set; a message whose length agrees with its text,
// also when it is cut to a small buffer.
inline void CheckLoadReport(vyr_library_s* library) {
    const uint32_t status = vyr_GetLibraryErrorStatus(library);
    const vyr_load_report_s& report = library->load_report;
    if ((report.item_count != 0) != ((status & VYR_LOAD_CONTENT_NOT_LOADED) != 0)) Fail("items left out and flag 0x80000 disagree");
    if (report.items.size > VYR_MAX_LISTED_UNLOADED || report.items.size > report.item_count) Fail("more items listed than left out");
    for (const vyr_unloaded_item_s& item : report.items)
        if (item.kind > vyr_unloaded_item || item.reason > vyr_unloaded_merged) Fail("an item of no kind or reason");
    const uint32_t length = vyr_DescribeLibraryLoad(library, nullptr, 0);
    if ((status & VYR_LOAD_SOME_DATA_NOT_LOADED) && !length) Fail("data not loaded, and nothing told");
    std::vector<char> text(length + 1, 'x');
    if (vyr_DescribeLibraryLoad(library, text.data(), length + 1) != length || strlen(text.data()) != length) Fail("the message's length");
    char small[17];
    if (vyr_DescribeLibraryLoad(library, small, sizeof(small)) != length || strlen(small) != (length < 16 ? length : 16)) Fail("a message cut short");
}

inline void CheckLibrary(vyr_library_s* library) {
    if (!library) Fail("no library");
    for (uint32_t i = 0; i < library->effects.size; i++) CheckDescriptor(library, library->effects.data[i], nullptr, 1);
    for (uint32_t i = 0; i < library->particle_shapes.size(); i++) {
        const vyr_image_data_s& shape = library->particle_shapes.data[i];
        if (!(shape.frame_count >= 0.0f && shape.frame_count <= VYR_MAX_READ_SHAPE_FRAMES)) Fail("a shape frame count past its bound");
    }
    for (uint32_t i = 0; i < library->paths.size; i++) {
        const vyr_emitter_path_s& path = library->paths[i];
        for (uint32_t p = 0; p < path.points.size; p++) {
            if (!isfinite(path.points.data[p].x) || !isfinite(path.points.data[p].y) || !isfinite(path.points.data[p].z)) Fail("a path point that is not a number");
        }
    }
    CheckLoadReport(library);
}

// Frees the library and the context-wide rows the load built; every block must be back.
inline void FreeAndCheck(vyr_library_s* library, int32_t blocks_before) {
    vyr_FreeLibrary(library);
    vyr__free_graph_lookups();
    if (vyrGetAllocator()->blocks_in_use != blocks_before) Fail("a block leaked");
}

} // namespace test_kit
