// Shaders: creation from GLSL, from SPIR-V in memory or in a file, compiling, macro definitions,
// access and freeing.

#include "resources/shaders.h"

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "memory/files.h"
#include "memory/vector.h"

// The first field of every shader and options record holds one of these words. vesk_GetShader and
// the public options functions compare it before using the rest of the record, so a zeroed record
// or one of another kind is turned away.
#define VESK__SHADER_WORD vesk__object_word(vesk_struct_type_shader)
#define VESK__OPTIONS_WORD vesk__object_word(vesk_struct_type_shader_options)

static vesk_resource_store_t* shader_store(vesk_device_t* device) { return &device->stores[vesk_device_store_shaders]; }
// Reaches the allocator through shader->options.device, so it works only after reserve_shader has
// set that field and before vesk__destroy_shader wipes the record.
static yorp_allocator* shader_allocator(const vesk_shader_t* shader) { return vesk__device_allocator(vesk__shader_device(shader)); }
static const char* text_or_empty(const char* text) { return text ? text : ""; }

// ------------------------------------------------------------------------------------------------
// Records
// ------------------------------------------------------------------------------------------------

// Reserves a slot of the shader store and sets up its record, not yet visible to lookups; null when
// no slot can be had.
static vesk_shader_t* reserve_shader(vesk_device_t* device, uint32_t shader_type) {
    vesk_resource_store_t* store = shader_store(device);
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return nullptr;
    vesk_shader_t* shader = (vesk_shader_t*)vesk__locked_store_object(store, vesk__handle_index(value));
    // Zeroing leaves every text, vector and callback null. The creation paths depend on this,
    // because they hand a half-filled record to vesk__destroy_shader when a later step fails.
    memset(shader, 0, sizeof(*shader));
    shader->header = VESK__SHADER_WORD;
    // The record keeps its own handle because publish and vesk__destroy_shader find the store and
    // the slot index through it.
    shader->handle.value = value;
    shader->handle.store = store;
    shader->type = shader_type;
    shader->options.header = VESK__OPTIONS_WORD;
    // The embedded options double as the shader's link to its device, so this must be set even for
    // a shader that has no macros.
    shader->options.device = device;
    return shader;
}

// Makes a built shader visible and returns its handle.
static vesk_shader_handle publish(vesk_shader_t* shader) {
    // Comes last in every creation path: live_shader_at skips slots that are not alive, so a
    // hot-reload pass cannot meet a record that is still being filled in.
    vesk__mark_store_resource_alive(shader->handle.store, vesk__handle_index(shader->handle.value));
    return shader->handle;
}

void vesk__destroy_shader(vesk_shader_t* shader) {
    // The callback runs while the record is still whole, so it can read the name, source or SPIR-V
    // before they are freed.
    if (shader->release) shader->release(shader, shader->user_data);
    yorp_allocator* allocator = shader_allocator(shader);
    vesk_FreeText(allocator, &shader->name);
    vesk_FreeText(allocator, &shader->cache_name);
    vesk_FreeText(allocator, &shader->source);
    vesk_FreeText(allocator, &shader->source_path);
    vesk_FreeText(allocator, &shader->last_error);
    vesk__free_macro_definitions(allocator, &shader->options);
    // Only the lists are freed here. The templates and compute objects they point to are not
    // touched.
    vesk__vec_free(allocator, shader->templates);
    vesk__vec_free(allocator, shader->computes);
    vesk__vec_free(allocator, shader->spirv);
    // The store and index are copied out before the memset erases the handle, and the slot is
    // given back last, once nothing in it is needed.
    vesk_resource_store_t* store = shader->handle.store;
    uint32_t index = vesk__handle_index(shader->handle.value);
    memset(shader, 0, sizeof(*shader));
    vesk__remove_store_resource(store, index);
}

bool vesk__set_shader_spirv(vesk_shader_t* shader, const void* bytes, uint64_t size) {
    // The size is bounded before it is narrowed to uint32_t below, and before anything in the
    // shader changes.
    if (size > VESK_VECTOR_MAX_BYTES - VESK_VECTOR_HEADER_SIZE) return false;
    if (size > 0 && !vesk__vec_reserve_to(shader_allocator(shader), shader->spirv, (uint32_t)size)) return false;
    if (size > 0) memcpy(shader->spirv, bytes, size);
    // A size of 0 keeps an existing buffer but sets its count to 0; a shader that never had a
    // buffer keeps a null pointer. Either way spirv_size becomes 0, which is what
    // vesk_GetCompiledShader tests.
    if (shader->spirv) vesk__vec_set_count(shader->spirv, (uint32_t)size);
    shader->spirv_size = size;
    return true;
}

void vesk__set_shader_last_error(vesk_shader_t* shader, const char* text) {
    if (!text || !text[0]) {
        vesk_FreeText(shader_allocator(shader), &shader->last_error);
    } else {
        vesk_SetText(shader_allocator(shader), &shader->last_error, text);
    }
}

// ------------------------------------------------------------------------------------------------
// Macro definitions
// ------------------------------------------------------------------------------------------------

vesk_shader_options_t* vesk_CreateShaderOptions(vesk_device_t* device) {
    // The caller owns the result and releases it with vesk_FreeShaderOptions. Shader creation
    // copies the definitions, so the options may be freed or reused once vesk_CreateShader
    // returns.
    if (!device) return nullptr;
    vesk_shader_options_t* options =
        (vesk_shader_options_t*)vesk__allocate(vesk__device_allocator(device), sizeof(vesk_shader_options_t));
    if (!options) return nullptr;
    memset(options, 0, sizeof(*options));
    options->header = VESK__OPTIONS_WORD;
    options->device = device;
    return options;
}

// Only for options from vesk_CreateShaderOptions. A shader's embedded options carry the same
// header word but are not an allocation of their own, so they have no block header to read;
// vesk__destroy_shader frees their contents instead.
void vesk_FreeShaderOptions(vesk_shader_options_t* options) {
    if (!options || options->header != VESK__OPTIONS_WORD) return;
    yorp_allocator* allocator = yorp_BlockHeader(options)->allocator; // the device allocator it was made in
    vesk__free_macro_definitions(allocator, options);
    vesk__clear_object_header(options);
    yorp_Free(allocator, options);
}

// Copies both texts and appends them without looking for an earlier definition of the same name,
// so duplicates stay in the list in the order they were added. A null name or value is stored as
// null.
bool vesk_AddMacroDefinition(vesk_shader_options_t* options, const char* name, const char* value) {
    if (!options || options->header != VESK__OPTIONS_WORD) return false;
    yorp_allocator* allocator = vesk__device_allocator(options->device);
    vesk_macro_definition_t definition = {};
    bool made = (!name || vesk_SetText(allocator, &definition.name, name)) &&
                (!value || vesk_SetText(allocator, &definition.value, value)) &&
                vesk__vec_push(allocator, options->definitions, definition);
    // After a successful push the list entry owns the two copies. On failure nothing else refers
    // to them, so whichever was made is freed here.
    if (!made) {
        vesk_FreeText(allocator, &definition.name);
        vesk_FreeText(allocator, &definition.value);
    }
    return made;
}

bool vesk__copy_macro_definitions(vesk_shader_options_t* to, const vesk_shader_options_t* from) {
    // Copying a list onto itself must stop here: the loop reads the count again on each pass while
    // every pass appends an entry, so it would not reach the end.
    if (!from || to == from) return true;
    for (uint32_t i = 0; i < vesk__vec_count(from->definitions); ++i) {
        // Definitions copied before a failure stay in `to`. With 1 entry in `to` and 2 in `from`,
        // success gives 3, and a failure on the second copy leaves 2.
        if (!vesk_AddMacroDefinition(to, from->definitions[i].name, from->definitions[i].value)) return false;
    }
    return true;
}

void vesk__free_macro_definitions(yorp_allocator* allocator, vesk_shader_options_t* options) {
    // The texts go first because their pointers are stored in the vector freed afterwards. The
    // options record itself remains, and vesk_CompileShader fills it again.
    for (uint32_t i = 0; i < vesk__vec_count(options->definitions); ++i) {
        vesk_FreeText(allocator, &options->definitions[i].name);
        vesk_FreeText(allocator, &options->definitions[i].value);
    }
    vesk__vec_free(allocator, options->definitions);
}

// ------------------------------------------------------------------------------------------------
// Creation
// ------------------------------------------------------------------------------------------------

static bool compile_stored_source(vesk_shader_t* shader, vesk_shader_options_t* options) {
    vesk_device_t* device = vesk__shader_device(shader);
    // The options are passed separately from the shader so that vesk_CompileShader can try other
    // macros before the shader adopts them. The SPIR-V comes back through vesk__set_shader_spirv,
    // not as a return value.
    return device->platform->compile_shader(shader, shader->source, vesk_TextLength(shader->source), shader->type,
                                            text_or_empty(shader->name), VESK_SHADER_ENTRY_POINT, options);
}

// Name, macros, source and (for a file) its path and time: false when memory runs out.
static bool describe_source_shader(vesk_shader_t* shader, const char* source, const char* name,
                                   const vesk_shader_options_t* options, const char* path) {
    yorp_allocator* allocator = shader_allocator(shader);
    if (!vesk_SetText(allocator, &shader->name, text_or_empty(name))) return false;
    if (!vesk__copy_macro_definitions(&shader->options, options)) return false;
    if (source && !vesk_SetText(allocator, &shader->source, source)) return false;
    if (path) {
        if (!vesk_SetText(allocator, &shader->source_path, path)) return false;
        // The default reload compares this time for equality. If 1000 is stored, a file time of
        // 1000 means unchanged, while 1005 or 990 both cause a recompile.
        vesk_GetFileModifiedTime(path, &shader->source_modified_time);
    }
    return true;
}

// The cache read, else the compile and the cache write. False when the compile fails.
static bool load_or_compile(vesk_device_t* device, vesk_shader_t* shader, int disable_cache) {
    // Caching needs both the device flag and a caller who did not disable it; disable_cache skips
    // reading as well as writing.
    bool caching = !disable_cache && (device->flags & vesk_device_flag_cache_shaders);
    if (caching && vesk_TextLength(shader->cache_name) == 0) {
        vesk__log(device, "Shader %s cannot name a cache file, so it is compiled and not cached.\n", shader->name);
        caching = false;
    }
    if (caching && vesk__load_cached_shader(device, shader)) return true;
    // A failed compile returns before the write below, so it leaves nothing in the cache. The
    // write itself reports no result and cannot make creation fail.
    if (!compile_stored_source(shader, &shader->options)) return false;
    if (caching) vesk__cache_shader(device, shader);
    return true;
}

static vesk_shader_handle create_from_source(vesk_device_t* device, const char* source, uint32_t shader_type,
                                             const char* name, const vesk_shader_options_t* options, int disable_cache,
                                             const char* path) {
    if (!device) return {};
    vesk_shader_t* shader = reserve_shader(device, shader_type);
    if (!shader) return {};
    if (!describe_source_shader(shader, source, name, options, path)) {
        vesk__destroy_shader(shader);
        return {};
    }
    // Must sit between the two steps around it: the digest is computed from the source and macros
    // just stored, and load_or_compile needs the resulting cache name.
    vesk__rekey_shader(device, shader);
    if (!load_or_compile(device, shader, disable_cache)) {
        vesk__destroy_shader(shader); // the compile has logged the failure; nothing was cached
        return {};
    }
    return publish(shader);
}

vesk_shader_handle vesk_CreateShader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name,
                                     vesk_shader_options_t* options, int disable_cache) {
    return create_from_source(device, source, shader_type, name, options, disable_cache, nullptr);
}

vesk_shader_handle vesk_CreateShaderFromFile(vesk_device_t* device, const char* path, const char* name, uint32_t shader_type,
                                             vesk_shader_options_t* options, int disable_cache) {
    if (!device) return {};
    yorp_allocator* allocator = vesk__device_allocator(device);
    // A null path or an unreadable file gives null text. That is not refused here: it goes on as a
    // shader without source, and load_or_compile decides the outcome.
    char* text = path ? vesk__read_entire_file(allocator, path, 1) : nullptr;
    vesk_shader_handle handle = create_from_source(device, text, shader_type, name, options, disable_cache, path);
    // The shader holds its own copy of the text, so the file buffer is freed whether or not
    // creation succeeded.
    vesk__free_file(allocator, text);
    return handle;
}

// A shader made from SPIR-V has the cache name "<folder><name>" (no digest), unless its name cannot
// be part of a file name.
static bool set_binary_cache_name(vesk_device_t* device, vesk_shader_t* shader) {
    // An unsuitable name is not an error. The cache name stays null, which means the shader is
    // never cached, and creation carries on.
    if (!vesk__is_cacheable_name(shader->name)) return true;
    // No separator is added between the parts, so the folder must end with its own: "cache/" and
    // "sky" give "cache/sky".
    return vesk_SetTextf(shader_allocator(shader), &shader->cache_name, "%s%s", text_or_empty(device->shader_cache_path),
                         shader->name);
}

vesk_shader_handle vesk_CreateShaderFromBinary(vesk_device_t* device, const char* name, const void* spirv,
                                               uint32_t byte_count, uint32_t shader_type) {
    if (!device || !spirv || byte_count == 0) return {};
    // Checked before a slot is reserved, so a rejected input leaves nothing to undo.
    if (!vesk__is_spirv(spirv, byte_count)) {
        vesk__log(device, "Shader %s is not SPIR-V and was not added to renderer shaders.\n", text_or_empty(name));
        return {};
    }
    vesk_shader_t* shader = reserve_shader(device, shader_type);
    if (!shader) return {};
    // The order matters: the cache name is built from the stored name. The SPIR-V is copied, so
    // the caller keeps its own buffer.
    bool made = vesk_SetText(shader_allocator(shader), &shader->name, text_or_empty(name)) &&
                set_binary_cache_name(device, shader) && vesk__set_shader_spirv(shader, spirv, byte_count);
    if (!made) {
        vesk__destroy_shader(shader);
        return {};
    }
    vesk__log(device, "Read shader %s from memory and added to renderer shaders.\n", shader->name);
    return publish(shader);
}

// The path serves as the shader's name. source_path stays null, so the default reload always
// reports this shader as unchanged.
vesk_shader_handle vesk_CreateShaderFromBinaryFile(vesk_device_t* device, const char* path, uint32_t shader_type) {
    if (!device) return {};
    vesk_shader_t* shader = reserve_shader(device, shader_type);
    if (!shader) return {};
    yorp_allocator* allocator = shader_allocator(shader);
    if (!vesk_SetText(allocator, &shader->name, text_or_empty(path))) {
        vesk__destroy_shader(shader);
        return {};
    }
    char* bytes = path ? vesk__read_entire_file(allocator, path, 0) : nullptr;
    if (bytes && vesk__is_spirv(bytes, vesk__vec_count(bytes))) {
        // No copy and no vesk__free_file on this branch: the buffer came from the shader's own
        // allocator, and vesk__destroy_shader frees it as the SPIR-V vector.
        shader->spirv = (uint8_t*)bytes; // the file's vector becomes the shader's
        shader->spirv_size = vesk__vec_count(bytes);
    } else if (bytes) {
        vesk__log(device, "Shader file %s is not SPIR-V; the shader holds none.\n", shader->name);
        vesk__free_file(allocator, bytes);
    }
    vesk__log(device, "Loaded shader %s and added to renderer shaders.\n", shader->name);
    // A missing or non-SPIR-V file still gives a live handle with a spirv_size of 0, so callers
    // learn of it from vesk_GetCompiledShader returning null.
    return publish(shader);
}

// ------------------------------------------------------------------------------------------------
// Compiling
// ------------------------------------------------------------------------------------------------

bool vesk_CompileShader(vesk_shader_handle handle, vesk_shader_options_t* options) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (!shader) return false;
    vesk_device_t* device = vesk__shader_device(shader);
    // Compiling comes before the macros are replaced, so a failure leaves the shader's own
    // definitions and cache name as they were.
    if (!compile_stored_source(shader, options ? options : &shader->options)) return false;
    vesk__log(device, "Successfully compiled shader: %s.\n", shader->name);
    // When the caller passes the shader's own options, freeing them would destroy the very
    // definitions about to be copied.
    if (options && options != &shader->options) {
        vesk__free_macro_definitions(shader_allocator(shader), &shader->options);
        vesk__copy_macro_definitions(&shader->options, options);
    }
    // The macros may have changed here, and vesk_ReloadShader may have replaced the source earlier
    // without updating the digest.
    vesk__rekey_shader(device, shader);
    return true;
}

bool vesk_ValidateShader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name) {
    return device && device->platform->validate_shader(device, source, shader_type, name);
}

// ------------------------------------------------------------------------------------------------
// Access and freeing
// ------------------------------------------------------------------------------------------------

vesk_shader_t* vesk_GetShader(vesk_shader_handle handle) {
    void* object = vesk__resolve_handle(handle);
    // The header test rejects a handle that resolves to some other kind of object. Callers in both
    // source files rely on null for any handle that does not lead to a shader.
    return object && vesk__object_header(object) == VESK__SHADER_WORD ? (vesk_shader_t*)object : nullptr;
}

// The pointer is borrowed from the shader's vector, so storing new SPIR-V or freeing the shader
// can invalidate it. Testing the size matters because an emptied shader may still hold a buffer.
const uint8_t* vesk_GetCompiledShader(const vesk_shader_t* shader) {
    return shader && shader->spirv_size > 0 ? shader->spirv : nullptr;
}

uint64_t vesk_GetCompiledShaderSize(const vesk_shader_t* shader) {
    return shader ? shader->spirv_size : 0;
}

const char* vesk_GetShaderLastError(vesk_shader_handle handle) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    // Returns "" rather than null for an unknown handle or when there is no error, so the result
    // can be printed directly. The text belongs to the shader.
    return shader && shader->last_error ? shader->last_error : "";
}

void vesk_FreeShader(vesk_shader_handle handle) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (shader) vesk__destroy_shader(shader);
}
