// Hot reload of shaders: the flag and callbacks, the default reload from the source file, the pass
// that runs the reloads and drops what was built from reloaded shaders, and the registrations of
// pipeline templates and compute objects on the shaders they use.

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "memory/files.h"
#include "memory/vector.h"
#include "resources/shaders.h"

static const char* shader_name_or_empty(const char* text) { return text ? text : ""; }

// ------------------------------------------------------------------------------------------------
// Flag, callbacks and reading the file again
// ------------------------------------------------------------------------------------------------

void vesk_SetShaderHotReload(vesk_shader_handle handle, int enable) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (shader) shader->hot_reload = enable ? 1 : 0;
}

void vesk_SetShaderReloadCallback(vesk_shader_handle handle, vesk_shader_reload_callback reload,
                                  vesk_shader_release_callback release, void* user_data) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (!shader) return;
    if (shader->release && user_data != shader->user_data) shader->release(shader, shader->user_data);
    shader->reload = reload;
    shader->release = release;
    shader->user_data = user_data;
}

// Reads the shader's source file and makes it the source: 1, or 0 when it cannot be read (or
// memory runs out).
static bool read_source_file(vesk_shader_t* shader) {
    if (vesk_TextLength(shader->source_path) == 0) return false;
    yorp_allocator* allocator = vesk__device_allocator(vesk__shader_device(shader));
    char* text = vesk__read_entire_file(allocator, shader->source_path, 1);
    if (!text) return false;
    bool replaced = vesk_SetText(allocator, &shader->source, text);
    vesk__free_file(allocator, text);
    return replaced;
}

bool vesk_ReloadShader(vesk_shader_handle handle) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    return shader && read_source_file(shader);
}

uint32_t vesk__reload_shader_from_file(vesk_shader_t* shader, uint32_t counter, void* user_data) {
    uint64_t modified;
    if (vesk_TextLength(shader->source_path) == 0 || !vesk_GetFileModifiedTime(shader->source_path, &modified)) {
        return vesk_shader_reload_unchanged;
    }
    if (modified == shader->source_modified_time) return vesk_shader_reload_unchanged;
    shader->source_modified_time = modified; // a failed compile is not retried until the file changes again

    vesk_device_t* device = vesk__shader_device(shader);
    if (!read_source_file(shader)) {
        vesk_SetTextf(vesk__device_allocator(device), &shader->last_error, "Failed to read shader file '%s'",
                      shader->source_path);
        return vesk_shader_reload_failed;
    }
    if (!device->platform->compile_shader(shader, shader->source, vesk_TextLength(shader->source), shader->type,
                                          shader_name_or_empty(shader->name), VESK_SHADER_ENTRY_POINT, &shader->options)) {
        return vesk_shader_reload_failed;
    }
    vesk__rekey_shader(device, shader);
    return vesk_shader_reload_compiled;
}

// ------------------------------------------------------------------------------------------------
// The hot-reload pass
// ------------------------------------------------------------------------------------------------

// The shader in slot index when the slot is live, read under the store's lock (other threads may be
// adding shaders); *past_end is set once index passes the slots handed out.
static vesk_shader_t* live_shader_at(vesk_resource_store_t* store, uint32_t index, bool* past_end) {
    pthread_mutex_lock(&store->mutex);
    *past_end = index >= store->slot_count;
    vesk_shader_t* shader = nullptr;
    if (!*past_end && vesk__store_slot_is_alive(store, index)) {
        vesk_shader_t* candidate = (vesk_shader_t*)vesk__store_object(store, index);
        if (candidate->header == vesk__object_word(vesk_struct_type_shader)) shader = candidate;
    }
    pthread_mutex_unlock(&store->mutex);
    return shader;
}

// Drops what was built from a shader that reloaded: the pipelines of its templates, and its compute
// objects' pipelines rebuilt.
static void release_built_objects(vesk_device_t* device, vesk_shader_t* shader) {
    for (uint32_t i = 0; i < vesk__vec_count(shader->templates); ++i) vesk__release_reloaded_template(device, shader->templates[i]);
    for (uint32_t i = 0; i < vesk__vec_count(shader->computes); ++i) vesk__rebuild_reloaded_compute(device, shader->computes[i]);
}

uint32_t vesk_CheckShaderHotReload(vesk_device_t* device) {
    if (!device) return 0;
    uint32_t counter = device->shader_hot_reload_counter + 1;
    if (counter == 0) counter = 1;
    device->shader_hot_reload_counter = counter;

    vesk_resource_store_t* store = &device->stores[vesk_device_store_shaders];
    uint32_t reloaded = 0;
    bool past_end = false;
    for (uint32_t index = 0; !past_end; ++index) {
        vesk_shader_t* shader = live_shader_at(store, index, &past_end);
        if (!shader || !shader->hot_reload) continue;
        vesk_shader_reload_callback reload = shader->reload ? shader->reload : vesk__reload_shader_from_file;
        uint32_t result = reload(shader, counter, shader->user_data);
        if (result == vesk_shader_reload_unchanged || result == vesk_shader_reload_failed) continue;

        vesk__set_shader_last_error(shader, nullptr);
        // Nothing built from the shader may be in use on the GPU while it is destroyed.
        if (reloaded == 0) device->platform->wait_for_idle_device(device);
        release_built_objects(device, shader);
        reloaded++;
    }
    return reloaded;
}

// ------------------------------------------------------------------------------------------------
// Registrations
// ------------------------------------------------------------------------------------------------

// Appends an object to a shader's list unless it is there already.
template <typename T>
static void register_once(vesk_shader_t* shader, T**& list, T* object) {
    for (uint32_t i = 0; i < vesk__vec_count(list); ++i) {
        if (list[i] == object) return;
    }
    vesk__vec_push(vesk__device_allocator(vesk__shader_device(shader)), list, object);
}

// Removes an object from a list, keeping the order of the rest.
template <typename T>
static void unregister(T** list, T* object) {
    for (uint32_t i = 0; i < vesk__vec_count(list); ++i) {
        if (list[i] == object) {
            vesk__vec_remove(list, i);
            return;
        }
    }
}

void vesk__register_pipeline_template_on_shader(vesk_shader_t* shader, vesk_pipeline_template_t* pipeline_template) {
    if (shader) register_once(shader, shader->templates, pipeline_template);
}

void vesk__unregister_pipeline_template_from_shader_handle(vesk_shader_handle handle, vesk_pipeline_template_t* pipeline_template) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (shader) unregister(shader->templates, pipeline_template);
}

void vesk__register_compute_on_shader(vesk_shader_t* shader, vesk_compute_t* compute) {
    if (shader) register_once(shader, shader->computes, compute);
}

void vesk__unregister_compute_from_shader_handle(vesk_shader_handle handle, vesk_compute_t* compute) {
    vesk_shader_t* shader = vesk_GetShader(handle);
    if (shader) unregister(shader->computes, compute);
}
