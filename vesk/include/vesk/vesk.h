// vesk: a Vulkan renderer built round a frame graph and bindless descriptors.
//
// This is the whole public interface: a caller includes this header and nothing else of the
// renderer. Every function and record below is named `vesk_` (public) or `yorp_` (the allocator,
// declared in yorp.h, which this header includes). Internal `vesk__` declarations live beside their
// sources under src/. A section still empty is a part of the renderer not built yet.
//
// Index of sections:
//   [SECTION] Host memory and containers
//   [SECTION] Objects, stores and handles
//   [SECTION] Backend operation table
//   [SECTION] Log, reports and validation messages
//   [SECTION] Device
//   [SECTION] Queues and execution timelines
//   [SECTION] Contexts and swapchain
//   [SECTION] Windows
//   [SECTION] Device memory and buffers
//   [SECTION] Bindless descriptors and set layouts
//   [SECTION] Samplers
//   [SECTION] Images and pixel formats
//   [SECTION] Bitmaps, image collections and atlases
//   [SECTION] Frame graph
//   [SECTION] Frame cycle
//   [SECTION] Command lists
//   [SECTION] Immediate commands
//   [SECTION] Shaders
//   [SECTION] Pipelines
//   [SECTION] Compute pipelines
//   [SECTION] Instance layers
//   [SECTION] Meshes
//   [SECTION] GUI backend
//   [SECTION] Profilers
//   [SECTION] Debug overlay
//   [SECTION] KTX textures
//   [SECTION] glTF models
//   [SECTION] MSDF fonts
//   [SECTION] Maths
//   [SECTION] Camera
//   [SECTION] Fixed-step timer
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "vesk/yorp.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Host memory and containers
//
// Every host allocation of the renderer comes from a yorp allocator (yorp.h): the device's or a
// context's. A text lives in the allocator its owner names, and is freed with it or explicitly.
//-------------------------------------------------------------------------------------------------

#define VESK_HASH_SEED 0xABCDEF99ull // the seed of the renderer's name, key and cache hashes

// Renderer text: a renderer vector of char (a 16-byte header before the characters) whose count
// includes the terminating zero. Null is no text; the empty string has count 1. Growth is exact.
typedef char* vesk_text_t;

uint64_t vesk_Hash(const void* data, uint64_t length, uint64_t seed); // XXH64 of the bytes; null or empty: the digest of empty input
// Texts: each returns 1, or 0 when memory runs out (the text is then left as it was). Formatting is
// done in the "C" locale, and its arguments must not point into the text being written.
int vesk_SetText(yorp_allocator* allocator, vesk_text_t* text, const char* string);    // copies string; a null string frees the text
int vesk_ResizeText(yorp_allocator* allocator, vesk_text_t* text, uint32_t size);      // count = size, growing to exactly size (8 for 1)
int vesk_SetTextf(yorp_allocator* allocator, vesk_text_t* text, const char* format, ...) __attribute__((format(printf, 3, 4))); // formats into the text
int vesk_SetTextfv(yorp_allocator* allocator, vesk_text_t* text, const char* format, va_list args); // vesk_SetTextf with a va_list
int vesk_AppendTextf(yorp_allocator* allocator, vesk_text_t* text, const char* format, ...) __attribute__((format(printf, 3, 4))); // formats onto the end
void vesk_FreeText(yorp_allocator* allocator, vesk_text_t* text);                      // frees the storage; the text becomes null
uint32_t vesk_TextLength(const char* text);                                            // characters before the zero; 0 for null
uint32_t vesk_TextSize(const char* text);                                              // the count, zero included; 0 for null
int vesk_GetFileModifiedTime(const char* path, uint64_t* out);                         // 1 with *out = modification time in ns; 0 when the file cannot be examined


//-------------------------------------------------------------------------------------------------
// [SECTION] Objects, stores and handles
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Backend operation table
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Log, reports and validation messages
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Device
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Queues and execution timelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Contexts and swapchain
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Windows
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Device memory and buffers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Bindless descriptors and set layouts
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Samplers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Images and pixel formats
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Bitmaps, image collections and atlases
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Frame graph
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Frame cycle
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Command lists
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Immediate commands
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Shaders
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Pipelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Compute pipelines
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Instance layers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Meshes
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] GUI backend
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Profilers
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Debug overlay
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] KTX textures
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] glTF models
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] MSDF fonts
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Maths
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Camera
//-------------------------------------------------------------------------------------------------


//-------------------------------------------------------------------------------------------------
// [SECTION] Fixed-step timer
//-------------------------------------------------------------------------------------------------

