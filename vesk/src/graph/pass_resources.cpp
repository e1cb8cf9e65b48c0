// What pass tasks read while a graph executes: the resources their pass connected, found by name,
// and the plain getters and setters of resource nodes that tasks and providers use.
//
// A task sees its resources as its pass connected them: where compilation moved the pass group on
// to a later version of a resource, the lookup gives the version's root, whose memory execution
// bound.
//
// Transient images and buffers get bindless indexes on demand, one per resource and binding, kept
// in the resource node and given back when the frame-in-flight slot comes round again (a command
// graph's when it is flushed). They never reach the images' own records.

#include <string.h>

#include "device/device.h"
#include "graph/frame_graph.h"
#include "resources/descriptors.h"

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

void vesk_SetResourceBuffer(vesk_resource_node_t* resource, vesk_buffer_t* buffer) {
    if (!resource || !buffer || !(resource->kind & vesk_resource_kind_buffer)) return;
    resource->buffer = buffer;
    resource->buffer_size = buffer->size;
}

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

// ------------------------------------------------------------------------------------------------
// Bindless indexes of transients
// ------------------------------------------------------------------------------------------------

#define VESK__MIP_INDEX_FIRST_ROOM 16u

// The graph's release list of bindless indexes for the current frame-in-flight slot.
static vesk_bindless_release_t*& release_list(vesk_frame_graph_t* graph, vesk_context_t* context) {
    return (vesk_bindless_release_t*&)graph->release_lists->lists[context->frame_in_flight][vesk_release_list_bindless_indexes];
}

// Takes an index on a binding of the graph's bindless layout and enters it on the release list; an
// index that cannot be listed is given back at once. VESK_NO_BINDLESS_INDEX when none is had.
static uint32_t take_transient_index(vesk_command_list_t* list, uint32_t binding) {
    vesk_frame_graph_t* graph = list->frame_graph;
    if (!graph->release_lists) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = vesk__acquire_bindless_index(graph->bindless_layout, binding);
    if (index == VESK_NO_BINDLESS_INDEX) return index;
    if (!vesk__defer_bindless_release(vesk__context_allocator(list->context), release_list(graph, list->context),
                                      graph->bindless_layout, index, binding)) {
        vesk__release_bindless_index(graph->bindless_layout, binding, index);
        return VESK_NO_BINDLESS_INDEX;
    }
    return index;
}

// The layout a shader of the running pass reads the resource in: the one its pass connected it with,
// else the layout its binding's kind of read needs. The image record of a transient is still in the
// undefined layout when its task runs, which no descriptor may name.
static uint32_t pass_image_layout(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t descriptor_type) {
    uint64_t key = vesk__name_hash(resource->name);
    vesk_resource_usage_t* usage = list->pass ? vesk__usage_map_find(&list->pass->inputs, key) : nullptr;
    if (!usage && list->pass) usage = vesk__usage_map_find(&list->pass->outputs, key);
    return vesk__descriptor_image_layout(usage ? usage->layout : vesk_layout_undefined, descriptor_type);
}

static uint32_t descriptor_type_of_binding(uint32_t binding) {
    return binding == vesk_bindless_binding_storage_images ? vesk_descriptor_type_storage_image : vesk_descriptor_type_sampled_image;
}

uint32_t vesk_GetTransientSampledImageBindlessIndex(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t binding) {
    if (!list || !list->frame_graph || !resource || binding >= VESK_BINDLESS_BINDING_COUNT) return VESK_NO_BINDLESS_INDEX;
    if (resource->bindless_indexes[binding] != VESK_NO_BINDLESS_INDEX) return resource->bindless_indexes[binding];
    uint32_t index = take_transient_index(list, binding);
    if (index == VESK_NO_BINDLESS_INDEX) return index;
    uint32_t type = descriptor_type_of_binding(binding);
    list->device->platform->update_bindless_image_descriptor(list->device, binding, index, type, &resource->image,
                                                             resource->image_view, nullptr, pass_image_layout(list, resource, type),
                                                             list->frame_graph->bindless_set);
    resource->bindless_indexes[binding] = index;
    return index;
}

uint32_t vesk_GetTransientBufferBindlessIndex(vesk_command_list_t* list, vesk_resource_node_t* resource) {
    if (!list || !list->frame_graph || !resource) return VESK_NO_BINDLESS_INDEX;
    // A buffer's index lives in slot 0 (a layer resource's is its layer's own, set when it was added).
    if (resource->bindless_indexes[0] != VESK_NO_BINDLESS_INDEX) return resource->bindless_indexes[0];
    uint32_t index = take_transient_index(list, vesk_bindless_binding_storage_buffers);
    if (index == VESK_NO_BINDLESS_INDEX) return index;
    list->device->platform->update_bindless_storage_buffer_descriptor(list->device, vesk_bindless_binding_storage_buffers, index,
                                                                      resource->buffer, list->frame_graph->bindless_set);
    resource->bindless_indexes[0] = index;
    return index;
}

uint32_t* vesk_GetTransientSampledMipBindlessIndexes(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t binding) {
    if (!list || !list->frame_graph || !resource || binding >= VESK_BINDLESS_BINDING_COUNT) return nullptr;
    uint32_t*& indexes = resource->mip_bindless_indexes[binding];
    if (vesk__vec_count(indexes) > 0) return indexes;
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (!builder) return nullptr;
    vesk_device_t* device = list->device;
    if (!resource->mip_views) {
        resource->mip_views = device->platform->create_image_views_per_mip(device, &resource->image, vesk_image_view_type_2d, 0,
                                                                           resource->image.info.layer_count, builder->allocator);
        if (!resource->mip_views) return nullptr;
        resource->mip_views->store = vesk__device_store(device, vesk_device_store_image_view_arrays);
    }
    uint32_t type = descriptor_type_of_binding(binding);
    uint32_t layout = pass_image_layout(list, resource, type);
    for (uint32_t mip = 0; mip < resource->mip_views->count; ++mip) {
        uint32_t index = take_transient_index(list, binding);
        if (index == VESK_NO_BINDLESS_INDEX) return nullptr;
        if (!indexes && !vesk__vec_reserve_to(builder->allocator, indexes, VESK__MIP_INDEX_FIRST_ROOM)) return nullptr;
        if (!vesk__vec_push(builder->allocator, indexes, index)) return nullptr; // the index is on the release list already
        device->platform->update_bindless_image_descriptor(device, binding, index, type, &resource->image,
                                                           &resource->mip_views->views[mip], nullptr, layout,
                                                           list->frame_graph->bindless_set);
    }
    return indexes;
}
