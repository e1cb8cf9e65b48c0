// Uniform buffers: creation, handle resolution, per-frame access and deferred release.

#include "buffers/uniform_buffers.h"

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "core/objects.h"
#include "core/stores.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/vector.h"

// Keeps a buffer and a bindless index per frame in flight, so the CPU can write the current
// frame's copy while the GPU may still read the other. Creation takes a store slot, fills in the
// frames and marks the slot alive last; the getters then pick an entry by the context's current
// frame. Freeing queues the record on the context's release list, and vesk__cleanup_uniform_buffer
// gives back its buffers, indexes and slot. The record's store pointer is the way back to the
// context.
static constexpr uint32_t kUniformProperties = vesk_memory_property_host_visible | vesk_memory_property_host_coherent;

static vesk_context_t* store_context(const vesk_resource_store_t* store) { return (vesk_context_t*)store->owner; }

// Gives back what a record holds now: its buffers queued, its indexes returned.
static void release_buffers_and_indexes(vesk_device_t* device, vesk_uniform_buffer_t* uniform) {
    for (uint32_t frame = 0; frame < VESK_FRAMES_IN_FLIGHT; ++frame) {
        vesk_buffer_t* buffer = uniform->buffers[frame];
        // Null entries are passed over, so a failed creation, which has nulled its buffers, gets
        // only its indexes returned here.
        if (buffer && vesk__buffer_block_in_use(buffer)) {
            // Queued, not released at once: the other frame in flight may still read this buffer.
            buffer->usage &= ~VESK_BUFFER_QUEUED;
            vesk_FreeBuffer(buffer);
        }
        uniform->buffers[frame] = nullptr;
        if (uniform->bindless_indexes[frame] != VESK_NO_BINDLESS_INDEX) {
            vesk_ReleaseBindlessIndex(device, uniform->bindless_indexes[frame], vesk_bindless_binding_uniform_buffers);
            uniform->bindless_indexes[frame] = VESK_NO_BINDLESS_INDEX;
        }
    }
}

vesk_uniform_buffer_handle vesk_CreateUniformBuffer(vesk_context_t* context, const char* name, uint64_t size) {
    vesk_uniform_buffer_handle handle = {};
    vesk_device_t* device = context->device;
    vesk_resource_store_t* store = &context->stores[vesk_context_store_uniform_buffers];
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return handle;
    uint32_t index = vesk__handle_index(value);
    vesk_uniform_buffer_t* uniform = (vesk_uniform_buffer_t*)vesk__store_slot(store, index);
    memset(uniform, 0, sizeof(*uniform));
    uniform->header = vesk__object_word(vesk_struct_type_uniform_buffer);
    uniform->name = name;
    uniform->handle_value = value;
    uniform->store = store;
    // Set before the first buffer is made, because a failed creation walks these entries and
    // returns each one that does not hold this marker.
    for (uint32_t frame = 0; frame < VESK_FRAMES_IN_FLIGHT; ++frame) uniform->bindless_indexes[frame] = VESK_NO_BINDLESS_INDEX;

    vesk_buffer_info_t info = {};
    info.usage = vesk_buffer_usage_uniform;
    // Host-coherent memory lets writes through a mapped pointer reach the device without an
    // explicit flush.
    info.memory_properties = kUniformProperties;
    for (uint32_t frame = 0; frame < VESK_FRAMES_IN_FLIGHT; ++frame) {
        vesk_buffer_t* buffer = vesk_CreateBuffer(device, size, &info);
        if (!buffer) {
            // No handle has been given out yet, so no recorded work can use these buffers and they
            // are freed without queueing. If frame 1 fails, buffer 0 is freed here and its index
            // is returned below.
            for (uint32_t made = 0; made < frame; ++made) vesk_FreeBufferNow(uniform->buffers[made]);
            // Must come before release_buffers_and_indexes, which would otherwise look into the
            // buffers just freed.
            for (uint32_t made = 0; made < frame; ++made) uniform->buffers[made] = nullptr;
            release_buffers_and_indexes(device, uniform);
            vesk__clear_object_header(uniform);
            vesk__remove_store_resource(store, index);
            return handle;
        }
        uniform->buffers[frame] = buffer;
        uniform->bindless_indexes[frame] = vesk_AcquireUniformBufferIndex(device, buffer);
    }
    vesk__mark_store_resource_alive(store, index);
    handle.value = value;
    handle.store = store;
    return handle;
}

vesk_uniform_buffer_t* vesk_GetUniformBuffer(vesk_uniform_buffer_handle handle) {
    return (vesk_uniform_buffer_t*)vesk__resolve_handle(handle);
}

// The pointer is into the current frame's buffer only. Fetch it again each frame, and write data
// that must last into both copies.
void* vesk_GetUniformBufferData(vesk_uniform_buffer_t* uniform) {
    return vesk_BufferData(vesk_GetUniformBufferBuffer(uniform));
}

// Uses the same frame selection as vesk_GetUniformBufferBuffer, so within one frame the index
// names the buffer whose data was written. The mask keeps the low bit: frame values 0 and 1 pick
// entries 0 and 1.
uint32_t vesk_GetUniformBufferDescriptorIndex(vesk_uniform_buffer_t* uniform) {
    return uniform->bindless_indexes[store_context(uniform->store)->frame_in_flight & 1u];
}

vesk_buffer_t* vesk_GetUniformBufferBuffer(vesk_uniform_buffer_t* uniform) {
    return uniform->buffers[store_context(uniform->store)->frame_in_flight & 1u];
}

void vesk_FreeUniformBuffer(vesk_uniform_buffer_handle handle) {
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(handle);
    if (!uniform) return;
    // A record is queued once: the first buffer's queued bit marks it, so a second free of the same
    // handle before the release cannot release a later uniform buffer that reuses the slot.
    vesk_buffer_t* mark = uniform->buffers[0];
    if (mark->usage & VESK_BUFFER_QUEUED) return;
    mark->usage |= VESK_BUFFER_QUEUED;
    vesk_context_t* context = store_context(uniform->store);
    void*& list = context->release_lists.lists[context->frame_in_flight & 1u][vesk_release_list_store_objects];
    // The push works on a typed copy of the list pointer and may move the array as it grows, so
    // the pointer is stored back afterwards.
    void** objects = (void**)list;
    bool queued = vesk__vec_push(vesk__context_allocator(context), objects, (void*)uniform) != nullptr;
    list = objects;
    if (!queued) {
        // Nothing can wait: the GPU is let finish and the record released now.
        context->device->platform->wait_for_idle_device(context->device);
        vesk__cleanup_uniform_buffer(uniform);
    }
}

void vesk__cleanup_uniform_buffer(vesk_uniform_buffer_t* uniform) {
    // The header is cleared further down, so a second call on the same record stops here and gives
    // nothing back twice.
    if (vesk__object_header(uniform) != vesk__object_word(vesk_struct_type_uniform_buffer)) return;
    vesk_resource_store_t* store = uniform->store;
    release_buffers_and_indexes(store_context(store)->device, uniform);
    vesk__clear_object_header(uniform);
    // The slot is given up last, since the steps above still read the record stored in it.
    vesk__remove_store_resource(store, vesk__handle_index(uniform->handle_value));
}
