// Destroying objects at once, the store sweep of device shutdown and the leftover scan.

#include "core/object_cleanup.h"

#include "buffers/buffer_allocators.h"
#include "buffers/uniform_buffers.h"
#include "context/context.h"
#include "core/platform.h"
#include "device/device.h"
#include "layers/layers.h"
#include "memory/vector.h"
#include "resources/images.h"
#include "pipelines/pipelines.h"
#include "resources/samplers.h"
#include "resources/shaders.h"

// The device that owns the allocator a block came from (a context's allocator leads to its device).
static vesk_device_t* block_device(void* object) {
    vesk_host_memory_t* memory = vesk__allocator_host_memory(yorp_BlockHeader(object)->allocator);
    if (!memory) return nullptr;
    if (memory->owner_type == vesk__object_word(vesk_struct_type_device)) return (vesk_device_t*)memory->owner;
    return ((vesk_context_t*)memory->owner)->device;
}

// Clears the header of an object that is a block of its own, then frees the block.
static void free_object_block(void* object) {
    vesk__clear_object_header(object);
    yorp_Free(yorp_BlockHeader(object)->allocator, object);
}

void vesk__free_handle(void* object) {
    if (!object || !vesk__is_object_word(vesk__object_header(object))) return;
    switch (vesk__object_type(vesk__object_header(object))) {
    case vesk_struct_type_execution_timeline: {
        vesk_device_t* device = block_device(object);
        if (!device) return;
        __atomic_sub_fetch(&device->live_execution_timelines, 1, __ATOMIC_RELAXED);
        device->platform->cleanup_execution_timeline_backend((vesk_execution_timeline_t*)object);
        free_object_block(object);
        break;
    }
    case vesk_struct_type_pipeline_layout: {
        vesk_device_t* device = block_device(object);
        if (!device) return;
        device->platform->cleanup_pipeline_layout_backend((vesk_pipeline_layout_t*)object);
        free_object_block(object);
        break;
    }
    case vesk_struct_type_shader_options:
        vesk_FreeShaderOptions((vesk_shader_options_t*)object);
        break;
    case vesk_struct_type_layer:
        vesk__cleanup_layer((vesk_layer_t*)object);
        break;
    case vesk_struct_type_uniform_buffer:
        vesk__cleanup_uniform_buffer((vesk_uniform_buffer_t*)object);
        break;
    case vesk_struct_type_buffer_allocator:
        vesk__destroy_buffer_allocator((vesk_buffer_allocator_t*)object);
        break;
    case vesk_struct_type_sampler:
        vesk__destroy_sampler((vesk_sampler_t*)object); // a slot of the sampler store
        break;
    case vesk_struct_type_compute:
        vesk__cleanup_compute((vesk_compute_t*)object); // a slot of the compute store
        break;
    case vesk_struct_type_pipeline_template:
        vesk_FreePipelineTemplate((vesk_pipeline_template_t*)object);
        break;
    case vesk_struct_type_context: {
        vesk_context_t* context = (vesk_context_t*)object;
        vesk_PrintReports(context);
        vesk__cleanup_context(context);
        free_object_block(object);
        break;
    }
    case vesk_struct_type_image:
        vesk__cleanup_image((vesk_image_t*)object); // a slot of the image store
        break;
    case vesk_struct_type_image_view:
        vesk__destroy_image_view((vesk_image_view_t*)object);
        break;
    case vesk_struct_type_image_view_array:
        vesk__destroy_image_view_array((vesk_image_view_array_t*)object);
        break;
    // Layers join here with the cleanups of their own module.
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------------
// The store sweep
// ------------------------------------------------------------------------------------------------

static const uint32_t sweep_order[vesk_device_store_count] = {
    vesk_device_store_images,  vesk_device_store_compute_pipelines, vesk_device_store_shaders,
    vesk_device_store_samplers, vesk_device_store_image_views,       vesk_device_store_image_view_arrays,
};

// Destroys a live object of a device store.
static void destroy_stored_object(vesk_device_t* device, uint32_t position, uint32_t index, void* object) {
    vesk_resource_store_t* store = &device->stores[position];
    switch (position) {
    case vesk_device_store_samplers:
        vesk__destroy_sampler_in_slot(device, index, (vesk_sampler_t*)object); // returns its slot to the store
        break;
    case vesk_device_store_compute_pipelines:
        vesk__cleanup_compute((vesk_compute_t*)object); // returns its slot to the store
        break;
    case vesk_device_store_shaders:
        vesk__destroy_shader((vesk_shader_t*)object); // returns its slot to the store
        break;
    case vesk_device_store_images:
        vesk__cleanup_image((vesk_image_t*)object); // returns its slot to the store
        break;
    case vesk_device_store_image_views:
        device->platform->cleanup_image_view_backend((vesk_image_view_t*)object);
        vesk__remove_store_resource(store, index);
        free_object_block(object);
        break;
    case vesk_device_store_image_view_arrays:
        device->platform->cleanup_image_view_array_backend((vesk_image_view_array_t*)object);
        vesk__remove_store_resource(store, index);
        free_object_block(object);
        break;
    default:
        break;
    }
}

void vesk__free_all_device_resource_stores(vesk_device_t* device) {
    for (uint32_t position : sweep_order) {
        vesk_resource_store_t* store = &device->stores[position];
        if (store->header != vesk__object_word(vesk_struct_type_resource_store)) continue;
        // Cleanups can touch the store, so its slot count is read afresh each time.
        for (uint32_t i = 0; i < store->slot_count; ++i) {
            if (!vesk__store_slot_is_alive(store, i)) continue;
            void* object = vesk__store_object(store, i);
            uint32_t word = store->type | VESK_OBJECT_MAGIC;
            if (object && vesk__object_header(object) == word) destroy_stored_object(device, position, i, object);
        }
        vesk__free_store(store);
    }
}

// ------------------------------------------------------------------------------------------------
// The leftover scan
// ------------------------------------------------------------------------------------------------

static bool is_leftover_kind(uint32_t word) {
    if (!vesk__is_object_word(word)) return false;
    switch (vesk__object_type(word)) {
    case vesk_struct_type_pipeline_template:
    case vesk_struct_type_buffer_allocator:
    case vesk_struct_type_execution_timeline:
    case vesk_struct_type_pipeline_layout:
    case vesk_struct_type_shader_options: return true;
    default: return false;
    }
}

// The first block of each pool the allocator runs in: entry 0 is the block holding the allocator
// header, whose pool starts behind it.
static yorp_header* pool_first_block(const vesk_host_memory_t* memory, uint32_t pool) {
    void* start = pool == 0 ? yorp_GetPool(memory->allocator) : memory->pools[pool];
    return yorp_PoolFirstBlock(start);
}

// Calls visit(body) for each used block of every pool whose body starts with a leftover's header.
template <typename Visit>
static void walk_leftovers(const vesk_host_memory_t* memory, Visit visit) {
    for (uint32_t pool = 0; pool < memory->pool_count; ++pool) {
        for (yorp_header* block = pool_first_block(memory, pool); yorp_BlockSize(block) != 0; block = yorp_NextBlock(block)) {
            if (yorp_BlockIsFree(block)) continue;
            void* body = yorp_BlockBody(block);
            if (is_leftover_kind(vesk__object_header(body))) visit(body);
        }
    }
}

void** vesk__collect_leftover_objects(vesk_host_memory_t* memory) {
    if (yorp_CreateMemorySnapshot(yorp_GetPool(memory->allocator)).used_blocks == 0) return nullptr;
    // Counted first, so the list is made before the walk and no allocation changes the pools
    // while they are walked.
    uint32_t count = 0;
    walk_leftovers(memory, [&](void*) { count++; });
    if (count == 0) return nullptr;
    void** objects = nullptr;
    if (!vesk__vec_reserve_to(memory->allocator, objects, count)) return nullptr;
    walk_leftovers(memory, [&](void* body) { vesk__vec_push(memory->allocator, objects, body); });
    return objects;
}

void vesk__scan_memory_and_free_resources(void* owner) {
    uint32_t word = vesk__object_header(owner);
    vesk_host_memory_t* memory;
    if (word == vesk__object_word(vesk_struct_type_device)) {
        memory = &((vesk_device_t*)owner)->memory;
    } else if (word == vesk__object_word(vesk_struct_type_context)) {
        memory = &((vesk_context_t*)owner)->memory;
    } else {
        return;
    }
    void** objects = vesk__collect_leftover_objects(memory);
    for (uint32_t i = 0; i < vesk__vec_count(objects); ++i) vesk__free_handle(objects[i]);
    vesk__vec_free(memory->allocator, objects);
}
