// Image views of a chosen range of mips and layers, and arrays of one view per mip level: creation
// in the device's view stores, lookup, and deferred and immediate destruction.

#include <string.h>

#include "core/platform.h"
#include "device/deferred_frees.h"
#include "device/device.h"
#include "resources/images.h"

// Objects are built by the platform backend, stamped with a type word, and reached through a
// device store whose slots hold pointers to them. A handle pairs a slot's value with its store.
// Creation fills in the object, takes a slot, records the handle value and only then marks the
// slot alive. Lookup resolves the handle and checks the type word. The plain free calls flag an
// object as queued and defer it, while the Now variants destroy it on the spot.
#define VESK__VIEW_WORD vesk__object_word(vesk_struct_type_image_view)
#define VESK__VIEW_ARRAY_WORD vesk__object_word(vesk_struct_type_image_view_array)

// The view type is picked for the whole image, so a caller who narrows the range may have to
// change it too: a Vulkan cube view needs six layers, so a view of one face must be 2D.
void vesk_CreateViewImageInfo(vesk_image_view_create_info_t* out, const vesk_image_t* image) {
    out->view_type = vesk__whole_image_view_type(&image->info);
    out->base_mip = 0;
    out->mip_count = image->info.mip_levels;
    out->base_layer = 0;
    out->layer_count = image->info.layer_count;
}

// Takes a slot of a store of pointers and points it at object; the handle value, or 0.
static uint64_t add_to_store(vesk_resource_store_t* store, void* object) {
    // The slot is only reserved here. The caller marks it alive once the object is complete.
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return 0;
    pthread_mutex_lock(&store->mutex); // another thread may be growing the bucket list
    *(void**)vesk__store_slot(store, vesk__handle_index(value)) = object;
    pthread_mutex_unlock(&store->mutex);
    return value;
}

// The range goes to the platform as given, so the caller keeps it inside the image's mips and
// layers. A null image or info, a backend failure or a store without a free slot gives an empty
// handle.
vesk_image_view_handle vesk_CreateImageView(vesk_device_t* device, vesk_image_t* image, const vesk_image_view_create_info_t* info) {
    vesk_image_view_handle handle = {};
    if (!image || !info) return handle;
    vesk_image_view_t* view = device->platform->create_image_view(device, image, info->view_type, info->mip_count, info->base_mip,
                                                                  info->base_layer, info->layer_count, nullptr);
    if (!view) return handle;
    vesk_resource_store_t* store = &device->stores[vesk_device_store_image_views];
    view->header = VESK__VIEW_WORD;
    view->store = store;
    uint64_t value = add_to_store(store, view);
    if (value == 0) {
        // No slot was taken, so there is none to give back. The backend part goes first because it
        // is reached through the view, whose memory is freed last.
        device->platform->cleanup_image_view_backend(view);
        vesk__clear_object_header(view);
        yorp_Free(vesk__device_allocator(device), view);
        return handle;
    }
    // Destruction derives the slot index from this value, so it is set before the slot goes alive.
    view->handle_value = value;
    vesk__mark_store_resource_alive(store, vesk__handle_index(value));
    handle.value = value;
    handle.store = store;
    return handle;
}

// No mip range is passed, only the layers: each view covers all of them, starting at layer 0.
vesk_image_view_array_handle vesk_CreateImageViewsPerMip(vesk_device_t* device, vesk_image_t* image) {
    vesk_image_view_array_handle handle = {};
    if (!image) return handle;
    vesk_image_view_array_t* views = device->platform->create_image_views_per_mip(
        device, image, vesk__whole_image_view_type(&image->info), 0, image->info.layer_count, nullptr);
    if (!views) return handle;
    vesk_resource_store_t* store = &device->stores[vesk_device_store_image_view_arrays];
    views->header = VESK__VIEW_ARRAY_WORD;
    views->store = store;
    uint64_t value = add_to_store(store, views);
    if (value == 0) {
        device->platform->cleanup_image_view_array_backend(views);
        yorp_Free(vesk__device_allocator(device), views);
        return handle;
    }
    views->handle_value = value;
    vesk__mark_store_resource_alive(store, vesk__handle_index(value));
    handle.value = value;
    handle.store = store;
    return handle;
}

vesk_image_view_t* vesk_GetImageView(vesk_image_view_handle handle) {
    auto* view = (vesk_image_view_t*)vesk__resolve_handle(handle);
    // The word check turns away a handle that resolves to an object of another type.
    return view && view->header == VESK__VIEW_WORD ? view : nullptr;
}

vesk_image_view_array_t* vesk_GetImageViewArray(vesk_image_view_array_handle handle) {
    auto* views = (vesk_image_view_array_t*)vesk__resolve_handle(handle);
    return views && views->header == VESK__VIEW_ARRAY_WORD ? views : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Destruction
// ------------------------------------------------------------------------------------------------

static vesk_device_t* store_device(const vesk_resource_store_t* store) { return (vesk_device_t*)store->owner; }

void vesk__destroy_image_view(vesk_image_view_t* view) {
    vesk_resource_store_t* store = view->store;
    vesk_device_t* device = store_device(store);
    device->platform->cleanup_image_view_backend(view);
    // The slot holds a bare pointer to the view, so it is given up before that memory is freed.
    vesk__remove_store_resource(store, vesk__handle_index(view->handle_value));
    vesk__clear_object_header(view);
    yorp_Free(vesk__device_allocator(device), view);
}

void vesk__destroy_image_view_array(vesk_image_view_array_t* views) {
    vesk_resource_store_t* store = views->store;
    vesk_device_t* device = store_device(store);
    uint64_t value = views->handle_value;
    device->platform->cleanup_image_view_array_backend(views);
    vesk__remove_store_resource(store, vesk__handle_index(value));
    vesk__clear_object_header(views);
    yorp_Free(vesk__device_allocator(device), views);
}

void vesk_FreeImageView(vesk_image_view_handle handle) {
    vesk_image_view_t* view = vesk_GetImageView(handle);
    if (!view || view->queued) return;
    // The handle can still resolve after this call. The flag makes a second free do nothing
    // instead of queueing the view twice.
    view->queued = 1;
    vesk__defer_object(store_device(view->store), view);
}

// Nothing here waits for the GPU, so the caller must know that submitted work no longer uses the
// view.
void vesk_FreeImageViewNow(vesk_image_view_handle handle) {
    vesk_image_view_t* view = vesk_GetImageView(handle);
    if (view) vesk__destroy_image_view(view);
}

void vesk_FreeImageViewArray(vesk_image_view_array_handle handle) {
    vesk_image_view_array_t* views = vesk_GetImageViewArray(handle);
    if (!views || views->queued) return;
    views->queued = 1;
    vesk__defer_object(store_device(views->store), views);
}

void vesk_FreeImageViewArrayNow(vesk_image_view_array_handle handle) {
    vesk_image_view_array_t* views = vesk_GetImageViewArray(handle);
    if (views) vesk__destroy_image_view_array(views);
}
