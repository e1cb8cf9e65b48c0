// The index pools of a layout's bindings: taking an index, giving one back (with the default
// descriptor written into a given-back slot of the global set), the handed-out query, and the
// release lists that give indexes back when a frame-in-flight slot comes round again.

#include "core/platform.h"
#include "device/device.h"
#include "resources/descriptors.h"
#include "resources/images.h"

#define VESK__BITS_PER_WORD 64u

static vesk_descriptor_indices_t* index_pool(const vesk_set_layout_t* layout, uint32_t binding) {
    if (!layout || binding >= vesk__vec_count(layout->index_pools)) return nullptr;
    return &layout->index_pools[binding];
}

static uint64_t* released_word(const vesk_descriptor_indices_t* pool, uint32_t index) {
    return &pool->released_bits[index / VESK__BITS_PER_WORD];
}
static uint64_t released_bit(uint32_t index) { return 1ull << (index % VESK__BITS_PER_WORD); }

vesk_descriptor_indices_t* vesk__index_pool_of_type(vesk_set_layout_t* layout, uint32_t binding, uint32_t descriptor_type) {
    vesk_descriptor_indices_t* pool = index_pool(layout, binding);
    return pool && pool->descriptor_type == descriptor_type ? pool : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Taking
// ------------------------------------------------------------------------------------------------

// The index given back last, now owned by the caller; VESK_NO_BINDLESS_INDEX when none is free.
static uint32_t take_given_back(vesk_descriptor_indices_t* pool) {
    if (!pool->free_indices || __atomic_load_n(&vesk__vec_header(pool->free_indices)->count, __ATOMIC_ACQUIRE) == 0) {
        return VESK_NO_BINDLESS_INDEX;
    }
    uint32_t index = VESK_NO_BINDLESS_INDEX;
    vesk__lock_yielding(&pool->free_list_lock);
    uint32_t count = vesk__vec_count(pool->free_indices);
    if (count > 0) {
        index = pool->free_indices[count - 1];
        __atomic_store_n(&vesk__vec_header(pool->free_indices)->count, count - 1, __ATOMIC_RELEASE);
        __atomic_fetch_and(released_word(pool, index), ~released_bit(index), __ATOMIC_ACQ_REL);
    }
    vesk__unlock_yielding(&pool->free_list_lock);
    return index;
}

// The next fresh index; VESK_NO_BINDLESS_INDEX once every index was handed out.
static uint32_t take_fresh(vesk_descriptor_indices_t* pool) {
    uint32_t next = __atomic_load_n(&pool->next_new_index, __ATOMIC_ACQUIRE);
    while (next < pool->capacity) {
        if (__atomic_compare_exchange_n(&pool->next_new_index, &next, next + 1, true, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            return next;
        }
    }
    return VESK_NO_BINDLESS_INDEX;
}

uint32_t vesk__acquire_bindless_index(vesk_set_layout_t* layout, uint32_t binding) {
    vesk_descriptor_indices_t* pool = index_pool(layout, binding);
    if (!pool) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = take_given_back(pool);
    return index != VESK_NO_BINDLESS_INDEX ? index : take_fresh(pool);
}

// ------------------------------------------------------------------------------------------------
// Giving back
// ------------------------------------------------------------------------------------------------

// What a given-back slot of the global set shows: the default image of its binding, or nothing.
static void write_default_descriptor(vesk_device_t* device, uint32_t binding, uint32_t index) {
    vesk_image_t* image = nullptr;
    vesk_image_view_t* view = nullptr;
    switch (binding) {
    case vesk_bindless_binding_textures:
    case vesk_bindless_binding_texture_arrays:
    case vesk_bindless_binding_sampled_images:
        image = device->default_image;
        view = image ? &image->default_view : nullptr;
        break;
    case vesk_bindless_binding_cube_textures:
        image = device->default_cube_image;
        view = image ? &image->default_view : nullptr;
        break;
    case vesk_bindless_binding_cube_array_textures:
        image = device->default_cube_image;
        view = device->default_cube_array_view;
        break;
    default:
        return;
    }
    if (!image || !view) return;
    uint32_t layout = vesk__descriptor_image_layout(image->layout, vesk_descriptor_type_sampled_image);
    device->platform->update_bindless_image_descriptor(device, binding, index, vesk_descriptor_type_sampled_image, image, view,
                                                       nullptr, layout, device->bindless_set);
}

void vesk__release_bindless_index(vesk_set_layout_t* layout, uint32_t binding, uint32_t index) {
    vesk_descriptor_indices_t* pool = index_pool(layout, binding);
    if (index == VESK_NO_BINDLESS_INDEX || !pool || !pool->released_bits || !pool->free_indices) return;
    // An index never handed out would later be handed out twice (and one past the count lies
    // outside the released bits).
    if (index >= __atomic_load_n(&pool->next_new_index, __ATOMIC_ACQUIRE)) return;
    uint64_t bit = released_bit(index);
    if (__atomic_fetch_or(released_word(pool, index), bit, __ATOMIC_ACQ_REL) & bit) return; // given back before
    vesk__lock_yielding(&pool->free_list_lock);
    uint32_t count = vesk__vec_count(pool->free_indices);
    pool->free_indices[count] = index;
    __atomic_store_n(&vesk__vec_header(pool->free_indices)->count, count + 1, __ATOMIC_RELEASE);
    vesk__unlock_yielding(&pool->free_list_lock);

    vesk_device_t* device = layout->device;
    if (layout == device->bindless_layout) write_default_descriptor(device, binding, index);
}

bool vesk__bindless_index_is_handed_out(const vesk_set_layout_t* layout, uint32_t binding, uint32_t index) {
    const vesk_descriptor_indices_t* pool = index_pool(layout, binding);
    if (!pool || index >= __atomic_load_n(&pool->next_new_index, __ATOMIC_ACQUIRE)) return false;
    if (!pool->released_bits) return true;
    return (__atomic_load_n(released_word(pool, index), __ATOMIC_ACQUIRE) & released_bit(index)) == 0;
}

// ------------------------------------------------------------------------------------------------
// Release lists
// ------------------------------------------------------------------------------------------------

bool vesk__defer_bindless_release(yorp_allocator* allocator, vesk_bindless_release_t*& entries, vesk_set_layout_t* layout,
                                  uint32_t index, uint32_t binding) {
    vesk_bindless_release_t entry = {layout, index, binding};
    return vesk__vec_push(allocator, entries, entry) != nullptr;
}

void vesk__release_bindless_entries(vesk_bindless_release_t* entries) {
    for (uint32_t i = 0; i < vesk__vec_count(entries); ++i) {
        vesk__release_bindless_index(entries[i].layout, entries[i].binding, entries[i].index);
    }
    if (entries) vesk__vec_set_count(entries, 0);
}

// ------------------------------------------------------------------------------------------------
// Descriptor image layouts
// ------------------------------------------------------------------------------------------------

// Layouts in which a sampled image may be read (Vulkan layout numbers).
static const uint32_t sampled_read_layouts[] = {
    1,          // general
    4,          // depth-stencil read-only
    5,          // shader read-only
    1000117000, // depth read-only, stencil attachment
    1000117001, // depth attachment, stencil read-only
    1000241001, // depth read-only
    1000241003, // stencil read-only
    1000314000, // read-only
};
#define VESK__LAYOUT_GENERAL 1u
#define VESK__LAYOUT_SHADER_READ_ONLY 5u

uint32_t vesk__descriptor_image_layout(uint32_t current_layout, uint32_t descriptor_type) {
    if (descriptor_type == vesk_descriptor_type_storage_image) return VESK__LAYOUT_GENERAL;
    for (uint32_t layout : sampled_read_layouts) {
        if (layout == current_layout) return current_layout;
    }
    return VESK__LAYOUT_SHADER_READ_ONLY;
}
