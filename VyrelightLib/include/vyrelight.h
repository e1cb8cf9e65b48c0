// Vyrelight, the particle library: its whole public interface. A game or the editor includes this
// header and nothing else of the library; the headers under vyr/ are its parts (the records its
// functions take and the model's own operations) and may not be included on their own.
//
// Index
//   [SECTION] Core: memory, the context and its threads, containers, hashing, random numbers, maths
//   [SECTION] Library: effect libraries, descriptors and their tree, graphs, paths, forces, shapes,
//             bookmarks, effect templates
//   [SECTION] Files: loading, saving and refreshing effect libraries; packages, data files, streams
//   [SECTION] Stage and effects: stages and their updates, effects in a stage, effect control, user
//             spawn locations, what a tick produced
//   [SECTION] Sprite data: recording effects, the animation manager that plays them, sprite-data
//             packages
//   [SECTION] GPU: sprite instances, GPU particles, ribbon buffers, shape rows, colour ramps and
//             graph lookups for the host's shaders
//
// Conventions: the functions declared in this file (vyr_Name, vyrName) are the host's; the parts add
// the model's own operations (vyr__name), the library's internals, which its tests may look into; an
// editing tool includes vyrelight_editing.h, the interface it needs beyond a game's. A function given
// an object of the wrong kind (its tag does not match) does nothing; one given an effect handle that
// is no longer valid does nothing or gives its neutral result. Numbers in files are read and written in the "C"
// locale.
#pragma once

#define VYRELIGHT_H_INSIDE // lets the parts under vyr/ be included from here

// =================================================================================================
// [SECTION] Core
// =================================================================================================

#include "vyr/config.h"
#include "vyr/types.h"
#include "vyr/allocator.h"
#include "vyr/hash.h"

// ---- The block allocator: set-up ---------------------------------------------------------------
vyr_allocator* vyr_InitialiseAllocator(void* memory);                        // clears a control block in `memory`; null for null
vyr_allocator* vyr_InitialiseAllocatorWithPool(void* memory, size_t size);   // control block + the rest as the first pool; null when too small
vyr_allocator* vyr_InitialiseAllocatorForRemote(void* memory);               // as InitialiseAllocator with the remote size and merge callbacks
size_t vyr_AllocatorSize(void);                                              // bytes of the control block
void* vyr_GetPool(vyr_allocator* allocator);                                 // first pool of InitialiseAllocatorWithPool (the byte behind the control block)
void vyr_SetMinimumAllocationSize(vyr_allocator* allocator, uint64_t size);  // stores max(size, 16)
void vyr_SetBlockExtensionSize(vyr_allocator* allocator, uint64_t size);     // stores size rounded up to 8
void* vyr_AddPool(vyr_allocator* allocator, void* memory, size_t size);      // formats memory as a pool and files its block; returns memory (null when it cannot hold a minimum block)
void* vyr_AddRemotePool(vyr_allocator* allocator, void* block_memory, size_t block_memory_size); // add-pool callback, then AddPool
size_t vyr_CalculateRemoteBlockPoolSize(vyr_allocator* allocator, uint64_t remote_pool_size);    // local bytes to manage a remote range
bool vyr_RemovePool(vyr_allocator* allocator, void* pool);                   // only when the pool is one free block; false otherwise

// ---- The block allocator: allocating and freeing (null when nothing fits) -------------------------
void* vyr_Allocate(vyr_allocator* allocator, size_t size);                   // size rounded up to 8, at least 16
void* vyr_AllocateAligned(vyr_allocator* allocator, size_t size, size_t alignment); // alignment: power of two, at least 8; null otherwise
void* vyr_Reallocate(vyr_allocator* allocator, void* pointer, size_t size);  // null pointer allocates; size 0 frees and returns null
bool vyr_Free(vyr_allocator* allocator, void* pointer);                      // false for null (and for a block already free)
void* vyr_AllocateRemote(vyr_allocator* allocator, uint64_t remote_size);    // returns the block's extension address
bool vyr_FreeRemote(vyr_allocator* allocator, void* extension);              // frees the block whose extension AllocateRemote returned
void* vyr_BlockUserExtensionPtr(vyr_header* header);                         // the block's extension address
void* vyr_AllocationFromExtensionPtr(void* extension);                       // user pointer of the block owning the extension
void* vyr_PromoteLinearBlock(vyr_allocator* allocator, void* pointer, size_t used_size); // keeps used_size bytes, frees the tail

// ---- The block allocator: blocks, pools and statistics -------------------------------------------
bool vyr_SafeCopy(void* destination, const void* source, size_t length);     // copies when length fits destination's block
bool vyr_SafeCopyBlock(void* block, void* destination, const void* source, size_t length); // copies when the range ends inside `block`
bool vyr_SafeMemset(void* block, void* destination, int value, size_t length); // fills when the range ends inside `block`
void vyr_VerifyPool(vyr_allocator* allocator, void* pool);                   // walks the pool to its sentinel
void vyr_CreateMemorySnapshot(vyr_memory_snapshot* snapshot, void* pool);    // counts a pool's blocks (sentinel not counted)
void vyr_CreateMemorySnapshot(vyr_memory_snapshot* snapshot, vyr_header* first_block); // from a first block; counts the closing sentinel as in use
void vyrPrintMemoryBlocks(vyr_allocator* allocator, vyr_header* first_block, bool print_used); // prints the blocks from first_block on (the used ones too when asked) and their counts
uint64_t vyrGetNextPower(uint64_t n);                                        // power of two above n's highest bit; 1 for 0

// ---- The linear allocator -------------------------------------------------------------------------
bool vyr_InitialiseLinearAllocator(vyr_linear_allocator* linear, void* data, uint64_t capacity); // false (cleared) for null data or capacity <= 16
void* vyr_LinearAllocation(vyr_linear_allocator* linear, uint64_t size);    // 8-aligned bump in the first block of the chain with room
void vyr_ResetLinearAllocator(vyr_linear_allocator* linear);                // every offset of the chain to 0
uint64_t vyr_GetMarker(vyr_linear_allocator* linear);                       // the first block's offset
void vyr_ResetToMarker(vyr_linear_allocator* linear, uint64_t marker);      // sets the first block's offset
void vyr_SetLinearAllocatorUserData(vyr_linear_allocator* linear, void* data); // stores the host's pointer in the allocator
void vyr_AddNextLinearAllocator(vyr_linear_allocator* linear, vyr_linear_allocator* next); // appends at the chain's end
uint64_t vyr_GetLinearAllocatorCapacity(vyr_linear_allocator* linear);      // sum of the chain's capacities

// ---- The library's memory and hashing (the containers use them, so they come first) -------------------
vyr_allocator* vyrGetAllocator(void);                    // the current context's allocator; null before the library's memory is set up
void* vyrAllocate(size_t size);                          // null only when no pool can be added
void* vyrAllocateAligned(size_t size, size_t alignment); // with pool growth
void* vyrReallocate(void* pointer, size_t size);         // with pool growth; size 0 frees and returns null
bool vyrAddHostMemoryPool(size_t size);                  // one host pool big enough for size
uint64_t vyr_Hash(vyr_hasher_s* hasher, const void* data, uint64_t length, uint64_t seed); // XXH64: reset + feed + digest; hasher keeps the state

#include "vyr/containers.h"
#include "vyr/bucket_array.h"
#include "vyr/soa_buffer.h"
#include "vyr/random.h"
#include "vyr/maths.h"
#include "vyr/easing.h"
#include "vyr/color.h"
#include "vyr/work_queue.h"
#include "vyr/context.h"

// ---- Start, end and the context ---------------------------------------------------------------------
extern vyr_storage_s* vyrCurrentContext;  // the context every call works in
extern const char* vyrStringVersion;      // "Alpha 38"
vyr_storage_s* vyr_BeginVyrelight(uint32_t thread_count, size_t memory_size, const vyr_host_allocator_s* host); // starts the workers; null when running or the host record is incomplete
void vyr_EndVyrelight(void);                                     // stops the threads, frees everything, reports leaks, gives the memory back
vyr_storage_s* vyr_InitialiseVyrelightMemory(size_t size, const vyr_host_allocator_s* host); // builds the context (or returns the existing one)
vyr_storage_s* vyr_GetContext(void);                             // the current context; null before the library's memory is set up
bool vyr_SetContext(vyr_storage_s* context, const vyr_host_allocator_s* host); // makes a built context current; false for null or an incomplete host record
void vyr_SetColorRampFormat(uint32_t format);                    // the colour-ramp pixel format of the current context
void vyr_GetVersion(vyr_version_s* version);                     // the library's version numbers and label

// ---- Worker threads ------------------------------------------------------------------------------------
void vyr_ResumeVyrelight(void);          // starts the workers (when stopped)
void vyr_SuspendVyrelight(void);         // drains, stops and joins every library thread (when running)
bool vyr_InitialiseThreads(vyr_storage_s* context); // creates the requested workers for that context's pool
void vyr_DrainAllThreadWork(void);       // waits until no registered stage is updating
void vyrEndThread(vyr_work_queue_s* queue, void* data); // a job that does nothing; wakes workers when stopping
uint32_t vyr_HardwareConcurrency(void);  // online processors, 0 when unreadable
uint32_t vyr_HardwareConcurrencySafe(void); // the same, at least 1
uint32_t vyr_GetDefaultThreadCount(void);   // max(processors, 2) - 1
// The host's hook on the library's own threads: called first thing on each worker and each stage's
// update thread, on that thread, with its name (VYR_WORKER_THREAD_NAME, VYR_STAGE_THREAD_NAME), so the
// host can give them what it gives its own threads (an alternate signal stack for a crash handler, a
// profiler's registration). Process-wide; set it before vyr_BeginVyrelight for the workers to get it.
#define VYR_WORKER_THREAD_NAME "vyr worker"
#define VYR_STAGE_THREAD_NAME "vyr stage"
typedef void (*vyr_thread_start_callback)(const char* name, void* user_data);
void vyr_SetThreadStartCallback(vyr_thread_start_callback callback, void* user_data); // null: no hook

// ---- Text and random numbers ------------------------------------------------------------------------
// printf-style formatting that never writes more than `size` bytes. With a buffer: at most size - 1
// characters and a NUL, returning the characters written (size - 1 when cut; after an encoding
// error, the characters that stand before the NUL). With a null buffer: writes nothing and returns
// the full length (0 on an encoding error). Formats in the "C" locale whatever the process's is.
int vyr_FormatString(char* buffer, size_t size, const char* format, va_list args);
vyr_random_s vyr_CreateRandom(uint32_t seed);                          // state (seed, 2*seed) advanced one step
void vyr_RandomReseed(vyr_random_s* random, uint64_t seed);            // the same with a 64-bit seed
void vyr_RandomReseed2(vyr_random_s* random, uint64_t seed0, uint64_t seed1); // state (seed0, seed1) advanced one step
void vyr_RandomReseedTime(vyr_random_s* random);                       // seeded from two real-time clock readings
inline void vyr_AdvanceRandom(vyr_random_s* random);                   // one step
inline float vyr_GenerateRandom(vyr_random_s* random);                 // one step; the output times 2^-64, in [0, 1]
inline float vyr_RandomRangeZeroToMax(vyr_random_s* random, float max); // draw * max
inline float vyr_RandomRangeFromTo(vyr_random_s* random, float from, float to); // to - draw * (to - from)
inline int32_t vyr_RandomRangeFromToInt(vyr_random_s* random, int32_t from, int32_t to); // trunc(draw * (to - from + 1) + from)
inline uint32_t vyr_RandomRangeZeroToMaxUInt(vyr_random_s* random, uint32_t max); // trunc(draw * max)
inline int32_t vyr_RandomRangeZeroToMaxInt(vyr_random_s* random, int32_t max);    // trunc(draw * max)
inline void vyr_AlterRandomSeedU64(vyr_random_s* random, uint64_t value); // s0 *= value, s1 += value; no step
inline void vyr_AlterRandomSeedU32(vyr_random_s* random, uint32_t value); // the same with a 32-bit value
inline float vyr_DegreesToRadians(float degrees);                      // degrees × 0.017453292
inline float vyr_RadiansToDegrees(float radians);                      // radians × 57.29578

// =================================================================================================
// [SECTION] Library
// =================================================================================================

#include "vyr/library.h"
#include "vyr/descriptor.h"
#include "vyr/bookmarks.h"
#include "vyr/graph.h"
#include "vyr/graph_sampling.h"
#include "vyr/graph_defaults.h"
#include "vyr/path.h"
#include "vyr/force.h"
#include "vyr/shapes.h"
#include "vyr/color_ramp.h"
#include "vyr/effect_template.h"
#include "vyr/effect_queries.h"
#include "vyr/tree_editing.h"
#include "vyr/property_access.h"
#include "vyr/name_tables.h"
#include "vyr/gpu_properties.h"
#include "vyr/control_profiles.h"

// ---- Libraries -------------------------------------------------------------------------------------
vyr_library_s* vyr_CreateLibrary(void);              // registered in the context; null without memory
void vyr_FreeLibrary(vyr_library_s* library);        // ignores null and objects without the library tag
bool vyr_LibraryIsInitialised(const vyr_library_s* library);      // the object carries the library tag
uint32_t vyr_GetLibraryErrorStatus(const vyr_library_s* library); // the VYR_LOAD_* flags of the load that made it; 0 when it loaded whole
uint32_t vyr_GetLibraryFileVersion(const vyr_library_s* library); // the "file_version" of the text it was loaded from

// ---- Descriptors and the tree -----------------------------------------------------------------------
vyr_effect_descriptor_s* vyr_CreateEffectDescriptor(uint32_t type); // not yet in a library; null without memory
uint32_t vyr_GetLibraryRootDescriptorCount(const vyr_library_s* library);                  // the roots: effects and folders
vyr_effect_descriptor_s* vyr_GetLibraryRootDescriptor(vyr_library_s* library, uint32_t i); // root i; null past the last
uint32_t vyr_GetDescriptorType(const vyr_effect_descriptor_s* descriptor);                 // vyr_effect_descriptor_type
const char* vyr_GetDescriptorName(const vyr_effect_descriptor_s* descriptor);              // its own name
const char* vyr_GetDescriptorPath(const vyr_effect_descriptor_s* descriptor);              // the names from its root joined with slashes
uint32_t vyr_GetDescriptorChildCount(const vyr_effect_descriptor_s* descriptor);           // its children: emitters, sub-effects, folder items
vyr_effect_descriptor_s* vyr_GetDescriptorChild(vyr_effect_descriptor_s* descriptor, uint32_t i); // child i; null past the last
vyr_effect_descriptor_s* vyr_GetLibraryDescriptor(vyr_library_s* library, const char* path); // the descriptor at a path ("Effect/Emitter"); null when none
bool vyr_IsValidDescriptorPath(vyr_library_s* library, const char* path);                  // the path names a descriptor
int vyr_ListEffectNames(vyr_library_s* library);                                           // prints "i) name" for every root; the last printf's result
vyr_emitter_path_s* vyr_GetEmitterPath(vyr_effect_descriptor_s* descriptor);               // null without a path
int vyr_GetDescriptorProperty(vyr_effect_descriptor_s* descriptor, const char* name, vyr_descriptor_property_s* answer); // a setting by its text key; 1 when answered
float vyr_ClearBaseLifetimeGraph(vyr_effect_descriptor_s* descriptor, float value);      // one node of value; returns the new maximum life
float vyr_ClearVariationLifetimeGraph(vyr_effect_descriptor_s* descriptor, float value); // one node of value; returns the new maximum life

// ---- Shapes --------------------------------------------------------------------------------------------
uint32_t vyr_GetLibraryImageCount(vyr_library_s* library);                        // the library's shapes
vyr_image_data_s* vyr_GetLibraryImage(vyr_library_s* library, uint32_t i);        // shape i, below the count
vyr_image_data_s* vyr_GetParticleShapesLibrary(vyr_library_s* library, uint32_t* count); // the shapes as one array; writes their count
void vyr_SetImagePointer(vyr_image_data_s* image, void* pointer); // the host's image of the shape
void* vyr_GetImagePointer(const vyr_image_data_s* image);         // the host's image; null when none was made
int vyr_GetImageWidth(const vyr_image_data_s* image);             // pixels of one frame
int vyr_GetImageHeight(const vyr_image_data_s* image);            // pixels of one frame
int vyr_GetImageFrameCount(const vyr_image_data_s* image);        // animation frames
vyr_image_format vyr_GetImageFormat(const vyr_image_data_s* image); // the stored file's format

// ---- Effect templates (a host's private copy of a library effect, with overrides) ------------------------
vyr_effect_template_s* vyr_CreateEffectTemplate(vyr_library_s* library, const char* path); // a private copy of the descriptor at path; null when the library has no such path
void vyr_FreeEffectTemplate(vyr_effect_template_s* effect_template); // out of its library's list, then the copy, both maps and the template; ignores null and other objects
void vyr_ResetTemplate(vyr_effect_template_s* effect_template); // releases the copy and every override; the template then has no effect
bool vyr_EffectTemplateIsMarkedForDeletion(const vyr_effect_template_s* effect_template); // its source is gone from the library
vyr_effect_descriptor_s* vyr_GetEffectFromTemplate(vyr_effect_template_s* effect_template); // the private copy, to add to a stage
vyr_effect_descriptor_s* vyr_GetEmitterFromTemplate(vyr_effect_template_s* effect_template, const char* path); // the copy's descriptor at path ("Effect/Emitter"); null when none
void vyr_SetTemplateUserDataAll(vyr_effect_template_s* effect_template, uint64_t user_data);  // every descriptor of the copy; drops the per-descriptor ones
void vyr_SetTemplateEffectUserData(vyr_effect_template_s* effect_template, uint64_t user_data); // the copy's effect
void vyr_SetTemplateUserData(vyr_effect_template_s* effect_template, const char* path, uint64_t user_data); // one descriptor; nothing when the path is not the template's
void vyr_SetTemplateEffectUpdateCallback(vyr_effect_template_s* effect_template, vyr_effect_update_callback callback); // called once per update of the effect
void vyr_SetEffectTemplateWarmupTime(vyr_effect_template_s* effect_template, float warmup_time); // the copy's warm-up time
void vyr_EnableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path);  // sets the emitter's enabled flag
void vyr_DisableTemplateEmitter(vyr_effect_template_s* effect_template, const char* path); // clears it
void vyr_SetTemplateSingleSpawnAmount(vyr_effect_template_s* effect_template, const char* path, uint32_t amount); // the emitter's spawn_amount
void vyr_ScaleTemplateGlobalMultiplier(vyr_effect_template_s* effect_template, uint32_t graph_index, float scale); // global graph := the source effect's times scale
void vyr_ScaleTemplateEmitterGraph(vyr_effect_template_s* effect_template, const char* path, uint32_t graph_index, float scale); // emitter graph := the library emitter's times scale
void vyr_SetTemplateEmitterGPUCapacity(vyr_effect_template_s* effect_template, const char* path, uint32_t capacity); // GPU particle capacity of the emitter
void vyr_SetTemplateEmitterGPUKey(vyr_effect_template_s* effect_template, const char* path, uint32_t key); // GPU key of the emitter
bool vyr_IsFiniteEffect(vyr_effect_template_s* effect_template);        // the template's copy ends by itself
float vyr_GetEffectLifetime(vyr_effect_template_s* effect_template);    // milliseconds the template's copy runs; 0 when it never ends
// Bookmarks of a template's own copy of the effect.
uint32_t vyr_GetBookmarkCount(const vyr_effect_template_s* effect_template);                   // bookmarks in use
float vyr_GetBookmarkTime(const vyr_effect_template_s* effect_template, uint32_t index);       // 0 above 7
const char* vyr_GetBookmarkName(const vyr_effect_template_s* effect_template, uint32_t index); // "" above 7
uint32_t vyr_GetBookmarkIndex(const vyr_effect_template_s* effect_template, const char* name); // VYR_NONE when none
bool vyr_BookmarkIndexIsValid(uint32_t index);                                                 // 0 to 7

// =================================================================================================
// [SECTION] Files
// =================================================================================================

#include "vyr/stream.h"
#include "vyr/files.h"
#include "vyr/package.h"
#include "vyr/data_file.h"
#include "vyr/library_reader.h"
#include "vyr/library_loader.h"
#include "vyr/library_writer.h"
#include "vyr/library_refresh.h"

// ---- Loading ------------------------------------------------------------------------------------------
vyr_library_s* vyr_LoadEffectLibrary(const char* path, vyr_shape_loader_callback shape_loader, vyr_uv_lookup_callback uv_lookup, void* user_data); // a package file or a library folder; the result flags in the error status; null only without memory
vyr_library_s* vyr_LoadEffectLibraryFromMemory(const void* bytes, uint32_t size, vyr_shape_loader_callback shape_loader, vyr_uv_lookup_callback uv_lookup, void* user_data); // a package image, read where it lies (the bytes must stay unchanged until it returns); flags as above
uint32_t vyr_ValidateEffectPackage(const char* path); // the result flags the open checks give, without building a library
uint32_t vyr_GetShapeCountInLibrary(const char* path); // the shape frames a library package declares; VYR_SHAPE_COUNT_NO_LIBRARY without "data.txt"
// What a load left out (VYR_LOAD_CONTENT_NOT_LOADED, VYR_LOAD_SOME_DATA_NOT_LOADED, VYR_LOAD_SHAPE_ERROR): the
// items by name, and one message for them, a line each ("shape \"smoke\" (file \"smoke.png\"): its file is not in the
// library (line 4)"), ending with the count of lines of the text that could not be read; empty when the load left nothing out.
uint32_t vyr_GetLibraryUnloadedCount(const vyr_library_s* library); // the items listed (the first VYR_MAX_LISTED_UNLOADED)
const vyr_unloaded_item_s* vyr_GetLibraryUnloadedItem(const vyr_library_s* library, uint32_t i); // item i; null past the last
// The message (vyr_DescribeLoadReport of the library's report), cut to fit `capacity` (ended by a NUL); returns
// the characters the whole message has. Why a load failed: vyr_DescribeLoadResult of its error status.
uint32_t vyr_DescribeLibraryLoad(const vyr_library_s* library, char* text, uint32_t capacity);

// ---- Saving --------------------------------------------------------------------------------------------
vyr_stream_s* vyr_BuildEffectLibraryPackage(vyr_library_s* library, const vyr_library_save_info_s* info); // the checked package file's bytes in a new stream (vyr__free_stream it), written nowhere; null on any failure
vyr_stream_s* vyr_BuildRecoveryPackage(uint32_t library_version, vyr_stream_s* text, const vyr_package_entry_name_s* names, uint32_t name_count,
                                       const vyr_shape_bytes_s* shapes, uint32_t shape_count); // the recovery package vyr_BuildEffectLibraryPackage builds, from a library text made before (no library read; the text's block is taken, the stream left empty); null on any failure
bool vyr_SaveEffectLibraryPackage(vyr_library_s* library, const char* path, const vyr_library_save_info_s* info); // builds, checks and safely writes the package; false (old file intact) on any failure
bool vyr_SaveEffectLibraryFolder(vyr_library_s* library, const char* folder, const vyr_library_save_info_s* info, vyr_save_error_t* error); // writes "effects.txt" and "shapes/"; false with the reason in error
vyr_stream_s* vyr_StreamLibraryData(vyr_library_s* library, const vyr_package_entry_name_s* names, uint32_t name_count, const vyr_library_save_info_s* info); // the whole library text in a new stream (vyr__free_stream it), names as vyr_MakePackageEntryNames or vyr_NameShapeFiles make them; null when memory ran out or the tree nests too deep
bool vyr_StreamEffects(vyr_effect_descriptor_s* descriptor, vyr_library_s* library, vyr_stream_s* stream); // one root item: an effect or a folder section; other types and hidden items write nothing
// The library text in pieces, as vyr_StreamLibraryData writes it whole: the head (version lines and the shapes
// section), then vyr_StreamEffects of every visible root item in order, then the end line.
bool vyr_StreamLibraryHead(vyr_library_s* library, const vyr_package_entry_name_s* names, uint32_t name_count, const vyr_library_save_info_s* info, vyr_stream_s* stream); // appends the head; false when memory ran out
bool vyr_StreamLibraryEnd(vyr_stream_s* stream); // appends the end line; false when memory ran out
bool vyr_SaveSingleEffect(vyr_effect_descriptor_s* effect, vyr_library_s* library, vyr_stream_s* stream); // one effect section with its visible children
bool vyr_SaveEmitter(vyr_effect_descriptor_s* emitter, vyr_library_s* library, vyr_stream_s* stream); // one emitter section with its visible sub-effects
bool vyr_SaveRibbonEmitter(vyr_effect_descriptor_s* ribbon, vyr_library_s* library, vyr_stream_s* stream); // one ribbon emitter section with its visible sub-effects
bool vyr_StreamShapeLine(const vyr_image_data_s* shape, const char* entry_name, const void* bytes, uint64_t size, vyr_stream_s* stream); // one line of the shapes section; bytes detect a format of 0
void vyr_CollectSavedShapes(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<uint32_t>* out); // indexes into the library's shapes, in order, without the unused default shape
void vyr_MakePackageEntryNames(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<vyr_package_entry_name_s>* out); // unique entry names of the saved shapes; never "data.txt", "stats.struct" or a notes name
void vyr_NameShapeFiles(vyr_library_s* library, const vyr_library_save_info_s* info, vyr_vector_t<vyr_package_entry_name_s>* out); // unique, file-system-safe file names of the saved shapes
bool vyr_IsLibraryShapeKey(vyr_library_s* library, const vyr_library_save_info_s* info, uint64_t key); // whether bytes hashing to `key` are a shape of the library to a folder save: it writes over or removes such a shape file, and keeps any other

// ---- Refreshing from the files on disk ----------------------------------------------------------------
void vyr_RefreshLibrary(vyr_library_s* library, vyr_shape_loader_callback shape_loader, vyr_uv_lookup_callback uv_lookup,
                        vyr_shape_remover_callback shape_remover, void* user_data, vyr_refresh_result_s* result); // merges the library's file or folder into it; the outcome only in result; a non-null uv_lookup becomes the library's first
uint32_t vyr_RefreshShape(vyr_library_s* library, const char* name, uint32_t allow_resize, uint32_t frame_count, vyr_shape_loader_callback shape_loader,
                          vyr_shape_remover_callback shape_remover, void* user_data); // reads the shape's file again from the library's package or folder
uint32_t vyr_RefreshShapeFromMemory(vyr_library_s* library, const char* name, const void* data, uint32_t size, uint32_t allow_resize, uint32_t frame_count,
                                    vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover, void* user_data); // the same with bytes the caller keeps

// =================================================================================================
// [SECTION] Stage and effects
// =================================================================================================

#include "vyr/path_set_records.h"
#include "vyr/stage_records.h"
#include "vyr/stage.h"
#include "vyr/stage_services.h"

// ---- Stages --------------------------------------------------------------------------------------------
vyr_stage_info_s* vyr_CreateStageInfo(vyr_stage_info_s* info, uint32_t order_effects); // fills the defaults; order_effects only for 1
vyr_stage_s* vyr_CreateStage(vyr_stage_info_s info);          // a new empty stage; null when its memory cannot be had
void vyr_FreeStage(vyr_stage_s* stage);                       // stops its update thread, frees everything, leaves the registry; ignores objects without the stage tag
void vyr_ClearStage(vyr_stage_s* stage, bool free_memory);    // drops every effect; invalidates every handle
void vyr_ReconfigureStage(vyr_stage_s* stage, uint32_t sort_passes); // clears and gives the particle memory back
void vyr_SetStageWorkQueueSizes(vyr_stage_s* stage, uint32_t spawn_entries, uint32_t control_entries, uint32_t age_entries); // grows, never shrinks, the job capacities
void vyr_FreeParticleListsMemory(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor); // frees banks and lists pooled for a descriptor and below it
void vyr_FreeEffectListsMemory(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor);   // the same for every emitter under an effect or folder

// ---- A stage's switches, camera, seed and spawn callback --------------------------------------------
// The switches and the camera do not wait for the update thread: a change made while a run of ticks
// is under way may be seen from any of its ticks on.
void vyr_ToggleStageOrderEffects(vyr_stage_s* stage, bool on);   // orders the active effects by sort key and depth each tick (flag 0x80000)
void vyr_ForceStageSingleThreaded(vyr_stage_s* stage, bool on);  // runs ticks on the updating thread, sort, age and GPU jobs inline (flag 0x1000)
void vyr_KeepBoundingBoxesUpdated(vyr_stage_s* stage, bool on);  // keeps every effect's bounding box updated (flag 0x20000)
void vyr_DisableStageSpawning(vyr_stage_s* stage, bool off);     // switches spawning off for the whole stage, or back on (flag 0x2)
void vyr_UpdateStageBaseValues(vyr_stage_s* stage);              // the next tick refreshes the base values (flag 0x40)
void vyr_SetStageCamera(vyr_stage_s* stage, const vyr_vec3_t* forward, const vyr_vec3_t* position); // the camera for camera-facing sprites and depth order
void vyr_SetStageSeed(vyr_stage_s* stage, uint64_t seed);        // re-seeds both generators alike; seed 0 counts as 0xFFFFFFFF
void vyr_SetStageSpawnCallback(vyr_stage_s* stage, vyr_spawn_callback callback, void* user_data); // waits, then stores the host's spawn callback

// ---- Updating a stage ------------------------------------------------------------------------------
// An update hands a run of ticks to the stage's own thread and returns at once, or runs them on the
// calling thread when the stage is single-threaded, the library has no worker threads, or the thread
// cannot be created. Readers of the output wait with vyr_CompleteStageWork first.
void vyr_UpdateStage(vyr_stage_s* stage, double elapsed_ms);                        // one tick with output
void vyr_UpdateStageSubSteps(vyr_stage_s* stage, double elapsed_ms, uint32_t ticks); // `ticks` ticks of elapsed_ms each, the last two with output; nothing at all for 0
void vyr_UpdateStageSubStep(vyr_stage_s* stage, double elapsed_ms, bool output);    // one tick, with output when asked
void vyr_CompleteStageWork(vyr_stage_s* stage);                                     // blocks until the update thread has finished the ticks it was handed

// ---- Effects in a stage -----------------------------------------------------------------------------
// Effect handles are (generation << 16) | slot; a handle of an earlier life of a slot no longer matches.
uint32_t vyr_AddEffectTemplateToStage(vyr_stage_s* stage, vyr_effect_template_s* effect_template); // adds the template's own copy of its effect; 0xFFFFFFFF when refused
uint32_t vyr_AddRawEffectToStage(vyr_stage_s* stage, void* raw_effect); // adds nothing; always 0
bool vyr_EffectIDIsValid(uint32_t effect_handle);                       // not VYR_INVALID_EFFECT_HANDLE (no stage is consulted)
void vyr_SoftExpireEffect(vyr_stage_s* stage, uint32_t effect_handle);  // no more spawning; ends once its emitters have run out
void vyr_HardExpireEffect(vyr_stage_s* stage, uint32_t effect_handle);  // the effect is removed by the next purge or tick
void vyr_SoftExpireAll(vyr_stage_s* stage);                             // every effect of the current list stops spawning
bool vyr_IsEffectExpired(vyr_stage_s* stage, uint32_t effect_handle);   // hard-expired, or the handle is no longer valid
void vyr_SetEffectSortKey(vyr_stage_s* stage, uint32_t effect_handle, uint32_t key);  // waits; moves its ribbon emitters to the key's buckets
uint32_t vyr_GetEffectSortKey(vyr_stage_s* stage, uint32_t effect_handle);            // 0 for an invalid handle
void vyr_SetEffectGPUKey(vyr_stage_s* stage, uint32_t effect_handle, uint32_t key);   // copied into its GPU emitter rows
uint32_t vyr_GetEffectGPUKey(vyr_stage_s* stage, uint32_t effect_handle);             // 0xFFFFFFFF for an invalid handle
void vyr_SetEffectUserData(vyr_stage_s* stage, uint32_t effect_handle, uint64_t data); // the host's value kept with the effect
void* vyr_GetEffectUserData(vyr_stage_s* stage, uint32_t effect_handle);               // the host's value; null when invalid
bool vyr_IsBookmarkCrossed(vyr_stage_s* stage, uint32_t effect_handle, uint32_t bookmark); // bookmark 0-7 crossed; false otherwise
void vyr_AdvanceEffectTime(vyr_stage_s* stage, uint32_t effect_handle, float milliseconds); // the next tick warms it up to its age + milliseconds
void vyr_SetWarmUpDeltaTime(vyr_stage_s* stage, double milliseconds);   // length of one warm-up step, kept between 1 ms and the tick's 240 ms

// ---- Effect control: placement and orientation -----------------------------------------------------
// The setters write the effect state without a lock: the host calls them between updates, while the
// update thread is idle; the next tick reads what they wrote.
void vyr_SetEffectPosition(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);  // places the effect
void vyr_SetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position); // places the effect at *position
void vyr_MoveEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);         // moves the effect by (x, y, z)
void vyr_MoveEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* offset);      // moves the effect by *offset
void vyr_TeleportEffect(vyr_stage_s* stage, uint32_t effect_handle, float x, float y, float z);     // places it; the next tick does not interpolate
void vyr_TeleportEffectVec3(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position); // the same from a vector
void vyr_GetEffectPositionVec3(vyr_stage_s* stage, uint32_t effect_handle, vyr_vec3_t* position);  // the host's position; *position untouched when invalid
void vyr_SetEffectPitch(vyr_stage_s* stage, uint32_t effect_handle, float radians);                // pitch, then the rotation from all three angles
void vyr_SetEffectYaw(vyr_stage_s* stage, uint32_t effect_handle, float radians);                  // yaw, then the rotation from all three angles
void vyr_SetEffectRoll(vyr_stage_s* stage, uint32_t effect_handle, float radians);                 // roll, then the rotation from all three angles
void vyr_SetEffectRotation(vyr_stage_s* stage, uint32_t effect_handle, const float* quaternion);    // x, y, z, w; the Euler angles are left as they are
void vyr_PointEffectAt(vyr_stage_s* stage, uint32_t effect_handle, vyr_effect_face face, float x, float y, float z); // turns the face toward a point

// ---- Effect control: multipliers ----------------------------------------------------------------------
void vyr_SetEffectLifeMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);           // particle lives
void vyr_SetEffectParticleWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);  // particle widths
void vyr_SetEffectParticleHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value); // particle heights
void vyr_SetEffectVelocityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);       // particle speeds
void vyr_SetEffectSpinMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);           // all three spin axes
void vyr_SetEffectIntensityMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);      // particle intensity
void vyr_SetEffectSplatterMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);       // splatter
void vyr_SetEffectWeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);         // particle weights
void vyr_SetEffectWidthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);          // emitter width, the host's from then on
void vyr_SetEffectHeightMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);         // emitter height, the host's from then on
void vyr_SetEffectDepthMultiplier(vyr_stage_s* stage, uint32_t effect_handle, float value);          // emitter depth, the host's from then on
void vyr_SetEffectOverallScale(vyr_stage_s* stage, uint32_t effect_handle, float value);             // overall scale, the host's from then on
void vyr_SetEffectBaseNoiseOffset(vyr_stage_s* stage, uint32_t effect_handle, float value);          // the noise offset its particles start from

// ---- User spawn locations ---------------------------------------------------------------------------------
// An effect with the flag `user_spawn_locations` spawns at places the host adds, moves, pauses and
// removes instead of at its own position. The calls take a 64-bit handle, (effect handle << 32) |
// (generation << 20) | index, and only write requests that the stage's next update applies; a set
// hands out at most 1,048,576 indexes.
#define VYR_SPAWN_LOCATION_SINGLE_TICK 0x1u  // vyr_AddSpawnLocation: the location lives for one update
#define VYR_SPAWN_LOCATION_NO_LIFETIME 0x2u  // vyr_AddSpawnLocation: the location lives until removed
uint64_t vyr_AddSpawnLocation(vyr_stage_s* stage, uint32_t effect_handle, const vyr_vec3_t* position, uint32_t flags); // a new location's handle; VYR_INVALID_SPAWN_LOCATION_HANDLE when refused
void vyr_RemoveSpawnLocation(vyr_stage_s* stage, uint64_t handle);  // gone at the next update; the handle is invalid at once
void vyr_ClearSpawnLocations(vyr_stage_s* stage, uint32_t effect_handle); // removes every location of the effect; all its handles become invalid
bool vyr_SpawnLocationIsValid(vyr_stage_s* stage, uint64_t handle);    // the handle names a live index
bool vyr_SpawnLocationIsSpawning(vyr_stage_s* stage, uint64_t handle); // valid, not paused and not soft-expired
void vyr_UpdateSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position);   // moves it; spawning spreads along the move
void vyr_TeleportSpawnLocation(vyr_stage_s* stage, uint64_t handle, const vyr_vec3_t* position); // moves it without spreading spawns along the way
void vyr_SetSpawnLocationRotation(vyr_stage_s* stage, uint64_t handle, float x, float y, float z, float w); // its rotation; components clamped to [-1, 1]
void vyr_SetSpawnLocationUserData(vyr_stage_s* stage, uint64_t handle, uint32_t user_data);       // the host's value kept with it
void vyr_PauseSpawnLocation(vyr_stage_s* stage, uint64_t handle);   // no spawning, age held
void vyr_ResumeSpawnLocation(vyr_stage_s* stage, uint64_t handle);  // undoes a pause
void vyr_SoftExpireSpawnLocation(vyr_stage_s* stage, uint64_t handle, float time_ms); // stops spawning, freed after time_ms (0 or less: the effect's expire time x its life factor); once only
void vyr_SetSpawnLocationLifeMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);           // particle lives at this location
void vyr_SetSpawnLocationParticleWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);  // particle widths at this location
void vyr_SetSpawnLocationParticleHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier); // particle heights at this location
void vyr_SetSpawnLocationVelocityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);       // particle speeds at this location
void vyr_SetSpawnLocationSpinMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);           // all three spin axes at this location
void vyr_SetSpawnLocationIntensityMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);      // particle intensity at this location
void vyr_SetSpawnLocationSplatterMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);       // splatter at this location
void vyr_SetSpawnLocationWeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);         // particle weights at this location
void vyr_SetSpawnLocationWidthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);          // emitter width at this location
void vyr_SetSpawnLocationHeightMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);         // emitter height at this location
void vyr_SetSpawnLocationDepthMultiplier(vyr_stage_s* stage, uint64_t handle, float multiplier);          // emitter depth at this location
void vyr_SetSpawnLocationNoiseOffset(vyr_stage_s* stage, uint64_t handle, float offset);                  // added to its particles' noise offset

// ---- What the last ticks produced -----------------------------------------------------------------------
// The buffer getters wait until the update thread is idle (vyr_CompleteStageWork) and then read; the
// counts read at once, so during a run of ticks they may belong to the run in progress. Instance rows
// are the 48-byte sprite instances (vyr_instance_s), the four depth layers one after another.
void* vyr_GetInstanceBuffer(vyr_stage_s* stage);                         // waits; the current buffer's first row
uint32_t vyr_GetInstanceCount(vyr_stage_s* stage);                       // waits; rows in the current buffer
void* vyr_GetInstanceBufferByLayer(vyr_stage_s* stage, uint32_t layer);  // waits; the layer's first row; null for a layer above 3
uint32_t vyr_GetInstanceCountByLayer(vyr_stage_s* stage, uint32_t layer); // waits; the layer's rows; 0 for a layer above 3
void* vyr_GetPreviousInstanceBuffer(vyr_stage_s* stage);                 // waits; the previous output's first row; null unless the stage keeps it
uint32_t vyr_GetPreviousInstanceCount(vyr_stage_s* stage);               // waits; rows of the previous output; 0 unless the stage keeps it
// Instances by effect; the layer is 0 to 3 and a larger one gives null, false or nothing.
void* vyr_GetEffectInstanceBuffer(vyr_stage_s* stage, uint32_t effect_handle, uint32_t layer, uint32_t* count); // its first instance of the layer; null (count untouched) when none can be given
void vyr_ResetInstanceBufferLoopIndex(vyr_stage_s* stage);               // the walks start again at the first effect
bool vyr_GetNextInstanceBuffer(vyr_stage_s* stage, uint32_t layer, void** instances, void** depth_lists, uint32_t* count); // waits; the next effect's instances of the layer and its two ordering lists of it
bool vyr_GetNextInstanceKeyRange(vyr_stage_s* stage, uint32_t layer, uint32_t* key, void** instances, uint32_t* count); // waits; the next run of effects with one sort key, as one range
uint32_t vyr_TotalSpriteCount(vyr_stage_s* stage);                       // rows in the current buffer, without waiting
uint32_t vyr_GetParticleCount(vyr_stage_s* stage);                       // instances after the last tick
uint32_t vyr_GetRibbonCount(vyr_stage_s* stage);                         // ribbons alive after the last tick
double vyr_GetUpdateTime(vyr_stage_s* stage);                            // the last tick's step in seconds
uint32_t vyr_GetEffectCount(vyr_stage_s* stage);                         // effects in the current active list
uint32_t vyr_GetEmitterCount(vyr_stage_s* stage);                        // particle emitters the last tick controlled
uint32_t vyr_GetFreeEffectCount(vyr_stage_s* stage);                     // effect slots given back and free for reuse

// =================================================================================================
// [SECTION] Sprite data
// =================================================================================================

#include "vyr/sprite_data.h"
#include "vyr/animation_manager.h"
#include "vyr/sprite_data_package.h"
#include "vyr/sprite_data_writer.h"

// ---- Recording ---------------------------------------------------------------------------------------
void vyr_RecordEffect(vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings, vyr_sprite_data_s* sprite_data,
                      vyr_stage_s* stage, const float* camera_position, float frame_rate); // records with a progress word of its own
void vyr_RecordTemplateEffect(vyr_effect_template_s* effect_template, vyr_stage_s* stage, const float* camera_position,
                              float frame_rate); // records the template's own copy into the library's record for it
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // null without a settings slot
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettingsByPath(vyr_library_s* library, const char* path); // null for an unknown path
// Queries over the recorded frame records (0 for a frame or layer outside the record).
uint32_t vyr_SpriteDataIndexOffset(const vyr_sprite_data_s* sprite_data, uint32_t frame, uint32_t layer); // first row of a layer of a frame
uint32_t vyr_SpriteDataEndIndex(const vyr_sprite_data_s* sprite_data, uint32_t frame, uint32_t layer);    // one past its last row
uint32_t vyr_RibbonDataIndexOffset(const vyr_sprite_data_s* sprite_data, uint32_t frame);                 // first ribbon row of a frame
uint32_t vyr_RibbonDataEndIndex(const vyr_sprite_data_s* sprite_data, uint32_t frame);                    // one past its last ribbon row
// Waits for the stage's update thread, then copies the position of instance row (index & 0x0FFFFFFF)
// of the previous instance buffer (when the stage keeps one) or the current one; out is left alone
// for a row outside the buffer.
void vyr_GetCapturedInstanceTransform(vyr_stage_s* stage, void* unused, uint32_t instance_index, float* out);

// ---- The animation manager: life and settings --------------------------------------------------------
vyr_animation_manager_s* vyr_CreateAnimationManager(uint32_t max_instances, uint32_t sprite_rows); // registered; null without memory
void vyr_FreeAnimationManager(vyr_animation_manager_s* manager);       // ignores null and objects without the manager tag
void vyr_ResetAnimationManager(vyr_animation_manager_s* manager);      // empty again for new sprite data; capacities, rate, callback and user data kept
void vyr_ClearAllAnimationInstances(vyr_animation_manager_s* manager); // every instance gone; offsets, metrics and list index kept
void vyr_SetAnimationManagerUserData(vyr_animation_manager_s* manager, uint64_t user_data); // handed back to the callback
void vyr_SetAnimationManagerInstanceCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback); // the one visibility callback
void vyr_SetAnimationManagerCullCallback(vyr_animation_manager_s* manager, vyr_animation_visibility_callback callback);     // the same callback

// ---- The animation manager: filling it -----------------------------------------------------------------
uint32_t vyr_LoadSpriteData(const char* path, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader, void* user_data); // a whole ".vyrsd" file into the manager (emptied first); result flags, 0 when everything loaded
uint32_t vyr_LoadSpriteDataFromMemory(const void* bytes, uint64_t size, vyr_animation_manager_s* manager, vyr_sprite_shape_loader shape_loader, void* user_data); // the same from a package image in memory
// What the last load into the manager left out (VYR_SPRITE_DATA_CONTENT_NOT_LOADED, VYR_SPRITE_DATA_SOME_NOT_LOADED): its
// report, and the report told as vyr_DescribeLibraryLoad tells a library's (cut to fit, the whole message's length returned).
const vyr_load_report_s* vyr_GetSpriteDataLoadReport(const vyr_animation_manager_s* manager); // null for no manager
uint32_t vyr_DescribeSpriteDataLoad(const vyr_animation_manager_s* manager, char* text, uint32_t capacity);
void vyr_AddSpriteData(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* effect, vyr_stage_s* stage, const float* camera_position, vyr_sprite_data_s* sprite_data); // appends one effect; null sprite data: the library's record, recorded on the stage first when missing
void vyr_AddEffectShapes(vyr_animation_manager_s* manager, vyr_effect_descriptor_s* descriptor); // copies the shapes of the subtree's emitters not yet held

// ---- The animation manager: instances and frames ----------------------------------------------------------
int32_t vyr_AddAnimationInstanceByKey(vyr_animation_manager_s* manager, uint64_t path_hash, uint32_t start_frame); // instance index, or -1
int32_t vyr_AddAnimationInstance(vyr_animation_manager_s* manager, const char* effect_path, uint32_t start_frame); // keyed by XXH64 of the path
vyr_animation_instance_s* vyr_GetAnimationInstance(vyr_animation_manager_s* manager, int32_t index); // null for an invalid index
bool vyr_AnimationIDIsValid(int32_t id);                                                             // id != -1
void vyr_SetAnimationPosition(vyr_animation_manager_s* manager, int32_t index, vyr_vec3_t position); // ignores an invalid index
void vyr_SetAnimationScale(vyr_animation_manager_s* manager, int32_t index, float scale);            // ignores an invalid index
void vyr_UpdateAnimationManager(vyr_animation_manager_s* manager, float elapsed_ms); // advances, loops, ends and culls, then rebuilds the buffers
void vyr_CycleAnimationManager(vyr_animation_manager_s* manager);                   // rebuilds the buffers at the current times, drawing every instance

// ---- The animation manager: what the GPU passes read -----------------------------------------------------
void vyr_UpdateAnimationManagerBufferMetrics(vyr_animation_manager_s* manager); // counts and sizes from the current arrays
vyr_animation_buffer_metrics_s* vyr_GetAnimationBufferMetrics(vyr_animation_buffer_metrics_s* out, vyr_animation_manager_s* manager); // copies the record; returns out
uint32_t vyr_GetTotalSpritesThatNeedDrawing(vyr_animation_manager_s* manager); // sprites of the visible rows, at the last update or cycle
uint32_t vyr_GetTotalRibbonsThatNeedDrawing(vyr_animation_manager_s* manager); // ribbons of the visible rows, at the last update or cycle
uint32_t vyr_GetTotalInstancesBeingUpdated(vyr_animation_manager_s* manager);   // instances of the current active list
uint32_t vyr_GetAnimationInstancesCount(vyr_animation_manager_s* manager);      // visible rows
void* vyr_GetAnimationInstancesBufferPointer(vyr_animation_manager_s* manager); // 64-byte visible rows
uint64_t vyr_GetAnimationInstancesSizeInBytes(vyr_animation_manager_s* manager); // visible rows x 64
uint64_t vyr_CalculateAnimationInstanceBufferSize(uint64_t n);                  // n x 64
void* vyr_GetOffsetsBufferPointer(vyr_animation_manager_s* manager);            // u32 sprite offsets
uint64_t vyr_GetOffsetsSizeInBytes(vyr_animation_manager_s* manager);           // sprite offsets x 4
uint64_t vyr_CalculateAnimationOffsetsBufferSize(uint64_t n);                   // n x 4
void* vyr_GetRibbonOffsetsBufferPointer(vyr_animation_manager_s* manager);      // u32 ribbon offsets
uint64_t vyr_GetRibbonOffsetsSizeInBytes(vyr_animation_manager_s* manager);     // ribbon offsets x 4
uint32_t vyr_GetTotalSpriteDataCount(vyr_animation_manager_s* manager);         // sprite rows held
void* vyr_GetSpriteDataBufferPointer(vyr_animation_manager_s* manager);         // 48-byte sprite rows
uint64_t vyr_GetSpriteDataSizeInBytes(vyr_animation_manager_s* manager);        // sprite rows x 48
vyr_vec2_t vyr_GetSpriteScale(const vyr_instance_s* sprite, vyr_vec2_t* out);   // width and height of a sprite row, also written to out
void* vyr_GetSpriteImagePointer(void);                                          // always null
uint32_t vyr_GetAnimationEmitterPropertyCount(vyr_animation_manager_s* manager); // emitter property rows
void* vyr_GetAnimationEmitterPropertiesBufferPointer(vyr_animation_manager_s* manager); // 32-byte rows
uint64_t vyr_GetAnimationEmitterPropertySizeInBytes(vyr_animation_manager_s* manager);  // emitter property rows x 32
void* vyr_GetAnimationRibbonPropertiesBufferPointer(vyr_animation_manager_s* manager);  // 68-byte rows
uint64_t vyr_GetAnimationRibbonPropertySizeInBytes(vyr_animation_manager_s* manager);   // ribbon property rows x 68
void* vyr_GetAnimationRibbonSegmentsBufferPointer(vyr_animation_manager_s* manager);    // 16-byte segments
uint64_t vyr_GetAnimationRibbonSegmentsSizeInBytes(vyr_animation_manager_s* manager);   // ribbon segments x 16
void* vyr_GetAnimationRibbonDataBufferPointer(vyr_animation_manager_s* manager);        // 64-byte ribbon rows
void* vyr_GetRibbonDataBufferPointer(vyr_animation_manager_s* manager);                 // the same
uint64_t vyr_GetAnimationRibbonDataSizeInBytes(vyr_animation_manager_s* manager);       // ribbon rows x 64
void* vyr_GetAnimationRibbonGroupsBufferPointer(vyr_animation_manager_s* manager);      // 40-byte ribbon groups
uint32_t vyr_GetAnimationRibbonGroupCount(vyr_animation_manager_s* manager);            // one group per distinct segment count
bool vyr_AnimationManagerHasRibbons(vyr_animation_manager_s* manager);          // it holds a ribbon row
bool vyr_HasAnimatedShapes(vyr_animation_manager_s* manager);                   // an animated shape was in view at the last update or cycle
vyr_image_data_s* vyr_GetParticleShapesAnimationManager(vyr_animation_manager_s* manager, uint32_t* count); // the shapes; writes their count
uint32_t vyr_GetAnimationColorRampBitmapCount(vyr_animation_manager_s* manager); // bitmaps of its colour ramps
vyr_bitmap_s* vyr_GetAnimationColorRampBitmap(vyr_animation_manager_s* manager, uint32_t i); // null past the last
// Rebuilds the list's GPU shape rows from the manager's shapes and points the emitter and ribbon
// property rows whose shape is known at their shape's new first row.
void vyr_BuildAnimationManagerGPUShapeData(vyr_animation_manager_s* manager, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup);

// ---- Sprite-data packages (".vyrsd") -----------------------------------------------------------------------
uint32_t vyr_SaveSpriteDataPackage(vyr_library_s* library, vyr_animation_manager_s* manager, const char* path, const vyr_sprite_data_save_info_s* info); // records the marked root effects into the manager (reset first) and safely writes the package; VYR_SPRITE_SAVE_*
uint32_t vyr_RecordMarkedEffects(vyr_library_s* library, vyr_animation_manager_s* manager, const vyr_sprite_data_save_info_s* info); // resets the manager, adds the shapes of the marked root effects, numbers them and records each; the number of effects recorded
void vyr_NumberSpriteShapes(vyr_animation_manager_s* manager); // each shape's first index in the compute image array: a running sum of whole frame counts (at least 1 each)
void vyr_MakeSpriteShapeEntryNames(vyr_animation_manager_s* manager, vyr_vector_t<vyr_package_entry_name_s>* out); // one unique entry name per manager shape, in order, never a name of the package's own entries
bool vyr_StreamSpriteData(vyr_animation_manager_s* manager, const vyr_package_entry_name_s* names, uint32_t name_count, const vyr_sprite_data_save_info_s* info, vyr_stream_s* stream); // the whole "data.txt" text; false when memory ran out
vyr_stream_s* vyr_BuildSpriteDataPackage(vyr_animation_manager_s* manager, const vyr_sprite_data_save_info_s* info); // the package's bytes, built and checked, in a new stream (vyr__free_stream it); null on failure

// =================================================================================================
// [SECTION] GPU
// =================================================================================================

#include "vyr/instance.h"
#include "vyr/gpu_particle_rows.h"
#include "vyr/gpu_spawn_records.h"
#include "vyr/ribbon_rows.h"
#include "vyr/ribbon_buffers.h"

// ---- GPU particles ----------------------------------------------------------------------------------------
uint32_t vyr_GetEmitterGPUCapacity(vyr_effect_descriptor_s* descriptor);                        // 0 unless a run_on_gpu particle emitter; its setting, else its estimate in flight
void vyr_GetGPUParticleBufferSizes(vyr_gpu_particle_buffer_sizes_s* sizes, vyr_stage_s* stage); // the three regions for the stage's GPU capacity
bool vyr_GetGPUParticleFrame(vyr_stage_s* stage, vyr_gpu_particle_frame_s* frame);             // the tick's frame; false when taken already, none recorded or no GPU capacity
void vyr_CopyGPUParticleUpload(const vyr_gpu_particle_frame_s* frame, void* destination);       // the frame's rows at their upload offsets
void vyr_SetStageGPUSimulation(vyr_stage_s* stage, bool on);                                    // off: no new groups are taken
bool vyr_StageGPUSimulationIsOn(vyr_stage_s* stage);                                            // a range allocator and not switched off
vyr_gpu_particle_stats_s* vyr_GetGPUParticleStats(vyr_gpu_particle_stats_s* stats, vyr_stage_s* stage); // fills and returns stats
// Gives back the ranges groups moved out of whose moves were reported by frames up to `frame_number`
// (vyr_gpu_particle_frame_s::frame_number): call it once the GPU has finished every command of that
// frame, the copies out of the old ranges among them. Returns how many were given back.
uint32_t vyr_ReleaseGPUParticleRanges(vyr_stage_s* stage, uint32_t frame_number);

// ---- Ribbon buckets and dispatches ----------------------------------------------------------------------
vyr_ribbon_bucket_s* vyr_GetRibbonBuffers(vyr_stage_s* stage, uint32_t segment_count, uint32_t caller_key); // waits; the bucket of (caller key, segment count), null when absent
bool vyr_HasRibbonsToDraw(vyr_stage_s* stage);                                                        // waits; whether the last tick left live ribbons
void vyr_GetRibbonBufferInfo(vyr_ribbon_buffer_info_s* out, vyr_stage_s* stage, uint32_t segment_count, uint32_t caller_key); // zeroed, then the bucket's buffer info when it exists
void vyr_GenerateRibbonBufferInfo(vyr_ribbon_buffer_info_s* out, uint32_t segment_count);             // {2n + 2, 4n, 12n, 0, 0, 0, 0, 0}
void vyr_CreateRibbonDispatch(vyr_ribbon_dispatch_s* dispatch);                                  // every field zero
bool vyr_NextRibbonDispatch(vyr_stage_s* stage, vyr_ribbon_dispatch_s* dispatch);                // waits; the next bucket with live ribbons, its dispatch block written; false (iterator back to 0) at the end
void vyr_ResetRibbonDispatchIterator(vyr_stage_s* stage);                                        // the next walk starts at the first bucket
vyr_ribbon_dispatch_block_s* vyr_GetRibbonDispatchGlobals(const vyr_ribbon_dispatch_s* dispatch); // the step's dispatch block (the bucket's first 108 bytes); null before the first step

// ---- Ribbon batches (one or more stages copied into the host's staging buffers) ---------------------------
vyr_ribbon_buffer_requirements_s vyr_GetRibbonBufferRequirements(void); // waits for each registered stage in turn; their ribbon bytes summed
void vyr_BeginRibbonBatch(vyr_ribbon_batch_s* batch, void* segments, uint64_t segment_capacity, void* ribbons, uint64_t ribbon_capacity, void* emitters,
                          uint64_t emitter_capacity); // a batch over the host's staging memory, counts 0
bool vyr_AddStageToRibbonBatch(vyr_ribbon_batch_s* batch, vyr_stage_s* stage, vyr_ribbon_batch_totals_s* out); // waits; copies the stage's live ribbon data; false, nothing copied, when it does not fit
bool vyr_CopyRibbonDataToStagingBuffers(vyr_stage_s* stage, void* segments, void* ribbons, void* emitters); // waits; one stage into staging of the stage's maximum sizes
vyr_ribbon_batch_sizes_s* vyr_GetRibbonBatchSizes(vyr_ribbon_batch_sizes_s* out, const vyr_ribbon_batch_s* batch, uint32_t vertex_size); // the batch's bytes per buffer; vertex size 0 means 32
void vyr_CreateRibbonBatchDispatch(vyr_ribbon_dispatch_s* dispatch, const vyr_ribbon_batch_totals_s* totals); // a dispatch walk of a stage whose batch totals are given

// ---- Ribbon buffer sizes at most --------------------------------------------------------------------------
uint64_t vyr_GetSegmentBufferMaxSizeInBytes(vyr_stage_s* stage);                             // maximum segments x 16
uint64_t vyr_GetSegmentVertexBufferMaxSizeInBytes(vyr_stage_s* stage, uint32_t vertex_size); // (subdivisions + 1) x maximum segments x 2 x vertex size (32 for 0)
uint64_t vyr_GetSegmentIndexBufferMaxSizeInBytes(vyr_stage_s* stage);                        // subdivisions x 12 x maximum segments x 4
uint64_t vyr_GetRibbonBufferMaxSizeInBytes(vyr_stage_s* stage);                              // maximum ribbons x 48
uint64_t vyr_GetEmitterBufferMaxSizeInBytes(vyr_stage_s* stage);                             // maximum ribbon emitters x 416
uint64_t vyr_GetTotalSegmentBufferMaxSizeInBytes(void);                      // the segment buffer's, summed over every registered stage
uint64_t vyr_GetTotalSegmentVertexBufferMaxSizeInBytes(uint32_t vertex_size); // the vertex buffer's, summed over every registered stage
uint64_t vyr_GetTotalSegmentIndexBufferMaxSizeInBytes(void);                 // the index buffer's, summed over every registered stage
uint64_t vyr_GetTotalRibbonBufferMaxSizeInBytes(void);                       // the ribbon buffer's, summed over every registered stage
uint64_t vyr_GetTotalEmitterBufferMaxSizeInBytes(void);                      // the emitter buffer's, summed over every registered stage

// ---- Shape rows ----------------------------------------------------------------------------------------------
vyr_gpu_shapes_s* vyr_CreateGPUShapesList();                                 // a new empty list (alignment 16); null when out of memory
void vyr_FreeGPUShapesList(vyr_gpu_shapes_s* list);                          // frees the rows, then the list
void vyr_ClearGPUShapesList(vyr_gpu_shapes_s* list);                         // no rows; memory kept
uint32_t vyr_GetGPUShapesCount(vyr_gpu_shapes_s* list);                      // rows
uint32_t vyr_GetGPUShapesSizeInBytes(vyr_gpu_shapes_s* list);                // rows x 48
void vyr_AddGPUShape(vyr_gpu_shapes_s* list, vyr_gpu_image_data_s row);      // appends a row
vyr_gpu_image_data_s* vyr_GetGPUShape(vyr_gpu_shapes_s* list, uint32_t index); // row index, below the count
vyr_gpu_image_data_s* vyr_GetGPUShapesArray(vyr_gpu_shapes_s* list);         // the rows as one array
vyr_gpu_shapes_s* vyr_GetLibraryGPUShapes(vyr_library_s* library);           // the library's own list
void vyr_UpdateLibraryGPUImageData(vyr_library_s* library);                  // rebuilds the library's own rows, then the image indexes
void vyr_BuildLibraryGPUShapeData(vyr_library_s* library, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup); // one row per frame of each shape into list, UVs from the host's callback
void vyr_SetLibraryUVLookup(vyr_library_s* library, vyr_uv_lookup_callback uv_lookup); // the callback that gives each frame's UVs
void vyr_SetGPUImageTextureInfo(vyr_gpu_image_data_s* row, uint32_t texture_index, float x, float y, float z, float w); // a row's texture and UV rectangle

// ---- Colour ramps, particle properties and graph lookups ---------------------------------------------------
uint32_t vyr_GetColorRampBitmapCount(vyr_library_s* library);             // bitmaps of the library's colour ramps
vyr_bitmap_s* vyr_GetColorRampBitmap(vyr_library_s* library, uint32_t i); // bitmap i, below the count
void* vyr_GetBitmapData(vyr_bitmap_s* bitmap);           // its pixels
uint32_t vyr_GetBitmapWidth(const vyr_bitmap_s* bitmap);  // pixels
uint32_t vyr_GetBitmapHeight(const vyr_bitmap_s* bitmap); // pixels
uint64_t vyr_GetBitmapSize(const vyr_bitmap_s* bitmap);   // bytes of its pixels
uint64_t vyr_GetParticlePropertiesBufferSizeInBytes(vyr_library_s* library); // the library's GPU particle-property rows x 32
void* vyr_GetParticlePropertiesBuffer(vyr_library_s* library);               // the library's 32-byte GPU particle-property rows
const void* vyr_GetGPUGraphLookupsBuffer(void);                              // the context's 48-byte compute-node rows; null without a context
uint32_t vyr_GetGPUGraphLookupsBufferSizeInBytes(void);                      // reserved rows included
uint64_t vyr_GetGPUGraphLookupsGeneration(void);                             // changes whenever the rows may have changed; 0 without a context
