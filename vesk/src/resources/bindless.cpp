// The device's global bindless set: its layout, set and default pipeline layout; taking indexes for
// images, samplers and buffers with their descriptors written; giving them back at once or when a
// frame-in-flight slot comes round again; and the per-mip index lists of images.

#include <string.h>

#include "context/context.h"
#include "core/platform.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "resources/descriptors.h"
#include "resources/images.h"
#include "resources/samplers.h"

// Hands out array indexes in the device's one global descriptor set, so that shaders can reach
// images, samplers and buffers by number. Taking an index first checks the binding's pool in the
// global layout, then takes a number from it, then has the platform backend write the descriptor
// into that slot. Giving back returns the number to the same pool, either directly or through a
// list kept per frame-in-flight slot. Single image indexes are recorded in the image itself, while
// per-mip lists live in a device table keyed by a hash of the image's handle. All of this depends
// on device->bindless_layout, so indexes must go back before the layout is destroyed.
#define VESK_GLOBAL_LAYOUT_NAME "Vesk Global Descriptor Layout"

// ------------------------------------------------------------------------------------------------
// The global layout, set and default pipeline layout
// ------------------------------------------------------------------------------------------------

// The nine bindings in declaration order, with their counts from the device's (clamped) options.
static void add_global_bindings(vesk_set_layout_builder_t* builder, const vesk_bindless_counts_t* counts) {
    // The order matters: index pools are made in list order and later looked up by binding number,
    // so entry i has to be binding i. That is why cube arrays come last, at binding 8, although
    // their count is sampled_images[4], next to the counts of bindings 1 to 4.
    const vesk_descriptor_binding_t bindings[vesk_bindless_binding_count] = {
        {vesk_bindless_binding_samplers, vesk_descriptor_type_sampler, counts->samplers, VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_textures, vesk_descriptor_type_sampled_image, counts->sampled_images[0], VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_cube_textures, vesk_descriptor_type_sampled_image, counts->sampled_images[1], VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_texture_arrays, vesk_descriptor_type_sampled_image, counts->sampled_images[2], VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_sampled_images, vesk_descriptor_type_sampled_image, counts->sampled_images[3], VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_storage_buffers, vesk_descriptor_type_storage_buffer, counts->storage_buffers, VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_storage_images, vesk_descriptor_type_storage_image, counts->storage_images, VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_uniform_buffers, vesk_descriptor_type_uniform_buffer, counts->uniform_buffers, VESK_SHADER_STAGES_ALL},
        {vesk_bindless_binding_cube_array_textures, vesk_descriptor_type_sampled_image, counts->sampled_images[4],
         VESK_SHADER_STAGES_ALL},
    };
    for (const vesk_descriptor_binding_t& binding : bindings) vesk_AddLayoutBuilderBinding(builder, binding);
}

// Each result is stored in the device as soon as it exists. After a failure past the layout step,
// bindless_layout is still set, and that is the field vesk__release_global_bindless_layout goes
// by.
bool vesk__create_global_bindless_layout(vesk_device_t* device) {
    vesk_set_layout_builder_t builder;
    vesk_BeginSetLayoutBuilder(&builder, vesk__device_allocator(device));
    add_global_bindings(&builder, &device->options.bindless);
    // Adding a binding reports nothing here, so an append that failed shows only as a short list.
    // Stopping now keeps a layout with missing pools from being built.
    if (vesk__vec_count(builder.bindings) != vesk_bindless_binding_count) {
        vesk__vec_free(builder.allocator, builder.bindings);
        return false;
    }
    // On success the layout takes over the builder's binding vector.
    device->bindless_layout = vesk_FinishDescriptorSetLayoutForBindless(device, &builder, VESK_GLOBAL_LAYOUT_NAME);
    vesk__vec_free(builder.allocator, builder.bindings); // left with the builder only when finishing failed
    if (!device->bindless_layout) return false;
    device->bindless_set = device->platform->create_bindless_set(device->bindless_layout);
    if (!device->bindless_set) return false;
    vesk_pipeline_layout_info_t info;
    vesk_NewPipelineLayoutInfoWithGlobalBindless(&info, device);
    device->default_pipeline_layout = vesk_CreatePipelineLayout(&info);
    return device->default_pipeline_layout != nullptr;
}

void vesk__release_global_bindless_layout(vesk_device_t* device) {
    // Makes the call harmless when no layout was made or when it was already released.
    if (!device->bindless_layout) return;
    // Must come before the cleanup: giving an index back uses the layout's pools and may write a
    // default descriptor into the global set, and both are gone afterwards.
    vesk__release_all_image_indexes(device);
    // The set goes with the layout's pool: the backend frees it with the pool.
    vesk__cleanup_set_layout(device->bindless_layout);
    // With a null layout the pool lookup finds nothing, so later attempts to take an index yield
    // VESK_NO_BINDLESS_INDEX and later releases do nothing.
    device->bindless_layout = nullptr;
    device->bindless_set = nullptr;
}

// The device keeps ownership of the returned layout; the pointer is null once the global layout
// has been released.
vesk_set_layout_t* vesk_GetBindlessLayout(vesk_device_t* device) { return device->bindless_layout; }
vesk_descriptor_set_t* vesk_GetBindlessSet(vesk_device_t* device) { return device->bindless_set; }
vesk_pipeline_layout_t* vesk_GetDefaultPipelineLayout(vesk_device_t* device) { return device->default_pipeline_layout; }

// ------------------------------------------------------------------------------------------------
// Taking indexes
// ------------------------------------------------------------------------------------------------

// Takes an index on a binding of the global layout declared with the type; VESK_NO_BINDLESS_INDEX
// when there is none.
static uint32_t acquire_of_type(vesk_device_t* device, uint32_t binding, uint32_t descriptor_type) {
    // Checking the type before taking keeps a descriptor of one kind out of a binding declared for
    // another. A sampled image asked for on the storage buffer binding gets no index, and no
    // number is used up.
    if (!vesk__index_pool_of_type(device->bindless_layout, binding, descriptor_type)) return VESK_NO_BINDLESS_INDEX;
    return vesk__acquire_bindless_index(device->bindless_layout, binding);
}

static uint32_t acquire_image_index(vesk_device_t* device, vesk_image_t* image, uint32_t binding, uint32_t descriptor_type) {
    // The bound also protects the write to image->bindless_indexes further down.
    if (!image || binding >= VESK_BINDLESS_BINDING_COUNT) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = acquire_of_type(device, binding, descriptor_type);
    // When the pool is full, the image's recorded index is left as it was.
    if (index == VESK_NO_BINDLESS_INDEX) return index;
    // Storage descriptors get the general layout. For sampling, a current layout that shaders can
    // read is kept and others become shader read-only: an image still in Vulkan's transfer
    // destination layout (7) is written with 5, the layout it has to be in when it is sampled.
    uint32_t layout = vesk__descriptor_image_layout(image->layout, descriptor_type);
    device->platform->update_bindless_image_descriptor(device, binding, index, descriptor_type, image, &image->default_view,
                                                       nullptr, layout, device->bindless_set);
    // Recorded per binding so that vesk_ReleaseImageIndex can find the index from the image alone.
    image->bindless_indexes[binding] = index;
    return index;
}

// The caller picks the binding because five of them hold sampled images (1 to 4 and 8); a binding
// of another type yields VESK_NO_BINDLESS_INDEX.
uint32_t vesk_AcquireSampledImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding) {
    return acquire_image_index(device, image, binding, vesk_descriptor_type_sampled_image);
}

uint32_t vesk_AcquireStorageImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding) {
    return acquire_image_index(device, image, binding, vesk_descriptor_type_storage_image);
}

uint32_t vesk_AcquireSamplerIndex(vesk_device_t* device, vesk_sampler_handle handle) {
    vesk_sampler_t* sampler = vesk_GetSampler(handle);
    if (!sampler) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = acquire_of_type(device, vesk_bindless_binding_samplers, vesk_descriptor_type_sampler);
    if (index != VESK_NO_BINDLESS_INDEX) {
        // A sampler descriptor has no image, view or layout, hence the nulls and the 0.
        device->platform->update_bindless_image_descriptor(device, vesk_bindless_binding_samplers, index,
                                                           vesk_descriptor_type_sampler, nullptr, nullptr, sampler, 0,
                                                           device->bindless_set);
    }
    // Stored on failure as well, so the sampler then records VESK_NO_BINDLESS_INDEX.
    sampler->bindless_index = index;
    return index;
}

// The index is not recorded in the buffer here, so the caller has to keep it in order to give it
// back.
uint32_t vesk_AcquireStorageBufferIndex(vesk_device_t* device, vesk_buffer_t* buffer) {
    if (!buffer) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = acquire_of_type(device, vesk_bindless_binding_storage_buffers, vesk_descriptor_type_storage_buffer);
    if (index != VESK_NO_BINDLESS_INDEX) {
        device->platform->update_bindless_storage_buffer_descriptor(device, vesk_bindless_binding_storage_buffers, index, buffer,
                                                                    device->bindless_set);
    }
    return index;
}

// Works on whichever layout is passed in, not just the global one. The index comes from layout's
// pool but the descriptor goes into set, so the two must belong together.
uint32_t vesk__acquire_bindless_uniform_buffer_index(vesk_device_t* device, vesk_buffer_t* buffer, vesk_set_layout_t* layout,
                                                     vesk_descriptor_set_t* set, uint32_t binding) {
    if (!buffer || !vesk__index_pool_of_type(layout, binding, vesk_descriptor_type_uniform_buffer)) return VESK_NO_BINDLESS_INDEX;
    uint32_t index = vesk__acquire_bindless_index(layout, binding);
    if (index != VESK_NO_BINDLESS_INDEX) device->platform->update_bindless_uniform_buffer_descriptor(device, binding, index, buffer, set);
    return index;
}

uint32_t vesk_AcquireUniformBufferIndex(vesk_device_t* device, vesk_buffer_t* buffer) {
    return vesk__acquire_bindless_uniform_buffer_index(device, buffer, device->bindless_layout, device->bindless_set,
                                                       vesk_bindless_binding_uniform_buffers);
}

// ------------------------------------------------------------------------------------------------
// Giving indexes back
// ------------------------------------------------------------------------------------------------

bool vesk_IsBindlessIndexValid(vesk_device_t* device, uint32_t index, uint32_t binding) {
    // Valid means handed out and not given back since. If indexes 0 to 2 were taken and 1 was
    // given back, 0 and 2 are valid, while 1 and 3 are not.
    return vesk__bindless_index_is_handed_out(device->bindless_layout, binding, index);
}

// Touches the pool only. An index recorded in an image stays recorded there, so image indexes
// should go back through vesk_ReleaseImageIndex.
void vesk_ReleaseBindlessIndex(vesk_device_t* device, uint32_t index, uint32_t binding) {
    vesk__release_bindless_index(device->bindless_layout, binding, index);
}

void vesk_ReleaseImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding) {
    if (!image || binding >= VESK_BINDLESS_BINDING_COUNT) return;
    uint32_t index = image->bindless_indexes[binding];
    if (index == VESK_NO_BINDLESS_INDEX) return;
    vesk__release_bindless_index(device->bindless_layout, binding, index);
    // Forgetting the index makes a second call do nothing. Otherwise that call could give back a
    // number that by then belongs to another resource.
    image->bindless_indexes[binding] = VESK_NO_BINDLESS_INDEX;
}

void vesk_ReleaseStorageBufferIndex(vesk_device_t* device, uint32_t index) {
    vesk__release_bindless_index(device->bindless_layout, vesk_bindless_binding_storage_buffers, index);
}

// The index counts as handed out, and vesk_IsBindlessIndexValid stays true for it, until the
// slot's list is run through vesk__release_bindless_entries.
void vesk_ReleaseStorageBufferIndexDeferred(vesk_context_t* context, uint32_t index) {
    if (index == VESK_NO_BINDLESS_INDEX) return;
    vesk_device_t* device = context->device;
    // A reference to the stored pointer, not a copy: appending may move the vector, and the new
    // address has to land in the context's list.
    auto*& entries = (vesk_bindless_release_t*&)context->release_lists.lists[context->frame_in_flight][vesk_release_list_bindless_indexes];
    // When the list cannot grow the index stays handed out: a slot the GPU may still read is never
    // given to another buffer early.
    vesk__defer_bindless_release(vesk__context_allocator(context), entries, device->bindless_layout, index,
                                 vesk_bindless_binding_storage_buffers);
}

// ------------------------------------------------------------------------------------------------
// Per-mip index lists
// ------------------------------------------------------------------------------------------------

// The key of an image: the hash of its handle as its record stores it (value, then store pointer).
static uint64_t image_key(const vesk_image_t* image) {
    // Packing the two fields into bytes, 16 of them with 8-byte pointers, keeps struct padding out
    // of the hash, so equal handles give equal keys.
    unsigned char bytes[sizeof(uint64_t) + sizeof(void*)];
    memcpy(bytes, &image->handle_value, sizeof(uint64_t));
    memcpy(bytes + sizeof(uint64_t), &image->store, sizeof(void*));
    return vesk_Hash(bytes, sizeof(bytes), VESK_HASH_SEED);
}

// The record number of an image, VESK_MAP_ABSENT when it has none.
static uint32_t find_record(const vesk_mip_index_table_t* table, uint64_t key) {
    return vesk__map_get_index(table->keys, key);
}

// A new zeroed record entered under key; VESK_MAP_ABSENT when memory runs out.
static uint32_t add_record(vesk_device_t* device, vesk_mip_index_table_t* table, uint64_t key) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    uint32_t number;
    uint32_t reusable = vesk__vec_count(table->free_records);
    if (reusable > 0) {
        // Only read here; the number leaves free_records once the key is in. With 2 and 5 free, 5
        // is chosen and the count drops from 2 to 1 below.
        number = table->free_records[reusable - 1];
    } else {
        vesk_mip_index_record_t empty = {};
        if (!vesk__vec_push(allocator, table->records, empty)) return VESK_MAP_ABSENT;
        number = vesk__vec_count(table->records) - 1;
    }
    vesk_map_entry_t entry = {key, number, 0};
    // Inserting at the lower bound keeps the keys sorted, which the lookups rely on: key 20 goes
    // between 10 and 30, at position 1.
    if (!vesk__vec_insert(allocator, table->keys, vesk__map_lower_bound(table->keys, key), entry)) return VESK_MAP_ABSENT;
    if (reusable > 0) vesk__vec_set_count(table->free_records, reusable - 1);
    // A reused record still holds its previous image's data, so it is cleared before use.
    memset(&table->records[number], 0, sizeof(vesk_mip_index_record_t));
    return number;
}

// Gives back every index of a record's list for a binding and frees the list.
static void release_mip_list(vesk_device_t* device, vesk_mip_index_record_t* record, uint32_t binding) {
    uint32_t* list = record->lists[binding];
    // The pool hands out the index given back last. After a list of 4, 5, 6 is released, the next
    // one taken is 6, if no other thread intervenes.
    for (uint32_t i = 0; i < vesk__vec_count(list); ++i) {
        vesk__release_bindless_index(device->bindless_layout, binding, list[i]);
    }
    vesk__vec_free(vesk__device_allocator(device), record->lists[binding]);
    // Clears only this binding's bit: for binding 3, a mask of 0xA becomes 0x2.
    record->mask &= ~(1u << binding);
}

// Every list of a record, the highest binding first.
static void release_mip_lists(vesk_device_t* device, vesk_mip_index_record_t* record) {
    // The test decrements before the body runs, so the body sees 8 down to 0 and the unsigned
    // counter never indexes past the end.
    for (uint32_t binding = vesk_bindless_binding_count; binding-- > 0;) {
        if (record->mask & (1u << binding)) release_mip_list(device, record, binding);
    }
    record->mask = 0;
}

uint32_t* vesk_AcquireImageMipIndexes(vesk_device_t* device, vesk_image_t* image, vesk_image_view_array_t* views,
                                      uint32_t binding, uint32_t descriptor_type) {
    if (!image || !views || binding >= vesk_bindless_binding_count) return nullptr;
    vesk_mip_index_table_t* table = &device->mip_indexes;
    uint64_t key = image_key(image);
    uint32_t number = find_record(table, key);
    // A list that already exists is returned as it is; views and descriptor_type are not looked at
    // in that case.
    if (number != VESK_MAP_ABSENT && (table->records[number].mask & (1u << binding))) return table->records[number].lists[binding];
    if (number == VESK_MAP_ABSENT) number = add_record(device, table, key);
    if (number == VESK_MAP_ABSENT) return nullptr;

    // Fetched only after add_record, which may grow the records vector and move its contents.
    vesk_mip_index_record_t* record = &table->records[number];
    record->mask |= 1u << binding;
    uint32_t layout = vesk__descriptor_image_layout(image->layout, descriptor_type);
    for (uint32_t mip = 0; mip < views->count; ++mip) {
        uint32_t index = vesk__acquire_bindless_index(device->bindless_layout, binding);
        // Entry i of the list belongs to views->views[i], because indexes are appended in mip
        // order.
        bool kept = index != VESK_NO_BINDLESS_INDEX && vesk__vec_push(vesk__device_allocator(device), record->lists[binding], index);
        if (!kept) {
            // Covers both failures: an index that was taken but could not be stored goes back
            // here, and VESK_NO_BINDLESS_INDEX is ignored.
            vesk__release_bindless_index(device->bindless_layout, binding, index);
            // All or nothing: if the third mip fails, the indexes of mips 0 and 1 go back too, and
            // the cleared bit lets a later call start afresh.
            release_mip_list(device, record, binding);
            return nullptr;
        }
        device->platform->update_bindless_image_descriptor(device, binding, index, descriptor_type, image, &views->views[mip],
                                                           nullptr, layout, device->bindless_set);
    }
    // The record keeps ownership of the list, so the caller must not free it or use it after the
    // binding's mip indexes are released.
    return record->lists[binding];
}

void vesk_ReleaseImageMipIndexes(vesk_device_t* device, vesk_image_t* image, uint32_t binding) {
    if (!image || binding >= vesk_bindless_binding_count) return;
    vesk_mip_index_table_t* table = &device->mip_indexes;
    uint32_t number = find_record(table, image_key(image));
    if (number == VESK_MAP_ABSENT || !(table->records[number].mask & (1u << binding))) return;
    // The record itself stays in the table, even with no lists left; it is dropped only when all
    // of the image's indexes are released.
    release_mip_list(device, &table->records[number], binding);
}

// The image's record leaves the table and its number is kept for reuse, so the table does not grow
// with every image ever made. When the number cannot be kept the record is simply left unused.
static void drop_record(vesk_device_t* device, vesk_mip_index_table_t* table, uint64_t key, uint32_t number) {
    // The caller has already found the key, so the lower bound is exactly its entry and not merely
    // the next larger one.
    uint32_t position = vesk__map_lower_bound(table->keys, key);
    vesk__vec_remove(table->keys, position);
    vesk__vec_push(vesk__device_allocator(device), table->free_records, number);
}

// The image must not be null, since its key is read from it; vesk_ReleaseAllImageIndexes makes
// that check for outside callers.
void vesk__release_all_global_texture_indexes(vesk_device_t* device, vesk_image_t* image) {
    for (uint32_t binding = 0; binding < VESK_BINDLESS_BINDING_COUNT; ++binding) vesk_ReleaseImageIndex(device, image, binding);
    vesk_mip_index_table_t* table = &device->mip_indexes;
    uint64_t key = image_key(image);
    uint32_t number = find_record(table, key);
    if (number == VESK_MAP_ABSENT) return;
    // Has to precede dropping the record: once its number is reusable, add_record may zero it and
    // the list pointers would be lost.
    release_mip_lists(device, &table->records[number]);
    drop_record(device, table, key, number);
}

void vesk_ReleaseAllImageIndexes(vesk_device_t* device, vesk_image_t* image) {
    if (image && device->bindless_layout) vesk__release_all_global_texture_indexes(device, image);
}

void vesk__release_all_image_indexes(vesk_device_t* device) {
    vesk_mip_index_table_t* table = &device->mip_indexes;
    // Walks the records rather than the keys. Dropped records have an empty mask and are passed
    // over without effect.
    for (uint32_t i = 0; i < vesk__vec_count(table->records); ++i) release_mip_lists(device, &table->records[i]);
    yorp_allocator* allocator = vesk__device_allocator(device);
    // Freed only after the loop, because the lists are reached through the records. Indexes
    // recorded in the images themselves are not touched here.
    vesk__vec_free(allocator, table->keys);
    vesk__vec_free(allocator, table->records);
    vesk__vec_free(allocator, table->free_records);
}
