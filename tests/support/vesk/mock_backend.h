// A mock backend for the renderer's operation table: it fills every slot, so the frame graph, the
// stores and the frame cycle run without a GPU.
//
// Each operation counts its calls and records them in order with their arguments, then reports
// success: true for bool results, 0 for Vulkan results (1 for the two "1 or the error" pool
// operations), a zeroed 4 KiB block for every pointer result (backend records and the objects an
// operation makes, which the caller may write into), a non-null value for shader handles, and the
// value set with mock_set_value for u32 results (0 unless set; 1 for the sample count) and for waits
// (vesk_wait_done unless set). mock_fail makes one slot report failure instead: false, null, an error result, an
// error wait, an empty handle.
//
// The state is process-wide (a function pointer carries no user data) and guarded by a mutex, so
// operations may be called from several threads. Call mock_reset between tests.
//
//   vesk__register_platform(vesk_platform_vulkan, test_kit::mock_initialise_platform_callbacks);
//   ... build and run ...
//   EXPECT_EQ(test_kit::mock_count(vesk_platform_slot_draw), 3u);
//   auto draws = test_kit::mock_calls(vesk_platform_slot_draw);    // draws[0].u32(1) = vertex count
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <type_traits>
#include <vector>

#include "core/platform.h"

namespace test_kit {

constexpr size_t kMockRecordBytes = 4096;                 // every pointer result is a zeroed block this large (a backend record fits)
constexpr uint64_t kMockShaderHandleValue = 0x100000000ull; // what the overlay shader slots give (no store)
constexpr vesk_backend_result kMockFailedResult = -3;     // VK_ERROR_INITIALIZATION_FAILED

// One recorded call: its slot and its arguments, each stored in whole 8-byte words (a pointer or an
// integer in one word, a float in the low half of one, a vesk_rect_t in two, a vesk_viewport_t in
// three).
struct mock_call {
    uint32_t slot;
    std::vector<uint64_t> words;

    uint64_t word(size_t i) const { return i < words.size() ? words[i] : 0; }
    uint32_t u32(size_t i) const { return (uint32_t)word(i); }
    int32_t i32(size_t i) const { return (int32_t)word(i); }
    float f32(size_t i) const {
        uint32_t bits = u32(i);
        float value;
        memcpy(&value, &bits, sizeof(value));
        return value;
    }
    template <typename T>
    T* pointer(size_t i) const { return (T*)(uintptr_t)word(i); }
};

struct mock_backend_state {
    mock_backend_state() { set_default_values(); }
    ~mock_backend_state() {
        for (void* record : records) free(record);
    }
    void set_default_values() {
        memset(values, 0, sizeof(values));
        values[vesk_platform_slot_get_msaa_sample_count] = 1;
    }

    std::mutex mutex;
    uint32_t counts[VESK_PLATFORM_SLOT_COUNT] = {};
    bool failing[VESK_PLATFORM_SLOT_COUNT] = {};
    uint64_t values[VESK_PLATFORM_SLOT_COUNT] = {};
    std::vector<mock_call> calls;
    std::vector<void*> records;                            // blocks handed out, freed by mock_reset
};

inline mock_backend_state& mock_state() {
    static mock_backend_state state;
    return state;
}

// Forgets every call and failure, restores the default values and frees the blocks handed out
// (anything still holding one must be gone by then).
inline void mock_reset() {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    memset(state.counts, 0, sizeof(state.counts));
    memset(state.failing, 0, sizeof(state.failing));
    state.set_default_values();
    state.calls.clear();
    for (void* record : state.records) free(record);
    state.records.clear();
}

inline uint32_t mock_count(uint32_t slot) {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    return slot < VESK_PLATFORM_SLOT_COUNT ? state.counts[slot] : 0;
}

// Every recorded call, in order.
inline std::vector<mock_call> mock_all_calls() {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

// The calls of one slot, in order.
inline std::vector<mock_call> mock_calls(uint32_t slot) {
    std::vector<mock_call> selected;
    for (const mock_call& call : mock_all_calls()) {
        if (call.slot == slot) selected.push_back(call);
    }
    return selected;
}

// The slots called, in order (for checking the order of barriers, render passes and submits).
inline std::vector<uint32_t> mock_sequence() {
    std::vector<uint32_t> slots;
    for (const mock_call& call : mock_all_calls()) slots.push_back(call.slot);
    return slots;
}

inline void mock_fail(uint32_t slot, bool fail = true) {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (slot < VESK_PLATFORM_SLOT_COUNT) state.failing[slot] = fail;
}

inline void mock_set_value(uint32_t slot, uint64_t value) {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (slot < VESK_PLATFORM_SLOT_COUNT) state.values[slot] = value;
}

template <typename T>
inline void mock_append_argument(std::vector<uint64_t>& words, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "arguments are recorded byte for byte");
    size_t at = words.size();
    words.resize(at + (sizeof(T) + 7) / 8, 0);
    memcpy(&words[at], &value, sizeof(T));
}

// Counts and records a call; returns whether the slot is set to fail, and (for pointer results) a
// fresh record.
template <typename... A>
inline bool mock_record_call(uint32_t slot, void** record, A... args) {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    mock_call call{slot, {}};
    (mock_append_argument(call.words, args), ...);
    state.calls.push_back(std::move(call));
    state.counts[slot]++;
    bool failing = state.failing[slot];
    if (record && !failing) {
        *record = calloc(1, kMockRecordBytes);
        state.records.push_back(*record);
    }
    return failing;
}

inline uint64_t mock_value(uint32_t slot) {
    mock_backend_state& state = mock_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.values[slot];
}

// The result a slot reports, by its result type.
template <typename R>
inline R mock_result(uint32_t slot, bool failing, void* record) {
    if constexpr (std::is_same_v<R, bool>) {
        return !failing;
    } else if constexpr (std::is_pointer_v<R>) {
        return (R)record;
    } else if constexpr (std::is_same_v<R, vesk_wait_status>) {
        return failing ? vesk_wait_error : (vesk_wait_status)mock_value(slot);
    } else if constexpr (std::is_same_v<R, vesk_backend_result>) {
        bool counts_one = slot == vesk_platform_slot_add_buffer_memory_pool || slot == vesk_platform_slot_create_image_memory_pool;
        return failing ? kMockFailedResult : (counts_one ? 1 : 0);
    } else if constexpr (std::is_same_v<R, uint32_t>) {
        return (uint32_t)mock_value(slot);
    } else {
        static_assert(std::is_same_v<R, vesk_shader_handle>, "a result type the mock does not know");
        return failing ? vesk_shader_handle{} : vesk_shader_handle{{kMockShaderHandleValue, nullptr}};
    }
}

template <uint32_t Slot, typename F>
struct mock_operation;

template <uint32_t Slot, typename R, typename... A>
struct mock_operation<Slot, R (*)(A...)> {
    static R call(A... args) {
        void* record = nullptr;
        bool failing = mock_record_call(Slot, std::is_pointer_v<R> ? &record : nullptr, args...);
        if constexpr (!std::is_void_v<R>) return mock_result<R>(Slot, failing, record);
    }
};

// The setup function of the mock: fills slots 0 to 147, as every backend's does.
inline void mock_initialise_platform_callbacks(vesk_platform_t* table) {
#define VESK_TEST_MOCK_SLOT(slot, name) table->name = &mock_operation<slot, decltype(table->name)>::call;
    VESK_PLATFORM_SLOTS(VESK_TEST_MOCK_SLOT)
#undef VESK_TEST_MOCK_SLOT
    table->flush_legacy_framebuffers = nullptr;
}

// Makes a table look like a device on classic render passes: slot 148 filled.
inline void mock_use_classic_render_passes(vesk_platform_t* table) {
    table->flush_legacy_framebuffers = &mock_operation<vesk_platform_slot_flush_legacy_framebuffers,
                                                       decltype(table->flush_legacy_framebuffers)>::call;
}

} // namespace test_kit
