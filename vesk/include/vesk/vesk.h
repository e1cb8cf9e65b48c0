// vesk: a Vulkan renderer built round a frame graph and bindless descriptors.
//
// This is the renderer's core interface: a caller includes this header and nothing else of the
// renderer, plus, as Dear ImGui keeps its backends apart, vesk/vesk_imgui.h for drawing Dear ImGui
// with the renderer and vesk/vesk_glfw.h for GLFW windows. Every function and record below is named
// `vesk_` (public) or `yorp_` (the allocator, declared in yorp.h, which this header includes).
// Internal `vesk__` declarations live beside their sources under src/. Every GPU operation goes
// through the device's internal table of backend operations, whose one backend is Vulkan: callers
// never see the graphics API.
//
// Index of sections:
//   [SECTION] Host memory and containers
//   [SECTION] Objects, stores and handles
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

struct vesk_device_t;

// Host memory of a device's allocator, for callers that keep their own records there.
void* vesk_AllocateMemory(vesk_device_t* device, uint64_t size);                     // 16-byte aligned; null when it cannot be had even after growing
void vesk_FreeMemory(vesk_device_t* device, void* pointer);                          // null ignored
// A whole file as a renderer vector of bytes in the device allocator: vesk_TextSize gives its count
// (the file's size, plus the zero text mode appends). Null when the file cannot be read whole.
char* vesk_ReadEntireFile(vesk_device_t* device, const char* path, int text_mode);
void vesk_FreeFile(vesk_device_t* device, char* blob);                               // null ignored


//-------------------------------------------------------------------------------------------------
// [SECTION] Objects, stores and handles
//
// The renderer's objects are reached through pointers to its records, or, for objects kept in
// stores (images, image views, samplers, shaders, compute pipelines, uniform buffers, layers),
// through handles. A handle is checked before use: once its object is destroyed, or its slot
// reused by another object, the handle is stale and functions taking it do nothing.
//-------------------------------------------------------------------------------------------------

struct vesk_device_t;          // a renderer device: one GPU, its host memory and every device object
struct vesk_context_t;         // one rendering target of a device: a window, or headless
struct vesk_resource_store_t;  // slots of one kind of object, named by handles

// A handle: value bits 0-31 the slot index, bits 32-55 the slot's generation, bits 56-63 zero; with
// the store the slot belongs to. Passed by value. The null handle has value 0 and no store.
struct vesk_handle {
    uint64_t value;
    vesk_resource_store_t* store;
};
struct vesk_image_handle : vesk_handle {};          // names an image
struct vesk_shader_handle : vesk_handle {};         // names a shader
struct vesk_sampler_handle : vesk_handle {};        // names a sampler
struct vesk_compute_handle : vesk_handle {};        // names a compute pipeline
struct vesk_layer_handle : vesk_handle {};          // names an instance layer
struct vesk_uniform_buffer_handle : vesk_handle {}; // names a uniform buffer
static_assert(sizeof(vesk_handle) == 16 && sizeof(vesk_image_handle) == 16, "a handle is a value and a store pointer");

// The device's stores, by position.
enum vesk_device_store : uint32_t {
    vesk_device_store_images = 0,
    vesk_device_store_image_views = 1,
    vesk_device_store_image_view_arrays = 2,
    vesk_device_store_samplers = 3,
    vesk_device_store_shaders = 4,
    vesk_device_store_compute_pipelines = 5,
    vesk_device_store_count = 6,
};

int vesk_IsValidHandle(vesk_handle handle);                                // 1 when the handle names a live object of its store, else 0
uint32_t vesk_GetDeviceResourceCount(vesk_device_t* device, uint32_t store); // live objects in a device store (vesk_device_store); 0 past the last


//-------------------------------------------------------------------------------------------------
// [SECTION] Log, reports and validation messages
//
// A device appends every message to "vesk_log.txt" in its log folder, opening and closing the file
// for each line. Warnings and errors for the developer also go to standard output in bold yellow.
// Repeated renderer warnings are gathered into reports with a count; validation-layer messages can
// be kept in memory (the first text of each message id) and can stop an attached debugger.
//-------------------------------------------------------------------------------------------------

bool vesk_SetErrorLogPath(vesk_device_t* device, const char* folder);      // log to "<folder>/vesk_log.txt", started afresh with "Start of Log"; false when it cannot be created (the path stays set); a null folder turns the log off
const char* vesk_GetErrorLogPath(vesk_device_t* device);                   // the log file's path, or null when the device writes no log
bool vesk_ValidationEnabled(vesk_device_t* device);                        // the validation layer is on: false when it was not asked for, or was asked for but is not installed (creation then goes on without it)
uint32_t vesk_GetValidationErrorCount(vesk_device_t* device);              // distinct validation message ids collected (needs vesk_device_flag_log_to_memory)
// The first text that came with the index-th distinct validation message id collected, in the order
// they came; null past the last. It stays valid until vesk_ResetValidationErrors or the device's end.
const char* vesk_GetValidationMessage(vesk_device_t* device, uint32_t index);
void vesk_ResetValidationErrors(vesk_device_t* device);                    // forget every collected validation message
void vesk_AddDeviceValidationErrorDebugStop(vesk_device_t* device, int32_t message_id); // stop an attached debugger when this validation message arrives
void vesk_ClearDeviceValidationErrorDebugStops(vesk_device_t* device);     // no more debug stops
void vesk_PrintReports(vesk_context_t* context);                           // print the device's gathered warnings with their counts
uint32_t vesk_ReportCount(vesk_context_t* context);                        // distinct warnings gathered so far
void vesk_ResetReports(vesk_context_t* context);                           // forget every gathered warning
void vesk_OutputMemoryUsage(vesk_context_t* context);                      // print the device's host and GPU memory pools and their totals
// Prints every block in use of one pool of a host allocator (the pool's memory as it was handed to
// the allocator; yorp_GetPool gives the first) when print_each, then the counts of free, used,
// device, renderer and filtered blocks. Filters, 0 meaning any: the memory context (1 renderer or
// context, 2 device) and the command of a Vulkan host block's tag, and an object type code (the
// renderer's objects carry one, 0x27 for meshes say) that keeps only objects of that type.
void vesk_PrintMemoryBlocks(yorp_allocator* allocator, void* pool, bool print_each, uint32_t context_filter, uint32_t command_filter,
                            uint32_t type_code);


//-------------------------------------------------------------------------------------------------
// [SECTION] Device
//-------------------------------------------------------------------------------------------------

// Device flags: the builder's options, kept by the device.
enum vesk_device_flags : uint32_t {
    vesk_device_flag_cache_shaders = 0x1,            // keep compiled shaders on disk
    vesk_device_flag_fragment_stores = 0x2,          // request fragment stores and atomics
    vesk_device_flag_validation = 0x4,               // validation layer and debug messenger
    vesk_device_flag_synchronization_validation = 0x8, // travels with the validation flag
    vesk_device_flag_best_practices = 0x10,          // best-practices validation too
    vesk_device_flag_log_to_console = 0x20,          // validation messages also go to standard output
    vesk_device_flag_log_to_memory = 0x40,           // validation messages are also kept in memory
    vesk_device_flag_print_memory_info = 0x80,       // print memory information
    vesk_device_flag_force_legacy_render_pass = 0x100, // never use dynamic rendering
    vesk_device_flag_legacy_render_pass = 0x200,     // set by the device: classic render passes in use
    vesk_device_flag_memory_budget = 0x400,          // enable the memory-budget extension when present
};

// Optional GPU features: the words vesk_RequestDeviceFeature, vesk_DeviceSupports and
// vesk_DeviceFeatureEnabled take. The opt-in ones are enabled only when requested; the others
// whenever the GPU has them.
enum vesk_device_feature : uint32_t {
    vesk_device_feature_multi_draw_indirect = 0x1,
    vesk_device_feature_buffer_device_address = 0x2,
    vesk_device_feature_nonuniform_storage_buffer_indexing = 0x4,
    vesk_device_feature_nonuniform_uniform_buffer_indexing = 0x8,
    vesk_device_feature_nonuniform_storage_image_indexing = 0x10,
    vesk_device_feature_anisotropic_filtering = 0x20,
    vesk_device_feature_wireframe = 0x40,
    vesk_device_feature_image_cube_array = 0x80,
    vesk_device_feature_tessellation = 0x100,             // opt-in
    vesk_device_feature_geometry_shader = 0x200,          // opt-in
    vesk_device_feature_shader_int64 = 0x400,             // opt-in
    vesk_device_feature_fragment_stores_and_atomics = 0x800, // opt-in
    vesk_device_feature_nonuniform_sampled_image_indexing = 0x1000,
    vesk_device_feature_texture_compression_bc = 0x2000,
    vesk_device_feature_texture_compression_astc_ldr = 0x4000,
    vesk_device_feature_texture_compression_etc2 = 0x8000,
    vesk_device_feature_scalar_block_layout = 0x10000,
};

// A device is made in two steps: a builder collects the options, then vesk_EndDeviceBuilder makes
// the device (on the Vulkan backend: instance, GPU choice, logical device with all its queues, the
// device's stores and default objects). A builder is used once: vesk_EndDeviceBuilder consumes it,
// whether it succeeds or not. The setters store what they are given without checking it; path
// setters keep the caller's pointer until vesk_EndDeviceBuilder has copied it.
struct vesk_device_builder_t;

vesk_device_builder_t* vesk_BeginVulkanDeviceBuilder(uint32_t flags);               // a builder for a Vulkan device with vesk_device_flags; null when its memory cannot be had
void vesk_AddDeviceBuilderExtension(vesk_device_builder_t* builder, const char* name); // enable one more instance extension (the name is copied)
void vesk_AddDeviceBuilderExtensions(vesk_device_builder_t* builder, const char* const* names, uint32_t count); // the same for count names, in order
void vesk_RequestDeviceFeature(vesk_device_builder_t* builder, uint32_t bits);       // ask for vesk_device_feature bits (opt-ins are enabled only when asked for)
void vesk_AddDeviceBuilderValidation(vesk_device_builder_t* builder);                // validation layer, debug messenger and synchronization validation
void vesk_AddDeviceBuilderFullValidation(vesk_device_builder_t* builder);            // the same plus best-practices validation
void vesk_DeviceBuilderPrintMemoryInfo(vesk_device_builder_t* builder);              // print memory information
void vesk_DeviceBuilderEnableMemoryBudget(vesk_device_builder_t* builder);           // enable the memory-budget extension when the GPU has it
void vesk_DeviceBuilderLogToConsole(vesk_device_builder_t* builder);                 // validation messages also go to standard output
void vesk_DeviceBuilderLogToMemory(vesk_device_builder_t* builder);                  // validation messages are also kept (vesk_GetValidationErrorCount)
void vesk_DeviceBuilderLogPath(vesk_device_builder_t* builder, const char* path);    // folder of "vesk_log.txt" (default "./"); null: no log file
void vesk_DeviceBuilderForceLegacyRenderPass(vesk_device_builder_t* builder);        // never use dynamic rendering
void vesk_SetDeviceBuilderMemoryPoolSize(vesk_device_builder_t* builder, uint64_t bytes); // the device's host memory block (default 64 MiB)
void vesk_SetDeviceBuilderDedicatedImageThreshold(vesk_device_builder_t* builder, uint64_t bytes); // images this large or larger get memory of their own (default 4 MiB)
void vesk_SetDeviceBuilderCacheShaderPath(vesk_device_builder_t* builder, const char* path); // folder of compiled shaders (default "./spv/")
void vesk_DeviceBuilderCacheShaders(vesk_device_builder_t* builder);                 // keep compiled shaders on disk
vesk_device_t* vesk_EndDeviceBuilder(vesk_device_builder_t* builder);                // the device, or null (the log, and for some failures the console, say why); frees the builder

// What the chosen GPU and its driver say of themselves, as Vulkan reports them at bring-up. The
// texts are Vulkan's fixed-size fields, always NUL-terminated.
#define VESK_GPU_IDENTITY_TEXT_SIZE 256u
struct vesk_gpu_identity_t {
    char device_name[VESK_GPU_IDENTITY_TEXT_SIZE]; // "llvmpipe (LLVM ...)" and the like
    char driver_name[VESK_GPU_IDENTITY_TEXT_SIZE]; // the driver's own name ("llvmpipe")
    char driver_info[VESK_GPU_IDENTITY_TEXT_SIZE]; // the driver's version text ("Mesa 25.0.7 ...")
    uint32_t vendor_id;
    uint32_t device_id;
    uint32_t api_version;    // packed: major in bits 22-28, minor in bits 12-21, patch in bits 0-11
    uint32_t driver_version; // encoded as the vendor chooses
};

bool vesk_GetGPUIdentity(vesk_device_t* device, vesk_gpu_identity_t* identity);     // copies the chosen GPU's identity; false (identity zeroed) for a null device or before a GPU was chosen
bool vesk_DeviceSupports(vesk_device_t* device, uint32_t bits);                      // any of the vesk_device_feature bits is offered by the GPU
bool vesk_DeviceFeatureEnabled(vesk_device_t* device, uint32_t bits);                // any of the bits is enabled on the device

// The application's loop calls vesk_UpdateDevice once per pass, before it begins a frame: objects
// freed with the Free functions are destroyed by the next-but-one update, and never before the GPU
// has finished every submission made before they were freed.
uint32_t vesk_UpdateDevice(vesk_device_t* device);                                   // releases what is due; the number of deferred objects and buffers released
void vesk_DestroyDevice(vesk_device_t* device);                                      // waits for the GPU, destroys everything, reports leaks; the pointer is invalid afterwards
void vesk_ResetDevice(vesk_device_t* device);                                        // destroys everything but the instance and rebuilds the logical device and the device objects (contexts are destroyed)
int32_t vesk_WaitForIdleDevice(vesk_device_t* device);                               // waits until the GPU is idle: 0, or the Vulkan error
uint32_t vesk_GetMaxImageSize(vesk_context_t* context);                              // the largest 2D image side the GPU allows
vesk_device_t* vesk_GetContextDevice(vesk_context_t* context);                       // the device a context belongs to
uint32_t vesk_GetDeviceContextCount(vesk_device_t* device);                          // contexts of the device
vesk_context_t* vesk_GetDeviceContext(vesk_device_t* device, uint32_t index);        // a context by creation order; index must be below the count
bool vesk_ContextIsHeadless(vesk_context_t* context);                                // true for a context without a window
void* vesk_GetVKInstance(vesk_context_t* context);                                   // the VkInstance of the context's device
const void* vesk_GetVKAllocationCallbacks(vesk_context_t* context);                  // the VkAllocationCallbacks of the context's device


//-------------------------------------------------------------------------------------------------
// [SECTION] Queues and execution timelines
//
// An execution timeline is a timeline semaphore with the value last signalled or scheduled on it;
// frame graphs signal and wait on them. Each one made must be freed; the device reports those left.
//-------------------------------------------------------------------------------------------------

// Queue kinds, as bit masks (a family's capabilities, a graph's queue mask, an immediate command's
// queue). Per-queue state is indexed by bit position: 0 graphics, 1 compute, 2 transfer.
enum vesk_queue_kind : uint32_t {
    vesk_queue_kind_graphics = 0x1,
    vesk_queue_kind_compute = 0x2,
    vesk_queue_kind_transfer = 0x4,
    vesk_queue_kind_all = 0x7,
};

struct vesk_execution_timeline_t; // a timeline semaphore of a device and its value

vesk_execution_timeline_t* vesk_CreateExecutionTimeline(vesk_device_t* device);      // a new timeline at value 0; null when the semaphore cannot be made
void vesk_FreeExecutionTimeline(vesk_execution_timeline_t* timeline);                // destroyed as a deferred free (vesk_UpdateDevice); null and repeats ignored
vesk_execution_timeline_t* vesk_GetUtilityTimeline(vesk_context_t* context);         // the context's own timeline, made on first use; null when it cannot be made

// What the waits on the GPU report.
enum vesk_wait_status : int32_t {
    vesk_wait_done = 0,
    vesk_wait_timed_out = 1,
    vesk_wait_error = 2,
};

// Waits until the GPU has signalled the timeline's last value (signalled or scheduled), at most
// timeout_microseconds (UINT64_MAX: no limit; 0: only looks). An error for a null timeline.
vesk_wait_status vesk_WaitForSignal(vesk_execution_timeline_t* timeline, uint64_t timeout_microseconds);


//-------------------------------------------------------------------------------------------------
// [SECTION] Contexts and swapchain
//
// A context is one rendering target of a device: a window with its surface and swapchain, or a
// headless target for offscreen work. It has a host allocator of its own, its queue records, two
// frames in flight, and the stores of its uniform buffers and layers. A windowed context presents
// through one swapchain, rebuilt whole when the window's size or the vsync setting changes.
//-------------------------------------------------------------------------------------------------

struct vesk_window_data_t;     // Windows section
struct vesk_swapchain_t;       // the presentation images of a windowed context

// Flags of vesk_create_context_info_t.
enum vesk_context_info_flags : uint32_t {
    vesk_context_info_flag_vsync = 0x4,          // present in step with the display (FIFO)
    vesk_context_info_flag_headless = 0x8,       // no window, no swapchain
    vesk_context_info_flag_debug_overlay = 0x10,
    vesk_context_info_flag_gpu_profiler = 0x20,
    vesk_context_info_flag_cpu_profiler = 0x40,
};

// The defaults of a context's create info.
#define VESK_DEFAULT_CONTEXT_FRAME_GRAPH_BYTES 0x40000ull  // 256 KiB per frame-in-flight block for frame graphs
#define VESK_DEFAULT_CONTEXT_WIDTH 1280u                   // window and screen width
#define VESK_DEFAULT_CONTEXT_HEIGHT 768u                   // window and screen height
#define VESK_DEFAULT_CONTEXT_WINDOW_Y 50                   // window position from the top
#define VESK_DEFAULT_CONTEXT_SEMAPHORE_TIMEOUT_MS 250u     // one wait of the frame cycle
#define VESK_DEFAULT_CONTEXT_FENCE_WAIT_LIMIT_MS 10000u    // total wait before the frame cycle gives up
#define VESK_DEFAULT_CONTEXT_MEMORY_BYTES 0x800000ull      // 8 MiB of context host memory

// How a context is made. A zeroed record means the defaults: every field left 0 (or null) takes the
// default named beside it, so a caller sets only what it changes. The window fields are the
// caller's window placement, kept with the context; the renderer itself reads the window's sizes
// from its window data.
struct vesk_create_context_info_t {
    const char* title;                    // window title, also the swapchain's name ("Vesk Window"); kept by pointer
    uint64_t frame_graph_allocation_size; // bytes of each frame-in-flight block for frame graphs (VESK_DEFAULT_CONTEXT_FRAME_GRAPH_BYTES)
    uint32_t window_width, window_height; // VESK_DEFAULT_CONTEXT_WIDTH, VESK_DEFAULT_CONTEXT_HEIGHT
    int32_t window_x, window_y;           // 0, VESK_DEFAULT_CONTEXT_WINDOW_Y
    uint32_t screen_width, screen_height; // VESK_DEFAULT_CONTEXT_WIDTH, VESK_DEFAULT_CONTEXT_HEIGHT
    uint32_t semaphore_timeout_ms;        // one wait of the frame cycle (VESK_DEFAULT_CONTEXT_SEMAPHORE_TIMEOUT_MS)
    uint32_t fence_wait_limit_ms;         // total wait before the frame cycle gives up (VESK_DEFAULT_CONTEXT_FENCE_WAIT_LIMIT_MS)
    uint32_t swapchain_format;            // wanted surface format, a Vulkan format number (44, B8G8R8A8 unorm)
    uint32_t flags;                       // vesk_context_info_flags (none)
    uint64_t context_memory_size;         // the context's host memory block, from the device allocator (VESK_DEFAULT_CONTEXT_MEMORY_BYTES)
};

// A scissor rectangle in pixels (the layout of a Vulkan 2D rectangle): offset, then extent.
struct vesk_rect_t {
    int32_t x, y;
    uint32_t width, height;
};
// A viewport in pixels with its depth range (the layout of a Vulkan viewport).
struct vesk_viewport_t {
    float x, y, width, height, min_depth, max_depth;
};
static_assert(sizeof(vesk_rect_t) == 16 && sizeof(vesk_viewport_t) == 24, "laid out as the Vulkan records");
// A width and a height.
struct vesk_extent_t {
    uint32_t width, height;
};

void vesk_SetCreateInfo(vesk_context_t* context, const vesk_create_context_info_t* info);  // the context's copy of its create info, zero fields given their defaults (used by vesk_ResetContext)
void vesk_SetContextUserData(vesk_context_t* context, uint64_t user_data);                 // a value of the caller's, kept by the context
uint64_t vesk_GetContextUserData(vesk_context_t* context);                                 // the value given to vesk_SetContextUserData
// A windowed context on the window the data describes (vesk_implglfw_CreateWindow of vesk_glfw.h
// makes one); the data is copied, and a null info means every default. Null, with a console message,
// when the surface, the swapchain or anything else cannot be made.
vesk_context_t* vesk_CreateContext(vesk_device_t* device, const vesk_window_data_t* window, vesk_create_context_info_t* info);
// A context without a window; sets vesk_context_info_flag_headless in the caller's info (a null info
// means every default). Null on failure.
vesk_context_t* vesk_CreateHeadlessContext(vesk_device_t* device, vesk_create_context_info_t* info);
void vesk_DestroyContext(vesk_context_t* context);                                        // waits for the GPU, destroys everything the context made; null ignored
bool vesk_ResetContext(vesk_context_t* context, const vesk_window_data_t* window);       // rebuilds the context in place from its create info (a new window when given); false when that fails
uint32_t vesk_CurrentFIF(vesk_context_t* context);                                       // the current frame-in-flight slot, 0 or 1
void vesk_SetFrameInFlight(vesk_context_t* context, uint32_t frame_in_flight);           // makes a slot current, saving the one before
uint32_t vesk_RestoreFrameInFlight(vesk_context_t* context);                             // makes the saved slot current again; returns it
uint32_t vesk_ScreenWidth(vesk_context_t* context);                                      // the swapchain's width; 0 without a swapchain
uint32_t vesk_ScreenHeight(vesk_context_t* context);                                     // the swapchain's height; 0 without a swapchain
float vesk_ScreenWidthf(vesk_context_t* context);                                        // vesk_ScreenWidth as a float
float vesk_ScreenHeightf(vesk_context_t* context);                                       // vesk_ScreenHeight as a float
vesk_extent_t vesk_GetSwapChainExtent(vesk_context_t* context);                          // the swapchain's size; 0 x 0 without a swapchain
vesk_extent_t vesk_GetWindowExtent(vesk_context_t* context);                             // the swapchain size as of its last creation
void* vesk_NativeWindow(vesk_context_t* context);                                        // the native (X11) window of the context's window data
void* vesk_Window(vesk_context_t* context);                                              // the GLFW window of the context's window data
float vesk_DPIScale(vesk_context_t* context);                                            // framebuffer pixels per window unit, as of the last swapchain creation
void vesk_SetDPIScale(vesk_context_t* context, float scale);                             // overrides the DPI scale
// Vsync is a desired state: each asks for vsync on or off, and the swapchain follows at the next
// present (it is rebuilt with the matching present mode). Asking for the state already in effect,
// or asking twice, changes nothing; asking for the other state before the present cancels the request.
void vesk_EnableVSync(vesk_context_t* context);
void vesk_DisableVSync(vesk_context_t* context);
bool vesk_VSyncEnabled(vesk_context_t* context);                                         // vsync in effect now (a pending request not counted)
vesk_viewport_t* vesk_CreateViewport(vesk_viewport_t* viewport, float x, float y, float width, float height, float min_depth,
                                     float max_depth);                                   // fills viewport in that order; returns it
vesk_rect_t vesk_CreateRect2D(uint32_t width, uint32_t height, int32_t x, int32_t y);    // offset (x, y), extent (width, height)

vesk_swapchain_t* vesk_GetSwapchain(vesk_context_t* context);                           // the context's swapchain; null when headless (or after a failed rebuild)
uint32_t vesk_GetSwapchainFormat(vesk_swapchain_t* swapchain);                           // the chosen surface format (a Vulkan format number)
void vesk_SetSwapchainClearColor(vesk_context_t* context, float r, float g, float b, float a); // what a swapchain pass clears to; nothing without a swapchain
bool vesk_SwapchainWasRecreated(vesk_context_t* context);                                // the swapchain was rebuilt since the last frame began; false without one
void vesk_vk_SetWindowSurface(vesk_context_t* context, uint64_t surface);                 // gives the context a VkSurfaceKHR made elsewhere; the context destroys it with itself


//-------------------------------------------------------------------------------------------------
// [SECTION] Windows
//
// The renderer knows nothing of windowing systems: a window reaches it as a vesk_window_data_t,
// which holds native handles and a callback reporting the window's sizes. The GLFW flavour of that
// glue has a header of its own, vesk/vesk_glfw.h.
//-------------------------------------------------------------------------------------------------

// Reports the window's sizes: the framebuffer size in pixels and the window size in screen
// coordinates. Returns the framebuffer height reported.
typedef int32_t (*vesk_window_size_callback_t)(vesk_window_data_t* data, int32_t* framebuffer_width, int32_t* framebuffer_height,
                                               int32_t* window_width, int32_t* window_height);

// A window as the renderer sees it. A context keeps its own copy.
struct vesk_window_data_t {
    void* native_window;                   // the X11 window (vesk_NativeWindow)
    void* window;                          // the GLFW window (vesk_Window); null when the window could not be made
    void* native_display;                  // the X11 display
    void* reserved;                        // zero
    int32_t window_width, window_height;   // window size in screen coordinates
    int32_t last_framebuffer_width;        // the last framebuffer size that was at least 1 x 1 (0 until known)
    int32_t last_framebuffer_height;
    vesk_window_size_callback_t size_callback;
};


//-------------------------------------------------------------------------------------------------
// [SECTION] Device memory and buffers
//
// GPU memory comes from Vulkan in large device memory pools; buffer allocators hand out ranges of
// them. Requests with the same memory properties and pool kind (normal, small or image memory)
// share one allocator, whatever their usage. A buffer is such a range, which callers bind and copy.
// Registered allocators keep their pools until the device is destroyed. Uniform buffers are per
// context: one buffer per frame in flight.
//-------------------------------------------------------------------------------------------------

struct vesk_device_memory_pool_t;   // one Vulkan buffer over one Vulkan memory allocation
struct vesk_buffer_allocator_t;     // the ranges of a list of pools, for one kind of request
struct vesk_uniform_buffer_t;       // a uniform buffer record (a slot of its context's store)

// A request for buffer (or image) memory; vesk_CreateBufferInfo fills one for the common cases.
struct vesk_buffer_info_t {
    uint32_t image;                   // non-zero for image memory requests; 0 for buffers
    uint32_t usage;                   // Vulkan buffer usage flags
    uint32_t memory_properties;       // Vulkan memory property flags
    uint64_t alignment;               // image memory requests: the image's alignment
    uint32_t allocator_key;           // 0 for ordinary requests; another value keeps the requests apart in an allocator of their own
    uint32_t memory_type_bits;        // image memory requests: the memory types the image accepts
};

// A buffer: a range of a device memory pool, bound and copied at its offset in the pool's GPU
// buffer. Its record is the renderer's; callers hold the pointer creation returns.
struct vesk_buffer_t;

#define VESK_SMALL_BUFFER_THRESHOLD 65536ull // default size up to which buffers come from the small pools
#define VESK_SHARED_TRANSFER_LIMIT (4ull << 20) // transfer staging up to this size comes from the shared pools

// What a buffer is for: the usage bits vesk_CreateBufferInfo adds.
enum vesk_buffer_type : uint32_t {
    vesk_buffer_type_transfer_only = 0,
    vesk_buffer_type_vertex = 1,         // usage 0x80
    vesk_buffer_type_index = 2,          // 0x40
    vesk_buffer_type_uniform = 3,        // 0x10 (no transfer bits)
    vesk_buffer_type_storage = 4,        // 0x20
    vesk_buffer_type_storage_indirect = 5, // 0x120
    vesk_buffer_type_vertex_storage = 6, // 0xA0
    vesk_buffer_type_index_storage = 7,  // 0x60
};

// Where a buffer lives: the memory properties vesk_CreateBufferInfo asks for.
enum vesk_memory_type : uint32_t {
    vesk_memory_type_gpu_only = 0,       // 0x1 device local
    vesk_memory_type_cpu_to_gpu = 1,     // 0x6 host visible, host coherent
    vesk_memory_type_gpu_to_cpu = 2,     // 0xA host visible, host cached
};

// The pool size record of one kind of request.
struct vesk_buffer_pool_size_t {
    const char* name;                 // as given (not copied)
    uint64_t pool_size;               // bytes of each device memory pool; 0 means no record
    uint64_t minimum_allocation;      // smallest range handed out
};

// One buffer allocator's figures (vesk_GetBufferPoolUsages).
struct vesk_buffer_pool_usage_t {
    const char* name;
    uint32_t image_memory;            // 1 for an image-memory allocator
    uint32_t host_visible;            // 1 when the memory properties have host visible (0x2)
    uint32_t context_owned;           // 1 for an allocator of a context
    uint32_t pool_count;
    uint32_t blocks_in_use;
    uint64_t total_pool_bytes;
    uint64_t bytes_in_use;            // the sizes of the ranges in use
    uint32_t memory_properties;
    uint32_t pool_kind;               // 0 normal, 1 image memory, 2 small buffers
    uint32_t usage;
    uint32_t image_word;
    uint64_t alignment_word;
    uint32_t memory_type_bits;
    uint32_t allocator_key;
    uint64_t pool_size;
    uint64_t minimum_allocation;
    uint64_t alignment;
    uint64_t first_pool_sizes[16];    // sizes of the first 16 pools, 0 past the last
};

// The renderer's memory at a glance (vesk_GetMemoryUsage).
struct vesk_memory_usage_t {
    uint64_t device_capacity;         // device host allocator: pool bytes
    uint64_t device_in_use;           // and those not free
    uint64_t device_pool_count;
    uint64_t context_capacity;        // the context's host allocator
    uint64_t context_in_use;
    uint64_t context_pool_count;
    uint64_t buffer_pool_bytes;       // every buffer allocator's device memory
    uint64_t buffer_bytes_in_use;
    uint64_t dedicated_bytes;         // images with memory of their own, and dedicated buffers
    uint32_t dedicated_count;
    uint64_t arena_backing_bytes;     // transient arenas of the context
    uint64_t arena_bytes;
    uint32_t arena_count;
    uint32_t live_allocations;        // live Vulkan memory allocations of the device
    uint32_t max_allocations;         // the GPU's limit on them
};

#define VESK_MAX_BUDGET_HEAPS 16

// One memory heap's size, budget and usage.
struct vesk_memory_heap_budget_t {
    uint64_t size;
    uint64_t budget;
    uint64_t usage;
    uint32_t device_local;            // 1 for a device-local heap
};

// The GPU's memory budget (needs the memory-budget option and extension).
struct vesk_device_memory_budget_t {
    uint32_t valid;                   // 1 when filled
    uint32_t heap_count;              // at most 16
    vesk_memory_heap_budget_t heaps[VESK_MAX_BUDGET_HEAPS];
    uint64_t device_local_size;       // totals over the device-local heaps
    uint64_t device_local_budget;
    uint64_t device_local_usage;
};

// Pool sizes. Keys are (memory properties | pool kind << 32) and a second word (0 in every use).
void vesk_SetDevicePoolSize(vesk_device_t* device, const char* name, uint64_t first_key_word, uint64_t second_key_word,
                            uint64_t minimum_allocation, uint64_t pool_size); // inserts or replaces the record; the name is kept as given
vesk_buffer_pool_size_t vesk_GetDevicePoolSize(vesk_device_t* device, uint32_t memory_properties); // the normal-kind record; zeroed when absent
vesk_buffer_pool_size_t vesk_GetDevicePoolSizeKey(vesk_device_t* device, uint64_t key);          // by a ready key hash
vesk_buffer_pool_size_t vesk_GetDeviceImagePoolSize(vesk_context_t* context, const char* name);  // by the hash of a name
// Each rounds both values up to a power of two, then sets the record of "Device Buffers",
// "Small Device Buffers", "Host buffers" or "Small Host buffers".
void vesk_SetGPUBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size);
void vesk_SetGPUSmallBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size);
void vesk_SetStagingBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size);
void vesk_SetSmallHostBufferPoolSize(vesk_device_t* device, uint64_t minimum_allocation, uint64_t pool_size);

// Buffers. Creation returns null when no memory can be had (the log says so).
vesk_buffer_info_t* vesk_CreateBufferInfo(vesk_buffer_info_t* info, uint32_t buffer_type, uint32_t memory_type); // zeroes and fills the request
vesk_buffer_t* vesk_CreateBuffer(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info); // a range of a shared allocator
vesk_buffer_t* vesk_CreateStagingBuffer(vesk_device_t* device, uint64_t size, const void* data); // host-visible transfer buffer, data copied in when given
vesk_buffer_t* vesk_CreateDedicatedBuffer(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* info); // memory of its own
vesk_buffer_t* vesk_CreateDedicatedStagingBuffer(vesk_device_t* device, uint64_t size, const void* data); // the same, host visible, data copied in
// For one transfer that is waited for and freed at once (vesk_FreeBufferNow): up to
// VESK_SHARED_TRANSFER_LIMIT bytes a range of the shared staging pools, which the next transfer takes
// again, so transfers made every frame add no memory pool; a larger one has memory of its own, so a
// rare large transfer leaves no large pool behind.
vesk_buffer_t* vesk_CreateTransferStagingBuffer(vesk_device_t* device, uint64_t size, const void* data);
// Growth: a host-visible buffer keeps its contents; a device-local one gets a new range (contents
// not kept, re-upload them) and its old range is released once the GPU is done with it. The
// caller's pointer is replaced. 1 on success, 0 (buffer unchanged) on failure or when nothing grew.
int vesk_GrowBuffer(vesk_buffer_t** buffer, uint64_t unit_size, uint64_t minimum_size); // to 8 units, or by half as many units, at least the minimum
int vesk_ResizeBuffer(vesk_buffer_t** buffer, uint64_t size);                 // 0 when size is below the current size
void vesk_FreeBuffer(vesk_buffer_t* buffer);                                  // released by the next-but-one device update, once the GPU is done; repeats ignored
void vesk_FreeBufferNow(vesk_buffer_t* buffer);                               // released at once; already free ignored
void* vesk_BufferData(vesk_buffer_t* buffer);                                 // host address of a host-visible buffer
void* vesk_BufferDataEnd(vesk_buffer_t* buffer);                              // that + size
void vesk_StageData(const void* data, vesk_buffer_t* buffer, uint64_t size);  // copies size bytes to the start of a host-visible buffer
uint64_t vesk_GetBufferSize(vesk_buffer_t* buffer);                           // bytes of the range
uint64_t vesk_BufferSize(vesk_buffer_t* buffer);                              // the same

// Uniform buffers: one host-visible buffer and one bindless index (binding 7) per frame in flight.
vesk_uniform_buffer_handle vesk_CreateUniformBuffer(vesk_context_t* context, const char* name, uint64_t size); // null handle on failure
vesk_uniform_buffer_t* vesk_GetUniformBuffer(vesk_uniform_buffer_handle handle);     // the record, null for a null or stale handle
void* vesk_GetUniformBufferData(vesk_uniform_buffer_t* uniform);                     // the current frame in flight's buffer memory
uint32_t vesk_GetUniformBufferDescriptorIndex(vesk_uniform_buffer_t* uniform);       // its bindless index, VESK_NO_BINDLESS_INDEX when none
vesk_buffer_t* vesk_GetUniformBufferBuffer(vesk_uniform_buffer_t* uniform);          // the current frame in flight's buffer
void vesk_FreeUniformBuffer(vesk_uniform_buffer_handle handle);                      // released when the frame in flight comes round again; stale ignored

// Reports.
yorp_allocator_stats vesk_GetDeviceMemoryStats(vesk_device_t* device);               // the device host allocator's counters
yorp_allocator_stats vesk_GetContextMemoryStats(vesk_context_t* context);            // the context host allocator's counters
uint32_t vesk_GetBufferPoolUsages(vesk_context_t* context, vesk_buffer_pool_usage_t* rows, uint32_t capacity); // the device's allocators then the context's; writes at most capacity rows, returns the allocator count
void vesk_GetMemoryUsage(vesk_memory_usage_t* usage, vesk_context_t* context);      // fills the record
int vesk_DeviceHasMemoryBudget(vesk_device_t* device);                              // 1 when the budget can be read
vesk_device_memory_budget_t* vesk_GetDeviceMemoryBudget(vesk_device_memory_budget_t* budget, vesk_device_t* device); // fills the record (valid 0 without the budget)
// Walks the range blocks of every header pool of the device's buffer allocators, in allocator-key
// order, calling callback (when given) on each as yorp_VerifyRemoteBlocks does (yorp__output_buffer_info
// prints them): YORP_VERIFY_BROKEN_CHAIN at the first chain that is not whole, else YORP_VERIFY_OK.
// Named for the allocator it checks, but it needs the renderer's device, so it is declared here.
int yorp_VerifyAllRemoteBlocks(vesk_context_t* context, yorp_block_walker callback);


//-------------------------------------------------------------------------------------------------
// [SECTION] Bindless descriptors and set layouts
//
// Every shader reaches its samplers, textures, storage buffers, storage images and uniform buffers
// through one global descriptor set per device whose bindings are large arrays. A resource is made
// visible by taking a free array index on the right binding and writing its descriptor there; the
// shader receives the bare index (usually in push constants). The bindings, which shaders declare
// as unsized arrays in set 0:
//   0 samplers (64)           1 2D textures (1024)      2 cube textures (1024)
//   3 2D array textures (1024) 4 further sampled images (256) 5 storage buffers (1024)
//   6 storage images (1024)   7 uniform buffers (64)     8 cube-array textures (256)
// (default counts; the device may lower them to the GPU's limits). Indexes may be taken and given
// back from any thread; a given-back index is handed out again before fresh ones, the last given
// back first, and fresh ones in ascending order. A given-back slot of bindings 1 to 4 and 8 shows
// the default image again.
//-------------------------------------------------------------------------------------------------

#define VESK_NO_BINDLESS_INDEX 0xFFFFFFFFu  // a bindless index slot that holds none; what a failed take returns

// The global bindless set's bindings.
enum vesk_bindless_binding : uint32_t {
    vesk_bindless_binding_samplers = 0,
    vesk_bindless_binding_textures = 1,
    vesk_bindless_binding_cube_textures = 2,
    vesk_bindless_binding_texture_arrays = 3,
    vesk_bindless_binding_sampled_images = 4,
    vesk_bindless_binding_storage_buffers = 5,
    vesk_bindless_binding_storage_images = 6,
    vesk_bindless_binding_uniform_buffers = 7,
    vesk_bindless_binding_cube_array_textures = 8,
    vesk_bindless_binding_count = 9,
};

// The renderer's descriptor types.
enum vesk_descriptor_type : uint32_t {
    vesk_descriptor_type_sampler = 0,
    vesk_descriptor_type_sampled_image = 1,
    vesk_descriptor_type_storage_image = 2,
    vesk_descriptor_type_uniform_buffer = 3,
    vesk_descriptor_type_storage_buffer = 4,
    vesk_descriptor_type_count = 5,
};

#define VESK_SHADER_STAGES_ALL 0x31u // vertex, fragment and compute: what every bindless binding is visible to

struct vesk_image_t;             // Images section
struct vesk_pipeline_layout_t;   // Pipelines section
struct vesk_set_layout_t;        // a descriptor set layout, its pool and its bindings' index pools
struct vesk_descriptor_set_t;    // a descriptor set
struct vesk_descriptor_pool_t;   // a descriptor pool sized for one layout
struct vesk_image_view_array_t;  // one view per mip level of an image
struct vesk_buffer_t;            // a range of a device memory pool

// One binding of a set layout.
struct vesk_descriptor_binding_t {
    uint32_t binding;            // binding number
    uint32_t descriptor_type;    // vesk_descriptor_type
    uint32_t descriptor_count;   // array size
    uint32_t stage_mask;         // Vulkan shader stage bits
};
static_assert(sizeof(vesk_descriptor_binding_t) == 16, "four u32");

// Collects the bindings of a layout; held by value. Its list lives in the allocator it was begun with.
struct vesk_set_layout_builder_t {
    yorp_allocator* allocator;
    vesk_descriptor_binding_t* bindings; // renderer vector, in the order added
};

vesk_set_layout_builder_t* vesk_BeginSetLayoutBuilder(vesk_set_layout_builder_t* builder, yorp_allocator* allocator); // an empty builder over allocator; returns it
void vesk_AddLayoutBuilderBinding(vesk_set_layout_builder_t* builder, vesk_descriptor_binding_t binding); // appends a binding (number, type, count, stages)
// A layout of a context (context allocator, no pool); the builder's list is taken over, or freed on
// failure. Null when the GPU refuses it or a binding has an unknown descriptor type.
vesk_set_layout_t* vesk_FinishDescriptorSetLayout(vesk_context_t* context, vesk_set_layout_builder_t* builder, const char* name);
// A bindless layout of the device (device allocator) with its pool and full index pools; the builder's
// list is taken over on success and kept on failure. Null on failure.
vesk_set_layout_t* vesk_FinishDescriptorSetLayoutForBindless(vesk_device_t* device, vesk_set_layout_builder_t* builder, const char* name);
int vesk_CreateDescriptorPoolForLayout(vesk_set_layout_t* layout, uint32_t max_sets); // gives the layout a pool (none when the GPU refuses); 1
vesk_descriptor_set_t* vesk_CreateBindlessSet(vesk_set_layout_t* layout);           // the one set of a bindless layout's pool; null on failure

vesk_set_layout_t* vesk_GetBindlessLayout(vesk_device_t* device);                   // the device's global bindless layout
vesk_descriptor_set_t* vesk_GetBindlessSet(vesk_device_t* device);                  // the device's global bindless set
vesk_pipeline_layout_t* vesk_GetDefaultPipelineLayout(vesk_device_t* device);       // the bindless set plus 128 bytes of push constants

// Taking indexes: each returns the index with the descriptor written, or VESK_NO_BINDLESS_INDEX when
// the binding is missing, full or of another descriptor type (nothing written then).
uint32_t vesk_AcquireSampledImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding); // the image's default view; recorded on the image for the binding
uint32_t vesk_AcquireStorageImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding); // the same on a storage-image binding
uint32_t vesk_AcquireSamplerIndex(vesk_device_t* device, vesk_sampler_handle sampler);             // binding 0; stored on the sampler (the failure value too)
uint32_t vesk_AcquireStorageBufferIndex(vesk_device_t* device, vesk_buffer_t* buffer);             // binding 5, the buffer's range
uint32_t vesk_AcquireUniformBufferIndex(vesk_device_t* device, vesk_buffer_t* buffer);             // binding 7, the buffer's range
struct vesk_layer_t;             // Instance layers section
// Gives each buffer set of the layer a binding-5 index for its device buffer (one the set already
// has is kept and rewritten, so a second call takes nothing; a set without a device buffer gets
// VESK_NO_BINDLESS_INDEX), stored on the set; then marks the layer bindless. Read them back with
// vesk_GetLayerVertexDescriptorIndex.
void vesk_AcquireInstanceLayerBufferIndex(vesk_device_t* device, vesk_layer_t* layer);
// One index per view of the array (one view per mip) on the binding, written as descriptor_type; the
// same list again when the image already has one for the binding. A renderer vector owned by the
// device (returned with vesk_ReleaseImageMipIndexes), or null when the binding runs out part-way.
uint32_t* vesk_AcquireImageMipIndexes(vesk_device_t* device, vesk_image_t* image, vesk_image_view_array_t* views,
                                      uint32_t binding, uint32_t descriptor_type);

// Giving indexes back: an index is given back once; VESK_NO_BINDLESS_INDEX, an index not handed out
// and an undeclared binding are ignored.
void vesk_ReleaseBindlessIndex(vesk_device_t* device, uint32_t index, uint32_t binding);  // at once
void vesk_ReleaseImageIndex(vesk_device_t* device, vesk_image_t* image, uint32_t binding); // the image's index for the binding, which it forgets
void vesk_ReleaseImageMipIndexes(vesk_device_t* device, vesk_image_t* image, uint32_t binding); // the image's mip list for the binding
void vesk_ReleaseAllImageIndexes(vesk_device_t* device, vesk_image_t* image);             // every index and mip list of the image
void vesk_ReleaseStorageBufferIndex(vesk_device_t* device, uint32_t index);               // a binding-5 index, at once
void vesk_ReleaseStorageBufferIndexDeferred(vesk_context_t* context, uint32_t index);     // a binding-5 index, once the current frame-in-flight slot comes round again
bool vesk_IsBindlessIndexValid(vesk_device_t* device, uint32_t index, uint32_t binding);  // true while the index is handed out


//-------------------------------------------------------------------------------------------------
// [SECTION] Samplers
//
// Samplers live in the device's sampler store. Shaders reach one through binding 0 of the bindless
// set once vesk_AcquireSamplerIndex has written it there; destroying a sampler gives its index back.
//-------------------------------------------------------------------------------------------------

// How a sampler filters and addresses (Vulkan enumeration values).
struct vesk_sampler_info_t {
    uint32_t mag_filter;         // 1 linear
    uint32_t min_filter;
    uint32_t mipmap_mode;        // 1 linear
    uint32_t address_mode_u;     // 0 repeat, 1 mirrored repeat, 2 clamp to edge
    uint32_t address_mode_v;
    uint32_t address_mode_w;
    uint32_t border_color;
    float mip_lod_bias;
    uint32_t anisotropy_enable;
    float max_anisotropy;
    uint32_t compare_enable;
    uint32_t compare_op;         // 7 always
    float min_lod;
    float max_lod;
};
static_assert(sizeof(vesk_sampler_info_t) == 56, "fourteen 4-byte fields");

struct vesk_sampler_t;           // a sampler of the device's sampler store

vesk_sampler_info_t* vesk_CreateSamplerInfo(vesk_sampler_info_t* info);             // linear, clamp to edge, LOD 0 to 14; returns info
vesk_sampler_info_t* vesk_CreateSamplerInfoRepeat(vesk_sampler_info_t* info);       // the same with repeat addressing
vesk_sampler_info_t* vesk_CreateSamplerInfoMirrorRepeat(vesk_sampler_info_t* info); // the same with mirrored-repeat addressing
vesk_sampler_handle vesk_CreateSampler(vesk_device_t* device, const vesk_sampler_info_t* info); // a new sampler; the null handle when the GPU refuses it
vesk_sampler_t* vesk_GetSampler(vesk_sampler_handle handle);                        // the sampler, null for a stale handle
void vesk_FreeSampler(vesk_sampler_handle handle);                                  // destroyed by the next-but-one vesk_UpdateDevice; repeats ignored
void vesk_FreeSamplerNow(vesk_sampler_handle handle);                               // destroyed at once (the GPU must be done with it)


//-------------------------------------------------------------------------------------------------
// [SECTION] Images and pixel formats
//-------------------------------------------------------------------------------------------------

struct vesk_image_t;             // an image: its GPU image, memory, default view and description

// Image flags (vesk_image_info_t::flags). The low three bits are also the memory properties asked
// for the image's memory; the others choose its usage and create flags.
enum vesk_image_flags : uint32_t {
    vesk_image_flag_device_local = 0x1,
    vesk_image_flag_host_visible = 0x2,          // linear tiling, always its own memory
    vesk_image_flag_host_coherent = 0x4,
    vesk_image_flag_sampled = 0x8,
    vesk_image_flag_storage = 0x10,
    vesk_image_flag_color_attachment = 0x20,
    vesk_image_flag_depth_attachment = 0x40,
    vesk_image_flag_transfer_src = 0x80,
    vesk_image_flag_transfer_dst = 0x100,
    vesk_image_flag_input_attachment = 0x200,
    vesk_image_flag_cubemap = 0x400,
    vesk_image_flag_generate_mipmaps = 0x1000,   // a full mip chain when mip_levels is 0 or 1
    vesk_image_flag_mutable_format = 0x2000,
    vesk_image_flag_2d_array_compatible = 0x4000,
    vesk_image_flag_disjoint = 0x8000,
    vesk_image_flag_external_memory = 0x10000,   // the image does not own its memory
    vesk_image_flag_array_view = 0x20000,        // a single-layer image still gets a 2D-array view
    vesk_image_flag_dedicated_memory = 0x40000,  // set by creation: the image has memory of its own
};

// The description of an image.
struct vesk_image_info_t {
    uint32_t width;        // pixels
    uint32_t height;       // pixels
    uint32_t depth;        // pixels; above 1 makes a 3D image
    uint32_t mip_levels;   // 0 is taken as 1
    uint32_t layer_count;  // 0 is taken as 1
    uint32_t format;       // Vulkan format number
    uint32_t aspect_flags; // 1 colour, 2 depth, 4 stencil (written by creation)
    uint32_t sample_count; // samples per pixel
    uint32_t flags;        // vesk_image_flags
    uint32_t swizzle_r, swizzle_g, swizzle_b, swizzle_a; // component mapping (Vulkan numbering, 0 identity)
};
static_assert(sizeof(vesk_image_info_t) == 52, "thirteen u32");

// Pixel formats are Vulkan format numbers throughout the renderer; these are their names (0 to 184,
// the formats of core Vulkan 1.0). 37, R8G8B8A8 unorm, is the default.
enum vesk_format : uint32_t {
    vesk_format_undefined = 0,
    vesk_format_r4g4_unorm_pack8 = 1,
    vesk_format_r4g4b4a4_unorm_pack16 = 2,
    vesk_format_b4g4r4a4_unorm_pack16 = 3,
    vesk_format_r5g6b5_unorm_pack16 = 4,
    vesk_format_b5g6r5_unorm_pack16 = 5,
    vesk_format_r5g5b5a1_unorm_pack16 = 6,
    vesk_format_b5g5r5a1_unorm_pack16 = 7,
    vesk_format_a1r5g5b5_unorm_pack16 = 8,
    vesk_format_r8_unorm = 9,
    vesk_format_r8_snorm = 10,
    vesk_format_r8_uscaled = 11,
    vesk_format_r8_sscaled = 12,
    vesk_format_r8_uint = 13,
    vesk_format_r8_sint = 14,
    vesk_format_r8_srgb = 15,
    vesk_format_r8g8_unorm = 16,
    vesk_format_r8g8_snorm = 17,
    vesk_format_r8g8_uscaled = 18,
    vesk_format_r8g8_sscaled = 19,
    vesk_format_r8g8_uint = 20,
    vesk_format_r8g8_sint = 21,
    vesk_format_r8g8_srgb = 22,
    vesk_format_r8g8b8_unorm = 23,
    vesk_format_r8g8b8_snorm = 24,
    vesk_format_r8g8b8_uscaled = 25,
    vesk_format_r8g8b8_sscaled = 26,
    vesk_format_r8g8b8_uint = 27,
    vesk_format_r8g8b8_sint = 28,
    vesk_format_r8g8b8_srgb = 29,
    vesk_format_b8g8r8_unorm = 30,
    vesk_format_b8g8r8_snorm = 31,
    vesk_format_b8g8r8_uscaled = 32,
    vesk_format_b8g8r8_sscaled = 33,
    vesk_format_b8g8r8_uint = 34,
    vesk_format_b8g8r8_sint = 35,
    vesk_format_b8g8r8_srgb = 36,
    vesk_format_r8g8b8a8_unorm = 37,
    vesk_format_r8g8b8a8_snorm = 38,
    vesk_format_r8g8b8a8_uscaled = 39,
    vesk_format_r8g8b8a8_sscaled = 40,
    vesk_format_r8g8b8a8_uint = 41,
    vesk_format_r8g8b8a8_sint = 42,
    vesk_format_r8g8b8a8_srgb = 43,
    vesk_format_b8g8r8a8_unorm = 44,
    vesk_format_b8g8r8a8_snorm = 45,
    vesk_format_b8g8r8a8_uscaled = 46,
    vesk_format_b8g8r8a8_sscaled = 47,
    vesk_format_b8g8r8a8_uint = 48,
    vesk_format_b8g8r8a8_sint = 49,
    vesk_format_b8g8r8a8_srgb = 50,
    vesk_format_a8b8g8r8_unorm_pack32 = 51,
    vesk_format_a8b8g8r8_snorm_pack32 = 52,
    vesk_format_a8b8g8r8_uscaled_pack32 = 53,
    vesk_format_a8b8g8r8_sscaled_pack32 = 54,
    vesk_format_a8b8g8r8_uint_pack32 = 55,
    vesk_format_a8b8g8r8_sint_pack32 = 56,
    vesk_format_a8b8g8r8_srgb_pack32 = 57,
    vesk_format_a2r10g10b10_unorm_pack32 = 58,
    vesk_format_a2r10g10b10_snorm_pack32 = 59,
    vesk_format_a2r10g10b10_uscaled_pack32 = 60,
    vesk_format_a2r10g10b10_sscaled_pack32 = 61,
    vesk_format_a2r10g10b10_uint_pack32 = 62,
    vesk_format_a2r10g10b10_sint_pack32 = 63,
    vesk_format_a2b10g10r10_unorm_pack32 = 64,
    vesk_format_a2b10g10r10_snorm_pack32 = 65,
    vesk_format_a2b10g10r10_uscaled_pack32 = 66,
    vesk_format_a2b10g10r10_sscaled_pack32 = 67,
    vesk_format_a2b10g10r10_uint_pack32 = 68,
    vesk_format_a2b10g10r10_sint_pack32 = 69,
    vesk_format_r16_unorm = 70,
    vesk_format_r16_snorm = 71,
    vesk_format_r16_uscaled = 72,
    vesk_format_r16_sscaled = 73,
    vesk_format_r16_uint = 74,
    vesk_format_r16_sint = 75,
    vesk_format_r16_sfloat = 76,
    vesk_format_r16g16_unorm = 77,
    vesk_format_r16g16_snorm = 78,
    vesk_format_r16g16_uscaled = 79,
    vesk_format_r16g16_sscaled = 80,
    vesk_format_r16g16_uint = 81,
    vesk_format_r16g16_sint = 82,
    vesk_format_r16g16_sfloat = 83,
    vesk_format_r16g16b16_unorm = 84,
    vesk_format_r16g16b16_snorm = 85,
    vesk_format_r16g16b16_uscaled = 86,
    vesk_format_r16g16b16_sscaled = 87,
    vesk_format_r16g16b16_uint = 88,
    vesk_format_r16g16b16_sint = 89,
    vesk_format_r16g16b16_sfloat = 90,
    vesk_format_r16g16b16a16_unorm = 91,
    vesk_format_r16g16b16a16_snorm = 92,
    vesk_format_r16g16b16a16_uscaled = 93,
    vesk_format_r16g16b16a16_sscaled = 94,
    vesk_format_r16g16b16a16_uint = 95,
    vesk_format_r16g16b16a16_sint = 96,
    vesk_format_r16g16b16a16_sfloat = 97,
    vesk_format_r32_uint = 98,
    vesk_format_r32_sint = 99,
    vesk_format_r32_sfloat = 100,
    vesk_format_r32g32_uint = 101,
    vesk_format_r32g32_sint = 102,
    vesk_format_r32g32_sfloat = 103,
    vesk_format_r32g32b32_uint = 104,
    vesk_format_r32g32b32_sint = 105,
    vesk_format_r32g32b32_sfloat = 106,
    vesk_format_r32g32b32a32_uint = 107,
    vesk_format_r32g32b32a32_sint = 108,
    vesk_format_r32g32b32a32_sfloat = 109,
    vesk_format_r64_uint = 110,
    vesk_format_r64_sint = 111,
    vesk_format_r64_sfloat = 112,
    vesk_format_r64g64_uint = 113,
    vesk_format_r64g64_sint = 114,
    vesk_format_r64g64_sfloat = 115,
    vesk_format_r64g64b64_uint = 116,
    vesk_format_r64g64b64_sint = 117,
    vesk_format_r64g64b64_sfloat = 118,
    vesk_format_r64g64b64a64_uint = 119,
    vesk_format_r64g64b64a64_sint = 120,
    vesk_format_r64g64b64a64_sfloat = 121,
    vesk_format_b10g11r11_ufloat_pack32 = 122,
    vesk_format_e5b9g9r9_ufloat_pack32 = 123,
    vesk_format_d16_unorm = 124,
    vesk_format_x8_d24_unorm_pack32 = 125,
    vesk_format_d32_sfloat = 126,
    vesk_format_s8_uint = 127,
    vesk_format_d16_unorm_s8_uint = 128,
    vesk_format_d24_unorm_s8_uint = 129,
    vesk_format_d32_sfloat_s8_uint = 130,
    vesk_format_bc1_rgb_unorm_block = 131,
    vesk_format_bc1_rgb_srgb_block = 132,
    vesk_format_bc1_rgba_unorm_block = 133,
    vesk_format_bc1_rgba_srgb_block = 134,
    vesk_format_bc2_unorm_block = 135,
    vesk_format_bc2_srgb_block = 136,
    vesk_format_bc3_unorm_block = 137,
    vesk_format_bc3_srgb_block = 138,
    vesk_format_bc4_unorm_block = 139,
    vesk_format_bc4_snorm_block = 140,
    vesk_format_bc5_unorm_block = 141,
    vesk_format_bc5_snorm_block = 142,
    vesk_format_bc6h_ufloat_block = 143,
    vesk_format_bc6h_sfloat_block = 144,
    vesk_format_bc7_unorm_block = 145,
    vesk_format_bc7_srgb_block = 146,
    vesk_format_etc2_r8g8b8_unorm_block = 147,
    vesk_format_etc2_r8g8b8_srgb_block = 148,
    vesk_format_etc2_r8g8b8a1_unorm_block = 149,
    vesk_format_etc2_r8g8b8a1_srgb_block = 150,
    vesk_format_etc2_r8g8b8a8_unorm_block = 151,
    vesk_format_etc2_r8g8b8a8_srgb_block = 152,
    vesk_format_eac_r11_unorm_block = 153,
    vesk_format_eac_r11_snorm_block = 154,
    vesk_format_eac_r11g11_unorm_block = 155,
    vesk_format_eac_r11g11_snorm_block = 156,
    vesk_format_astc_4x4_unorm_block = 157,
    vesk_format_astc_4x4_srgb_block = 158,
    vesk_format_astc_5x4_unorm_block = 159,
    vesk_format_astc_5x4_srgb_block = 160,
    vesk_format_astc_5x5_unorm_block = 161,
    vesk_format_astc_5x5_srgb_block = 162,
    vesk_format_astc_6x5_unorm_block = 163,
    vesk_format_astc_6x5_srgb_block = 164,
    vesk_format_astc_6x6_unorm_block = 165,
    vesk_format_astc_6x6_srgb_block = 166,
    vesk_format_astc_8x5_unorm_block = 167,
    vesk_format_astc_8x5_srgb_block = 168,
    vesk_format_astc_8x6_unorm_block = 169,
    vesk_format_astc_8x6_srgb_block = 170,
    vesk_format_astc_8x8_unorm_block = 171,
    vesk_format_astc_8x8_srgb_block = 172,
    vesk_format_astc_10x5_unorm_block = 173,
    vesk_format_astc_10x5_srgb_block = 174,
    vesk_format_astc_10x6_unorm_block = 175,
    vesk_format_astc_10x6_srgb_block = 176,
    vesk_format_astc_10x8_unorm_block = 177,
    vesk_format_astc_10x8_srgb_block = 178,
    vesk_format_astc_10x10_unorm_block = 179,
    vesk_format_astc_10x10_srgb_block = 180,
    vesk_format_astc_12x10_unorm_block = 181,
    vesk_format_astc_12x10_srgb_block = 182,
    vesk_format_astc_12x12_unorm_block = 183,
    vesk_format_astc_12x12_srgb_block = 184,
    vesk_format_count = 185, // one past the last named format
};

struct vesk_image_view_t;        // a view of a chosen range of an image's mips and layers
struct vesk_image_view_handle : vesk_handle {};       // names a view of the image-view store
struct vesk_image_view_array_handle : vesk_handle {}; // names a per-mip view array

// View types of image views (Vulkan numbering).
enum vesk_view_type : uint32_t {
    vesk_view_type_2d = 1,
    vesk_view_type_3d = 2,
    vesk_view_type_cube = 3,
    vesk_view_type_2d_array = 5,
    vesk_view_type_cube_array = 6,
};

// What a view covers.
struct vesk_image_view_create_info_t {
    uint32_t view_type;    // vesk_view_type
    uint32_t base_mip;
    uint32_t mip_count;
    uint32_t base_layer;
    uint32_t layer_count;
};

// A component mapping of an image's views (Vulkan component-swizzle numbering).
struct vesk_swizzle_t {
    uint32_t r, g, b, a;
};

// Image creation. Images are device objects: they outlive frames and contexts. Creation returns the
// null handle when the GPU refuses the image or its memory (the device's last result says why).
vesk_image_info_t vesk_CreateImageInfo(uint32_t width, uint32_t height);                  // 2D, one mip and layer, R8G8B8A8 unorm, no flags
vesk_image_info_t vesk_CreateImageInfo3D(uint32_t width, uint32_t height, uint32_t depth); // the same with a depth
vesk_image_handle vesk_CreateImage(vesk_device_t* device, const vesk_image_info_t* info); // a new image in the undefined layout (general for storage images)
// A new image with size bytes of pixels uploaded into mip 0, layer 0 (the rest of the mip chain
// generated); the null handle, with nothing left behind, when the image or the upload fails.
vesk_image_handle vesk_CreateImageWithPixels(vesk_device_t* device, const void* pixels, uint64_t size, const vesk_image_info_t* info);
vesk_image_t* vesk_GetImage(vesk_image_handle handle);                                   // the image, null for a null or stale handle
vesk_image_info_t* vesk_ImageInfo(vesk_image_t* image);                                  // its description as creation settled it
uint32_t vesk_ImageDescriptorIndex(vesk_image_t* image, uint32_t binding);               // its bindless index in a binding, VESK_NO_BINDLESS_INDEX when none
uint32_t vesk_ImageRawLayout(vesk_image_t* image);                                       // the layout the GPU image is in now (Vulkan numbering)
vesk_swizzle_t vesk_SwizzleAlphaOnly();                                                  // (one, one, one, R): single-channel alpha textures
vesk_swizzle_t vesk_SwizzleLuminanceAlpha();                                             // (R, R, R, G): two-channel luminance-alpha textures
bool vesk_IsImageFormatSupported(vesk_device_t* device, uint32_t format, uint32_t flags); // the GPU can make an image of the format for every use the flags ask
// Names for debugging tools (nothing without the debug-utils extension).
void vesk_SetObjectName(vesk_device_t* device, uint32_t object_type, uint64_t object, const char* name); // a Vulkan object by its type and handle
void vesk_SetImageName(vesk_device_t* device, vesk_image_t* image, const char* name);
void vesk_SetBufferPoolName(vesk_device_t* device, vesk_device_memory_pool_t* pool, const char* name);

// Views.
void vesk_CreateViewImageInfo(vesk_image_view_create_info_t* out, const vesk_image_t* image); // a whole-image view of the image's own view type
vesk_image_view_handle vesk_CreateImageView(vesk_device_t* device, vesk_image_t* image, const vesk_image_view_create_info_t* info); // null handle on failure
vesk_image_view_array_handle vesk_CreateImageViewsPerMip(vesk_device_t* device, vesk_image_t* image); // one view per mip level, all layers
vesk_image_view_t* vesk_GetImageView(vesk_image_view_handle handle);                     // null for a null or stale handle
vesk_image_view_array_t* vesk_GetImageViewArray(vesk_image_view_array_handle handle);   // null for a null or stale handle

// Transfers through an immediate command buffer on a graphics queue; each blocks until the GPU is
// done. 1 on success, 0 on failure (the image keeps the layout last recorded).
// Uploads size bytes into mip 0, layer 0 (width x height of whole blocks of the image's format,
// depth slices included), generates the rest of the mip chain and leaves the image ready for
// sampling. Refused (0) when size is not what the image's level takes, or the mip chain cannot be
// generated for the format (block-compressed formats).
int vesk_CopyBitmapToImage(vesk_device_t* device, const void* pixels, uint64_t size, vesk_image_t* image, uint32_t width,
                           uint32_t height);
// Reads mip 0, layer 0 back into destination, which must hold vesk_ImageReadBackSize bytes; the
// image keeps its layout.
int vesk_CopyImageToBitmap(vesk_device_t* device, vesk_image_t* image, void* destination);
uint64_t vesk_ImageReadBackSize(vesk_image_t* image);                                    // bytes vesk_CopyImageToBitmap writes; 0 for formats the pixel table lacks

// Destruction. The Free forms wait until the GPU is done with the frames that used the object
// (repeats ignored); the Now forms destroy at once. Null and stale handles are ignored.
void vesk_FreeImage(vesk_image_handle handle);
void vesk_FreeImageNow(vesk_image_handle handle);
void vesk_FreeImageView(vesk_image_view_handle handle);
void vesk_FreeImageViewNow(vesk_image_view_handle handle);
void vesk_FreeImageViewArray(vesk_image_view_array_handle handle);
void vesk_FreeImageViewArrayNow(vesk_image_view_array_handle handle);

// Channels, bytes per pixel and block size of a pixel format (Vulkan numbering): the one table of the
// renderer. A format it does not list gives 0 channels, 0 bytes per pixel, a 1 x 1 block and 0 bytes
// per block; block-compressed formats give their channels and block but 0 bytes per pixel; format 0
// counts as one 8-bit channel. Any output may be null.
void vesk_GetFormatPixelData(uint32_t format, uint32_t* channels, uint32_t* bytes_per_pixel,
                             uint32_t* block_width, uint32_t* block_height, uint32_t* bytes_per_block);

//-------------------------------------------------------------------------------------------------
// [SECTION] Bitmaps, image collections and atlases
//-------------------------------------------------------------------------------------------------

// A host-side image: tightly packed rows of one pixel format, in memory from malloc.
struct vesk_bitmap_t {
    uint32_t width;           // pixels
    uint32_t height;          // pixels
    uint32_t channels;        // channels per pixel, from the format
    uint32_t bytes_per_pixel; // from the format; 0 for block-compressed and unsupported formats
    uint32_t stride;          // bytes per row: width x bytes_per_pixel
    uint64_t size;            // bytes of pixel data (the caller's size for a wrapped buffer)
    uint32_t format;          // vesk_format
    uint8_t* data;            // the pixels, row after row; null when the bitmap holds none
    uint32_t no_ownership;    // 0: the bitmap frees data; 1: data belongs to someone else
};

// One layer of a bitmap array.
struct vesk_bitmap_meta_t {
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    uint32_t bytes_per_pixel;
    uint32_t stride;          // bytes per row
    uint64_t size;            // bytes of the layer
    uint64_t offset;          // where the layer starts in the array's pixel buffer
    uint32_t format;          // vesk_format
};

// Several layers in one pixel buffer, one after the other.
struct vesk_bitmap_array_t {
    uint32_t layer_count;
    vesk_bitmap_meta_t* layers; // one record per layer
    uint64_t total_size;        // bytes of the pixel buffer
    uint8_t* data;              // the pixel buffer
};

// Makes `out` a new bitmap of zeroed pixels. An unsupported or block-compressed format prints "Format
// not supported for bitmaps" and leaves it without pixels (a block format keeps its channel count).
void vesk_CreateBitmap(vesk_bitmap_t* out, uint32_t width, uint32_t height, uint32_t format);
// As vesk_CreateBitmap on a record that holds no pixels to free; false for an unsupported format, a
// size that does not fit, or no memory.
bool vesk_AllocateBitmap(vesk_bitmap_t* bitmap, uint32_t width, uint32_t height, uint32_t format);
// Gives the bitmap a new uninitialised buffer of `size` bytes that it owns; null when there is no memory.
uint8_t* vesk_AllocateBitmapMemory(vesk_bitmap_t* bitmap, uint64_t size);
// Wraps the caller's buffer of `size` bytes without copying it; the bitmap never frees it.
void vesk_CreateBitmapFromRawBuffer(vesk_bitmap_t* out, void* pixels, uint64_t size, uint32_t width,
                                    uint32_t height, uint32_t format);
// Converts the pixels to another format of 8-bit channels; new channels a grey or RGB source lacks
// take `alpha`. Formats with wider channels, block formats and unsupported ones are refused.
void vesk_ConvertBitmap(vesk_bitmap_t* bitmap, uint32_t format, uint8_t alpha);
// Turns the bitmap into an alpha mask in place: RGBA becomes white with alpha min(alpha, luma), RGB
// becomes grey luma, grey-alpha becomes white; luma = 0.59 g + 0.3 r + 0.11 b, truncated.
void vesk_ConvertBitmapToAlpha(vesk_bitmap_t* bitmap);
// Makes `destination` an owning copy of `source`, freeing the pixels the destination owned.
void vesk_CopyWholeBitmap(const vesk_bitmap_t* source, vesk_bitmap_t* destination);
// Copies a rectangle of `source` to (to_x, to_y) of `destination`, clipped to both bitmaps. Bitmaps of
// different bytes per pixel are refused.
void vesk_CopyBitmap(const vesk_bitmap_t* source, uint32_t from_x, uint32_t from_y, uint32_t width,
                     uint32_t height, vesk_bitmap_t* destination, uint32_t to_x, uint32_t to_y);
// Frees the pixels the bitmap owns, clears the pointer and the ownership mark; harmless twice.
void vesk_FreeBitmap(vesk_bitmap_t* bitmap);
// Frees the pixels the bitmap owns and clears the pointer; the ownership mark stays.
void vesk_FreeBitmapData(vesk_bitmap_t* bitmap);

// Makes `out` `layers` layers of width x height in `format`, with one zeroed buffer for all of them.
// A size that does not fit, or no memory, leaves it empty.
void vesk_CreateBitmapArray(vesk_bitmap_array_t* out, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t layers);
// Frees the pixel buffer and the layer records and empties the array.
void vesk_FreeBitmapArray(vesk_bitmap_array_t* array);
// The pixels of one layer, or null for a layer the array does not have.
uint8_t* vesk_BitmapArrayLookUp(const vesk_bitmap_array_t* array, uint32_t layer);

// A rectangle of an image used as a texture or sprite: where it lies in its atlas and, once bound,
// which bindless slots draw it. GUI texture identifiers are addresses of regions.
struct vesk_atlas_region_t {
    uint32_t top;                    // y of the image's first pixel in its layer (spacing excluded)
    uint32_t left;                   // x of the image's first pixel in its layer (spacing excluded)
    uint32_t width;                  // pixels
    uint32_t height;                 // pixels
    float uv[4];                     // u_min, v_min, u_max, v_max, inset by half a texel
    uint64_t uv_packed;              // the uv as four 16-bit values (x 32767, truncated), u_min lowest
    uint32_t layer_index;            // array layer of the atlas image
    uint32_t frames;                 // animation frame count (1 for a still image)
    uint32_t image_index;            // position of the image in its collection
    uint32_t image_bindless_index;   // the atlas image's bindless index in the binding it was bound to
    uint32_t sampler_bindless_index; // bindless index of the sampler that draws it
};
static_assert(sizeof(vesk_atlas_region_t) == 64 && offsetof(vesk_atlas_region_t, uv) == 16 &&
                  offsetof(vesk_atlas_region_t, uv_packed) == 32 && offsetof(vesk_atlas_region_t, layer_index) == 40 &&
                  offsetof(vesk_atlas_region_t, sampler_bindless_index) == 56,
              "region layout");

struct vesk_buffer_image_region_t; // one buffer-to-image copy (Immediate commands)

// Collection flags (vesk_image_collection_t::flags).
enum vesk_image_collection_flags : uint32_t {
    vesk_image_collection_loaded_texture = 1, // layers of a loaded texture file
    vesk_image_collection_cube_map = 2,
    vesk_image_collection_atlas = 8,          // images to pack (vesk_CreateImageAtlasCollection)
    vesk_image_collection_array = 16,
};

#define VESK_ATLAS_MAX_LAYERS 255   // layers an atlas may open
#define VESK_ATLAS_MAX_SIDE 16384u  // the largest layer side vesk_GetBestFit tries

// Many small images in host memory, packed into the layers of one 2D-array image. The arrays and
// pixel buffers are malloc'd and owned by the collection (a bitmap's pixels unless it says not).
struct vesk_image_collection_t {
    uint32_t format;                       // pixel format of every image and of the atlas
    vesk_bitmap_t* bitmaps;                // one per image
    vesk_atlas_region_t* regions;          // one per image, same order
    vesk_bitmap_array_t bitmap_array;      // the packed layers
    vesk_buffer_image_region_t* copy_regions; // one per layer of the bitmap array
    uint32_t spacing;                      // empty pixels left on every side of each image when packing
    uint32_t capacity;                     // images the arrays hold
    uint32_t count;                        // images added
    uint32_t texture_layer_count;          // layers of a loaded texture; 0 otherwise
    uint32_t max_width, max_height;        // the largest width and height added (a sheet counts whole)
    uint32_t flags;                        // vesk_image_collection_flags
};

// Makes `out` an empty collection for up to `image_capacity` images with `layer_count` empty layer
// records (sizes set by hand with vesk_SetImageCollectionBitmapMeta).
void vesk_CreateImageCollection(vesk_image_collection_t* out, uint32_t format, uint32_t image_capacity,
                                uint32_t layer_count, uint32_t flags);
// Makes `out` an empty collection of images to pack into an atlas.
void vesk_CreateImageAtlasCollection(vesk_image_collection_t* out, uint32_t format, uint32_t image_capacity);
// Adds a copy of `size` bytes of width x height pixels in `format`, converted to the collection's
// format (alpha 255). Null when the collection is full, the format has no pixel size or `size` is
// smaller than the pixels.
vesk_atlas_region_t* vesk_AddImageAtlasPixels(vesk_image_collection_t* collection, const void* pixels, uint64_t size,
                                              uint32_t width, uint32_t height, uint32_t format);
// Adds a bitmap, converted in place to the collection's format (alpha 255). The collection takes its
// pixels: it frees them when the bitmap owned them, and the caller's bitmap no longer owns them.
// Null for a null bitmap or a full collection.
vesk_atlas_region_t* vesk_AddImageAtlasBitmap(vesk_image_collection_t* collection, vesk_bitmap_t* bitmap);
// Cuts frame_count frames of frame_width x frame_height out of a sheet, row by row, left to right,
// and adds each (converted to the collection's format); each region's frames is the count made.
// Returns the first frame's region; null when nothing was added (no room for every frame, a frame
// size of 0, a sheet buffer smaller than the sheet, or no frame in the sheet).
vesk_atlas_region_t* vesk_AddImageAtlasAnimationPixels(vesk_image_collection_t* collection, const void* pixels,
                                                       uint64_t size, uint32_t sheet_width, uint32_t sheet_height,
                                                       uint32_t frame_width, uint32_t frame_height,
                                                       uint32_t frame_count, uint32_t format);
// Removes one image; later images move down and are renumbered. Returns the new count.
uint32_t vesk_RemoveImage(vesk_image_collection_t* collection, uint32_t index);
// The last bitmap added, or null.
vesk_bitmap_t* vesk_GetLastBitmap(vesk_image_collection_t* collection);
// Makes `out` a whole-image region: uv (0, 0, 1, 1), one frame, no bindless slots.
void vesk_NewAtlasRegion(vesk_atlas_region_t* out);
// Finds a layer size that holds every image at once: from *width x *height, doubling the width, then
// the height, alternately, until all fit; then each extent of the packed images rounded up to the
// power of two above it. False (sizes unchanged) when no layer up to VESK_ATLAS_MAX_SIDE holds them.
bool vesk_GetBestFit(vesk_image_collection_t* collection, uint32_t* width, uint32_t* height);
// Packs the collection into layers of width x height (as vesk_GetBestFit found, say) and uploads them
// into a new 2D-array image of the collection's format: `flags` (vesk_image_flags) with the array
// view added, or device local, sampled, transfer source and destination with a mip chain when 0.
// Blocks until the GPU has the pixels. The null handle when packing is refused (an image larger than
// a layer) or the image or its staging buffer cannot be made; with no immediate command buffer to
// be had the image is returned unfilled.
vesk_image_handle vesk_CreateImageAtlas(vesk_context_t* context, vesk_image_collection_t* collection, uint32_t width,
                                        uint32_t height, uint32_t flags);
// Records the atlas image's bindless index in `binding` and the sampler's index in every region.
void vesk_BindImageCollectionToImage(vesk_image_collection_t* collection, uint32_t sampler_index,
                                     const vesk_image_t* image, uint32_t binding);
struct vesk_vec4; // Maths section
// One region's bindless slots: the image's index in `binding` and the sampler's index (for a GUI
// texture or a sprite drawn from an image of its own).
void vesk_BindAtlasRegionToImage(vesk_atlas_region_t* region, uint32_t sampler_index, const vesk_image_t* image, uint32_t binding);
vesk_extent_t vesk_RegionDimensions(const vesk_atlas_region_t* region); // its width and height in pixels
uint32_t vesk_RegionLayerIndex(const vesk_atlas_region_t* region);      // the array layer it lies in
vesk_vec4 vesk_RegionUV(const vesk_atlas_region_t* region);             // u_min, v_min, u_max, v_max
// Frees every array and pixel buffer the collection owns and clears it.
void vesk_FreeImageCollection(vesk_image_collection_t* collection);

// Building the layers by hand (fonts) instead of packing:
vesk_bitmap_array_t* vesk_GetImageCollectionBitmapArray(vesk_image_collection_t* collection); // the layers
// A copy of layer 0's record; all zero when there is no layer.
void vesk_ImageCollectionBitmapArrayMeta(vesk_bitmap_meta_t* out, const vesk_image_collection_t* collection);
// The pixels of one layer, or null for a layer the collection does not have or has no pixels for.
uint8_t* vesk_GetImageCollectionRawBitmap(vesk_image_collection_t* collection, uint32_t index);
// Sets one layer's sizes (its bytes per pixel and format stay); false for a layer it does not have.
bool vesk_SetImageCollectionBitmapMeta(vesk_image_collection_t* collection, uint32_t index, uint32_t width,
                                       uint32_t height, uint32_t channels, uint32_t stride, uint64_t size,
                                       uint64_t offset);
// Copies `size` bytes to one layer's pixels; false when they do not fit the layer or the buffer.
bool vesk_ImageCollectionCopyToBitmapArray(vesk_image_collection_t* collection, uint32_t index, const void* src,
                                           uint64_t size);
// Replaces the pixel buffer by a zeroed one of the layers' summed sizes. False, after the console
// line "Nothing to allocate in the image collection.", when there is no layer; false without memory.
bool vesk_AllocateImageCollectionBitmapArray(vesk_image_collection_t* collection);
// Replaces the copy regions by one per layer, filled from the layer records; false without memory.
bool vesk_AllocateImageCollectionCopyRegions(vesk_image_collection_t* collection);

//-------------------------------------------------------------------------------------------------
// [SECTION] Frame graph
//-------------------------------------------------------------------------------------------------

// A frame graph describes one frame's GPU work (or one one-off job's): passes, each with a task that
// records commands, and the resources they read and write, named by text. A graph is built on one
// thread between vesk_BeginFrameGraph (or vesk_BeginCommandGraph) and vesk_EndFrameGraph: declare or
// import resources, then for each pass begin it, set its task, connect its inputs and outputs, and
// end it. Nothing touches the GPU while building. vesk_EndFrameGraph compiles the graph: passes whose
// outputs nobody needs are culled, passes rendering to the same attachments are merged, the rest is
// ordered into waves per queue with their barriers, semaphores and transient lifetimes. A graph begun
// with a cache key is kept in its context's cache, so later frames fetch it with
// vesk_GetCachedFrameGraph and build nothing.
//
// A cached graph holds copies of the image records it imported: an application that frees and
// recreates an imported image must put something that identifies it (a generation, say) into the
// key's data, or flush the cache, so that no cached graph keeps using the old image.

struct vesk_frame_graph_t;       // a built (and compiled) frame graph
struct vesk_pass_node_t;         // one pass as declared
struct vesk_pass_group_t;        // passes merged by compilation into one unit of execution
struct vesk_resource_node_t;     // one resource of a graph (an image, a buffer or the swapchain image)
struct vesk_resource_group_t;    // a list of resources connected together
struct vesk_submission_batch_t;  // the pass groups one queue runs in one wave submission
struct vesk_pipeline_layout_t;
struct vesk_descriptor_set_t;
struct vesk_buffer_t;
struct vesk_command_list_t;      // Command lists section
struct vesk_buffer_uploader_t;   // Command lists section

#define VESK_DEVICE_DEPTH_FORMAT 185u       // transient image format meaning "the device's depth format"
#define VESK_DEPTH_CLEAR_VALUE 1.0f         // what a depth attachment is cleared to at its first write in a graph (the far plane: pipelines compare less-or-equal)

// Result bits of a graph (vesk_GetFrameGraphResult); a graph runs only with result 0.
enum vesk_frame_graph_result : uint32_t {
    vesk_frame_graph_result_nothing_to_execute = 0x1, // no surviving pass has a task
    vesk_frame_graph_result_cycle = 0x2,              // the passes depend on each other in a cycle
    vesk_frame_graph_result_invalid = 0x8,            // duplicate names, conflicting writers, ...
    vesk_frame_graph_result_placement_failed = 0x10,  // transient memory could not be placed
    vesk_frame_graph_result_submission_failed = 0x80, // a batch submission failed
};

// Resource kinds (vesk_GetResourceType): bits, of which these values are in use: 1 image, 0x40 depth
// image, 0x20 swapchain image, 2 storage buffer, 6 vertex buffer, 10 index buffer, 18 indirect buffer.
enum vesk_resource_kind : uint32_t {
    vesk_resource_kind_image = 0x1,
    vesk_resource_kind_buffer = 0x2,
    vesk_resource_kind_vertex_buffer = 0x4,
    vesk_resource_kind_index_buffer = 0x8,
    vesk_resource_kind_indirect_buffer = 0x10,
    vesk_resource_kind_swapchain = 0x20,
    vesk_resource_kind_depth_image = 0x40,
};

// Flags of a transient image request.
enum vesk_image_resource_flags : uint32_t {
    vesk_image_resource_transfer_source = 0x1,      // may be copied from
    vesk_image_resource_transfer_destination = 0x2, // may be copied to
    vesk_image_resource_host_visible = 0x4,         // host-visible memory (0x8 means the same)
    vesk_image_resource_host_coherent = 0x8,
    vesk_image_resource_array_view = 0x40,          // a single-layer image still gets a 2D-array view
    vesk_image_resource_multisampled = 0x80,        // the device's multisample count
};

// A transient image: memory placed by the renderer when the graph runs.
struct vesk_image_resource_info_t {
    uint32_t format;      // Vulkan format number; VESK_DEVICE_DEPTH_FORMAT: the device's depth format
    uint32_t flags;       // vesk_image_resource_flags
    uint32_t width;       // 0: the swapchain's width
    uint32_t height;      // 0: the swapchain's height
    uint32_t mip_levels;  // 0 means 1
    uint32_t layer_count; // 0 means 1
};

// Flags of a transient buffer request.
enum vesk_buffer_resource_flags : uint32_t {
    vesk_buffer_resource_host_visible = 0x4,  // host-visible, coherent memory (0x8 means the same)
    vesk_buffer_resource_host_coherent = 0x8,
    vesk_buffer_resource_vertex = 0x10,       // a vertex buffer (wins over index)
    vesk_buffer_resource_index = 0x20,        // an index buffer; neither: a storage buffer
};

// A transient buffer.
struct vesk_buffer_resource_info_t {
    uint32_t flags;       // vesk_buffer_resource_flags
    uint64_t size;        // bytes
};

// What selects a cached graph: the swapchain's size and format, vsync, and any caller data (hashed
// by content). Fill it with vesk_InitialiseCacheKey.
struct vesk_frame_graph_cache_key_t {
    uint32_t swapchain_width;  // 0 without a swapchain
    uint32_t swapchain_height;
    uint32_t swapchain_format;
    uint32_t vsync;            // 1 when the context has vsync on
    const void* data;          // caller data that also selects the graph, or null
    uint64_t data_size;        // bytes of it
};

typedef void (*vesk_pass_task_t)(vesk_command_list_t* list, void* user_data);             // records a pass's commands
typedef void (*vesk_resource_provider_t)(vesk_context_t* context, vesk_resource_node_t* resource); // fills a resource before the graph runs

// Building: every function below acts on the graph being built on the calling thread. Without one
// (or, for pass settings and connections, without a current pass) they do nothing and return null.
int vesk_BeginFrameGraph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key); // starts a frame graph; name must stay valid and stable; 1
int vesk_BeginCommandGraph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key); // starts a one-off graph for vesk_FlushFrameGraph; 1
vesk_frame_graph_t* vesk_EndFrameGraph();                               // compiles (and caches) the graph; null when none is being built
vesk_pass_node_t* vesk_BeginRenderPass(const char* name);               // a new graphics pass, made current (ends an open one)
vesk_pass_node_t* vesk_BeginComputePass(const char* name);              // a new compute pass, made current
vesk_pass_node_t* vesk_BeginTransferPass(const char* name);             // a new transfer pass, made current
void vesk_EndPass();                                                    // no pass is current
void vesk_SetPassTask(vesk_pass_task_t task, void* user_data);          // the current pass's task; a pass without one is culled
void vesk_DoNotCull();                                                  // the current pass survives even when nobody needs its outputs
void vesk_EmptyRenderPass(vesk_command_list_t* list, void* user_data);  // a task that records nothing, for passes that exist for their connections
void vesk_SetDescriptorSets(vesk_pipeline_layout_t* layout, vesk_descriptor_set_t** sets, uint32_t count); // the sets and layout the graph binds
vesk_frame_graph_t* vesk_SetFrameGraphUserData(void* user_data);        // stored in the graph; returns the graph
vesk_resource_node_t* vesk_AddTransientImageResource(const char* name, const vesk_image_resource_info_t* info); // a transient image
vesk_resource_node_t* vesk_AddTransientBufferResource(const char* name, const vesk_buffer_resource_info_t* info); // a transient buffer
vesk_resource_node_t* vesk_ImportImageResource(const char* name, vesk_image_t* image, vesk_resource_provider_t provider); // an existing image (copied); provider may be null
vesk_resource_node_t* vesk_ImportBufferResource(const char* name, vesk_buffer_t* buffer, vesk_resource_provider_t provider); // an existing buffer; provider may be null
vesk_resource_node_t* vesk_ImportSwapchainResource();                   // the context's swapchain image; null (graph invalid) without a swapchain
void vesk_FlagResourceAsEssential(vesk_resource_node_t* resource);      // passes writing it are never culled
void vesk_ReleaseBufferAfterUse(vesk_resource_node_t* resource);        // hand the buffer back to the graphics queue family after its last use
// An imported image kept from frame to frame that earlier executions sampled (in fragment or compute
// shaders): its first use in the graph waits for those reads, so a rewrite does not overtake them.
void vesk_SetResourceSampledEarlier(vesk_resource_node_t* resource);
void vesk_SetResourceClearColor(vesk_resource_node_t* resource, float r, float g, float b, float a); // used when a colour output is cleared
void vesk_SetResourceBufferProvider(vesk_resource_node_t* resource, vesk_resource_provider_t provider); // called before the graph runs
void vesk_SetResourceImageProvider(vesk_resource_node_t* resource, vesk_resource_provider_t provider);  // called before the graph runs
vesk_resource_group_t* vesk_CreateResourceGroup();                      // an empty group
void vesk_AddResourceToGroup(vesk_resource_group_t* group, vesk_resource_node_t* resource); // appends it and flags it essential
void vesk_AddSwapchainToGroup(vesk_resource_group_t* group);            // appends the graph's swapchain resource
void vesk_ConnectInput(vesk_resource_node_t* resource);                 // the current pass reads the resource
void vesk_ConnectOutput(vesk_resource_node_t* resource);                // the current pass writes the resource (the first graphics write clears it)
void vesk_ConnectSwapChainOutput();                                     // the current pass renders to the swapchain image (cleared)
void vesk_ConnectInputGroup(vesk_resource_group_t* group);              // vesk_ConnectInput for each member
void vesk_ConnectOutputGroup(vesk_resource_group_t* group);             // vesk_ConnectOutput for each member (the swapchain as vesk_ConnectSwapChainOutput)
void vesk_AddCopyCommand(vesk_buffer_uploader_t* uploader, vesk_buffer_t* source, vesk_buffer_t* target,
                         uint64_t size);                                // adds a copy of size bytes, start to start, to the upload record
void vesk_WaitOnTimeline(vesk_execution_timeline_t* timeline);          // the graph's first submission waits for the timeline
void vesk_SignalTimeline(vesk_execution_timeline_t* timeline);          // the graph's last submission signals the timeline

// The cache.
vesk_frame_graph_cache_key_t* vesk_InitialiseCacheKey(vesk_frame_graph_cache_key_t* key, vesk_context_t* context,
                                                      const void* data, uint64_t data_size); // fills the key from the context's swapchain and the data; returns it
vesk_frame_graph_t* vesk_GetCachedFrameGraph(vesk_context_t* context, const vesk_frame_graph_cache_key_t* key); // the cached graph, or null (also for a null key)
void vesk_FlushCachedFrameGraphs(vesk_context_t* context);              // drops every cached graph
void vesk_PrintCompiledFrameGraph(vesk_frame_graph_t* graph);           // prints a notice: no printout in this build
void vesk_PrintCachedFrameGraph(vesk_context_t* context, const vesk_frame_graph_cache_key_t* key); // the same notice, when the key has a cached graph

// Compiled graphs.
uint32_t vesk_GetFrameGraphResult(vesk_frame_graph_t* graph);           // vesk_frame_graph_result bits; 0 when the graph can run
int vesk_RenderGraphWasExecuted(vesk_frame_graph_t* graph);             // 1 once the graph has run
uint32_t vesk_GetFrameGraphCulledPassesCount(vesk_frame_graph_t* graph);   // passes removed by compilation
uint32_t vesk_GetFrameGraphCulledResourceCount(vesk_frame_graph_t* graph); // transients nobody used
uint32_t vesk_GetFrameGraphFinalPassCount(vesk_frame_graph_t* graph);   // pass groups
vesk_pass_group_t* vesk_GetFrameGraphFinalPass(vesk_frame_graph_t* graph, uint32_t index); // a pass group, null past the last
uint64_t vesk_GetPassOutputKey(vesk_pass_node_t* pass);                 // the key of the pass group the pass belongs to
uint32_t vesk_GetFrameGraphPassTransientCreateCount(vesk_frame_graph_t* graph, uint64_t pass_key); // transients that start in that pass group
uint32_t vesk_GetFrameGraphPassTransientFreeCount(vesk_frame_graph_t* graph, uint64_t pass_key);   // transients that end in that pass group
uint32_t vesk_GetFrameGraphSubmissionCount(vesk_frame_graph_t* graph);  // wave submissions
uint32_t vesk_GetFrameGraphSubmissionBatchCount(vesk_frame_graph_t* graph, uint32_t submission); // the submission's queue mask (1, 2, 4 per queue kind used), 0 past the last
vesk_submission_batch_t* vesk_GetFrameGraphSubmissionBatch(vesk_frame_graph_t* graph, uint32_t submission, uint32_t batch); // batch 0 graphics, 1 compute, 2 transfer; null when out of range
uint32_t vesk_GetSubmissionBatchPassCount(vesk_submission_batch_t* batch); // pass groups in the batch
uint64_t vesk_GetFrameGraphCachedSize(vesk_frame_graph_t* graph);       // bytes the cache keeps for the graph
int vesk_SetFrameGraphClearColor(vesk_frame_graph_t* graph, const char* name, float r, float g, float b, float a); // a built (or cached) graph's resource by name clears to this from its next run; 0 when it has no such resource
int vesk_ContextDeviceWasLost(vesk_context_t* context);                 // 1 once the context's device was lost

// Resources in pass tasks: the pass's resources as it connected them, by name.
vesk_resource_node_t* vesk_GetPassInputResource(vesk_command_list_t* list, const char* name);  // null when the pass did not connect the name as an input
vesk_resource_node_t* vesk_GetPassOutputResource(vesk_command_list_t* list, const char* name); // null when the pass did not connect the name as an output
vesk_buffer_t* vesk_GetPassInputBuffer(vesk_command_list_t* list, const char* name);   // the input's buffer (null for images and unknown names)
vesk_buffer_t* vesk_GetPassOutputBuffer(vesk_command_list_t* list, const char* name);  // the output's buffer (null for images and unknown names)
// Bindless indexes of a transient, taken on first demand in the frame and given back when its
// frame-in-flight slot comes round again; asking again gives the same index. VESK_NO_BINDLESS_INDEX
// (or null) when the binding is full.
uint32_t vesk_GetTransientSampledImageBindlessIndex(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t binding); // binding 6 is written as a storage image, others as sampled
uint32_t* vesk_GetTransientSampledMipBindlessIndexes(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t binding); // one index per mip (a renderer vector of the graph's memory)
uint32_t vesk_GetTransientBufferBindlessIndex(vesk_command_list_t* list, vesk_resource_node_t* resource); // binding 5
uint32_t vesk_GetResourceType(vesk_resource_node_t* resource);          // vesk_resource_kind bits
uint32_t vesk_GetResourceWidth(vesk_resource_node_t* resource);         // image width
uint32_t vesk_GetResourceHeight(vesk_resource_node_t* resource);        // image height
uint32_t vesk_GetResourceMipLevels(vesk_resource_node_t* resource);     // image mip levels
void vesk_SetResourceWidth(vesk_resource_node_t* resource, uint32_t width);     // for image providers
void vesk_SetResourceHeight(vesk_resource_node_t* resource, uint32_t height);   // for image providers
void vesk_SetResourceBufferSize(vesk_resource_node_t* resource, uint64_t size); // for buffer providers
void vesk_SetResourceBuffer(vesk_resource_node_t* resource, vesk_buffer_t* buffer); // for providers of imported buffers: the buffer (and its size) this run uses
vesk_image_t* vesk_GetResourceImage(vesk_resource_node_t* resource);    // the image record of an image resource; null for buffers and the swapchain
vesk_buffer_t* vesk_GetResourceBuffer(vesk_resource_node_t* resource);  // the buffer of a buffer resource, else null
int vesk_ResourceBufferIsValid(vesk_resource_node_t* resource);         // 1 for a buffer resource that has its buffer
vesk_image_info_t vesk_GetResourceImageDescription(vesk_resource_node_t* resource); // a copy of the image description
void* vesk_GetResourceUserData(vesk_resource_node_t* resource);         // the resource's user pointer
void vesk_SetResourceUserData(vesk_resource_node_t* resource, void* user_data); // sets it
void* vesk_GetFrameGraphUserData(vesk_command_list_t* list);            // the user pointer of the graph being executed

//-------------------------------------------------------------------------------------------------
// [SECTION] Frame cycle
//
// A context's frame: vesk_UpdateDevice, then vesk_BeginFrame; when it returns 1, build or fetch a
// frame graph and call vesk_EndFrame with it (or with null); when it returns 0, skip the frame. A
// context has two frame-in-flight slots; vesk_BeginFrame reuses one only after the GPU finished the
// work that last used it. One-off work outside frames is a command graph (vesk_BeginCommandGraph ...
// vesk_EndFrameGraph) run with vesk_FlushFrameGraph or vesk_FlushFrameGraphAndWait.
//-------------------------------------------------------------------------------------------------

struct vesk_frame_graph_t;

// Asked while a frame waits for its slot past the per-wait timeout: elapsed milliseconds, retries so
// far and the context's user data; nonzero keeps waiting.
typedef int (*vesk_fence_wait_callback_t)(uint32_t elapsed_ms, uint32_t retry_count, uint64_t user_data);

// Statuses of the flushes.
enum vesk_flush_status : int32_t {
    vesk_flush_done = 0,        // executed (and, with a signal timeline, finished on the GPU)
    vesk_flush_timed_out = 1,   // the wait for the graph's signal timeline timed out
    vesk_flush_failed = 2,      // the graph had errors, could not be executed, or the wait failed
};

int vesk_BeginFrame(vesk_context_t* context);                           // 1: the slot is ready and an image acquired; 0: skip this frame
void vesk_EndFrame(vesk_context_t* context, vesk_frame_graph_t* graph); // executes the graph (may be null) and presents
int vesk_FlushFrameGraph(vesk_frame_graph_t* graph);                    // runs the calling thread's command graph now; a vesk_flush_status
int vesk_FlushFrameGraphAndWait(vesk_frame_graph_t* graph);             // as vesk_FlushFrameGraph, then waits until the GPU finished it
void vesk_DrainContextResources(vesk_context_t* context);               // runs the current slot's release work now
uint32_t vesk_GetContextTransientArenaCount(vesk_context_t* context);   // transient arenas the context owns
int vesk_GetContextCheckedOutArenaCount(vesk_context_t* context);       // of those, the ones a graph holds now
int vesk_GetContextPendingReleaseCount(vesk_context_t* context);        // entries of both slots' deferred-release lists
uint64_t vesk_TrimContextTransientMemory(vesk_context_t* context);      // releases transient memory; bytes released
void vesk_SetFenceWaitCallback(vesk_context_t* context, vesk_fence_wait_callback_t callback); // null: the context's time limit decides
uint32_t vesk_GetDeviceIdleWaitCount(vesk_context_t* context);          // device-idle waits caused by a change of submission layout


//-------------------------------------------------------------------------------------------------
// [SECTION] Command lists
//-------------------------------------------------------------------------------------------------

struct vesk_command_list_t;      // what a pass task records into (see vesk_cmd_ functions)
struct vesk_buffer_t;

// One region of a buffer copy (the layout of a Vulkan buffer copy).
struct vesk_buffer_copy_region_t {
    uint64_t source_offset;
    uint64_t target_offset;
    uint64_t size;
};
static_assert(sizeof(vesk_buffer_copy_region_t) == 24, "three u64");

// An upload that a pass task fills with vesk_AddCopyCommand; kept zeroed on the caller's stack.
// Its regions live in the graph's memory until that memory is reset.
struct vesk_buffer_uploader_t {
    uint32_t flags;                     // bit 0: a copy was added
    vesk_buffer_t* source;              // the last source given
    vesk_buffer_t* target;              // the last target given
    vesk_buffer_copy_region_t* regions; // renderer vector of copy regions
};

struct vesk_pipeline_t;
struct vesk_compute_t;
struct vesk_layer_t;
struct vesk_layer_instruction_t;

// Stages that read the result of a mip copy or blit: bits 0x01 vertex, 0x10 fragment, 0x20 compute.
enum vesk_pipeline_stage_flags : uint32_t {
    vesk_pipeline_stage_vertex = 0x01,
    vesk_pipeline_stage_fragment = 0x10,
    vesk_pipeline_stage_compute = 0x20,
};

vesk_context_t* vesk_GetContext(vesk_command_list_t* list); // the context whose graph the list records
vesk_extent_t vesk_GetRenderAreaExtent(vesk_command_list_t* list); // the size the pass renders at: the swapchain's, else the pass's attachments'

// Recording in pass tasks: each records one command into the pass's command buffer.
int vesk_cmd_UploadBuffer(vesk_command_list_t* list, vesk_buffer_uploader_t* upload);   // the record's copies, then empties it; 0 when it has none
void vesk_cmd_CopyBuffer(vesk_command_list_t* list, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size); // size bytes from start to start
void vesk_cmd_DrawIndexed(vesk_command_list_t* list, uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                          int32_t vertex_offset, uint32_t first_instance);
void vesk_cmd_DrawIndexedIndirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                                  uint32_t stride);                    // draws read at buffer offset + draw index x stride
void vesk_cmd_DrawIndirect(vesk_command_list_t* list, vesk_buffer_t* buffer, uint32_t draw_index, uint32_t draw_count,
                           uint32_t stride);                           // as above, not indexed
void vesk_cmd_Draw(vesk_command_list_t* list, uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                   uint32_t first_instance);
void vesk_cmd_DrawLayerInstruction(vesk_command_list_t* list, uint32_t vertex_count, const vesk_layer_instruction_t* instruction); // the instruction's instances
void vesk_cmd_DispatchCompute(vesk_command_list_t* list, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z);
void vesk_cmd_SetDepthBias(vesk_command_list_t* list, float constant_factor, float clamp, float slope_factor);
void vesk_cmd_BindPipeline(vesk_command_list_t* list, vesk_pipeline_t* pipeline);          // a pipeline from vesk_GetPipeline
void vesk_cmd_BindComputePipeline(vesk_command_list_t* list, vesk_compute_t* compute);
void vesk_cmd_BindDescriptorSets(vesk_command_list_t* list, uint32_t bind_point, vesk_pipeline_layout_t* layout,
                                 vesk_descriptor_set_t** sets, uint32_t set_count, uint32_t first_set); // bind point 0 graphics, 1 compute
void vesk_cmd_BindVertexBuffer(vesk_command_list_t* list, uint32_t binding, vesk_buffer_t* buffer); // the buffer, from its start, at one vertex binding
void vesk_cmd_BindIndexBuffer(vesk_command_list_t* list, vesk_buffer_t* buffer);           // 32-bit indices
void vesk_cmd_BindMeshVertexBuffer(vesk_command_list_t* list, vesk_layer_t* layer);
void vesk_cmd_BindMeshIndexBuffer(vesk_command_list_t* list, vesk_layer_t* layer);
void vesk_cmd_SendPushConstants(vesk_command_list_t* list, const void* data, uint32_t size); // through the device's default layout
void vesk_cmd_ViewPort(vesk_command_list_t* list, vesk_viewport_t viewport);
void vesk_cmd_Scissor(vesk_command_list_t* list, vesk_rect_t rectangle);
void vesk_cmd_Clip(vesk_command_list_t* list, float x, float y, float width, float height, float min_depth, float max_depth); // viewport and matching scissor
void vesk_cmd_SetScreenSizedViewport(vesk_command_list_t* list, float min_depth, float max_depth); // the swapchain's (or the render area's) size
void vesk_cmd_LayerViewport(vesk_command_list_t* list, vesk_layer_t* layer); // the layer's scissor, then its viewport
// Mip copies and blits between two image resources of the pass (mip `mip`, layer 0, the source's
// size at that mip). Each moves both images into the transfer layouts and back to the layouts of
// their use in the pass round the command, and stage_mask (vesk_pipeline_stage_flags) names the
// stages that read the images afterwards, which wait for the transfer; 0 means every stage.
void vesk_cmd_BlitImageMip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask);                       // nearest filtering
void vesk_cmd_CopyImageMip(vesk_command_list_t* list, vesk_resource_node_t* source, vesk_resource_node_t* target, uint32_t mip,
                           uint32_t stage_mask);
// Copies mip `mip`, layer 0 of an image resource into a buffer resource of the pass (connect the
// image as an input and the buffer as an output of a transfer pass), whole blocks, rows tightly
// packed from the buffer's start. Nothing is recorded when the buffer is smaller than the mip, the
// image has no such mip, or either has no GPU object this frame.
void vesk_cmd_CopyImageToBuffer(vesk_command_list_t* list, vesk_resource_node_t* image, vesk_resource_node_t* buffer, uint32_t mip);
#define VESK_ALL_MIPS 0xFFFFFFFFu // vesk_cmd_InsertComputeImageBarrier: every mip level
void vesk_cmd_InsertComputeImageBarrier(vesk_command_list_t* list, vesk_resource_node_t* resource, uint32_t mip); // compute reads and writes of the mip (of an image in the general layout) before later compute reads and writes
int vesk_cmd_ImageClear(vesk_command_list_t* list, vesk_image_t* image);                    // clears mip 0, layer 0 to zero

// Scissor rectangles and viewports (vesk_rect_t, vesk_viewport_t) are in the Contexts and swapchain section.


//-------------------------------------------------------------------------------------------------
// [SECTION] Immediate commands
//
// One-off GPU work outside any frame graph (uploads at creation, copies at load time, layout moves,
// clears, a single dispatch): take a free device queue of a kind with vesk_imm_BeginCommandBuffer,
// record with the vesk_imm_ functions, and vesk_imm_EndCommandBuffer submits, waits for the GPU and
// gives the queue back. Any thread may do so; the calls block. Meant for loading and set-up, not for
// per-frame work. Asked for inside a pass task, or while a frame holds every queue of the kind (a
// GPU with one queue, between a frame's first submission and its end), the begin fails at once with
// an error and a log line instead of waiting for ever.
//-------------------------------------------------------------------------------------------------

struct vesk_queue_t;             // a device queue, lent to an immediate command buffer

// Renderer resource states: what an image is about to be used for (vesk_imm_TransitionImage).
enum vesk_resource_state : uint32_t {
    vesk_resource_state_undefined = 0,
    vesk_resource_state_shader_read = 1,       // sampled (depth read-only for depth formats)
    vesk_resource_state_general = 2,           // storage
    vesk_resource_state_transfer_source = 3,
    vesk_resource_state_transfer_destination = 4,
    vesk_resource_state_color_attachment = 5,
    vesk_resource_state_depth_attachment = 6,
    vesk_resource_state_depth_read_only = 7,
    vesk_resource_state_present = 8,
};

// One buffer-to-image copy, 56 bytes in the layout of a Vulkan buffer-image copy. The buffer offset
// is relative to the buffer's own start.
struct vesk_buffer_image_region_t {
    uint64_t buffer_offset;
    uint32_t row_length;         // 0: rows tightly packed
    uint32_t image_height;       // 0: tightly packed
    uint32_t aspect_mask;        // 1 colour
    uint32_t mip_level;
    uint32_t base_layer;
    uint32_t layer_count;
    int32_t offset_x, offset_y, offset_z;
    uint32_t width, height, depth;
};
static_assert(sizeof(vesk_buffer_image_region_t) == 56, "a Vulkan buffer-image copy");

// Begin and end. Begin returns null when the device has no queue of the kind (vesk_queue_kind) or
// none can be had; every recording function then does nothing and returns 0.
vesk_queue_t* vesk_imm_BeginCommandBuffer(vesk_device_t* device, uint32_t queue_kind);
bool vesk_imm_EndCommandBuffer(vesk_queue_t* queue);   // submits, waits, gives the queue back; false when any step failed (null too)

// Copies.
int vesk_imm_CopyBuffer(vesk_queue_t* queue, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size); // from start to start
int vesk_imm_CopyBufferRegion(vesk_queue_t* queue, vesk_buffer_t* source, uint64_t source_offset, vesk_buffer_t* target,
                              uint64_t target_offset, uint64_t size);
int vesk_imm_CopyBufferToImage(vesk_queue_t* queue, vesk_buffer_t* buffer, vesk_image_t* image); // tightly packed rows into mip 0, layer 0, in the image's recorded layout
int vesk_imm_CopyBufferRegionsToImage(vesk_queue_t* queue, const vesk_buffer_image_region_t* regions, uint32_t count,
                                      vesk_buffer_t* buffer, vesk_image_t* image); // into the transfer-destination layout; 0 for no regions
// Copies mip 0, layer 0 (whole blocks, tightly packed) to the buffer's start; the image must be in
// the transfer-source layout.
int vesk_imm_CopyImageToBuffer(vesk_queue_t* queue, vesk_image_t* image, vesk_buffer_t* buffer);
// Fills mips 1 and up from mip 0 by linear blits; the image must be in the transfer-destination
// layout and ends ready for sampling. 0, recording nothing, for formats that cannot be blitted
// with linear filtering (block-compressed formats among them).
int vesk_imm_GenerateMipMaps(vesk_queue_t* queue, vesk_image_t* image);
// Moves a range of mips and layers to a resource state's layout (counts lowered to the image's).
int vesk_imm_TransitionImage(vesk_queue_t* queue, vesk_image_t* image, uint32_t resource_state, uint32_t base_mip,
                             uint32_t mip_count, uint32_t base_layer, uint32_t layer_count);
void vesk_imm_FillBuffer(vesk_queue_t* queue, vesk_buffer_t* buffer, uint32_t value); // the whole range
// Writes size bytes of data at the buffer's start (at most the buffer's size), in pieces of at most
// 64 KiB; a size that is not a multiple of 4 is padded with zero bytes.
void vesk_imm_UpdateBuffer(vesk_queue_t* queue, vesk_buffer_t* buffer, const void* data, uint64_t size);
// Clears every mip and layer; the image ends in its recorded layout (transfer destination when it
// had none).
int vesk_imm_ClearColorImage(vesk_queue_t* queue, vesk_image_t* image, const uint32_t color[4]);
int vesk_imm_ClearDepthStencilImage(vesk_queue_t* queue, vesk_image_t* image, float depth, uint32_t stencil);
// Blit and resolve of mip 0, layer 0; both images keep their recorded layouts. filter: 0 nearest, 1 linear.
int vesk_imm_BlitImage(vesk_queue_t* queue, vesk_image_t* source, vesk_image_t* target, int32_t source_x, int32_t source_y,
                       int32_t source_width, int32_t source_height, int32_t target_x, int32_t target_y, int32_t target_width,
                       int32_t target_height, uint32_t filter);
int vesk_imm_ResolveImage(vesk_queue_t* queue, vesk_image_t* source, vesk_image_t* target);
// Compute: binds a compute object's pipeline (remembered on the queue until it is given back; 0 when
// nothing is recording or the compute has no pipeline), push constants through the device's default
// pipeline layout, and a dispatch.
int vesk_imm_BindComputePipeline(vesk_queue_t* queue, vesk_compute_t* compute);
void vesk_imm_SendPushConstants(vesk_queue_t* queue, const void* data, uint32_t size);
int vesk_imm_DispatchCompute(vesk_queue_t* queue, uint32_t groups_x, uint32_t groups_y, uint32_t groups_z);



//-------------------------------------------------------------------------------------------------
// [SECTION] Shaders
//
// Shaders live in the device's shader store and are named by handles. A shader is made from GLSL
// compiled at run time (with macro definitions), from SPIR-V bytes in memory, or from a SPIR-V
// file. On a device that caches shaders (vesk_device_flag_cache_shaders) compiled SPIR-V is kept in
// the cache folder as "<folder><name>.<16 hex digits>", the digits a digest of everything the
// compile depends on (type, entry point, source, macros); a later creation with the same inputs
// loads that file instead of compiling, once the file has passed the SPIR-V checks (a damaged file
// is compiled again and replaced). The folder is used as given: end it with '/'. A name holding a
// path separator, ".." or a control character is never cached.
//
// A shader made from a file can be hot-reloaded: vesk_CheckShaderHotReload runs the reload callback
// of every flagged shader (by default: recompile when the file's modification time changed), and
// for each shader that reloaded drops the pipelines built from it, so the next lookup rebuilds them.
// Every message goes to the device's log; compile failures are also printed on standard output.
//-------------------------------------------------------------------------------------------------

struct vesk_shader_t;          // a shader of the device's store (vesk_GetShader)
struct vesk_shader_options_t;  // macro definitions for compiles

// What a shader is compiled as.
enum vesk_shader_type : uint32_t {
    vesk_shader_type_vertex = 0,   // also every value the renderer does not know
    vesk_shader_type_fragment = 1,
    vesk_shader_type_compute = 2,
};

// What a reload callback reports.
enum vesk_shader_reload_result : uint32_t {
    vesk_shader_reload_unchanged = 0, // nothing to do
    vesk_shader_reload_compiled = 1,  // new SPIR-V: what was built from the shader is dropped and rebuilt
    vesk_shader_reload_failed = 2,    // the shader keeps its SPIR-V and what was built from it
};

// Reloads a shader during vesk_CheckShaderHotReload: counter is the pass's number (never 0), user
// data as given to vesk_SetShaderReloadCallback. Returns a vesk_shader_reload_result. It must not
// free the shader.
typedef uint32_t (*vesk_shader_reload_callback)(vesk_shader_t* shader, uint32_t counter, void* user_data);
// Lets go of a shader's user data: called when the shader is freed or its user data replaced.
typedef void (*vesk_shader_release_callback)(vesk_shader_t* shader, void* user_data);

// Creation: each returns the null handle on failure.
// Compiles GLSL (name: for messages and the cache file; options: macros, or null). With the
// device's cache on and disable_cache 0, loads a valid cache file instead, or writes one after
// compiling. A compile error is logged and printed, and leaves no shader and no cache file.
vesk_shader_handle vesk_CreateShader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name,
                                     vesk_shader_options_t* options, int disable_cache);
// As vesk_CreateShader with the file's text as source; the shader remembers the file for reloads.
vesk_shader_handle vesk_CreateShaderFromFile(vesk_device_t* device, const char* path, const char* name, uint32_t shader_type,
                                             vesk_shader_options_t* options, int disable_cache);
// A copy of SPIR-V bytes (precompiled shaders); the null handle for no bytes or bytes that are not SPIR-V.
vesk_shader_handle vesk_CreateShaderFromBinary(vesk_device_t* device, const char* name, const void* spirv,
                                               uint32_t byte_count, uint32_t shader_type);
// A shader named by the path holding the file's SPIR-V; when the file cannot be read or is not
// SPIR-V, the shader holds none (size 0) and pipelines refuse to build from it.
vesk_shader_handle vesk_CreateShaderFromBinaryFile(vesk_device_t* device, const char* path, uint32_t shader_type);

// Compiling
bool vesk_CompileShader(vesk_shader_handle handle, vesk_shader_options_t* options); // recompile the stored source (options: new macros to keep, or null for the shader's own); false on a compile error
bool vesk_ValidateShader(vesk_device_t* device, const char* source, uint32_t shader_type, const char* name); // true when the GLSL compiles; errors are logged and printed

// Macro definitions
vesk_shader_options_t* vesk_CreateShaderOptions(vesk_device_t* device);                   // an empty list; null when memory runs out
void vesk_FreeShaderOptions(vesk_shader_options_t* options);                             // frees the definitions and the record
bool vesk_AddMacroDefinition(vesk_shader_options_t* options, const char* name, const char* value); // appends copies (null stays empty: "#define NAME"); false when memory runs out

// Access
vesk_shader_t* vesk_GetShader(vesk_shader_handle handle);                   // the shader, or null for a stale handle
const uint8_t* vesk_GetCompiledShader(const vesk_shader_t* shader);         // its SPIR-V bytes (null when it has none)
uint64_t vesk_GetCompiledShaderSize(const vesk_shader_t* shader);           // bytes of its SPIR-V
const char* vesk_GetShaderLastError(vesk_shader_handle handle);             // the last compile error, "" when none (or stale)
void vesk_FreeShader(vesk_shader_handle handle);                            // frees it at once (release callback first); its handle goes stale

// Hot reload
void vesk_SetShaderHotReload(vesk_shader_handle handle, int enable);        // take part in vesk_CheckShaderHotReload or not
// Sets the reload callback (null: recompile when the file changed), the release callback and the
// user data. An old release callback is called first with the old user data when that changes.
void vesk_SetShaderReloadCallback(vesk_shader_handle handle, vesk_shader_reload_callback reload,
                                  vesk_shader_release_callback release, void* user_data);
bool vesk_ReloadShader(vesk_shader_handle handle);                          // re-read the source file (no compile); false when it cannot be read
uint32_t vesk_CheckShaderHotReload(vesk_device_t* device);                  // run the reload of every flagged shader; the number that reloaded


//-------------------------------------------------------------------------------------------------
// [SECTION] Pipelines
//
// A graphics pipeline is described once, as a pipeline template: shaders, vertex input, fixed-function
// states, blend state and pipeline layout. A pass task asks for the template's pipeline with
// vesk_GetPipeline(template, list): the pipeline depends on what the pass renders to (colour and
// depth formats, sample count), so each context builds one per template and rendering description
// on first use and keeps it in its cache; later lookups cost one hash and one binary search. A build
// that fails marks the template, and it is not tried again until one of its shaders is hot-reloaded.
// A hot reload of a template's shader drops its pipelines in every context; so does freeing the
// template. Rebuilding a context's swapchain drops all of its pipelines.
//-------------------------------------------------------------------------------------------------

struct vesk_pipeline_template_t; // describes a graphics pipeline; not itself a GPU object
struct vesk_pipeline_t;          // a pipeline built from a template for one rendering description

// A colour attachment's blend state, in the order of the graphics API's colour-blend attachment
// state: Vulkan blend factors and ops, and the colour write mask (15 = R, G, B and A).
struct vesk_color_blend_attachment_t {
    uint32_t blend_enable;
    uint32_t source_color_factor;
    uint32_t destination_color_factor;
    uint32_t color_op;
    uint32_t source_alpha_factor;
    uint32_t destination_alpha_factor;
    uint32_t alpha_op;
    uint32_t color_write_mask;
};
static_assert(sizeof(vesk_color_blend_attachment_t) == 32, "eight u32");

// Blend presets.
vesk_color_blend_attachment_t vesk_AdditiveBlendState();          // one + one, colour and alpha
vesk_color_blend_attachment_t vesk_AdditiveBlendState2();         // one + one colour; alpha: source alpha + destination alpha
vesk_color_blend_attachment_t vesk_AlphaOnlyBlendState();         // writes alpha only: one + (1 - source alpha)
vesk_color_blend_attachment_t vesk_BlendStateNone();              // no blending and no channel written
vesk_color_blend_attachment_t vesk_BlendStateOpaque();            // no blending, every channel written
vesk_color_blend_attachment_t vesk_AlphaBlendState();             // one + (1 - source alpha), colour and alpha
vesk_color_blend_attachment_t vesk_PreMultiplyBlendState();       // premultiplied alpha (the template default)
vesk_color_blend_attachment_t vesk_PreMultiplyBlendStateForSwap(); // premultiplied colour, the source's alpha kept
vesk_color_blend_attachment_t vesk_MaxAlphaBlendState();          // source alpha + (1 - destination alpha) colour
vesk_color_blend_attachment_t vesk_ImGuiBlendState();             // straight alpha, as the GUI library draws

// Templates. A new template: triangle list, fill, no culling, clockwise front faces, depth compare
// less-or-equal, premultiplied blending, entry points "main", the device's default pipeline layout.
vesk_pipeline_template_t* vesk_CreatePipelineTemplate(vesk_device_t* device, const char* name); // name is kept, not copied; null when memory runs out
vesk_pipeline_template_t* vesk_CopyPipelineTemplate(const char* name, vesk_pipeline_template_t* source); // states, layout, blend, vertex input and shaders of source (not hot-reloaded)
void vesk_FreePipelineTemplate(vesk_pipeline_template_t* pipeline_template); // frees it and drops its pipelines in every context (waits for the GPU when it has any); null ignored
bool vesk_PipelineIsValid(vesk_pipeline_template_t* pipeline_template);     // false once a build has failed (until a shader reloads)
void vesk_SetPipelineVertShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader); // the vertex shader; a live shader hot-reloads the template
void vesk_SetPipelineFragShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader); // the fragment shader; the null handle: no fragment stage
void vesk_SetPipelineShader(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle shader);     // the vertex shader (as vesk_SetPipelineVertShader)
void vesk_SetPipelineShaders(vesk_pipeline_template_t* pipeline_template, vesk_shader_handle vertex, vesk_shader_handle fragment); // both shaders
void vesk_SetPipelineFrontFace(vesk_pipeline_template_t* pipeline_template, uint32_t front_face);       // Vulkan front face (0 counter-clockwise, 1 clockwise)
void vesk_SetPipelineTopology(vesk_pipeline_template_t* pipeline_template, uint32_t topology);          // Vulkan primitive topology
void vesk_SetPipelineCullMode(vesk_pipeline_template_t* pipeline_template, uint32_t cull_mode);         // Vulkan cull mode bits
void vesk_SetPipelinePolygonFillMode(vesk_pipeline_template_t* pipeline_template, uint32_t polygon_mode); // Vulkan polygon mode
void vesk_SetPipelineBlend(vesk_pipeline_template_t* pipeline_template, vesk_color_blend_attachment_t blend); // every colour attachment's blend state
void vesk_SetPipelineDepthBias(vesk_pipeline_template_t* pipeline_template, uint32_t enable);           // depth bias on (set per draw with the depth-bias command)
void vesk_SetPipelineLayout(vesk_pipeline_template_t* pipeline_template, vesk_pipeline_layout_t* layout); // the pipeline layout its pipelines are built with
void vesk_SetPipelineDepthTest(vesk_pipeline_template_t* pipeline_template, uint32_t test, uint32_t write); // depth test and write; depth-bounds and stencil tests off
void vesk_SetPipelineEnableVertexInput(vesk_pipeline_template_t* pipeline_template);  // vertices come from the bindings and attributes added
void vesk_SetPipelineDisableVertexInput(vesk_pipeline_template_t* pipeline_template); // no vertex input: vertices are made in the shader
void vesk_SetPipelineViewCount(vesk_pipeline_template_t* pipeline_template, uint32_t count); // multiview: count clamped to 1 .. the device's maximum
void vesk_AddVertexInputBindingDescription(vesk_pipeline_template_t* pipeline_template, uint32_t binding, uint32_t stride,
                                           uint32_t input_rate);                             // appends a vertex buffer binding (input rate 0 vertex, 1 instance)
void vesk_AddVertexAttribute(vesk_pipeline_template_t* pipeline_template, uint32_t binding, uint32_t location, uint32_t format,
                             uint32_t offset);                                               // appends a vertex attribute
void vesk_ClearVertexInputBindingDescriptions(vesk_pipeline_template_t* pipeline_template); // no bindings (room kept)
void vesk_ClearVertexAttributeDescriptions(vesk_pipeline_template_t* pipeline_template);    // no attributes (room kept)

// Pipelines. The list is the pass task's: its rendering description selects the pipeline.
vesk_pipeline_t* vesk_GetPipeline(vesk_pipeline_template_t* pipeline_template, vesk_command_list_t* list); // cached or built now; null (with a message) when it cannot be built
vesk_pipeline_layout_t* vesk_GetPipelineLayout(vesk_pipeline_t* pipeline); // the layout the pipeline was built with

// What a pipeline layout is made of; held by value. Its set-layout list lives in the device allocator
// and is freed by vesk_CreatePipelineLayout.
struct vesk_pipeline_layout_info_t {
    vesk_device_t* device;
    vesk_set_layout_t** set_layouts;     // renderer vector, in set order
    uint32_t push_constant_stages;       // Vulkan shader stage bits
    uint32_t push_constant_offset;
    uint32_t push_constant_size;         // bytes; 0: no push constants
};

vesk_pipeline_layout_info_t* vesk_NewPipelineLayoutInfo(vesk_pipeline_layout_info_t* info, vesk_device_t* device); // no sets, 128 bytes of push constants for stages 0x31; returns info
vesk_pipeline_layout_info_t* vesk_NewPipelineLayoutInfoWithGlobalBindless(vesk_pipeline_layout_info_t* info, vesk_device_t* device); // the same with the bindless layout as set 0
void vesk_AddPipelineLayoutDescriptorLayout(vesk_pipeline_layout_info_t* info, vesk_set_layout_t* layout); // appends a set layout
void vesk_SetPipelineLayoutPushConstantRange(vesk_pipeline_layout_info_t* info, uint32_t size, uint32_t stages); // push constants at offset 0
vesk_pipeline_layout_t* vesk_CreatePipelineLayout(vesk_pipeline_layout_info_t* info); // the layout, or null (a message says so); frees the info's set-layout list


//-------------------------------------------------------------------------------------------------
// [SECTION] Compute pipelines
//
// A compute object pairs a compute shader with the device's default pipeline layout (the global
// bindless set and 128 bytes of push constants) and owns the compute pipeline built from them. It
// lives in the device's compute store, named by a handle; a hot reload of its shader rebuilds its
// pipeline in place, the handle unchanged.
//-------------------------------------------------------------------------------------------------

struct vesk_compute_t; // a compute object of the device's store

vesk_compute_handle vesk_CreateCompute(vesk_device_t* device, vesk_shader_handle shader); // builds it now; the null handle when it cannot be built
vesk_compute_t* vesk_GetCompute(vesk_compute_handle handle);  // the compute object, or null for a stale handle
void vesk_FreeCompute(vesk_compute_handle handle);            // destroyed by a later vesk_UpdateDevice, once the GPU is done with it; stale ignored


//-------------------------------------------------------------------------------------------------
// [SECTION] Instance layers
//
// A layer batches many small things drawn with one pipeline: fixed-size instance records are
// written into host-visible staging memory and grouped into instructions; a frame-graph pass uploads
// them and replays the instructions as instanced draws of six vertices per instance. A layer has two
// buffer sets. A per-context layer follows the context's frame in flight and is drawn from a
// transient buffer of the frame graph; a per-frame-in-flight layer owns a device buffer per set and
// is uploaded only when its set changed (vesk_ResetInstanceLayer), so an unchanged layer costs no copy.
//-------------------------------------------------------------------------------------------------

struct vesk_layer_t;              // an instance, mesh or text layer of a context's layer store
struct vesk_pipeline_template_t;
struct vesk_buffer_t;

#define VESK_LAYER_PUSH_CONSTANT_BYTES 128 // push constants an instruction carries

// What an instruction draws.
enum vesk_layer_draw_mode : uint32_t {
    vesk_layer_draw_instances = 1,
    vesk_layer_draw_mesh = 3,
    vesk_layer_draw_text = 7,
    vesk_layer_draw_viewport_change = 9,  // sets the viewport and scissor for the instructions after it
    vesk_layer_draw_instanced_mesh = 11,
};

// One draw of a layer: a run of its instances (mesh drawing: indices) with a pipeline and push constants.
struct vesk_layer_instruction_t {
    uint8_t push_constants[VESK_LAYER_PUSH_CONSTANT_BYTES]; // sent with every draw of the instruction
    vesk_rect_t scissor;              // viewport changes, instanced-mesh and text instructions
    vesk_viewport_t viewport;
    uint32_t first;                   // first instance (mesh drawing: first index) in the set's buffer
    uint32_t count;                   // instances (mesh drawing: indices)
    uint32_t mesh_index;              // instanced meshes: which of the layer's meshes
    vesk_pipeline_template_t* pipeline;
    void* asset;                      // text: the font
    uint32_t draw_mode;               // vesk_layer_draw_mode
};
static_assert(offsetof(vesk_layer_instruction_t, scissor) == 128 && offsetof(vesk_layer_instruction_t, viewport) == 144 &&
                  offsetof(vesk_layer_instruction_t, first) == 168 && offsetof(vesk_layer_instruction_t, pipeline) == 184,
              "push constants, scissor, viewport, first, count, mesh index, pipeline, asset, draw mode");

// Results of vesk_DrawInstanceBuffer.
enum vesk_draw_instances_result : uint32_t {
    vesk_draw_instances_copied = 0,
    vesk_draw_instances_grown = 1,        // the staging buffer grew to take them
    vesk_draw_instances_failed = 2,       // it could not grow: nothing copied
};

// Creation (the null handle on failure) and lookup.
vesk_layer_handle vesk_CreateInstanceLayer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                           uint32_t initial_instances);       // per-context layer; name not copied
vesk_layer_handle vesk_CreateFIFInstanceLayer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                              uint32_t initial_instances);    // with a device buffer per set
vesk_layer_t* vesk_GetLayer(vesk_layer_handle handle);                         // null for a null or stale handle
void vesk_FreeLayer(vesk_layer_handle handle);                                 // destroyed when the frame in flight comes round again; stale ignored

// Writing instances and instructions.
uint32_t vesk_StartInstanceDrawing(vesk_layer_t* layer, vesk_pipeline_template_t* pipeline); // opens an instruction; the index it will have
void* vesk_NextInstance(vesk_layer_t* layer);                                  // the next instance slot, counted; null when the buffer cannot grow
uint32_t vesk_DrawInstanceBuffer(vesk_layer_t* layer, const void* instances, uint32_t count); // copies count records: vesk_draw_instances_result
void vesk_DrawInstanceInstruction(vesk_layer_t* layer, uint32_t count);       // counts records the caller wrote at the write pointer (clamped to the buffer)
void vesk_SetLayerDrawingViewport(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height, float viewport_width,
                                  float viewport_height);                      // a viewport-change instruction
void vesk_EndInstanceInstructions(vesk_layer_t* layer);                        // closes the open instruction
uint32_t vesk_MaybeEndInstanceInstructions(vesk_layer_t* layer);               // closes it when it holds instances or is a viewport change; 1
void vesk_SetLayerPushConstants(vesk_layer_t* layer, const void* data, uint32_t size); // into the open instruction (at most 128 bytes)
void* vesk_GetLayerPushConstants(vesk_layer_t* layer);                         // the open instruction's push constants
void vesk_ReserveInstanceLayerDeviceCapacity(vesk_layer_t* layer, uint32_t instances); // the current set's device buffer holds that many

// Per frame: upload and draw (in pass tasks).
void vesk_UploadInstanceLayerData(vesk_command_list_t* list, void* layer);     // pass task: copies the current set when it changed
void vesk_UploadLayerStagingData(vesk_layer_t* layer, vesk_command_list_t* list); // the same copy, from inside any task
void vesk_DrawInstanceLayer(vesk_command_list_t* list, vesk_layer_t* layer);  // records every instruction of the current set

// A frame-graph buffer standing for the layer's device buffer this frame: a per-frame-in-flight
// layer's set (the previous one when previous is nonzero), else a transient buffer sized to the layer.
vesk_resource_node_t* vesk_AddTransientLayerResource(const char* name, vesk_layer_t* layer, int previous);

// Resetting.
void vesk_ResetInstanceLayer(vesk_layer_t* layer);     // switches sets, marks the new one for upload and empties it
void vesk_ResetLayerInstructions(vesk_layer_t* layer); // empties the current set
void vesk_ResetLayer(vesk_layer_t* layer);             // only switches sets

// Settings.
void vesk_SetLayerViewPort(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height, float viewport_width,
                           float viewport_height);     // scissor and viewport
void vesk_SetLayerScissor(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height);
void vesk_SetLayerSizeToSwapchain(vesk_layer_t* layer); // scissor and viewport to the whole swapchain
void vesk_SetLayerSize(vesk_layer_t* layer, float width, float height);
void vesk_SetLayerColor(vesk_layer_t* layer, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void vesk_SetLayerColorf(vesk_layer_t* layer, float r, float g, float b, float a); // each x 255, truncated
void vesk_SetLayerIntensity(vesk_layer_t* layer, float intensity);
void vesk_SetLayerChanged(vesk_layer_t* layer);         // both sets are uploaded again
void vesk_SetLayerUserData(vesk_layer_t* layer, void* user_data);

// Queries (the current set unless said).
void* vesk_GetLayerUserData(vesk_layer_t* layer);
int vesk_LayerHasChanged(vesk_layer_t* layer);                      // the set's upload flag
uint32_t vesk_GetInstanceLayerCount(vesk_layer_t* layer);           // instances written
uint64_t vesk_GetLayerInstanceSize(vesk_layer_t* layer);            // their bytes
uint64_t vesk_GetLayerVertexMemoryInUse(vesk_layer_t* layer);       // bytes to upload
uint64_t vesk_GetLayerIndexMemoryInUse(vesk_layer_t* layer);
uint32_t vesk_GetLayerColor(vesk_layer_t* layer);                   // RGBA8, red lowest
vesk_buffer_t* vesk_GetLayerStagingVertexBuffer(vesk_layer_t* layer);
vesk_buffer_t* vesk_GetLayerStagingIndexBuffer(vesk_layer_t* layer);
vesk_buffer_t* vesk_GetLayerVertexBuffer(vesk_layer_t* layer);      // the set's device buffer (per-frame-in-flight layers)
vesk_buffer_t* vesk_GetLayerResourceBuffer(vesk_layer_t* layer);    // the buffer drawn from this frame, or null
uint32_t vesk_GetLayerFrameInFlight(vesk_layer_t* layer);           // the current set
vesk_rect_t vesk_GetLayerScissor(vesk_layer_t* layer);
vesk_viewport_t vesk_GetLayerViewport(vesk_layer_t* layer);
uint32_t vesk_GetLayerInstructionCount(vesk_layer_t* layer);
vesk_layer_instruction_t* vesk_GetLayerInstruction(vesk_layer_t* layer, uint32_t index); // null past the last
void* vesk_GetLayerInstructionPushConstants(vesk_layer_t* layer, uint32_t index);       // null past the last
vesk_layer_instruction_t* vesk_NextLayerInstruction(vesk_layer_t* layer); // each instruction once, then null, then from the first again
uint32_t vesk_GetLayerVertexDescriptorIndex(vesk_layer_t* layer, int previous); // storage-buffer index of the set's device buffer (previous set when nonzero); VESK_NO_BINDLESS_INDEX when none


//-------------------------------------------------------------------------------------------------
// [SECTION] Meshes
//
// CPU-side meshes: a vertex block and a 32-bit triangle list owned by a context's device, built by
// hand or by the generators, transformed on the CPU. Meshes reach the GPU through an instanced-mesh
// layer: vesk_AddMeshToLayer copies one into the layer's device buffers once, and instanced-mesh
// instructions draw it for every instance record of the layer. The transform, bound, normal and
// group-id operations read and write the standard vertex's fields at their offsets, stepping by the
// mesh's own vertex size: vertices of another size begin with those fields, and a field they are
// too small to hold is left alone.
//-------------------------------------------------------------------------------------------------

struct vesk_mesh_t;               // a mesh (type code 0x27)
struct vesk_vec2;
struct vesk_vec3;
struct vesk_matrix4;

// The standard vertex (56 bytes).
struct vesk_mesh_vertex_t {
    float position[3];
    uint32_t colour;                  // RGBA8, red lowest
    float normal[3];
    float uv[2];
    uint32_t reserved0;
    int16_t tangent[4];               // x, y, z, w, each the component x 32767
    uint32_t group_id;
    uint32_t reserved1;
};
static_assert(sizeof(vesk_mesh_vertex_t) == 56 && offsetof(vesk_mesh_vertex_t, normal) == 16 &&
                  offsetof(vesk_mesh_vertex_t, uv) == 28 && offsetof(vesk_mesh_vertex_t, tangent) == 40 &&
                  offsetof(vesk_mesh_vertex_t, group_id) == 48,
              "position, colour, normal, uv, reserved, tangent, group id, reserved");

// Where a mesh added to an instanced-mesh layer lies in the layer's mesh buffers.
struct vesk_mesh_offsets_t {
    uint32_t vertex_offset;           // in vertices
    uint32_t first_index;
    uint32_t vertex_count;
    uint32_t index_count;
    uint32_t texture_index;           // the caller's value
};
static_assert(sizeof(vesk_mesh_offsets_t) == 20, "five u32");

#define VESK_NO_MESH 0xFFFFFFFFu      // vesk_AddMeshToLayer: the mesh could not be added

// Meshes.
vesk_mesh_t* vesk_NewMesh(vesk_context_t* context, uint64_t vertex_size);  // empty; null without memory
vesk_mesh_t* vesk_NewStandardMesh(vesk_context_t* context);                // of 56-byte standard vertices
void vesk_FreeMesh(vesk_mesh_t* mesh);                                     // null ignored
void vesk_ReserveMeshVertices(vesk_mesh_t* mesh, uint32_t count);          // room for count vertices
void vesk_PushMeshVertexData(vesk_mesh_t* mesh, const void* vertex);       // appends one vertex of the mesh's size
void vesk_PushMeshVertex(vesk_mesh_t* mesh, const vesk_vec3* position, const vesk_vec3* normal, const vesk_vec2* uv, uint64_t tangent,
                         uint32_t colour, uint32_t group_id);              // appends a standard vertex
void vesk_PushVertexPositionOnly(vesk_mesh_t* mesh, float x, float y, float z, uint32_t colour); // the rest zero
void vesk_PushMeshIndex(vesk_mesh_t* mesh, uint32_t index);
void vesk_PushMeshTriangle(vesk_mesh_t* mesh, uint32_t a, uint32_t b, uint32_t c);
void vesk_ClearMeshVertices(vesk_mesh_t* mesh);                            // no vertices; indices kept
uint32_t vesk_MeshVertexCount(const vesk_mesh_t* mesh);
uint32_t vesk_MeshIndexCount(const vesk_mesh_t* mesh);
uint64_t vesk_MeshVertexDataSize(const vesk_mesh_t* mesh);                 // bytes of the vertices
uint64_t vesk_MeshIndexDataSize(const vesk_mesh_t* mesh);                  // bytes of the indices
void* vesk_MeshVertexData(vesk_mesh_t* mesh);
uint32_t* vesk_MeshIndexData(vesk_mesh_t* mesh);
void* vesk_GetMeshVertex(vesk_mesh_t* mesh, uint32_t index);               // no range check
void vesk_CalculateNormals(vesk_mesh_t* mesh);                            // averaged face normals
void vesk_CopyMeshVertexData(vesk_mesh_t* mesh, const void* data, uint64_t bytes); // replaces the vertices (whole vertices of bytes)
void vesk_CopyMeshIndexData(vesk_mesh_t* mesh, const uint32_t* indices, uint32_t count); // replaces the indices
void* vesk_NextMeshVertex(vesk_mesh_t* mesh, void* current);               // the vertex after current, null after the last
void* vesk_FirstMeshVertex(vesk_mesh_t* mesh);                             // null when the mesh has no vertex block
void vesk_MeshDataSizes(vesk_mesh_t** meshes, uint32_t count, uint64_t* vertex_bytes, uint64_t* index_bytes); // sums over the meshes
void vesk_PositionMesh(vesk_mesh_t* mesh, vesk_vec3 offset);               // every position moved by offset
vesk_matrix4* vesk_RotateMesh(vesk_matrix4* out, vesk_mesh_t* mesh, float x_angle, float y_angle, float z_angle); // Rz x (Rx x Ry) applied to the positions; out = the matrix
vesk_matrix4* vesk_TransformMesh(vesk_matrix4* out, vesk_mesh_t* mesh, float x_angle, float y_angle, float z_angle, float a, float b,
                                 float c, float tx, float ty, float tz); // rotated as above, then moved by (tx, ty, tz)
// The bounds of a mesh's positions: min x, y, z then max x, y, z.
struct vesk_bounding_box_t {
    float min_x, min_y, min_z, max_x, max_y, max_z;
};
vesk_bounding_box_t* vesk_NewBoundingBox(vesk_bounding_box_t* out);       // the empty box; returns out
vesk_bounding_box_t* vesk_GetMeshBoundingBox(vesk_bounding_box_t* out, vesk_mesh_t* mesh); // returns out
void vesk_SetMeshGroupID(vesk_mesh_t* mesh, uint32_t id);                  // every vertex's group id
void vesk_AddMeshToMesh(vesk_mesh_t* destination, const vesk_mesh_t* source); // appends source's vertices and (shifted) indices; a mesh merged into itself is added once
// Generators: a new standard mesh with normals (the rounded rectangle without); null without memory.
vesk_mesh_t* vesk_CreateCylinder(vesk_context_t* context, int32_t sides, uint32_t colour, int32_t caps, float radius, float height);
vesk_mesh_t* vesk_CreateCone(vesk_context_t* context, int32_t sides, uint32_t colour, float radius, float height);
vesk_mesh_t* vesk_CreateSphere(vesk_context_t* context, int32_t stacks, int32_t sectors, uint32_t colour, float radius);
vesk_mesh_t* vesk_CreateCube(vesk_context_t* context, uint32_t colour, float size);
vesk_mesh_t* vesk_CreateRoundedRectangle(vesk_context_t* context, int32_t segments, int32_t both_sides, uint32_t colour, float width,
                                         float height, float radius);

// Instanced-mesh layers: instance data as an instance layer, meshes in two device-local buffers.
vesk_layer_handle vesk_CreateInstanceMeshLayer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                               uint64_t vertex_buffer_bytes, uint64_t index_buffer_bytes);
uint32_t vesk_AddMeshToLayer(vesk_layer_t* layer, const vesk_mesh_t* mesh, uint32_t texture_index); // its mesh index, VESK_NO_MESH when it does not fit or cannot be copied
vesk_mesh_offsets_t* vesk_GetLayerMeshOffsets(vesk_layer_t* layer, uint32_t mesh_index);  // null past the last
uint32_t vesk_GetLayerMeshTextureIndex(vesk_layer_t* layer, uint32_t mesh_index);         // 0 past the last
uint32_t vesk_StartInstanceMeshDrawing(vesk_layer_t* layer, uint32_t mesh_index, vesk_pipeline_template_t* pipeline); // as vesk_StartInstanceDrawing
void vesk_DrawInstanceMeshLayer(vesk_command_list_t* list, vesk_layer_t* layer);          // records the layer's instructions
void vesk_DrawInstanceMeshLayerWithPipeline(vesk_command_list_t* list, vesk_layer_t* layer, vesk_pipeline_template_t* pipeline);

// Plain mesh layers: vertices and 32-bit indices in each set's staging buffers, drawn as indexed meshes.
vesk_layer_handle vesk_CreateMeshLayer(vesk_context_t* context, const char* name, uint64_t vertex_size); // staging buffers of 1,000 bytes each per set
void vesk_SetMeshDrawing(vesk_layer_t* layer, vesk_pipeline_template_t* pipeline); // opens a mesh instruction
void vesk_PushIndex(vesk_layer_t* layer, uint32_t index);          // appends index + the set's vertex base, growing the buffer when full
uint32_t vesk_GrowMeshVertexBuffers(vesk_layer_t* layer);          // the vertex staging buffer holds the bytes in use; 1 when it grew
uint32_t vesk_GrowMeshIndexBuffers(vesk_layer_t* layer);           // the index staging buffer holds the index bytes in use; 1 when it grew


//-------------------------------------------------------------------------------------------------
// [SECTION] Profilers
//
// A context created with vesk_context_info_flag_cpu_profiler times named, nested CPU zones with the
// wall clock; with vesk_context_info_flag_gpu_profiler it brackets named, nested zones of recorded
// commands with timestamp queries. Each vesk_BeginFrame collects the last results and folds them
// into smoothed per-zone figures. Times are microseconds. Every call runs on the context's thread.
//-------------------------------------------------------------------------------------------------

#define VESK_PROFILE_NAME_SIZE 64        // bytes of a zone name, the zero included (63 characters kept)
#define VESK_CPU_PROFILE_CAPACITY 256    // CPU zones per frame, and smoothed CPU entries
#define VESK_CPU_PROFILE_MAX_DEPTH 16    // CPU zones open at once
#define VESK_GPU_PROFILE_QUERY_CAPACITY 512 // timestamp queries per frame-in-flight slot (two per zone)
#define VESK_GPU_PROFILE_MAX_DEPTH 8     // GPU zones open at once on a context
#define VESK_PROFILE_UNSEEN_FRAME_LIMIT 120 // a smoothed entry unseen for more frames than this is removed

// One CPU zone of a finished frame.
struct vesk_cpu_profile_zone_s {
    char name[VESK_PROFILE_NAME_SIZE];
    double time;                         // microseconds
    uint32_t depth;                      // 1 for an outermost zone
    uint32_t idle;                       // 1 when the zone was marked idle (left out of the smoothing)
};
// One GPU zone of a read-back frame.
struct vesk_gpu_profile_zone_s {
    char name[VESK_PROFILE_NAME_SIZE];
    double time;                         // microseconds
    uint32_t queue_kind;                 // the pass's queue kind for a pass zone, 0 for vesk_BeginGPUProfile zones
    uint32_t depth;                      // 0 for a pass zone, else the open zones including itself
    uint32_t idle;
};
// A CPU zone's figures smoothed over frames.
struct vesk_cpu_profile_smoothed_s {
    char name[VESK_PROFILE_NAME_SIZE];
    double time;                         // microseconds
    double variance;                     // square microseconds
    double interval;                     // frames between appearances; 0 until seen twice
    uint32_t frames_since_seen;
    uint32_t depth;
    uint32_t display_order;
    uint32_t seen;                       // 1 when the zone was seen in the last collected frame
};
// A GPU zone's figures smoothed over frames.
struct vesk_gpu_profile_smoothed_s {
    char name[VESK_PROFILE_NAME_SIZE];
    double time;
    double variance;
    double interval;
    uint32_t frames_since_seen;
    uint32_t queue_kind;                 // copied from the zone
    uint32_t depth;
    uint32_t display_order;
    uint32_t seen;
};

// CPU zones: each does nothing while CPU profiling is off.
void vesk_BeginCPUProfile(vesk_context_t* context, const char* format, ...) __attribute__((format(printf, 2, 3))); // opens a named zone inside the open ones
void vesk_EndCPUProfile(vesk_context_t* context);                       // closes the innermost open zone; nothing when none is open
vesk_cpu_profile_zone_s* vesk_MarkCPUProfileIdle(vesk_context_t* context); // flags the innermost open zone idle; the zone, or null
void vesk_EnableCPUProfiling(vesk_context_t* context, bool enabled);   // switches CPU zones on or off
void vesk_SetCPUProfileSmoothingAlpha(vesk_context_t* context, float alpha); // kept within 0.001 to 1
const vesk_cpu_profile_zone_s* vesk_GetCPUProfileResults(vesk_context_t* context, uint32_t* count); // the last finished frame's zones
const vesk_cpu_profile_smoothed_s* vesk_GetCPUProfileSmoothedResults(vesk_context_t* context, uint32_t* count); // in display order
double vesk_GetCPUProfileTotalTime(vesk_context_t* context);            // the outermost zones' sum of the last frame
double vesk_GetCPUProfileSmoothedTotalTime(vesk_context_t* context);    // that total smoothed over frames

// GPU zones: each does nothing when the list has no GPU profiler or GPU profiling is off.
void vesk_BeginGPUProfile(vesk_command_list_t* list, const char* format, ...) __attribute__((format(printf, 2, 3))); // opens a zone: a start timestamp
void vesk_EndGPUProfile(vesk_command_list_t* list);                     // closes the innermost zone: its end timestamp
void vesk_MarkProfileIdle(vesk_command_list_t* list);                   // a pass task that had nothing to do flags its GPU and CPU zones idle
void vesk_EnableGPUProfiling(vesk_context_t* context, bool enabled);   // only when the context's timestamp queries exist
void vesk_SetGPUProfileSmoothingAlpha(vesk_context_t* context, float alpha); // kept within 0.001 to 1
const vesk_gpu_profile_zone_s* vesk_GetGPUProfileResults(vesk_context_t* context, uint32_t* count); // the last read-back frame's zones
const vesk_gpu_profile_smoothed_s* vesk_GetGPUProfileSmoothedResults(vesk_context_t* context, uint32_t* count); // in display order
double vesk_GetGPUProfileTotalTime(vesk_context_t* context);            // earliest start to latest end of the last read-back frame
double vesk_GetGPUProfileSmoothedTotalTime(vesk_context_t* context);    // that total smoothed over frames


//-------------------------------------------------------------------------------------------------
// [SECTION] Debug overlay
//
// Text and solid rectangles in screen pixels (from the top left) drawn over a frame's final image
// with a built-in 8x8 font: queue them during a frame on a context created with
// vesk_context_info_flag_debug_overlay; frame execution draws them, with the profiler panels, into
// the pass group that writes the swapchain and empties the queue. A frame holds at most
// VESK_DEBUG_OVERLAY_MAX_QUADS quads; later ones are dropped and counted.
//-------------------------------------------------------------------------------------------------

#define VESK_DEBUG_FONT_FIRST_CHARACTER 32     // the font's glyphs are codes 32 to 127
#define VESK_DEBUG_FONT_GLYPH_COUNT 96
#define VESK_DEBUG_FONT_CELL 8                 // pixels per glyph side, the pen's advance and the line height
#define VESK_DEBUG_FONT_QUESTION_GLYPH 31      // shown for bytes outside 32 to 127 (code 63)
#define VESK_DEBUG_FONT_SOLID_GLYPH 95         // code 127, a solid block: rectangles use it
#define VESK_DEBUG_OVERLAY_VERTEX_BUFFER_SIZE 4194304u // bytes per frame-in-flight slot
#define VESK_DEBUG_OVERLAY_INDEX_BUFFER_SIZE 2097152u
#define VESK_DEBUG_OVERLAY_MAX_QUADS 43690u    // what the vertex buffer holds

// The built-in font: 8 bytes per glyph for codes 32 to 127, one byte per row from the top, bit 0 the
// leftmost pixel, a set bit ink.
extern const uint8_t vesk_debug_font[VESK_DEBUG_FONT_GLYPH_COUNT * 8];

// One overlay vertex as the overlay pipeline reads it.
struct vesk_debug_vertex_t {
    float x, y;                // pixels from the top left
    float u, v;                // texture coordinate within the glyph
    uint32_t colour;           // red in the lowest byte, alpha in the highest
    uint32_t glyph;            // the font layer: character code - 32
};
static_assert(sizeof(vesk_debug_vertex_t) == 24, "position, texture coordinate, colour, glyph");
static_assert(offsetof(vesk_debug_vertex_t, u) == 8 && offsetof(vesk_debug_vertex_t, colour) == 16 &&
                  offsetof(vesk_debug_vertex_t, glyph) == 20,
              "offsets 0, 8, 16, 20");

void vesk_EnableDebugOverlay(vesk_context_t* context, int on);  // switches queuing and drawing on or off
// Queues printf-formatted text (cut at 1,023 characters) at (x, y); returns the pen x after the last
// character, or x when the overlay is off. A line feed starts a new line 8 pixels down.
float vesk_DrawDebugText(vesk_context_t* context, float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void vesk_DrawDebugRect(vesk_context_t* context, float x, float y, float width, float height, uint32_t colour); // one solid quad
uint32_t vesk_GetDebugOverlayDroppedQuadCount(vesk_context_t* context); // quads dropped because a frame queued more than it holds


//-------------------------------------------------------------------------------------------------
// [SECTION] KTX textures
//
// Texture files in the KTX (version 1) container loaded into GPU images as they are: every mip level,
// face and array layer the file holds, no mip generated. A cube map becomes a 6-layer image with a
// cube view, an array of cube maps an image of elements x 6 layers with a cube-array view, an array
// a 2D-array image. The file's bytes are untrusted: a file that is cut short, inconsistent, in a
// format the GPU cannot sample, or larger than the GPU's images is refused with a line on standard
// output, and nothing is left allocated.
//-------------------------------------------------------------------------------------------------

// Loads a KTX 1 file into a new device-local, sampled image (transfer source and destination too)
// ready for sampling. The null handle when the file cannot be read or used.
vesk_image_handle vesk_LoadKTX(vesk_device_t* device, const char* path);

//-------------------------------------------------------------------------------------------------
// [SECTION] glTF models
//
// glTF 2.0 models (.gltf text with its buffers, or .glb) turned into standard meshes in world space.
// Every node of the file that carries a mesh contributes its primitives once, under its world
// transform (a mesh used by two nodes is added twice). Primitives draw as triangle lists: strips and
// fans are rewritten as lists, primitives without indexes get one index per vertex, and points and
// lines add nothing. The file is untrusted: a file that does not hold together gives the empty
// result, and a primitive whose indexes name vertices it does not have is left out.
//-------------------------------------------------------------------------------------------------

// One material's base-colour texture.
struct vesk_gltf_texture_t {
    vesk_image_handle image;   // the null handle when the material has no embedded base-colour image
    uint32_t bindless_index;   // the image's index in binding 1 (2D textures), VESK_NO_BINDLESS_INDEX when none
    uint32_t reserved;         // 0
};

// What LoadGLTF made.
struct vesk_gltf_t {
    vesk_mesh_t** meshes;           // one slot per material (a last one for primitives without material;
                                    // one in all for a file without materials); null where no primitive lands
    uint32_t mesh_count;            // slots; 0 when loading failed or the file has no meshes
    vesk_gltf_texture_t* textures;  // one per material; null when the file has none
    uint32_t texture_count;         // the materials
};

// Loads a model into one standard mesh per material slot, each with group id = its slot, and makes
// each material's embedded base-colour image (R8G8B8A8, with mips) with a bindless index. Vertices
// take the defaults their primitive lacks: normal (0, 0, 1), uv (0, 0), colour the material's
// base-colour factor (white without one), tangent zero. External images are reported on standard
// output ("Image is external: <uri>") and skipped. All zero on failure.
vesk_gltf_t LoadGLTF(vesk_context_t* context, const char* path);
// Loads every primitive of a model into one standard mesh (group id 0), positions times scale
// (normals and tangents stay unit length). Null on failure.
vesk_mesh_t* LoadGLTFScene(vesk_context_t* context, const char* path, float scale);
// Frees every mesh and the slot array. The textures stay: their images may still be drawn.
void vesk_FreeGLTF(vesk_gltf_t* model);
// Frees the texture records and their images (once the GPU is done with them).
void vesk_FreeGLTFTextures(vesk_gltf_t* model);

//-------------------------------------------------------------------------------------------------
// [SECTION] MSDF fonts
//-------------------------------------------------------------------------------------------------

// Text drawn with multi-channel signed-distance-field glyphs of the printable ASCII characters. A
// font is generated from a TrueType file or read back from a font cache file ("VFNT", version 2)
// written earlier; it is a plain record the application owns.

#define VESK_FONT_CHARACTER_COUNT 256     // characters of a font, indexed by byte value
#define VESK_FONT_FIRST_GLYPH 32          // the first character generated (space)
#define VESK_FONT_LAST_GLYPH 126          // the last character generated ('~')
#define VESK_FONT_FILE_MAGIC 0x56464E54u  // "VFNT", 'V' in the most significant byte
#define VESK_FONT_FILE_VERSION 2u
#define VESK_FONT_MAX_ATLAS_SIDE 4096u  // the largest atlas side a font is generated or read with

// Character flags (vesk_font_character_t::flags).
enum vesk_font_character_flags : uint32_t {
    vesk_font_character_line_break = 2, // the whole value 2: the pen goes back to the line's start when measuring
    vesk_font_character_no_bitmap = 4,  // a glyph without a bitmap (a space): it advances, nothing is drawn
};

// One character of a font.
struct vesk_font_character_t {
    vesk_atlas_region_t region; // where its bitmap lies in the atlas
    float left;                 // the bitmap's left edge right of the pen, pixels at the font's size
    float top;                  // the bitmap's top edge above the baseline, pixels
    float width, height;        // bitmap size in pixels
    float advance;              // how far the pen moves, pixels
    uint32_t flags;             // vesk_font_character_flags
};

// The first 80 bytes of a text instruction's push constants.
struct vesk_font_push_constants_t {
    float transform[4];      // pixels to device coordinates: scale x, scale y, offset x, offset y
    float shadow_color[4];   // 0, 0, 0, 1
    float shadow_offset[2];  // 2, 2
    float distance_scale[2]; // range / 512 in both
    float settings[4];       // 0, 0, 0, 1
    uint32_t sampler_index;  // bindless index of the sampler
    uint32_t image_index;    // bindless index of the atlas
    uint32_t image_binding;  // the atlas's bindless binding: 1 for one layer, 3 for several
    uint32_t reserved;
};
static_assert(sizeof(vesk_font_push_constants_t) == 80 && offsetof(vesk_font_push_constants_t, shadow_offset) == 32 &&
                  offsetof(vesk_font_push_constants_t, settings) == 48 &&
                  offsetof(vesk_font_push_constants_t, sampler_index) == 64,
              "the text shaders' push-constant block");

// An MSDF font.
struct vesk_msdf_font_t {
    vesk_image_collection_t collection;  // the glyph bitmaps and the atlas layers (RGBA8)
    vesk_image_handle atlas_image;       // the GPU atlas, once one is made
    vesk_font_character_t characters[VESK_FONT_CHARACTER_COUNT];
    uint32_t bindless_index;             // the atlas's bindless index, VESK_NO_BINDLESS_INDEX when none
    vesk_font_push_constants_t push_constants;
    vesk_context_t* context;             // the context the font was made for
    float size;                          // pixel size the glyphs were generated at
    float range;                         // distance range in pixels
    float max_top;                       // the greatest glyph top above the baseline
    uint32_t loaded;                     // 1 when read from a font cache file
};

// Generates the glyphs of characters 32 to 126 of a TrueType file at `size` pixels with distances
// spanning `range` pixels, and packs them into atlas layers in host memory (no GPU image yet). False,
// with the font zeroed but its range, after "Error initializing font" when the file cannot be read
// or is not a font, or "Unable to pack all fonts in to the image!" when the glyphs do not fit one
// layer of at most VESK_FONT_MAX_ATLAS_SIDE a side.
bool vesk_GenerateMSDF(vesk_msdf_font_t* out, const char* ttf_path, float size, float range);
// Writes the font cache file (metrics and the first atlas layer as PNG), replacing the file only once
// it is whole. False after "Failed to open font file for writing!" or when the font has no atlas
// layer or a write fails (the old file is then left as it was).
bool vesk_SaveMSDF(const vesk_msdf_font_t* font, const char* path);
// Reads a font cache file into `out`: metrics, and the atlas as the collection's one RGBA8 layer (no
// GPU image yet); loaded = 1. False with the font zeroed, after a console line saying why, for a
// file that cannot be opened, is not a font cache file, or is truncated or damaged.
bool vesk_ReadMSDF(vesk_msdf_font_t* out, const char* path);
// vesk_GenerateMSDF, then the atlas uploaded as a 2D-array image (vesk_CreateImageAtlas) bound in
// bindless binding 3, and its index and the sampler's given to every glyph. Returns `out`; a font
// that could not be generated is zeroed but its range, and one whose atlas image failed has no
// bindless index (VESK_NO_BINDLESS_INDEX).
vesk_msdf_font_t* vesk_CreateMSDF(vesk_msdf_font_t* out, vesk_context_t* context, const char* ttf_path,
                                  uint32_t sampler_index, float size, float range);
// vesk_ReadMSDF, then the atlas uploaded as a 2D image bound in bindless binding 1, and its index and
// the sampler's given to every glyph with a bitmap. Returns `out` (zeroed when the file was refused).
vesk_msdf_font_t* vesk_LoadMSDF(vesk_msdf_font_t* out, vesk_context_t* context, const char* path,
                                uint32_t sampler_index);
// Sets the transform to 2 / width, 2 / height, -1, -1 of the font's context's swapchain; no change
// without a swapchain.
void vesk_UpdateFontTransform(vesk_msdf_font_t* font);
// Frees the font's collection (glyph bitmaps and atlas layers); the GPU atlas is not released.
void vesk_FreeFont(vesk_msdf_font_t* font);
// Width of the widest line of `text` at `size` times the font's size, with `letter_spacing` pixels
// after every character; bytes above 127 count for nothing.
float vesk_TextWidth(const vesk_msdf_font_t* font, const char* text, float size, float letter_spacing);
void vesk_SetFontTransform(vesk_msdf_font_t* font, const float transform[4]);   // sets the pixels-to-device transform
void vesk_SetFontShadowColor(vesk_msdf_font_t* font, float r, float g, float b, float a); // the shadow's colour
void vesk_SetFontShadowOffset(vesk_msdf_font_t* font, float x, float y);        // the shadow's offset in pixels
void vesk_SetFontSettings(vesk_msdf_font_t* font, float value);                 // all four settings := value

// Text drawing. A text layer is a per-context instance layer of 32-byte records, one per drawn
// character; vesk_SetMSDFFontDrawing opens a text instruction for a font, vesk_DrawMSDFText appends
// characters to it, and the layer is uploaded and drawn like any instance layer
// (vesk_DrawInstanceLayer). The text shaders (shaders/font.vert and shaders/font.frag) read the
// instance below and the font's push constants: positions are pixels, mapped by the transform.

#define VESK_FONT_TEXT_BYTES 1024       // vesk_DrawMSDFText formats into this many bytes (longer text is cut)
#define VESK_FONT_INSTANCE_SIZE_SCALE (32767.0f / 4096.0f) // instance sizes are pixels x this, at most 4096 pixels
#define VESK_FONT_PIPELINE_NAME "pipeline_billboard"

// One drawn character (the text pipeline's vertex input, instance rate).
struct vesk_font_instance_t {
    float position[2];   // top-left corner of the glyph's bitmap, pixels
    uint64_t uv;         // the region's uv_packed (R16G16B16A16 snorm)
    uint32_t colour;     // the layer's colour, RGBA8 red lowest
    int16_t size[2];     // bitmap width and height in pixels x VESK_FONT_INSTANCE_SIZE_SCALE (R16G16 sscaled)
    uint32_t layer;      // the atlas layer of the glyph
    uint32_t reserved;   // not written
};
static_assert(sizeof(vesk_font_instance_t) == 32 && offsetof(vesk_font_instance_t, uv) == 8 &&
                  offsetof(vesk_font_instance_t, colour) == 16 && offsetof(vesk_font_instance_t, size) == 20 &&
                  offsetof(vesk_font_instance_t, layer) == 24,
              "position, uv, colour, size, layer, reserved");

// The text pipeline.
struct vesk_font_resources_t {
    vesk_pipeline_template_t* pipeline; // "pipeline_billboard"; null when a shader could not be made
};

// The text pipeline from the two shader files: GLSL (compiled now and hot-reloaded when the file
// changes) or precompiled SPIR-V, told apart by the SPIR-V magic number. A shader that cannot be made
// leaves the pipeline null (after the shader's own message).
vesk_font_resources_t vesk_CreateFontResources(vesk_context_t* context, const char* vertex_spv_path, const char* fragment_spv_path);
void vesk_FreeFontResources(vesk_font_resources_t* resources);  // frees the pipeline and its two shaders; null pipeline ignored
// A per-context instance layer of vesk_font_instance_t records with room for initial_instances.
vesk_layer_handle vesk_CreateFontLayer(vesk_context_t* context, const char* name, uint32_t initial_instances);
// Closes the layer's open instruction and opens a text instruction for the font: the layer's scissor
// and viewport, the resources' pipeline and the font's 80 bytes of push constants.
void vesk_SetMSDFFontDrawing(vesk_layer_t* layer, vesk_msdf_font_t* font, const vesk_font_resources_t* resources);
// Formats the text (printf rules, at most VESK_FONT_TEXT_BYTES - 1 bytes) and appends one instance per
// drawn character to the open text instruction. (x, y) is where the handle lies: handle (0, 0) puts
// the left edge at x and the top of the font's tallest glyph at y (y grows downward); handle_x 1 puts
// the widest line's right edge at x, handle_y 1 lifts the text by one line (size x the font's size).
// A line feed starts the next line one line lower at the first line's left edge; bytes above 127 are
// skipped. Returns the pen's x after the last character; x when the open instruction has no font, and
// the pen without drawing when the font has no atlas.
float vesk_DrawMSDFText(vesk_layer_t* layer, const char* format, float x, float y, float handle_x, float handle_y, float size,
                        float letter_spacing, ...) __attribute__((format(printf, 2, 9)));


//-------------------------------------------------------------------------------------------------
// [SECTION] Maths
//-------------------------------------------------------------------------------------------------

// Small vector and matrix maths for cameras, gizmos and packed vertex data. Every function is pure:
// values in, a value out (matrices by pointer), nothing allocated or kept.
//
// Matrices are column-major and multiply column vectors (v' = M v): element (row r, column c) is
// v[c] component r. vesk_MatrixTransform(a, b) is a × b, so the product applies b first, then a.
// View and projection matrices are right-handed (the camera looks along −z) and map depth to 0..1
// (near plane 0, far plane 1) with no y flip: a caller that draws with Vulkan's downward y negates
// element (1,1) of the projection itself. The three axis rotations are written in the transposed
// (row-vector) form, so applied to a column vector they turn by −angle.
//
// Packers multiply each float, truncate toward zero and keep the field's bits. A value beyond what
// its field can hold saturates at the field's limit (NaN packs as 0) instead of wrapping round.

#define VESK_DEGREES_TO_RADIANS 0.017453292f // radians in one degree
#define VESK_RADIANS_TO_DEGREES 57.29578f    // degrees in one radian

struct vesk_vec2 { float x, y; };             // 2-component float vector
struct vesk_vec3 { float x, y, z; };          // 3-component float vector (12 bytes)
struct vesk_vec4 { float x, y, z, w; };       // 4-component float vector, also a plane (a, b, c, d)
struct vesk_ivec2 { int32_t x, y; };          // 2-component integer vector
struct vesk_ivec3 { int32_t x, y, z; };       // 3-component integer vector
struct alignas(16) vesk_matrix4 { vesk_vec4 v[4]; }; // 4x4 float matrix: columns v[0] to v[3]

static_assert(sizeof(vesk_vec3) == 12, "vesk_vec3 is three packed floats");
static_assert(sizeof(vesk_vec4) == 16, "vesk_vec4 is four packed floats");
static_assert(sizeof(vesk_matrix4) == 64 && alignof(vesk_matrix4) == 16, "vesk_matrix4 is 16 floats, 16-byte aligned");
static_assert(offsetof(vesk_matrix4, v[1]) == 16 && offsetof(vesk_matrix4, v[3]) == 48, "vesk_matrix4 stores column after column");

// Vectors: construction
vesk_vec2 vesk_Vec2Set(float x, float y);                          // (x, y)
vesk_vec3 vesk_Vec3Set(float x, float y, float z);                 // (x, y, z)
vesk_vec4 vesk_Vec4Set(float x, float y, float z, float w);        // (x, y, z, w)
vesk_vec2 vesk_Vec2Set1(float v);                                  // v in every component
vesk_vec3 vesk_Vec3Set1(float v);                                  // v in every component
vesk_vec4 vesk_Vec4Set1(float v);                                  // v in every component
vesk_vec4 vesk_Vec4SetVec(vesk_vec4 v);                            // v itself

// Colour words: RGBA8, red in the lowest byte, alpha in the highest
uint32_t vesk_ColorSet(uint32_t r, uint32_t g, uint32_t b, uint32_t a); // r | g << 8 | b << 16 | a << 24, low 8 bits of each
uint32_t vesk_ColorSet1(uint32_t v);                               // the low 8 bits of v in all four bytes

// Vectors: component-wise arithmetic
vesk_vec2 vesk_AddVec2(vesk_vec2 a, vesk_vec2 b);                  // a + b
vesk_vec3 vesk_AddVec3(vesk_vec3 a, vesk_vec3 b);                  // a + b
vesk_vec4 vesk_AddVec4(vesk_vec4 a, vesk_vec4 b);                  // a + b
vesk_vec2 vesk_SubVec2(vesk_vec2 a, vesk_vec2 b);                  // a − b
vesk_vec3 vesk_SubVec3(vesk_vec3 a, vesk_vec3 b);                  // a − b
vesk_vec4 vesk_SubVec4(vesk_vec4 a, vesk_vec4 b);                  // a − b
vesk_ivec2 vesk_AddiVec2(vesk_ivec2 a, vesk_ivec2 b);              // a + b
vesk_ivec3 vesk_AddiVec3(vesk_ivec3 a, vesk_ivec3 b);              // a + b
vesk_vec3 vesk_FlipVec3(vesk_vec3 v);                              // −v
vesk_vec2 vesk_ScaleVec2(vesk_vec2 v, float s);                    // v × s
vesk_vec3 vesk_ScaleVec3(vesk_vec3 v, float s);                    // v × s
vesk_vec4 vesk_ScaleVec4(vesk_vec4 v, float s);                    // v × s
vesk_vec3 vesk_MulVec3(vesk_vec3 a, vesk_vec3 b);                  // a × b per component
vesk_vec4 vesk_MulVec4(vesk_vec4 a, vesk_vec4 b);                  // a × b per component
vesk_vec3 vesk_DivVec3(vesk_vec3 a, vesk_vec3 b);                  // a / b per component (no zero check)
vesk_vec4 vesk_DivVec4(vesk_vec4 a, vesk_vec4 b);                  // a / b per component (no zero check)

// Vectors: lengths, products, interpolation
float vesk_LengthVec2(vesk_vec2 v);                                // √(x² + y²)
float vesk_LengthVec3(vesk_vec3 v);                                // √(x² + y² + z²)
float vesk_LengthVec2NS(vesk_vec2 v);                              // x² + y² (no square root)
float vesk_LengthVec3NS(vesk_vec3 v);                              // x² + y² + z² (no square root)
float vesk_LengthVec4NS(vesk_vec4 v);                              // x² + y² + z² + w² (no square root)
vesk_vec2 vesk_NormalizeVec2(vesk_vec2 v);                         // v / length: NaN components for a zero vector
vesk_vec3 vesk_NormalizeVec3(vesk_vec3 v);                         // v / length: NaN components for a zero vector
vesk_vec4 vesk_NormalizeVec4(vesk_vec4 v);                         // v / length: NaN components for a zero vector
float vesk_DotProduct3(vesk_vec3 a, vesk_vec3 b);                  // a · b
float vesk_DotProduct4(vesk_vec4 a, vesk_vec4 b);                  // a · b
vesk_vec3 vesk_CrossProduct(vesk_vec3 a, vesk_vec3 b);             // a × b
float vesk_Distance(float x1, float y1, float x2, float y2);        // distance between two points of a plane
float vesk_Lerp(float a, float b, float t);                        // (1 − t) a + t b
vesk_vec2 vesk_LerpVec2(const vesk_vec2* from, const vesk_vec2* to, float t); // from (1 − t) + to t
vesk_vec3 vesk_LerpVec3(const vesk_vec3* from, const vesk_vec3* to, float t); // from (1 − t) + to t
vesk_vec4 vesk_LerpVec4(const vesk_vec4* from, const vesk_vec4* to, float t); // from (1 − t) + to t
float vesk_Radians(float degrees);                                 // degrees × 0.017453292
float vesk_Degrees(float radians);                                 // radians × 57.29578
float vesk_LinearToSRGB(float x);                                  // linear intensity to the sRGB curve: x^(1/2.2)

// Matrices
vesk_matrix4 vesk_M4(float v);                                     // v on the diagonal, 0 elsewhere (vesk_M4(1) is the identity)
vesk_matrix4 vesk_M4SetWithVecs(vesk_vec4 c0, vesk_vec4 c1, vesk_vec4 c2, vesk_vec4 c3); // the four columns
vesk_matrix4 vesk_ScaleMatrix4x4(const vesk_matrix4* m, const vesk_vec4* s); // column i times component i of s: m × diag(s)
vesk_matrix4 vesk_ScaleMatrix4(const vesk_matrix4* m, float s);    // every element times s
vesk_matrix4 vesk_MatrixTransform(const vesk_matrix4* a, const vesk_matrix4* b); // a × b: b applied first, then a
vesk_vec4 vesk_MatrixTransformVector(const vesk_matrix4* m, vesk_vec4 v); // m × v
vesk_matrix4 vesk_TransposeMatrix4(const vesk_matrix4* m);         // the transpose
vesk_matrix4 vesk_Inverse(const vesk_matrix4* m);                  // the general inverse: non-finite for a singular matrix
vesk_matrix4 vesk_Matrix4RotateX(float angle);                     // about x, turning a column vector by −angle
vesk_matrix4 vesk_Matrix4RotateY(float angle);                     // about y, turning a column vector by −angle
vesk_matrix4 vesk_Matrix4RotateZ(float angle);                     // about z, turning a column vector by −angle
vesk_matrix4 vesk_LookAt(vesk_vec3 eye, vesk_vec3 center, vesk_vec3 up); // view matrix from eye towards center
vesk_matrix4 vesk_Perspective(float fovy, float aspect, float near_plane, float far_plane); // projection, fovy in radians, depth 0..1
vesk_matrix4 vesk_Ortho(float left, float right, float bottom, float top, float near_plane, float far_plane); // projection, depth 0..1

// Frustum planes: a point p is inside a plane (a, b, c, d) when a·x + b·y + c·z + d ≥ 0
void vesk_CalculateFrustumPlanes(const vesk_matrix4* first, const vesk_matrix4* second, vesk_vec4 planes[6]); // planes of second × first (view first, projection second)
bool vesk_IsPointInFrustum(const vesk_vec4* planes, const vesk_vec3* p); // false when p is outside any of the six planes
bool vesk_IsSphereInFrustum(const vesk_vec4* planes, const vesk_vec3* centre, float radius); // false when the sphere is wholly outside a plane (touching counts as outside)

// Packing
uint32_t vesk_Pack16bit2SNorm(float x, float y);                   // bits 0-15 x × 32767, 16-31 y × 32767
uint64_t vesk_Pack16bit4SNorm(float x, float y, float z, float w); // x, y, z, w × 32767 in bits 0-15, 16-31, 32-47, 48-63
uint32_t vesk_Pack16bit2SScaled(float x, float y, float max);      // bits 0-15 x × 32767 / max, 16-31 y × 32767 / max
uint64_t vesk_Pack16bit4SScaled(float x, float y, float z, float w, float max_xy, float max_zw); // x, y × 32767 / max_xy; z, w × 32767 / max_zw
uint64_t vesk_Pack16bit4SScaledZWPacked(uint32_t zw, float x, float y, float max); // x, y × 32767 / max in bits 0-31, zw unchanged in bits 32-63
uint32_t vesk_Pack16bitStretch(float x, float y);                  // bits 0-15 x × 655.34, 16-31 y × 32767
uint32_t vesk_Pack8bit(float x, float y, float z);                 // bits 0-7 x × 127, 8-15 y × 127, 16-23 z × 127, 24-31 zero
uint32_t vesk_Pack8bitx3(const vesk_vec3* v);                      // unsigned: bits 0-7 z × 255, 8-15 y × 255, 16-23 x × 255
uint32_t vesk_Pack10bit(const vesk_vec3* v, uint32_t extra);       // bits 0-9 z × 511, 10-19 y × 511, 20-29 x × 511, 30-31 extra
uint16_t vesk_FloatToHalf(float f);                                // IEEE half float, truncated (never rounded)
uint64_t vesk_Pack16bit4SFloat(float x, float y, float z, float w); // four half floats: x bits 0-15 up to w bits 48-63

// Powers of two
uint64_t vesk_GetNextPower(uint64_t n);                            // smallest power of two above n (0 → 1, 256 → 512); 0 when none fits in 64 bits
uint64_t vesk_RoundUpToNearestPower(uint64_t n);                   // n when a power of two (or 0), else the next one above; 0 when none fits


//-------------------------------------------------------------------------------------------------
// [SECTION] Camera
//-------------------------------------------------------------------------------------------------

// A free-look camera held by value: a position and direction vectors steered by yaw and pitch. The
// caller builds its view and projection matrices from the fields (vesk_LookAt from position to
// position + front with up; vesk_Perspective with fov). Turning and vesk_CameraUpdateFront keep
// front and right current; up is the fixed reference the camera turns round.

#define VESK_CAMERA_PITCH_LIMIT 1.55334f // radians (about 89°): turning keeps pitch within ±this

struct vesk_camera_t {
    vesk_vec3 position;   // world position
    vesk_vec3 up;         // reference up vector, used for strafing and by the caller's look-at
    vesk_vec3 right;      // unit right vector: normalise(front × up); moving up and down uses it
    vesk_vec3 front;      // unit viewing direction, from yaw and pitch
    float yaw;            // radians; 0 with pitch 0 looks along +x
    float pitch;          // radians
    float fov;            // vertical field of view, radians
    float ortho_scale;    // scale of the host's orthographic views (not read here)
    uint32_t view_mode;   // the host's projection mode word (not read here)
};

vesk_camera_t vesk_CreateCamera();                                 // at the origin looking along +x, fov 1.5708, ortho scale 5
void vesk_TurnCamera(vesk_camera_t* camera, float dx, float dy, float sensitivity); // mouse look: sensitivity in degrees per unit, pitch kept within the limit
void vesk_CameraUpdateFront(vesk_camera_t* camera);                // recompute front (and right) from yaw and pitch
void vesk_CameraMoveForward(vesk_camera_t* camera, float distance);  // along front
void vesk_CameraMoveBackward(vesk_camera_t* camera, float distance); // against front
void vesk_CameraMoveUp(vesk_camera_t* camera, float distance);     // along the view's up (right × front); no move when that is undefined
void vesk_CameraMoveDown(vesk_camera_t* camera, float distance);   // against the view's up; no move when that is undefined
void vesk_CameraStrafRight(vesk_camera_t* camera, float distance); // along normalise(front × up); no move when that is undefined
void vesk_CameraStrafLeft(vesk_camera_t* camera, float distance);  // against normalise(front × up); no move when that is undefined
void vesk_CameraPosition(vesk_camera_t* camera, const float position[3]); // set the position
void vesk_CameraSetFoV(vesk_camera_t* camera, float degrees);      // store the field of view in radians
void vesk_CameraSetPitch(vesk_camera_t* camera, float degrees);    // store pitch in radians (not clamped; front not recomputed)
void vesk_CameraSetYaw(vesk_camera_t* camera, float degrees);      // store yaw in radians (front not recomputed)

// Screen and world. Screen positions are pixels of a target of screen_width × screen_height.
vesk_vec3 vesk_ScreenRay(const vesk_matrix4* projection, const vesk_matrix4* view, float x, float y,
                         float screen_width, float screen_height); // world point at eye depth 1 under (x, y); minus the camera position it is the ray's direction
int vesk_RayIntersectPlane(float* distance_out, vesk_vec3* point_out, vesk_vec3 ray_origin, vesk_vec3 ray_direction,
                           vesk_vec3 plane_point, vesk_vec3 plane_normal); // 1 with distance and point when the ray runs against the normal, else 0 (nothing written)
vesk_vec2 vesk_WorldToScreen(const vesk_vec3* point, const vesk_matrix4* projection, const vesk_matrix4* view,
                             float screen_width, float screen_height); // perspective screen position; (−1, −1) when not in front of the camera
vesk_vec2 vesk_WorldToScreenOrtho(const vesk_vec3* point, const vesk_matrix4* projection, const vesk_matrix4* view,
                                  float screen_width, float screen_height); // orthographic screen position


//-------------------------------------------------------------------------------------------------
// [SECTION] Fixed-step timer
//-------------------------------------------------------------------------------------------------

// A fixed-step update timer held by value. Once per host frame: vesk_TimerAccumulate; then while
// vesk_TimerDoUpdate, run one update of vesk_TimerUpdateTime seconds and vesk_TimerUnAccumulate;
// then vesk_TimerSet, and vesk_TimerLerp gives the factor to interpolate drawn positions. One frame
// adds at most a second, and the accumulator holds at most max_elapsed (four ticks unless changed),
// so a long stall is followed by a bounded number of updates.
//
// The clock is a steady one (it never jumps with changes to the system's date and time), read as
// whole microseconds.

#define VESK_TIMER_DEFAULT_MAX_FRAMES 4.0     // ticks the accumulator holds at most after creation
#define VESK_TIMER_MAX_FRAME_TIME 1000000.0   // microseconds one frame adds at most

struct vesk_timer_t {
    double start_time;         // µs: clock at creation or reset
    double delta_time;         // µs: clock minus start_time at the last vesk_TimerTick
    double update_frequency;   // updates per second
    double update_tick_length; // µs: 1,000,000 / update_frequency
    double update_time;        // seconds: 1 / update_frequency
    double accumulator;        // µs of wall time not yet consumed by updates
    double current_time;       // µs: clock at the last creation, reset or accumulate
    double lerp;               // accumulator / update_tick_length, stored by vesk_TimerSet
    double time_passed;        // seconds: grows by update_time per update
    double millisecs_passed;   // milliseconds: grows by update_time × 1000 per update
    double max_elapsed;        // µs: the accumulator's limit
    int32_t update_count;      // updates consumed since the last accumulate
};

uint64_t vesk_Microsecs();                                         // the clock in microseconds
uint32_t vesk_Millisecs();                                         // the clock in milliseconds, wrapping every 2^32
vesk_timer_t* vesk_CreateTimer(vesk_timer_t* timer, double update_frequency); // clear and start the timer; returns it
void vesk_TimerReset(vesk_timer_t* timer);                         // restart the clock readings from now
double vesk_TimerTick(vesk_timer_t* timer);                        // µs since start or reset, stored as delta_time
double vesk_TimerDeltaTime(vesk_timer_t* timer);                   // delta_time of the last tick, µs
double vesk_TimerUpdateFrequency(vesk_timer_t* timer);             // updates per second
double vesk_TimerFrameLength(vesk_timer_t* timer);                 // tick length, µs
double vesk_TimerFrameLengthMillisecs(vesk_timer_t* timer);        // tick length, ms
double vesk_TimerUpdateTime(vesk_timer_t* timer);                  // tick length, seconds
void vesk_TimerAccumulate(vesk_timer_t* timer);                    // once per frame: add the time since the last call, within the limits
int32_t vesk_TimerPendingTicks(vesk_timer_t* timer);               // whole updates waiting in the accumulator
bool vesk_TimerDoUpdate(vesk_timer_t* timer);                      // true while at least one whole update waits
void vesk_TimerUnAccumulate(vesk_timer_t* timer);                  // take one update out of the accumulator
double vesk_TimerSet(vesk_timer_t* timer);                         // store and return the fraction of a tick left over
double vesk_TimerLerp(vesk_timer_t* timer);                        // interpolation factor: the stored fraction, or 1.0 after two or more updates
bool vesk_TimerUpdateWasRun(vesk_timer_t* timer);                  // true when this frame ran at least one update
void vesk_TimerSetUpdateFrequency(vesk_timer_t* timer, double frequency); // change the rate; the accumulator and the limit's count of ticks are kept
void vesk_TimerSetMaxFrames(vesk_timer_t* timer, double frames);   // let the accumulator hold up to this many ticks

