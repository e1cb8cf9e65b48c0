// Packing image collections into the layers of an atlas: the skyline packer of stb_rect_pack places
// each image's rectangle (the image plus its spacing on every side), one layer after another.
#pragma once

#include <stdint.h>

#include <stb/stb_rect_pack.h>

#include "vesk/vesk.h"

// A uv rectangle as four 16-bit values, each the uv times 32767 truncated, u_min in the low bits.
uint64_t vesk__pack_uv(const float uv[4]);

// Layers of width x height needed to hold every rectangle, packing round after round (nodes = the
// node count of each round's packer). 0 when some rectangle can never be placed (larger than a layer)
// or more than VESK_ATLAS_MAX_LAYERS layers would be needed.
uint32_t vesk__calculate_texture_layers(const stbrp_rect* rects, uint32_t count, uint32_t width, uint32_t height,
                                        uint32_t node_count);

// Packs every image of the collection into layers of width x height: fills each region's place, uv
// and layer, the bitmap array (the layers' pixels) and one copy region per layer. False, after a
// console line saying why, when an image is larger than a layer, the images need more than
// VESK_ATLAS_MAX_LAYERS layers, the layer size is 0 or above VESK_ATLAS_MAX_SIDE, the format has no
// pixel size, or memory runs out; the collection's regions and layers are then left as they were.
bool vesk__pack_images(vesk_image_collection_t* collection, uint32_t width, uint32_t height);
