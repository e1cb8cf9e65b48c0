// A context record holding what buffers and uniform buffers need of a context, on a mock or a real
// device, until contexts are made by their own module: the uniform buffer store and the frame in
// flight. begin_frame does, for uniform buffers, what the frame cycle does when a frame-in-flight
// slot comes round again: the slot's queued store objects are released.
//
//   test_kit::buffer_context context(device);
//   vesk_uniform_buffer_handle handle = vesk_CreateUniformBuffer(context.context, "Camera", 256);
//   context.begin_frame(1);                        // slot 1 comes round: what it queued is released
#pragma once

#include <gtest/gtest.h>

#include "buffers/uniform_buffers.h"
#include "context/context.h"
#include "core/object_cleanup.h"
#include "core/stores.h"
#include "memory/vector.h"
#include "support/vesk/test_device.h"

namespace test_kit {

struct buffer_context {
    mock_context record;
    vesk_context_t* context;

    explicit buffer_context(vesk_device_t* device) : record(device), context(record.context) {
        EXPECT_TRUE(vesk__initialise_store(store(), record.allocator(), context, vesk_struct_type_uniform_buffer,
                                           VESK_UNIFORM_BUFFER_SLOT_BYTES, 0));
    }
    ~buffer_context() {
        for (uint32_t slot = 0; slot < VESK_FRAMES_IN_FLIGHT; ++slot) release_slot(slot);
        vesk__free_store(store());
    }
    buffer_context(const buffer_context&) = delete;
    buffer_context& operator=(const buffer_context&) = delete;

    vesk_resource_store_t* store() { return &context->stores[vesk_context_store_uniform_buffers]; }
    uint32_t queued(uint32_t slot) const {
        return vesk__vec_count(context->release_lists.lists[slot][vesk_release_list_store_objects]);
    }

    // The slot comes round: its queued store objects are released, then it is the current frame in flight.
    void begin_frame(uint32_t slot) {
        release_slot(slot);
        context->frame_in_flight = slot;
    }
    void release_slot(uint32_t slot) {
        void*& list = context->release_lists.lists[slot][vesk_release_list_store_objects];
        void** objects = (void**)list;
        list = nullptr;
        for (uint32_t i = 0; i < vesk__vec_count(objects); ++i) vesk__free_handle(objects[i]);
        vesk__vec_free(record.allocator(), objects);
    }
};

} // namespace test_kit
