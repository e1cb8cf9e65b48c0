// What pass tasks read while a graph executes: the resources their pass connected, found by name,
// and the plain getters and setters of resource nodes that tasks and providers use.
//
// A task sees its resources as its pass connected them: where compilation moved the pass group on
// to a later version of a resource, the lookup gives the version's root, whose memory execution
// bound.
//
// The bindless indexes of transient images and buffers (taken on demand, one per resource and
// binding, given back when the frame-in-flight slot comes round again) come with the bindless
// descriptors: they write the resource node's bindless index slots and mip index vectors and the
// graph's deferred release lists, which are in place for them.

#include <string.h>

#include "graph/frame_graph.h"

static vesk_resource_node_t* lookup(vesk_command_list_t* list, const char* name, bool output) {
    if (!list || !list->pass) return nullptr;
    const vesk_usage_map_t* map = output ? &list->pass->outputs : &list->pass->inputs;
    if (vesk__usage_count(map) == 0) return nullptr;
    vesk_resource_usage_t* usage = vesk__usage_map_find(map, vesk__name_hash(name));
    if (!usage || !usage->resource) return nullptr;
    vesk_resource_node_t* resource = usage->resource;
    vesk_resource_node_t* root = resource->root;
    if (root && root->header == vesk__object_word(vesk_struct_type_resource_node)) return root;
    return resource;
}

vesk_resource_node_t* vesk_GetPassInputResource(vesk_command_list_t* list, const char* name) { return lookup(list, name, false); }

vesk_resource_node_t* vesk_GetPassOutputResource(vesk_command_list_t* list, const char* name) { return lookup(list, name, true); }

// The buffer field as it stands (null for images): no kind check, as the buffer getters' callers
// know what they connected.
vesk_buffer_t* vesk_GetPassInputBuffer(vesk_command_list_t* list, const char* name) {
    vesk_resource_node_t* resource = lookup(list, name, false);
    return resource ? resource->buffer : nullptr;
}

vesk_buffer_t* vesk_GetPassOutputBuffer(vesk_command_list_t* list, const char* name) {
    vesk_resource_node_t* resource = lookup(list, name, true);
    return resource ? resource->buffer : nullptr;
}

uint32_t vesk_GetResourceType(vesk_resource_node_t* resource) { return resource->kind; }

uint32_t vesk_GetResourceWidth(vesk_resource_node_t* resource) { return resource->image.info.width; }

uint32_t vesk_GetResourceHeight(vesk_resource_node_t* resource) { return resource->image.info.height; }

uint32_t vesk_GetResourceMipLevels(vesk_resource_node_t* resource) { return resource->image.info.mip_levels; }

void vesk_SetResourceWidth(vesk_resource_node_t* resource, uint32_t width) { resource->image.info.width = width; }

void vesk_SetResourceHeight(vesk_resource_node_t* resource, uint32_t height) { resource->image.info.height = height; }

void vesk_SetResourceBufferSize(vesk_resource_node_t* resource, uint64_t size) { resource->buffer_size = size; }

vesk_image_t* vesk_GetResourceImage(vesk_resource_node_t* resource) {
    return resource->kind & (vesk_resource_kind_image | vesk_resource_kind_depth_image) ? &resource->image : nullptr;
}

vesk_buffer_t* vesk_GetResourceBuffer(vesk_resource_node_t* resource) {
    return resource->kind & vesk_resource_kind_buffer ? resource->buffer : nullptr;
}

int vesk_ResourceBufferIsValid(vesk_resource_node_t* resource) {
    return (resource->kind & vesk_resource_kind_buffer) && resource->buffer ? 1 : 0;
}

vesk_image_info_t vesk_GetResourceImageDescription(vesk_resource_node_t* resource) { return resource->image.info; }

void* vesk_GetResourceUserData(vesk_resource_node_t* resource) { return resource->user_data; }

void vesk_SetResourceUserData(vesk_resource_node_t* resource, void* user_data) { resource->user_data = user_data; }

void* vesk_GetFrameGraphUserData(vesk_command_list_t* list) {
    return list && list->frame_graph ? list->frame_graph->user_data : nullptr;
}
