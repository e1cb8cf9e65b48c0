// Shaders: the records of the device's shader store, their macro definitions, the on-disk cache of
// compiled SPIR-V, and the registrations that let a hot reload reach what was built from a shader.
//
// - shaders.cpp: creation, compiling, options, access and freeing;
// - shader_cache.cpp: the digest and cache file name, the SPIR-V checks, reading and writing the cache;
// - shader_reload.cpp: hot reload and the registrations of pipeline templates and compute objects.
// The compiler itself (shaderc) sits behind the backend table's compile and validate operations
// (src/vulkan/vk_shaders.cpp).
//
// Every text and vector of a shader lives in the device allocator. Store lookups take the store's
// mutex; everything else runs on the thread that owns the device.
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "vesk/vesk.h"

struct vesk_pipeline_template_t;
struct vesk_compute_t;

#define VESK_SHADER_ENTRY_POINT "main"   // the entry point of every compile and pipeline stage
#define VESK_SHADER_DIGEST_VERSION 1u    // first word of the digest input: the cache name's version
#define VESK_SHADER_CACHE_NAME_FORMAT "%s%s.%016llx" // folder, name, digest

// SPIR-V's layout, as far as the checks read it.
#define VESK_SPIRV_MAGIC 0x07230203u
#define VESK_SPIRV_HEADER_WORDS 5u       // magic, version, generator, bound, schema
#define VESK_SPIRV_SCHEMA_WORD 4u        // reserved: always 0
#define VESK_SPIRV_WORD_COUNT_SHIFT 16u  // an instruction's first word: word count << 16 | opcode
#define VESK_SPIRV_OPCODE_MASK 0xFFFFu
#define VESK_SPIRV_OP_FUNCTION_END 56u   // the last instruction of every module that defines a function

// One macro definition: "#define name value". Either text may be null (nothing).
struct vesk_macro_definition_t {
    vesk_text_t name;
    vesk_text_t value;
};
static_assert(sizeof(vesk_macro_definition_t) == 16, "a macro definition is two text pointers");

struct vesk_shader_options_t {
    uint32_t header;                            // 0x334E57
    vesk_device_t* device;
    vesk_macro_definition_t* definitions;       // renderer vector, in the order they were added
};

struct vesk_shader_t {
    uint32_t header;                            // 0x154E57
    vesk_shader_handle handle;                  // as returned to the caller
    uint8_t* spirv;                             // renderer vector of bytes
    uint64_t spirv_size;                        // bytes of SPIR-V; 0 when it has none
    vesk_text_t source_path;                    // the GLSL file, for reloads (vesk_CreateShaderFromFile)
    vesk_text_t source;                         // GLSL source; null when made from SPIR-V
    vesk_text_t name;
    vesk_text_t cache_name;                     // the cache file's path; empty or null: never cached
    uint64_t cache_digest;
    vesk_text_t last_error;                     // null or empty after a successful compile
    uint64_t source_modified_time;              // nanoseconds since the epoch
    uint32_t type;                              // vesk_shader_type
    uint32_t hot_reload;                        // 1: vesk_CheckShaderHotReload reloads it
    vesk_shader_options_t options;              // its own macro definitions
    vesk_shader_reload_callback reload;         // null: vesk__reload_shader_from_file
    vesk_shader_release_callback release;
    void* user_data;
    vesk_pipeline_template_t** templates;       // renderer vector: templates built from it, each once
    vesk_compute_t** computes;                  // renderer vector: compute objects built from it, each once
};
static_assert(sizeof(vesk_shader_t) <= VESK_SHADER_SLOT_BYTES, "a shader fits a slot of the shader store");

// The device a shader belongs to.
inline vesk_device_t* vesk__shader_device(const vesk_shader_t* shader) { return shader->options.device; }

// Frees everything a shader holds (release callback first), clears its header and returns its slot
// to the store. Device destruction calls it for every shader left.
void vesk__destroy_shader(vesk_shader_t* shader);
// Stores SPIR-V bytes in the shader's vector, reusing its room; false (shader unchanged) when
// memory runs out. The compile operation's way of handing over its result.
bool vesk__set_shader_spirv(vesk_shader_t* shader, const void* bytes, uint64_t size);
// Sets the last error (null or "" clears it).
void vesk__set_shader_last_error(vesk_shader_t* shader, const char* text);
// Appends a copy of every definition of `from` to `to`; false when memory runs out.
bool vesk__copy_macro_definitions(vesk_shader_options_t* to, const vesk_shader_options_t* from);
// Frees every name and value and the list.
void vesk__free_macro_definitions(yorp_allocator* allocator, vesk_shader_options_t* options);

// The cache
// True when the bytes look like a whole SPIR-V module: a word multiple, the magic and a full
// header, instructions whose word counts fill the bytes exactly, and OpFunctionEnd last (so a
// module cut short anywhere fails). Bytes need no alignment.
bool vesk__is_spirv(const void* bytes, uint64_t size);
// True when a name may become part of a file name: no path separator, no "..", no control character.
bool vesk__is_cacheable_name(const char* name);
// Recomputes the digest and the cache file name from the type, the entry point, the source and the
// macro definitions.
void vesk__rekey_shader(vesk_device_t* device, vesk_shader_t* shader);
// Loads the shader's cache file as its SPIR-V when the file is there and passes vesk__is_spirv; a
// file that fails is logged and left to be replaced. True when loaded.
bool vesk__load_cached_shader(vesk_device_t* device, vesk_shader_t* shader);
// Writes the shader's SPIR-V to its cache file (creating the cache folder): a sibling temporary
// file, flushed to disk, then renamed over the old one, so a failed write never leaves a short
// file. Nothing when the cache file name is empty.
void vesk__cache_shader(vesk_device_t* device, vesk_shader_t* shader);

// Hot reload
// The default reload callback: when the source file's modification time changed, re-read and
// recompile it. vesk_shader_reload_result.
uint32_t vesk__reload_shader_from_file(vesk_shader_t* shader, uint32_t counter, void* user_data);
// Registrations: a template or compute object built from a shader is listed on it (at most once)
// so a hot reload reaches it. The unregister forms do nothing for a null or stale handle and keep
// the order of the rest.
void vesk__register_pipeline_template_on_shader(vesk_shader_t* shader, vesk_pipeline_template_t* pipeline_template);
void vesk__unregister_pipeline_template_from_shader_handle(vesk_shader_handle handle, vesk_pipeline_template_t* pipeline_template);
void vesk__register_compute_on_shader(vesk_shader_t* shader, vesk_compute_t* compute);
void vesk__unregister_compute_from_shader_handle(vesk_shader_handle handle, vesk_compute_t* compute);
// What a hot reload does to what was built from a reloaded shader: a template's pipelines are
// dropped from every context's pipeline cache and its build-failed mark cleared, so the next lookup
// rebuilds them; a compute object's pipeline is rebuilt in place.
void vesk__release_reloaded_template(vesk_device_t* device, vesk_pipeline_template_t* pipeline_template);
void vesk__rebuild_reloaded_compute(vesk_device_t* device, vesk_compute_t* compute);
