// A mock device whose shader operations are the real ones (GLSL compiled with shaderc), with a
// folder of its own for its log and its shader cache, and a count of the compiles it ran. For the
// shader tests and benchmark: everything else of the backend stays the mock's.
//
//   vesk_test::shader_device d(vesk_device_flag_cache_shaders);
//   vesk_shader_handle h = vesk_CreateShader(d.device(), source, vesk_shader_type_fragment, "tint", nullptr, 0);
//   d.compiles();      // 1 the first time, 0 more when the cache file is loaded the next time
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "support/vesk/mock_device.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

namespace vesk_test {

static_assert(sizeof(vesk_device_backend_t) <= kMockRecordBytes, "the mock's backend record holds the real one");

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

// Clears the mock's state before the device is made (clearing it later would free the device's
// backend record).
struct mock_state_reset {
    mock_state_reset() { mock_reset(); }
};

// The compiler a finished device hands to the next one. shaderc shuts its compiler library down
// when its last compiler is released, and the first compile afterwards spends about half a second
// setting it up again; passing one compiler along keeps every test after the first quick.
inline struct shaderc_compiler*& spare_shader_compiler() {
    static struct shaderc_compiler* compiler = nullptr;
    return compiler;
}

struct shader_device : mock_state_reset {
    std::string folder;         // the log and the cache folder live here
    std::string cache_folder;   // folder + "/spv/", as the device's cache path
    mock_device mock;

    explicit shader_device(uint32_t flags = 0) : folder(make_folder()), cache_folder(folder + "/spv/"), mock(flags) {
        vesk__vk_fill_shader_operations(mock.platform());
        mock.platform()->compile_shader = counted_compile_shader;
        shader_compile_count() = 0;
        vesk_SetErrorLogPath(mock.device, folder.c_str());
        vesk_SetText(mock.allocator(), &mock.device->shader_cache_path, cache_folder.c_str());
        backend()->shader_compiler = spare_shader_compiler();
        spare_shader_compiler() = nullptr;
    }
    ~shader_device() {
        vesk__free_all_device_resource_stores(mock.device);
        spare_shader_compiler() = backend()->shader_compiler;
        backend()->shader_compiler = nullptr;
        vesk_FreeText(mock.allocator(), &mock.device->shader_cache_path);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    shader_device(const shader_device&) = delete;
    shader_device& operator=(const shader_device&) = delete;

    vesk_device_t* device() const { return mock.device; }
    vesk_device_backend_t* backend() const { return (vesk_device_backend_t*)mock.device->backend; }
    uint32_t compiles() const { return shader_compile_count(); }
    std::string log_path() const { return folder + "/vesk_log.txt"; }

    static std::string make_folder() {
        char name[] = "/tmp/vesk_shaders_XXXXXX";
        if (!mkdtemp(name)) abort(); // never fall back to a shared folder: it is removed afterwards
        return name;
    }
};

} // namespace vesk_test
