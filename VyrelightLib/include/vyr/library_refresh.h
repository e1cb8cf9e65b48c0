// Bringing an open library up to date with its package or folder on disk without replacing it, and
// replacing the image of one shape. Descriptor pointers, uids and settings slots the host holds stay
// valid: a changed effect is rebuilt in place, an effect gone from disk is only marked missing.
//
// The library refresh (vyr_RefreshLibrary) re-reads the library text into a temporary library that
// no context-wide walk reaches, then merges: shapes new on disk are loaded and shapes gone are
// dropped, effects saved with a higher `version` are rebuilt, new effects and folders are added,
// templates are rebuilt or marked for deletion, everything that depends on them is rebuilt, and the
// running effects that changed are restarted (or expired when missing).
//
// The shape refresh (vyr_RefreshShape, vyr_RefreshShapeFromMemory) replaces the bytes of one shape,
// keeping its frame layout or re-laying a sprite sheet when the caller allows it.
//
// Everything read from disk is checked first: the package header and its inventory, every entry's
// bounds, shape frame counts and sizes, image dimensions and layer counts. A shape file name from
// the library text is opened only when it is one plain name inside the library's "shapes" folder
// (no path separator, "..", or control character) and a regular file, never a link.
//
// Threads: both refreshes run on the host's thread. Before they change the library they wait until
// the update thread of every stage is idle, but they take no lock while they change it, so the host
// must not update stages from another thread during a refresh.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/library_loader.h"
#include "vyr/stage_services.h"

// ---- Library refresh flags (vyr_refresh_result_s::flags) ---------------------------------------
#define VYR_REFRESH_EFFECTS_UPDATED 0x1u    // an effect was rebuilt from a newer saved version
#define VYR_REFRESH_EFFECTS_ADDED 0x2u      // an effect was added from disk
#define VYR_REFRESH_EFFECTS_MISSING 0x4u    // a live effect was newly found missing on disk
#define VYR_REFRESH_SHAPES_CHANGED 0x8u     // shapes were added or removed
#define VYR_REFRESH_UNREADABLE 0x10u        // no path, no readable package or library folder, or no library text
#define VYR_REFRESH_MERGED 0x20u            // the merge ran to the end
#define VYR_REFRESH_SHAPE_NOT_LOADED 0x40u  // a new shape's file could not be read (the message was printed)
#define VYR_REFRESH_GPU_SHAPES_REBUILT 0x80u
#define VYR_REFRESH_EMITTERS_RELINKED 0x100u
#define VYR_REFRESH_GRAPHS_REBUILT 0x600u   // graphs, colour ramps, paths, control profiles and compute nodes

// ---- Shape refresh results ----------------------------------------------------------------------
#define VYR_SHAPE_REFRESH_REPLACED 0x8u          // the image was replaced (in every success)
#define VYR_SHAPE_REFRESH_GPU_ROWS 0x80u         // with 0x8: the GPU shape rows were rebuilt
#define VYR_SHAPE_REFRESH_FRAMES_CHANGED 0x100u  // with 0x8: the frame count changed; emitters re-linked, users restarted
#define VYR_SHAPE_REFRESH_LAYOUT_CHANGED 0x4000u // with 0x8: the frame size or the frame count changed
#define VYR_SHAPE_REFRESH_BAD_BYTES 0x10u        // no bytes, bytes that are no usable PNG or KTX2, or no file to read them from
#define VYR_SHAPE_REFRESH_UNKNOWN_SHAPE 0x800u   // the library has no shape of that name
#define VYR_SHAPE_REFRESH_DUPLICATE 0x1000u      // the bytes are already another shape of the library
#define VYR_SHAPE_REFRESH_LAYOUT_REFUSED 0x2000u // the image does not fit the frame layout, or changes it without permission

#define VYR_SHAPE_COUNT_NO_LIBRARY 0xFFFFFFFBu   // vyr_GetShapeCountInLibrary: no "data.txt" to count in

#define VYR_REFRESH_SHAPE_ERROR_MESSAGE "There was an error loading a new shape on a refresh of the library. It will need to be reloaded."

// What a library refresh did. The first seven fields are zeroed when it starts.
struct vyr_refresh_result_s {
    uint32_t flags;            // VYR_REFRESH_*
    uint32_t library_version;  // the live version, replaced by the one on disk when that is not 0
    uint32_t effects_updated;
    uint32_t effects_added;
    uint32_t effects_missing;  // newly marked in this refresh
    uint32_t shapes_added;
    uint32_t shapes_removed;
    uint32_t host[2];          // the host's own; never read or written
};

// Receives a copy of each shape record that leaves the library, so the host can free its image.
typedef void (*vyr_shape_remover_callback)(vyr_image_data_s* shape, void* user_data);

// ---- Library refresh ----------------------------------------------------------------------------
void vyr__update_effect_from_disk(vyr_effect_descriptor_s* live, vyr_effect_descriptor_s* saved, vyr_refresh_result_s* result); // marks live missing (saved null or of another type) or rebuilds it in place from a newer saved version
void vyr__adopt_disk_effect_settings(vyr_effect_descriptor_s* live, vyr_effect_descriptor_s* saved, uint32_t sheet_slot, uint32_t data_slot,
                                     uint32_t camera_slot); // the saved sprite-sheet, sprite-data and preview-camera records into the given live slots (VYR_NONE: new slots)
void vyr__refresh_running_effect(vyr_stage_s* stage, const vyr_stage_effect_ref_s* effect, void* library); // a running effect of the library: hard-expired when missing, restarted when updated
void vyr__refresh_cached_shape(vyr_effect_descriptor_s* descriptor, vyr_image_data_s** cached_shape, void* library); // a state's cached shape: the library's live shape of its key, else null

// ---- Shape refresh ------------------------------------------------------------------------------
uint32_t vyr__refresh_library_shape(vyr_library_s* library, vyr_image_data_s* shape, const void* data, uint32_t size, uint32_t allow_resize, uint32_t frame_count,
                                    vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover, void* user_data); // the common core; allow_resize bit 0 permits a new layout, frame_count 0 keeps the count

// ---- What both refreshes share ------------------------------------------------------------------
const char* vyr__library_file_path(vyr_library_s* library); // the library's file or folder; null when absent, empty or only a NUL
void vyr__wait_for_idle_stages(void); // until the update thread of every stage of the context is idle
bool vyr__read_library_shape_file(const char* library_path, const char* file_name, vyr_stream_s* bytes); // a shape file from the folder's "shapes" (plain names only, no links) or the package's entry; false (bytes emptied) when nothing was read
