// The backend's shader operations: GLSL compiled to SPIR-V with shaderc. The compiler is made on
// the first compile or validation and kept in the device's backend record until the backend is
// cleaned up. Compiles may run on several threads at once (shaderc allows concurrent compiles on one
// compiler); the first use is settled by a compare-and-swap.

#include <shaderc/shaderc.h>
#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "memory/vector.h"
#include "resources/shaders.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

#define VESK__COMPILER_UNAVAILABLE "Shader compiler unavailable"
#define VESK__UNKNOWN_COMPILE_ERROR "Unknown compile error"
#define VESK__COMPILE_FAILED_FORMAT "Shader compilation failed: %s, %s\n" // name, the compiler's message

// The device's compiler, made on first use; null when the device has no backend record or shaderc
// cannot make one.
static shaderc_compiler_t device_compiler(vesk_device_t* device) {
    vesk_device_backend_t* backend = (vesk_device_backend_t*)device->backend;
    if (!backend) return nullptr;
    shaderc_compiler_t compiler = __atomic_load_n(&backend->shader_compiler, __ATOMIC_ACQUIRE);
    if (compiler) return compiler;
    shaderc_compiler_t made = shaderc_compiler_initialize();
    if (!made) return nullptr;
    shaderc_compiler_t expected = nullptr;
    if (__atomic_compare_exchange_n(&backend->shader_compiler, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        return made;
    }
    shaderc_compiler_release(made); // another thread made one first
    return expected;
}

void vesk__vk_release_shader_compiler(vesk_device_t* device) {
    vesk_device_backend_t* backend = (vesk_device_backend_t*)device->backend;
    if (!backend || !backend->shader_compiler) return;
    shaderc_compiler_release(backend->shader_compiler);
    backend->shader_compiler = nullptr;
}

// The shaderc kind of a shader type: fragment and compute by name, everything else vertex.
static shaderc_shader_kind shader_kind(uint32_t shader_type) {
    switch (shader_type) {
    case vesk_shader_type_fragment: return shaderc_fragment_shader;
    case vesk_shader_type_compute: return shaderc_compute_shader;
    default: return shaderc_vertex_shader;
    }
}

static const char* or_empty(const char* text) { return text ? text : ""; }

// Compile options holding the definitions' macros; null when shaderc cannot make them.
static shaderc_compile_options_t macro_options(const vesk_shader_options_t* options) {
    shaderc_compile_options_t compile_options = shaderc_compile_options_initialize();
    if (!compile_options || !options) return compile_options;
    const vesk_macro_definition_t* definitions = options->definitions;
    for (uint32_t i = 0; i < vesk__vec_count(definitions); ++i) {
        const vesk_macro_definition_t& definition = definitions[i]; // renderer texts, either may be null
        shaderc_compile_options_add_macro_definition(compile_options, or_empty(definition.name), vesk_TextLength(definition.name),
                                                     or_empty(definition.value), vesk_TextLength(definition.value));
    }
    return compile_options;
}

// The compiler's message for a failed result, never empty.
static const char* failure_message(shaderc_compilation_result_t result) {
    const char* message = result ? shaderc_result_get_error_message(result) : nullptr;
    return message && message[0] ? message : VESK__UNKNOWN_COMPILE_ERROR;
}

static void report_compile_failure(vesk_device_t* device, const char* name, const char* message) {
    vesk__log(device, VESK__COMPILE_FAILED_FORMAT, or_empty(name), message);
    vesk__print_warning(VESK__COMPILE_FAILED_FORMAT, or_empty(name), message);
}

static bool compiled(shaderc_compilation_result_t result) {
    return result && shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
}

bool vesk__vk_validate_shader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name) {
    shaderc_compiler_t compiler = device_compiler(device);
    if (!compiler) {
        report_compile_failure(device, name, VESK__COMPILER_UNAVAILABLE);
        return false;
    }
    shaderc_compilation_result_t result = shaderc_compile_into_spv(compiler, or_empty(source), source ? strlen(source) : 0,
                                                                   shader_kind(shader_type), or_empty(name),
                                                                   VESK_SHADER_ENTRY_POINT, nullptr);
    bool valid = compiled(result);
    if (!valid) report_compile_failure(device, name, failure_message(result));
    shaderc_result_release(result);
    return valid;
}

bool vesk__vk_compile_shader(vesk_shader_t* shader, const char* source, uint64_t length, uint32_t shader_type,
                             const char* name, const char* entry_point, vesk_shader_options_t* options) {
    vesk_device_t* device = vesk__shader_device(shader);
    shaderc_compiler_t compiler = device_compiler(device);
    if (!compiler) {
        vesk__set_shader_last_error(shader, VESK__COMPILER_UNAVAILABLE);
        vesk__log(device,
                  "Was unable to load the shader from the cached shaders location and compiler is disabled, so cannot go "
                  "any further with shader %s\n",
                  or_empty(name));
        return false;
    }
    shaderc_compile_options_t compile_options = macro_options(options);
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source ? source : "", source ? (size_t)length : 0, shader_kind(shader_type),
                                 or_empty(name), entry_point ? entry_point : VESK_SHADER_ENTRY_POINT, compile_options);
    shaderc_compile_options_release(compile_options);

    bool success = compiled(result);
    if (success) {
        success = vesk__set_shader_spirv(shader, shaderc_result_get_bytes(result), shaderc_result_get_length(result));
        if (success) {
            vesk__set_shader_last_error(shader, nullptr);
        } else {
            vesk__set_shader_last_error(shader, "Out of memory for the compiled shader");
            report_compile_failure(device, name, shader->last_error);
        }
    } else {
        vesk__set_shader_last_error(shader, failure_message(result));
        report_compile_failure(device, name, failure_message(result));
    }
    shaderc_result_release(result);
    return success;
}

void vesk__vk_fill_shader_operations(vesk_platform_t* table) {
    table->validate_shader = vesk__vk_validate_shader;
    table->compile_shader = vesk__vk_compile_shader;
}
