// The one device maker of the renderer's tests and benchmarks. The options say which device:
//
//   test_kit::test_device gpu;                                   // lavapipe with the validation layer (the default)
//   test_kit::test_device gpu(test_kit::lavapipe(vesk_device_flag_memory_budget, [](vesk_device_builder_t* b) { ... }));
//   test_kit::test_device d(test_kit::mock());                   // no GPU: the mock backend
//   test_kit::test_device d(test_kit::with_shaders(vesk_device_flag_cache_shaders)); // the mock with real shaders
//
// lavapipe: a real device on lavapipe with the validation layer (synchronization validation
// included) and its messages collected in memory; the log goes to the device's temporary folder
// (log_text() reads it). At the end of the test the device is destroyed, and the test fails when
// - the number of distinct validation messages collected differs from the expected number (0 unless
//   the test calls expect_validation_messages), listing them;
// - the validation layer reported anything while the device was being destroyed;
// - destruction did not end with "Successful shutdown of Vesk Device." (a leak of the renderer's).
// CTest sets VK_ICD_FILENAMES and XDG_RUNTIME_DIR, so only lavapipe is seen. Benchmarks turn the
// validation layer off (and the checks with it), and may ask for window support (GLFW started).
//
// mock: a device record in a host block of its own (allocator, log, stores) whose backend table is
// filled by the mock backend, built the way device creation builds it up to the backend; tear-down
// frees the stores, the diagnostics, the table and the host blocks.
//
// with_shaders: the mock whose shader operations are the real ones (GLSL compiled with shaderc), with
// the temporary folder as its log folder and its shader cache under it, and a count of the compiles it
// ran (compiles(): 1 the first time, 0 more when the cache file is loaded the next time).
//
// Beside it: a builder for a device on the mock backend (for the tests of device creation itself),
// and a context record with an allocator carved from a device's.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>

#include "context/context.h"
#include "core/object_cleanup.h"
#include "device/device.h"
#include "support/temporary_folder.h"
#include "support/vesk/mock_backend.h"
#include "vesk/vesk.h"
#include "vesk/vesk_glfw.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

namespace test_kit {

// What every device makes at creation: the default 2D and cube images and the debug overlay's font
// image, and the font's sampler (which takes index 0 of the sampler binding and of binding 3).
constexpr uint32_t kDeviceImages = 3;
constexpr uint32_t kDeviceSamplers = 1;

constexpr uint64_t kMockDeviceBlockBytes = 4ull << 20;
constexpr uint64_t kMockContextBlockBytes = 1ull << 20;

#define VESK_TEST_SHUTDOWN_LINE "Successful shutdown of Vesk Device."
#define VESK_TEST_LAYER_LINE "Validation Layer: Validation" // how the layer's own findings start in the log

static_assert(sizeof(vesk_device_backend_t) <= kMockRecordBytes, "the mock's backend record holds the real one");

// Which device a test gets.
enum class device_kind {
    lavapipe,           // a real device on lavapipe
    mock,               // no GPU: the mock backend
    mock_with_shaders,  // the mock backend with the real shader operations
};

// The device a test asks for; value-initialised options are a validated lavapipe device.
struct device_options {
    device_kind kind = device_kind::lavapipe;
    uint32_t flags = 0;                                         // vesk_device_flag_* bits
    std::function<void(vesk_device_builder_t*)> configure;      // lavapipe: changes to the builder before the device is made
    bool without_validation = false;                           // lavapipe: no validation layer and no end-of-test checks (benchmarks)
    bool window = false;                                       // lavapipe without validation: GLFW started, its extensions on the device
    uint64_t block_bytes = kMockDeviceBlockBytes;               // mock kinds: the device's host block
};

// A lavapipe device with the validation layer, its builder changed by configure.
inline device_options lavapipe(uint32_t flags = 0, const std::function<void(vesk_device_builder_t*)>& configure = nullptr) {
    device_options options;
    options.flags = flags;
    options.configure = configure;
    return options;
}

// A lavapipe device for benchmarks: no validation layer; with window support when asked.
inline device_options lavapipe_for_benchmarks(bool window = false) {
    device_options options;
    options.without_validation = true;
    options.window = window;
    return options;
}

// A device on the mock backend with a host block of block_bytes.
inline device_options mock(uint32_t flags = 0, uint64_t block_bytes = kMockDeviceBlockBytes) {
    device_options options;
    options.kind = device_kind::mock;
    options.flags = flags;
    options.block_bytes = block_bytes;
    return options;
}

// A device on the mock backend whose shader operations are the real ones.
inline device_options with_shaders(uint32_t flags = 0) {
    device_options options = mock(flags);
    options.kind = device_kind::mock_with_shaders;
    return options;
}

// The validation layer stays loaded for the whole process: the loader unloads it with each
// instance, and a leak report must still be able to name it (its own leaks are suppressed by
// library name, which an unloaded library no longer has).
inline void keep_validation_layer_loaded() {
    static void* layer = dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_LOCAL);
    (void)layer;
}

inline std::atomic<uint32_t>& shader_compile_count() {
    static std::atomic<uint32_t> count{0};
    return count;
}

// The real compile, counted.
inline bool counted_compile_shader(vesk_shader_t* shader, const char* source, uint64_t length, uint32_t shader_type,
                                   const char* name, const char* entry_point, vesk_shader_options_t* options) {
    shader_compile_count()++;
    return vesk__vk_compile_shader(shader, source, length, shader_type, name, entry_point, options);
}

// The compiler a finished device hands to the next one. shaderc shuts its compiler library down
// when its last compiler is released, and the first compile afterwards spends about half a second
// setting it up again; passing one compiler along keeps every test after the first quick.
inline struct shaderc_compiler*& spare_shader_compiler() {
    static struct shaderc_compiler* compiler = nullptr;
    return compiler;
}

struct test_device {
    device_options options;
    temporary_folder folder;               // the log (and the shader cache) of lavapipe and with_shaders devices
    vesk_device_t* device = nullptr;
    void* block = nullptr;                 // mock kinds: the device's host block
    std::string cache_folder;              // with_shaders: folder + "/spv/", as the device's cache path
    uint32_t expected_messages = 0;
    std::string shutdown_console;          // lavapipe: what destruction printed

    explicit test_device(const device_options& asked = device_options()) : options(asked) {
        if (options.kind == device_kind::lavapipe) {
            make_lavapipe();
        } else {
            make_mock();
        }
    }
    ~test_device() { destroy(); }
    test_device(const test_device&) = delete;
    test_device& operator=(const test_device&) = delete;

    // Mock kinds: the device's allocator and backend table.
    yorp_allocator* allocator() const { return device->memory.allocator; }
    vesk_platform_t* platform() const { return device->platform; }
    // with_shaders: the real backend record and the compiles run since the device was made.
    vesk_device_backend_t* backend() const { return (vesk_device_backend_t*)device->backend; }
    uint32_t compiles() const { return shader_compile_count(); }

    // The test expects this many distinct validation messages by the end.
    void expect_validation_messages(uint32_t count) { expected_messages = count; }
    std::string log_path() const { return folder.log_path(); }
    std::string log_text() const { return read_text_file(folder.log_path()); }

    // Destroys the device now and, on a validated lavapipe device, runs the end-of-test checks (the
    // destructor does it otherwise).
    void destroy() {
        if (!device) return;
        if (options.kind != device_kind::lavapipe) {
            destroy_mock();
        } else if (options.without_validation) {
            vesk_DestroyDevice(device);
        } else {
            destroy_validated();
        }
        device = nullptr;
    }

    // The first text of every collected validation message.
    std::string collected_messages() const {
        std::string texts;
        const vesk_map* validation = &device->log.validation;
        for (uint32_t i = 0; i < vesk__vec_count(validation->values); ++i) {
            if (validation->values[i]) texts += std::string((const char*)validation->values[i]) + "\n";
        }
        return texts;
    }

private:
    void make_lavapipe() {
        if (options.without_validation) {
            if (options.window) {
                device = vesk_implglfw_CreateVulkanDevice(options.flags);
                return;
            }
            vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(options.flags);
            device = builder ? vesk_EndDeviceBuilder(builder) : nullptr;
            return;
        }
        keep_validation_layer_loaded();
        vesk_device_builder_t* builder = vesk_BeginVulkanDeviceBuilder(options.flags);
        vesk_AddDeviceBuilderValidation(builder);
        vesk_DeviceBuilderLogToMemory(builder);
        vesk_DeviceBuilderLogPath(builder, folder.path.c_str());
        if (options.configure) options.configure(builder);
        device = vesk_EndDeviceBuilder(builder);
        EXPECT_NE(device, nullptr) << "no device on lavapipe; the log says:\n" << log_text();
    }

    void make_mock() {
        // Clears the mock's state before the device is made (clearing it later would free the
        // device's backend record).
        if (options.kind == device_kind::mock_with_shaders) mock_reset();
        block = malloc(options.block_bytes);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, options.block_bytes);
        device = (vesk_device_t*)yorp_AllocateAligned(allocator, sizeof(vesk_device_t), 16);
        memset(device, 0, sizeof(*device));
        device->magic = vesk__object_word(vesk_struct_type_device);
        device->flags = options.flags;
        vesk__initialise_host_memory(&device->memory, device->magic, device, nullptr, allocator, block, options.block_bytes,
                                     options.block_bytes);
        vesk__register_platform(vesk_platform_vulkan, mock_initialise_platform_callbacks);
        vesk__initialise_device_platform(device, vesk_platform_vulkan);
        vesk__initialise_device_stores(device);
        if (options.kind != device_kind::mock_with_shaders) return;
        if (folder.path.empty()) abort(); // never fall back to a shared folder: it is removed afterwards
        cache_folder = folder.path + "/spv/";
        vesk__vk_fill_shader_operations(platform());
        platform()->compile_shader = counted_compile_shader;
        shader_compile_count() = 0;
        vesk_SetErrorLogPath(device, folder.path.c_str());
        vesk_SetText(allocator, &device->shader_cache_path, cache_folder.c_str());
        backend()->shader_compiler = spare_shader_compiler();
        spare_shader_compiler() = nullptr;
    }

    void destroy_mock() {
        vesk__free_all_device_resource_stores(device);
        if (options.kind == device_kind::mock_with_shaders) {
            spare_shader_compiler() = backend()->shader_compiler;
            backend()->shader_compiler = nullptr;
            vesk_FreeText(allocator(), &device->shader_cache_path);
        }
        vesk__free_device_log(device);
        vesk__free_device_platform(device);
        yorp_Free(device->memory.allocator, device);
        vesk__release_host_pools(&device->memory);
        free(block);
        block = nullptr;
    }

    void destroy_validated() {
        uint32_t collected = vesk_GetValidationErrorCount(device);
        EXPECT_EQ(collected, expected_messages) << "validation messages collected:\n" << collected_messages();
        uint32_t layer_lines_before = count_lines_with(log_text(), VESK_TEST_LAYER_LINE);
        testing::internal::CaptureStdout();
        vesk_DestroyDevice(device);
        shutdown_console = testing::internal::GetCapturedStdout();
        device = nullptr;
        EXPECT_EQ(count_lines_with(log_text(), VESK_TEST_LAYER_LINE), layer_lines_before)
            << "the validation layer reported while the device was destroyed:\n" << log_text();
        EXPECT_NE(shutdown_console.find(VESK_TEST_SHUTDOWN_LINE), std::string::npos) << shutdown_console;
    }
};

// A builder for a device on the mock backend, made by vesk_EndDeviceBuilder as any device is: platform
// 1 with the mock's setup registered there, no log file unless the test sets a folder, a small host
// block. Device creation, its updates and its destruction then run without a GPU.
inline vesk_device_builder_t* mock_device_builder(uint32_t flags = 0) {
    vesk__register_platform(vesk_platform_vulkan, mock_initialise_platform_callbacks);
    vesk_device_builder_t* builder = vesk__begin_device_builder();
    builder->platform = vesk_platform_vulkan;
    builder->flags = flags;
    builder->log_path = nullptr;
    builder->memory_pool_size = kMockDeviceBlockBytes;
    return builder;
}

struct mock_context {
    vesk_context_t* context = nullptr;
    vesk_device_t* device = nullptr;
    void* block = nullptr;

    explicit mock_context(test_device& owner, uint64_t block_bytes = kMockContextBlockBytes)
        : mock_context(owner.device, block_bytes) {}
    // A context record on any device, a real one included (its stores and queues are the test's to set up).
    explicit mock_context(vesk_device_t* owner, uint64_t block_bytes = kMockContextBlockBytes) : device(owner) {
        block = vesk__allocate(owner->memory.allocator, block_bytes);
        yorp_allocator* allocator = yorp_InitialiseAllocatorWithPool(block, block_bytes);
        context = (vesk_context_t*)yorp_AllocateAligned(allocator, sizeof(vesk_context_t), 16);
        memset(context, 0, sizeof(*context));
        context->magic = vesk__object_word(vesk_struct_type_context);
        context->device = owner;
        vesk__initialise_host_memory(&context->memory, context->magic, context, &owner->memory, allocator, block, block_bytes,
                                     block_bytes);
    }
    ~mock_context() {
        yorp_Free(context->memory.allocator, context);
        vesk__release_host_pools(&context->memory);
        yorp_Free(device->memory.allocator, block);
    }
    mock_context(const mock_context&) = delete;
    mock_context& operator=(const mock_context&) = delete;

    yorp_allocator* allocator() const { return context->memory.allocator; }
};

} // namespace test_kit
