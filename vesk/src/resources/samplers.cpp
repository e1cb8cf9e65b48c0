// Samplers: the three info constructors, creation in the device's sampler store, lookup, and
// deferred and immediate destruction.

#include "resources/samplers.h"

#include <string.h>

#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "resources/descriptors.h"

// Each sampler lives in a slot of its device's sampler store, and callers hold a handle made of
// the slot's value and the store. Creation reserves a slot, fills the record, builds the backend's
// sampler and only then marks the slot alive. Later calls resolve the handle back to the record
// and reach the device through the store's owner. Immediate destruction goes through
// vesk__destroy_sampler_in_slot, while vesk_FreeSampler queues the record on the device.
#define VESK__SAMPLER_WORD vesk__object_word(vesk_struct_type_sampler)

// Vulkan values the constructors use.
enum : uint32_t {
    vesk__filter_linear = 1,
    vesk__mipmap_mode_linear = 1,
    vesk__address_repeat = 0,
    vesk__address_mirrored_repeat = 1,
    vesk__address_clamp_to_edge = 2,
    vesk__compare_always = 7,
};
// Level 14 is the 1-pixel level of a 16384-pixel image, since 2^14 is 16384; smaller mip chains
// end before the clamp matters.
#define VESK__SAMPLER_MAX_LOD 14.0f

// Shared by the three constructors, which differ only in the address mode, used on all three axes.
// Fields not set here stay zero.
static vesk_sampler_info_t* fill_info(vesk_sampler_info_t* info, uint32_t address_mode) {
    memset(info, 0, sizeof(*info));
    info->mag_filter = vesk__filter_linear;
    info->min_filter = vesk__filter_linear;
    info->mipmap_mode = vesk__mipmap_mode_linear;
    info->address_mode_u = address_mode;
    info->address_mode_v = address_mode;
    info->address_mode_w = address_mode;
    info->max_anisotropy = 1.0f;
    info->compare_op = vesk__compare_always;
    info->max_lod = VESK__SAMPLER_MAX_LOD;
    return info;
}

vesk_sampler_info_t* vesk_CreateSamplerInfo(vesk_sampler_info_t* info) { return fill_info(info, vesk__address_clamp_to_edge); }
vesk_sampler_info_t* vesk_CreateSamplerInfoRepeat(vesk_sampler_info_t* info) { return fill_info(info, vesk__address_repeat); }
vesk_sampler_info_t* vesk_CreateSamplerInfoMirrorRepeat(vesk_sampler_info_t* info) {
    return fill_info(info, vesk__address_mirrored_repeat);
}

static vesk_device_t* sampler_device(const vesk_sampler_t* sampler) { return (vesk_device_t*)sampler->store->owner; }

vesk_sampler_handle vesk_CreateSampler(vesk_device_t* device, const vesk_sampler_info_t* info) {
    vesk_resource_store_t* store = &device->stores[vesk_device_store_samplers];
    uint64_t value = vesk__add_store_resource(store);
    // A value of 0 means the store gave no slot, and the caller gets an empty handle.
    if (value == 0) return vesk_sampler_handle{};
    uint32_t slot = vesk__handle_index(value);
    auto* sampler = (vesk_sampler_t*)vesk__locked_store_object(store, slot);
    // Also resets queued; a leftover 1 would make vesk_FreeSampler ignore this sampler.
    memset(sampler, 0, sizeof(*sampler));
    sampler->header = VESK__SAMPLER_WORD;
    sampler->info = *info;
    sampler->handle_value = value;
    sampler->store = store;
    sampler->bindless_index = VESK_NO_BINDLESS_INDEX;
    sampler->backend = device->platform->new_sampler_backend(device);
    // Either failure undoes the reservation. No bindless index has been taken yet, so none is
    // given back.
    if (!sampler->backend || !device->platform->create_sampler(sampler)) {
        device->platform->cleanup_sampler_backend(sampler);
        vesk__remove_store_resource(store, slot);
        vesk__clear_object_header(sampler);
        return vesk_sampler_handle{};
    }
    vesk__mark_store_resource_alive(store, slot);
    vesk_sampler_handle handle;
    handle.value = value;
    handle.store = store;
    return handle;
}

vesk_sampler_t* vesk_GetSampler(vesk_sampler_handle handle) {
    auto* sampler = (vesk_sampler_t*)vesk__resolve_handle(handle);
    // The header check turns away a record whose header was cleared or that holds another type.
    return sampler && sampler->header == VESK__SAMPLER_WORD ? sampler : nullptr;
}

void vesk__destroy_sampler_in_slot(vesk_device_t* device, uint32_t slot, vesk_sampler_t* sampler) {
    // The index goes back with the sampler: binding 0 holds few slots, and one left pointing at a
    // destroyed sampler must not stay taken.
    vesk__release_bindless_index(device->bindless_layout, vesk_bindless_binding_samplers, sampler->bindless_index);
    // Reset so the record no longer claims an index that may now belong to another sampler.
    sampler->bindless_index = VESK_NO_BINDLESS_INDEX;
    device->platform->cleanup_sampler_backend(sampler);
    vesk__remove_store_resource(&device->stores[vesk_device_store_samplers], slot);
    vesk__clear_object_header(sampler);
}

void vesk__destroy_sampler(vesk_sampler_t* sampler) {
    vesk__destroy_sampler_in_slot(sampler_device(sampler), vesk__handle_index(sampler->handle_value), sampler);
}

void vesk_FreeSampler(vesk_sampler_handle handle) {
    vesk_sampler_t* sampler = vesk_GetSampler(handle);
    // A repeated free, or a handle that no longer resolves, does nothing, so a sampler is queued
    // once.
    if (!sampler || sampler->queued) return;
    sampler->queued = 1;
    vesk__defer_object(sampler_device(sampler), sampler);
}

// Nothing is deferred here, so GPU work that uses the sampler must have finished before the call.
void vesk_FreeSamplerNow(vesk_sampler_handle handle) {
    vesk_sampler_t* sampler = vesk_GetSampler(handle);
    if (sampler) vesk__destroy_sampler(sampler);
}
