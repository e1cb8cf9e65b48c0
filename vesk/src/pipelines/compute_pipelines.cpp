// Compute objects: creation in the device's compute store with the default pipeline layout, lookup,
// deferred and immediate destruction, and the rebuild a hot reload of the shader asks for.

#include <string.h>

#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "pipelines/pipelines.h"
#include "resources/shaders.h"

#define VESK__COMPUTE_WORD vesk__object_word(vesk_struct_type_compute)

vesk_compute_handle vesk_CreateCompute(vesk_device_t* device, vesk_shader_handle shader) {
    vesk_resource_store_t* store = &device->stores[vesk_device_store_compute_pipelines];
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return vesk_compute_handle{};
    uint32_t slot = vesk__handle_index(value);
    auto* compute = (vesk_compute_t*)vesk__locked_store_object(store, slot);
    memset(compute, 0, sizeof(*compute));
    compute->header = VESK__COMPUTE_WORD;
    compute->handle_value = value;
    compute->store = store;
    compute->layout = device->default_pipeline_layout;
    compute->shader = shader;
    compute->backend = device->platform->new_compute_backend(device);
    if (!compute->backend || !device->platform->finish_compute(device, compute)) {
        vesk__cleanup_compute(compute); // not yet on the shader's list, so the list is unchanged
        return vesk_compute_handle{};
    }
    vesk__register_compute_on_shader(vesk_GetShader(shader), compute);
    vesk__mark_store_resource_alive(store, slot);
    vesk_compute_handle handle;
    handle.value = value;
    handle.store = store;
    return handle;
}

vesk_compute_t* vesk_GetCompute(vesk_compute_handle handle) {
    auto* compute = (vesk_compute_t*)vesk__resolve_handle(handle);
    return compute && compute->header == VESK__COMPUTE_WORD ? compute : nullptr;
}

void vesk__cleanup_compute(vesk_compute_t* compute) {
    vesk_device_t* device = vesk__compute_device(compute);
    vesk__unregister_compute_from_shader_handle(compute->shader, compute);
    device->platform->cleanup_compute_backend(compute);
    compute->backend = nullptr;
    vesk__remove_store_resource(compute->store, vesk__handle_index(compute->handle_value));
    vesk__clear_object_header(compute);
}

void vesk_FreeCompute(vesk_compute_handle handle) {
    vesk_compute_t* compute = vesk_GetCompute(handle);
    if (!compute || compute->queued) return;
    compute->queued = 1;
    vesk__defer_object(vesk__compute_device(compute), compute);
}

// The compute's shader reloaded (the device is idle): a new pipeline from the new SPIR-V, in place.
// When the new one cannot be built the object keeps no pipeline until the shader reloads again.
void vesk__rebuild_reloaded_compute(vesk_device_t* device, vesk_compute_t* compute) {
    vesk_platform_t* platform = device->platform;
    platform->cleanup_compute_backend(compute);
    compute->backend = platform->new_compute_backend(device);
    if (compute->backend) platform->finish_compute(device, compute);
}
