// KTX textures: a KTX 1 file read through the KTX 1 reader into one host buffer that holds every mip
// level (each level all its layers, one after the other), described as an image collection whose
// bitmap array has one record per mip level; and the bridge from the reader's format numbers to the
// formats the renderer uploads.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "vesk/vesk.h"

// The Vulkan format a KTX texture of reader format `format` is uploaded in: the same number for
// 1 to 184, except the scaled-integer formats, which no image can sample, and anything outside that
// range, which give 0 (not supported).
uint32_t vesk__convert_tktx_format(uint32_t format);

// Layers of a loaded texture: array elements x 6 for an array of cube maps, the elements for an
// array, 6 for a cube map, else 1.
uint32_t vesk__ktx_layer_count(uint32_t array_elements, uint32_t faces);

// Reads a KTX 1 file into `out` (cleared first): the format, one bitmap-array record per mip level
// (width, height, size and offset of the level in the pixel buffer; channels, bytes per pixel and
// stride 0), the pixel buffer, the layer count in texture_layer_count and the flags loaded | cube map
// (6 faces) | array (more than one array element). No copy regions yet. False, with a line on
// standard output saying why and `out` cleared, when the file cannot be opened ("Failed to open KTX
// file: <path>"), the reader refuses it ("Tiny_Ktx ERROR: <reason>"), its format is not supported or
// it is a 3D texture. The device is not used. Free the record with vesk_FreeImageCollection.
bool vesk__load_ktx(vesk_image_collection_t* out, vesk_device_t* device, const char* path);
// The same from an open stream, read from its current position; `name` names it in messages. The
// stream stays open.
bool vesk__load_ktx_stream(vesk_image_collection_t* out, vesk_device_t* device, FILE* file, const char* name);

// Fills `regions` (one per mip level of a loaded texture) with the copies of every level, all its
// layers, from the texture's pixel buffer into the image.
void vesk__ktx_copy_regions(const vesk_image_collection_t* texture, vesk_buffer_image_region_t* regions);
