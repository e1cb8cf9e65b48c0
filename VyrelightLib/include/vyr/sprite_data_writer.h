// Writing a sprite-data package (".vyrsd"): the library's root effects marked for export
// ("include_in_sprite_data_export") are recorded into an animation manager, and the manager's
// contents are written as the package that vyr_LoadSpriteData reads (vyr/sprite_data_package.h
// gives its entries and text). The editor drives it from its file-operation thread; what only the editor
// can do comes in through callbacks: the file bytes of shapes (the editor's shape map), the frames'
// bounding boxes (worked out on the main thread) and progress texts.
//
// The package is built whole in memory, serialised, opened again and checked, and only then put in
// place of the target through a temporary sibling file (files.h), after the target's file system
// was found to have room for it. A failed save leaves the old file as it was.
//
// Numbers are written in the "C" locale whatever locale the process has set.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"
#include "vyr/containers.h"
#include "vyr/library_writer.h"

struct vyr_animation_manager_s;
struct vyr_library_s;
struct vyr_stage_s;
struct vyr_stream_s;
struct vyr_package_s;

// Results of vyr_SaveSpriteDataPackage.
#define VYR_SPRITE_SAVE_OK 0u
#define VYR_SPRITE_SAVE_FAILED 1u
#define VYR_SPRITE_SAVE_NOTHING_MARKED 3u // no root effect is marked for export; no file is written

// The stored file of a shape: its bytes (null when there are none) and its stored image format (0
// when unknown: the format is then told from the bytes). False when the key is no shape the host has.
typedef bool (*vyr_sprite_shape_file_callback)(uint64_t shape_key, const void** bytes, uint64_t* size, uint32_t* format, void* user_data);
// Fills the min and max corners of every frame record of the manager's effects.
typedef void (*vyr_sprite_bounds_callback)(vyr_animation_manager_s* manager, void* user_data);
// A line of text that tells how far the save has come.
typedef void (*vyr_sprite_progress_callback)(const char* text, void* user_data);

// What a save needs besides the library and the manager. Zero fields mean none.
struct vyr_sprite_data_save_info_s {
    vyr_stage_s* stage;                       // where the effects are recorded
    const float* camera_position;             // three floats; the origin when null
    vyr_sprite_shape_file_callback shape_file; // without it no shape files are stored and formats are 0
    vyr_sprite_bounds_callback bounds;        // without it the corners stay as recorded
    vyr_sprite_progress_callback progress;
    void* user_data;                          // handed to every callback
    int* error_number;                        // when not null: why the file could not be written (an errno value), else 0
};
