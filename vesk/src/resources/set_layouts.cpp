// Descriptor set layouts: the builder, finishing a context-level or a bindless device-level layout,
// the descriptor pool sized for a layout, the bindless set, and destroying a layout.

#include <string.h>

#include "context/context.h"
#include "core/platform.h"
#include "device/device.h"
#include "resources/descriptors.h"

#define VESK__SET_LAYOUT_WORD vesk__object_word(vesk_struct_type_set_layout)
#define VESK__DESCRIPTOR_POOL_WORD vesk__object_word(vesk_struct_type_descriptor_pool)
#define VESK__RECORD_ALIGNMENT 16
#define VESK__BITS_PER_WORD 64u
#define VESK__SMALLEST_FREE_LIST 8u // a binding of one descriptor still gets a vector's first room

static const uint32_t api_descriptor_types[vesk_descriptor_type_count] = {
    0, // sampler
    2, // sampled image
    3, // storage image
    6, // uniform buffer
    7, // storage buffer
};

uint32_t vesk__api_descriptor_type(uint32_t descriptor_type) {
    return descriptor_type < vesk_descriptor_type_count ? api_descriptor_types[descriptor_type] : VESK_UNKNOWN_DESCRIPTOR_TYPE;
}

yorp_allocator* vesk__set_layout_allocator(const vesk_set_layout_t* layout) {
    return layout->context ? vesk__context_allocator(layout->context) : vesk__device_allocator(layout->device);
}

// ------------------------------------------------------------------------------------------------
// Builder
// ------------------------------------------------------------------------------------------------

vesk_set_layout_builder_t* vesk_BeginSetLayoutBuilder(vesk_set_layout_builder_t* builder, yorp_allocator* allocator) {
    builder->allocator = allocator;
    builder->bindings = nullptr;
    return builder;
}

void vesk_AddLayoutBuilderBinding(vesk_set_layout_builder_t* builder, vesk_descriptor_binding_t binding) {
    vesk__vec_push(builder->allocator, builder->bindings, binding);
}

// ------------------------------------------------------------------------------------------------
// Finishing
// ------------------------------------------------------------------------------------------------

// A binding with a descriptor type the renderer does not know would reach the GPU as an invalid
// type; such a layout is refused before any of it is made.
static bool bindings_are_known(const vesk_set_layout_builder_t* builder) {
    for (uint32_t i = 0; i < vesk__vec_count(builder->bindings); ++i) {
        if (builder->bindings[i].descriptor_type >= vesk_descriptor_type_count) return false;
    }
    return true;
}

// The zeroed layout record with its header, owners, backend record and name; null when memory or the
// backend record cannot be had (nothing left behind).
static vesk_set_layout_t* new_layout(vesk_device_t* device, vesk_context_t* context, const char* name) {
    yorp_allocator* allocator = context ? vesk__context_allocator(context) : vesk__device_allocator(device);
    auto* layout = (vesk_set_layout_t*)vesk__allocate_aligned(allocator, sizeof(vesk_set_layout_t), VESK__RECORD_ALIGNMENT);
    if (!layout) return nullptr;
    memset(layout, 0, sizeof(*layout));
    layout->header = VESK__SET_LAYOUT_WORD;
    layout->context = context;
    layout->device = device;
    layout->backend = device->platform->new_set_layout_backend(allocator);
    if (!layout->backend || !vesk_SetText(allocator, &layout->name, name ? name : "")) {
        vesk__cleanup_set_layout(layout);
        return nullptr;
    }
    return layout;
}

// One index pool per binding. Full pools (free list and released bits) for a bindless layout, the
// capacity and type alone otherwise. False when memory runs out (what was made stays on the layout
// for its cleanup).
static bool create_index_pools(vesk_set_layout_t* layout, const vesk_descriptor_binding_t* bindings, bool full) {
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    uint32_t count = vesk__vec_count(bindings);
    if (count == 0) return true;
    if (!vesk__vec_reserve_to(allocator, layout->index_pools, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        vesk_descriptor_indices_t* pool = &layout->index_pools[i];
        memset(pool, 0, sizeof(*pool));
        vesk__vec_set_count(layout->index_pools, i + 1);
        pool->capacity = bindings[i].descriptor_count;
        pool->descriptor_type = bindings[i].descriptor_type;
        if (!full || pool->capacity == 0) continue;
        uint32_t room = pool->capacity == 1 ? VESK__SMALLEST_FREE_LIST : pool->capacity;
        if (!vesk__vec_reserve_to(allocator, pool->free_indices, room)) return false;
        uint64_t words = (pool->capacity + VESK__BITS_PER_WORD - 1) / VESK__BITS_PER_WORD;
        pool->released_bits = (uint64_t*)vesk__allocate(allocator, words * sizeof(uint64_t));
        if (!pool->released_bits) return false;
        memset(pool->released_bits, 0, words * sizeof(uint64_t));
    }
    return true;
}

vesk_set_layout_t* vesk_FinishDescriptorSetLayout(vesk_context_t* context, vesk_set_layout_builder_t* builder, const char* name) {
    vesk_device_t* device = context->device;
    vesk_set_layout_t* layout = bindings_are_known(builder) ? new_layout(device, context, name) : nullptr;
    if (!layout || !device->platform->create_set_layout(device, context, builder, layout, 0)) {
        vesk__vec_free(builder->allocator, builder->bindings);
        if (layout) vesk__cleanup_set_layout(layout);
        return nullptr;
    }
    if (!create_index_pools(layout, builder->bindings, false)) {
        vesk__vec_free(builder->allocator, builder->bindings);
        vesk__cleanup_set_layout(layout);
        return nullptr;
    }
    layout->bindings = builder->bindings;
    builder->bindings = nullptr;
    return layout;
}

vesk_set_layout_t* vesk_FinishDescriptorSetLayoutForBindless(vesk_device_t* device, vesk_set_layout_builder_t* builder, const char* name) {
    vesk_set_layout_t* layout = bindings_are_known(builder) ? new_layout(device, nullptr, name) : nullptr;
    if (!layout) return nullptr;
    if (!device->platform->create_set_layout(device, nullptr, builder, layout, 1) ||
        !create_index_pools(layout, builder->bindings, true)) {
        vesk__cleanup_set_layout(layout);
        return nullptr;
    }
    layout->flags |= vesk_set_layout_flag_bindless;
    vesk_CreateDescriptorPoolForLayout(layout, 1);
    layout->bindings = builder->bindings;
    builder->bindings = nullptr;
    return layout;
}

// ------------------------------------------------------------------------------------------------
// Pools and sets
// ------------------------------------------------------------------------------------------------

int vesk_CreateDescriptorPoolForLayout(vesk_set_layout_t* layout, uint32_t max_sets) {
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    vesk_device_t* device = layout->device;
    bool bindless = (layout->flags & vesk_set_layout_flag_bindless) != 0;
    auto* pool = (vesk_descriptor_pool_t*)vesk__allocate_aligned(allocator, sizeof(vesk_descriptor_pool_t), VESK__RECORD_ALIGNMENT);
    if (!pool) return 1;
    memset(pool, 0, sizeof(*pool));
    pool->header = VESK__DESCRIPTOR_POOL_WORD;
    pool->max_sets = bindless ? 1 : max_sets;
    pool->backend = device->platform->new_descriptor_pool_backend(allocator);
    if (!pool->backend ||
        !device->platform->create_set_pool(device, layout->context, pool, layout, pool->max_sets, bindless ? 1 : 0)) {
        // The backend frees its record when creation fails.
        vesk__clear_object_header(pool);
        yorp_Free(allocator, pool);
        return 1;
    }
    layout->pool = pool;
    return 1;
}

vesk_descriptor_set_t* vesk_CreateBindlessSet(vesk_set_layout_t* layout) {
    return layout->device->platform->create_bindless_set(layout);
}

// ------------------------------------------------------------------------------------------------
// Destruction
// ------------------------------------------------------------------------------------------------

void vesk__cleanup_set_layout(vesk_set_layout_t* layout) {
    if (!layout) return;
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    vesk_FreeText(allocator, &layout->name);
    for (uint32_t i = 0; i < vesk__vec_count(layout->index_pools); ++i) {
        vesk_descriptor_indices_t* pool = &layout->index_pools[i];
        vesk__vec_free(allocator, pool->free_indices);
        if (pool->released_bits) yorp_Free(allocator, pool->released_bits);
    }
    vesk__vec_free(allocator, layout->index_pools);
    // The binding list came from the builder's allocator, which its block names.
    if (layout->bindings) vesk__vec_free(yorp_BlockHeader(vesk__vec_header(layout->bindings))->allocator, layout->bindings);
    if (layout->backend) layout->device->platform->cleanup_set_layout_backend(layout);
    if (layout->pool) {
        vesk__clear_object_header(layout->pool);
        yorp_Free(allocator, layout->pool);
    }
    vesk__clear_object_header(layout);
    yorp_Free(allocator, layout);
}
