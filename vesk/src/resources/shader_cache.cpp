// The on-disk cache of compiled shaders: the digest that names a cache file, the checks a file must
// pass before its bytes are used as SPIR-V, and reading and writing the files.
//
// A cache file is raw SPIR-V named "<folder><name>.<digest as 16 hex digits>". The digest is XXH64
// (the renderer's seed) of: u32 1, u32 shader type, "main", the source without its zero, then for
// each macro definition its name, '=', its value and ';'. Anything that changes the compile changes
// the name, so a file is never overwritten with another shader's code; it is still never trusted,
// since another program, a crash or a full disk may have cut it short.

#include "resources/shaders.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"
#include "device/device.h"
#include "memory/files.h"
#include "memory/hash.h"
#include "memory/vector.h"

#define VESK__CACHE_FOLDER_MODE 0777
#define VESK__TEMPORARY_CACHE_NAME_FORMAT "%s.%d.tmp" // cache file name, process id
#define VESK__CONTROL_CHARACTER_LIMIT 0x20
#define VESK__DELETE_CHARACTER 0x7F

static const char* or_empty(const char* text) { return text ? text : ""; }

// ------------------------------------------------------------------------------------------------
// Names
// ------------------------------------------------------------------------------------------------

bool vesk__is_cacheable_name(const char* name) {
    if (!name) return true;
    if (strstr(name, "..")) return false;
    for (const unsigned char* c = (const unsigned char*)name; *c; ++c) {
        if (*c == '/' || *c == '\\' || *c < VESK__CONTROL_CHARACTER_LIMIT || *c == VESK__DELETE_CHARACTER) return false;
    }
    return true;
}

// The digest of everything the compile depends on.
static uint64_t shader_digest(const vesk_shader_t* shader) {
    static const uint8_t equals = '=';
    static const uint8_t separator = ';';
    const uint32_t version = VESK_SHADER_DIGEST_VERSION; // the renderer runs on little-endian machines only
    vesk_hasher_t hasher;
    vesk__hash_initialise(&hasher, VESK_HASH_SEED);
    vesk__hasher_add(&hasher, &version, sizeof(version));
    vesk__hasher_add(&hasher, &shader->type, sizeof(shader->type));
    vesk__hasher_add(&hasher, VESK_SHADER_ENTRY_POINT, strlen(VESK_SHADER_ENTRY_POINT));
    vesk__hasher_add(&hasher, shader->source, vesk_TextLength(shader->source));
    const vesk_macro_definition_t* definitions = shader->options.definitions;
    for (uint32_t i = 0; i < vesk__vec_count(definitions); ++i) {
        vesk__hasher_add(&hasher, definitions[i].name, vesk_TextLength(definitions[i].name));
        vesk__hasher_add(&hasher, &equals, 1);
        vesk__hasher_add(&hasher, definitions[i].value, vesk_TextLength(definitions[i].value));
        vesk__hasher_add(&hasher, &separator, 1);
    }
    return vesk__hasher_digest(&hasher);
}

void vesk__rekey_shader(vesk_device_t* device, vesk_shader_t* shader) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    shader->cache_digest = shader_digest(shader);
    if (!vesk__is_cacheable_name(shader->name)) {
        vesk_FreeText(allocator, &shader->cache_name);
        return;
    }
    const char* folder = or_empty(device->shader_cache_path);
    const char* name = or_empty(shader->name);
    bool named = shader->cache_digest == 0
                     ? vesk_SetTextf(allocator, &shader->cache_name, "%s%s", folder, name)
                     : vesk_SetTextf(allocator, &shader->cache_name, VESK_SHADER_CACHE_NAME_FORMAT, folder, name,
                                     (unsigned long long)shader->cache_digest);
    if (!named) vesk_FreeText(allocator, &shader->cache_name); // a stale name must not stay
}

// ------------------------------------------------------------------------------------------------
// SPIR-V checks
// ------------------------------------------------------------------------------------------------

static uint32_t word_at(const uint8_t* bytes, uint64_t word) {
    uint32_t value;
    memcpy(&value, bytes + word * sizeof(uint32_t), sizeof(value));
    return value;
}

bool vesk__is_spirv(const void* data, uint64_t size) {
    const uint8_t* bytes = (const uint8_t*)data;
    if (!bytes || size % sizeof(uint32_t) != 0 || size < (VESK_SPIRV_HEADER_WORDS + 1) * sizeof(uint32_t)) return false;
    if (word_at(bytes, 0) != VESK_SPIRV_MAGIC || word_at(bytes, VESK_SPIRV_SCHEMA_WORD) != 0) return false;
    uint64_t words = size / sizeof(uint32_t);
    uint32_t last_instruction = 0;
    for (uint64_t at = VESK_SPIRV_HEADER_WORDS; at < words;) {
        uint32_t instruction = word_at(bytes, at);
        uint32_t word_count = instruction >> VESK_SPIRV_WORD_COUNT_SHIFT;
        if (word_count == 0 || word_count > words - at) return false;
        last_instruction = instruction;
        at += word_count;
    }
    // OpFunctionEnd is one word and nothing else: a longer one means the module was cut or padded.
    return last_instruction == ((1u << VESK_SPIRV_WORD_COUNT_SHIFT) | VESK_SPIRV_OP_FUNCTION_END);
}

// ------------------------------------------------------------------------------------------------
// Reading and writing
// ------------------------------------------------------------------------------------------------

bool vesk__load_cached_shader(vesk_device_t* device, vesk_shader_t* shader) {
    if (vesk_TextLength(shader->cache_name) == 0) return false;
    yorp_allocator* allocator = vesk__device_allocator(device);
    char* bytes = vesk__read_entire_file(allocator, shader->cache_name, 0);
    if (!bytes) return false;
    uint32_t size = vesk__vec_count(bytes);
    if (!vesk__is_spirv(bytes, size)) {
        vesk__log(device, "Cached shader file %s is not whole SPIR-V, so shader %s is compiled again.\n", shader->cache_name,
                  or_empty(shader->name));
        vesk__free_file(allocator, bytes);
        return false;
    }
    vesk__vec_free(allocator, shader->spirv);
    shader->spirv = (uint8_t*)bytes; // the file's vector becomes the shader's
    shader->spirv_size = size;
    vesk__log(device, "Loaded shader %s from cache (%s).\n", or_empty(shader->name), shader->cache_name);
    return true;
}

// Creates the cache folder when one is set; an existing folder, or a failure, is not reported here
// (the file's open reports what matters).
static void make_cache_folder(vesk_device_t* device) {
    const char* folder = device->shader_cache_path;
    if (vesk_TextLength(folder) == 0) return;
    if (mkdir(folder, VESK__CACHE_FOLDER_MODE) == 0) vesk__log(device, "Folder created successfully: %s\n", folder);
}

// What writing a file came to.
enum file_write_result {
    file_written,
    file_not_opened,
    file_short,    // a write, the flush or the close failed: the file was removed
};

// Writes every byte to a new file at path and flushes it to disk.
static file_write_result write_whole_file(const char* path, const void* bytes, uint64_t size) {
    FILE* file = fopen(path, "wb");
    if (!file) return file_not_opened;
    bool written = fwrite(bytes, 1, (size_t)size, file) == size;
    written = fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = fclose(file) == 0 && written;
    if (written) return file_written;
    remove(path);
    return file_short;
}

void vesk__cache_shader(vesk_device_t* device, vesk_shader_t* shader) {
    if (vesk_TextLength(shader->cache_name) == 0) return;
    make_cache_folder(device);
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_text_t temporary = nullptr;
    if (!vesk_SetTextf(allocator, &temporary, VESK__TEMPORARY_CACHE_NAME_FORMAT, shader->cache_name, (int)getpid())) return;
    switch (write_whole_file(temporary, shader->spirv, shader->spirv_size)) {
    case file_not_opened: vesk__log(device, "Failed to open file for writing: %s\n", shader->cache_name); break;
    case file_short: vesk__log(device, "Failed to write entire shader to file: %s\n", shader->cache_name); break;
    case file_written:
        if (rename(temporary, shader->cache_name) != 0) {
            vesk__log(device, "Failed to replace the cached shader file: %s\n", shader->cache_name);
            remove(temporary);
        }
        break;
    }
    vesk_FreeText(allocator, &temporary);
}
