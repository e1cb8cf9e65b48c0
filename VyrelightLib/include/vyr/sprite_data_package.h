// Filling an animation manager with recorded effects: adding one effect of a live library (recording
// it first when the library has no sprite data for it), and loading a whole sprite-data package
// (".vyrsd") written by vyr_SaveSpriteDataPackage (sprite_data_writer.h).
//
// The sprite-data package is a package container whose header user word holds 48, the bytes of one
// sprite row. Its entries:
//   "data.txt"             the text below
//   "sprite_data"          the manager's sprite rows (48-byte vyr_instance_s)
//   "ribbon_data"          ribbon rows (64 bytes each), possibly empty
//   "ribbon_segment_data"  ribbon segments (16 bytes each), possibly empty
//   "ribbon_properties"    ribbon property rows (68 bytes each), possibly empty
//   "color_ramp_<n>"       colour-ramp bitmaps from 0 up, 524288 bytes each
//   one entry per shape    the shape's file bytes (PNG or KTX2), named as its shape line says
//
// The text is made of decimal section tags on lines of their own with key=value lines between them:
//   16776979 ... 16776980  one effect record; inside it, per frame 16776981 16776983 "index_offset,a,b,c,d"
//                          "sprite_count,a,b,c,d" 16776984 keys 16776982, per ribbon frame 16776991 keys
//                          16776992, per per-frame ribbon count 16776993 value 16776994
//   16776962 ... 16776963  one emitter property row
//   16776966 ... 16776967  the shape lines: name,0,frames,width,height,format,hash[,entry name]
//   16776972               the end of the text
//
// Loading trusts nothing it reads: the file must be a regular file (never a pipe or device), the
// header's row size must be 48, every count, offset and frame record is checked against the rows it
// names before the record is kept, names too long for their fields are refused, a shape's entry name
// must be a plain file name and its declared size and frame count must fit its file (within the side
// limit VYR_MAX_SHAPE_SIDE), tags out of place are passed over, and numbers are read in the "C"
// locale. What fails a check is left out and told as a library load tells it: a line the load could
// not use gets 16 ("Some data not loaded") and is counted in the manager's load report; a record,
// emitter row, shape or entry left out gets 0x80000 with 16 and is named there, with its line
// (vyr_DescribeSpriteDataLoad).
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/config.h"
#include "vyr/shapes.h"

struct vyr_animation_manager_s;
struct vyr_effect_descriptor_s;
struct vyr_stage_s;
struct vyr_sprite_data_s;
struct vyr_stream_s;

// Results of vyr_LoadSpriteData besides the package results of package.h (2, 16, 64, 128, 256, ...).
#define VYR_SPRITE_DATA_SOME_NOT_LOADED 16u  // a line, key or record was bad and left out ("Some data not loaded")
#define VYR_SPRITE_DATA_NO_SHAPE_LOADER 0x2000u // no shape loader was given: rows and records loaded, shapes not
#define VYR_SPRITE_DATA_SHAPE_NOT_MADE 0x8000u  // the shape loader left a shape's host image null
#define VYR_SPRITE_DATA_CONTENT_NOT_LOADED 0x80000u // records, rows, shapes or entries left out, each named in the manager's load report (16 is set too)

#define VYR_SPRITE_DATA_ROW_SIZE 48u          // the header user word of a sprite-data package
#define VYR_SPRITE_RIBBON_ROW_SIZE 64u        // bytes of one "ribbon_data" row
#define VYR_SPRITE_RIBBON_SEGMENT_SIZE 16u    // bytes of one "ribbon_segment_data" row
#define VYR_SPRITE_RIBBON_PROPERTY_SIZE 68u   // bytes of one "ribbon_properties" row

// Makes the host image of one stored shape and fills `image` (its host image pointer, size, frames);
// `name` is the shape's name, `bytes` the stored file (PNG or KTX2).
typedef void (*vyr_sprite_shape_loader)(const char* name, vyr_image_data_s* image, const void* bytes, uint64_t size, void* user_data);
