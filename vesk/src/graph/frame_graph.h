// The frame graph's records and its internal interface. The builder (frame_graph_builder.cpp)
// records passes, resources and their connections; compilation (frame_graph_compile.cpp) turns them,
// in place, into pass groups, waves, wave submissions, barriers, semaphores and transient lifetimes;
// the cache (frame_graph_cache.cpp) keeps compiled graphs by key; pass_resources.cpp is what pass
// tasks read. Execution only follows the compiled plan.
//
// Everything a graph owns lives in its linear allocator and is never freed singly: the graph goes
// when that memory is reset, or survives whole as one block when it is cached.
//
// Index of sections:
//   [SECTION] Synchronisation vocabulary
//   [SECTION] Usages and usage maps
//   [SECTION] Passes and resources
//   [SECTION] Compiled form
//   [SECTION] The graph and its builder
//   [SECTION] Internal operations
#pragma once

#include <stdint.h>

#include "buffers/buffer_allocators.h"
#include "buffers/buffers.h"
#include "commands/command_list.h"
#include "context/context.h"
#include "core/platform.h"
#include "memory/containers.h"
#include "resources/images.h"
#include "vesk/vesk.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Synchronisation vocabulary
//
// Stage masks are synchronization-2 stage bits, except that 0x20000 stands for the index-input
// stage (the backend converts it); access masks are Vulkan access bits; layouts Vulkan layout numbers.
//-------------------------------------------------------------------------------------------------

enum vesk_stage : uint32_t {
    vesk_stage_none = 0x0,
    vesk_stage_top_of_pipe = 0x1,
    vesk_stage_draw_indirect = 0x2,
    vesk_stage_vertex_input = 0x4,
    vesk_stage_vertex_shader = 0x8,
    vesk_stage_geometry_shader = 0x40,          // with 0x10 and 0x20 (tessellation): the pre-raster stages
    vesk_stage_fragment_shader = 0x80,
    vesk_stage_early_fragment_tests = 0x100,
    vesk_stage_late_fragment_tests = 0x200,
    vesk_stage_fragment_tests = 0x300,
    vesk_stage_color_attachment_output = 0x400,
    vesk_stage_compute_shader = 0x800,
    vesk_stage_transfer = 0x1000,
    vesk_stage_bottom_of_pipe = 0x2000,
    vesk_stage_all_graphics = 0x8000,
    vesk_stage_all_commands = 0x10000,
    vesk_stage_index_input = 0x20000,           // the renderer's own bit
    vesk_stage_graphics_pass = 0xC,             // a graphics pass: vertex input and vertex shader
    vesk_stage_index_read = 0x20004,            // vertex input and index input
};

enum vesk_access : uint32_t {
    vesk_access_none = 0x0,
    vesk_access_indirect_command_read = 0x1,
    vesk_access_index_read = 0x2,
    vesk_access_vertex_attribute_read = 0x4,
    vesk_access_uniform_read = 0x8,
    vesk_access_input_attachment_read = 0x10,
    vesk_access_shader_read = 0x20,
    vesk_access_shader_write = 0x40,
    vesk_access_color_read = 0x80,
    vesk_access_color_write = 0x100,
    vesk_access_depth_read = 0x200,
    vesk_access_depth_write = 0x400,
    vesk_access_transfer_read = 0x800,
    vesk_access_transfer_write = 0x1000,
    vesk_access_memory_read = 0x8000,
    vesk_access_memory_write = 0x10000,
    vesk_access_write_mask = 0x1540,            // shader, colour, depth and transfer writes
    vesk_access_read_mask = 0xAA7,              // indirect, index, vertex, shader, colour, depth and transfer reads
    vesk_access_attachment_mask = 0x780,        // colour and depth reads and writes
};

enum vesk_layout : uint32_t {
    vesk_layout_undefined = 0,
    vesk_layout_general = 1,
    vesk_layout_color_attachment = 2,
    vesk_layout_depth_attachment = 3,
    vesk_layout_depth_read_only = 4,
    vesk_layout_shader_read_only = 5,
    vesk_layout_transfer_src = 6,
    vesk_layout_transfer_dst = 7,
    vesk_layout_present_src = 1000001002,
};

enum vesk_load_op : uint32_t { vesk_load_op_load = 0, vesk_load_op_clear = 1, vesk_load_op_dont_care = 2 };
enum vesk_store_op : uint32_t { vesk_store_op_store = 0, vesk_store_op_dont_care = 1 };

enum vesk_aspect : uint32_t {
    vesk_aspect_color = 0x1,
    vesk_aspect_depth = 0x2,
    vesk_aspect_stencil = 0x4,
    vesk_aspect_depth_stencil = 0x6,
};

// Queue indexes of per-queue state (the bit position of a queue kind).
enum vesk_queue_index : uint32_t {
    vesk_queue_index_graphics = 0,
    vesk_queue_index_compute = 1,
    vesk_queue_index_transfer = 2,
};

#define VESK_QUEUE_FAMILY_IGNORED 0xFFFFFFFFu // no queue family: no ownership transfer
#define VESK_NO_GROUP 0xFFFFFFFFu             // no producer pass group
#define VESK_NO_USE 0xFFFFFFFFu               // a first use not set yet; no transient allocation

// Semaphore kinds of a batch's wait and signal lists.
enum vesk_semaphore_kind : uint32_t {
    vesk_semaphore_swapchain_acquired = 1, // wait: the swapchain image was acquired
    vesk_semaphore_rendering_finished = 2, // signal: the image may be presented
};

//-------------------------------------------------------------------------------------------------
// [SECTION] Usages and usage maps
//-------------------------------------------------------------------------------------------------

// What a connection records: 0 to 8 buffer usages, 9 to 21 image usages.
enum vesk_usage_kind : uint32_t {
    vesk_usage_none = 0,
    vesk_usage_vertex_read = 1,
    vesk_usage_index_read = 2,
    vesk_usage_uniform_read = 3,
    vesk_usage_storage_buffer_read = 4,
    vesk_usage_storage_buffer_write = 5,
    vesk_usage_storage_buffer_read_write = 6,
    vesk_usage_indirect_read = 7,
    vesk_usage_transfer_buffer = 8,             // transfer read and write of a buffer
    vesk_usage_sampled_read = 9,
    vesk_usage_storage_image_read = 10,
    vesk_usage_storage_image_write = 11,
    vesk_usage_storage_image_read_write = 12,
    vesk_usage_color_write = 13,
    vesk_usage_resolve_target = 14,             // given by compilation to a multisampled pass's single-sample output
    vesk_usage_color_read = 15,
    vesk_usage_depth_read_only = 16,
    vesk_usage_depth_write = 17,
    vesk_usage_depth_read_write = 18,
    vesk_usage_input_attachment_read = 19,
    vesk_usage_transfer_read = 20,
    vesk_usage_transfer_write = 21,             // an image written by a transfer pass
};

// One connection of a resource to a pass: the unit compilation and barriers work on.
struct vesk_resource_usage_t {
    vesk_resource_node_t* resource;
    uint32_t stage;                   // vesk_stage mask
    uint32_t layout;                  // vesk_layout
    uint32_t aspect;                  // vesk_aspect mask
    uint32_t usage_kind;              // vesk_usage_kind
    uint32_t access;                  // vesk_access mask
    uint32_t load_op;
    uint32_t store_op;
    uint32_t stencil_load_op;
    uint32_t stencil_store_op;
    float clear_value[4];             // colour, or the depth value in the first
    uint32_t attachment;              // 1 for usages written as attachments or storage
};

// A sorted map from a resource name hash to a usage held by value: entries sorted by hash, values
// in insertion order (the order compilation walks them). Lives in a graph's linear allocator.
struct vesk_usage_map_t {
    vesk_map_entry_t* entries;        // renderer vector, sorted by key
    vesk_resource_usage_t* values;    // renderer vector, addressed by entry index
};

inline uint32_t vesk__usage_count(const vesk_usage_map_t* map) { return vesk__vec_count(map->values); }
// The usage stored under key, null when absent.
vesk_resource_usage_t* vesk__usage_map_find(const vesk_usage_map_t* map, uint64_t key);
// Stores a copy of usage under key, replacing what was there; the stored usage, or null (map
// unchanged) when memory runs out.
vesk_resource_usage_t* vesk__usage_map_put(yorp_linear_allocator_t* allocator, vesk_usage_map_t* map, uint64_t key,
                                           const vesk_resource_usage_t& usage);

//-------------------------------------------------------------------------------------------------
// [SECTION] Passes and resources
//-------------------------------------------------------------------------------------------------

// Pass flags (also ORed into the flags of the pass group).
enum vesk_pass_flags : uint32_t {
    vesk_pass_flag_do_not_cull = 0x2,
    vesk_pass_flag_culled = 0x4,                // set by compilation
    vesk_pass_flag_multisampled_output = 0x8,
    vesk_pass_flag_writes_swapchain = 0x10,     // pass groups only
    vesk_pass_flag_sync_pass = 0x20,            // the pass compilation adds to end on the graphics queue
};

// What a pass is, as its type index.
enum vesk_pass_type : uint32_t {
    vesk_pass_type_graphics = 1,
    vesk_pass_type_compute = 2,
    vesk_pass_type_transfer = 3,
    vesk_pass_type_sync = 4,
};

struct vesk_pass_node_t {
    uint32_t header;                  // 0x1C4E57
    uint32_t id;                      // from the graph's id counter
    const char* name;                 // not copied
    uint32_t stage;                   // 0xC graphics, 0x800 compute, 0x1000 transfer
    uint32_t queue_kind;              // vesk_queue_kind
    vesk_usage_map_t inputs;          // by resource name hash
    vesk_usage_map_t outputs;         // by resource name hash
    uint64_t pass_key;                // the queue kind plus a hash per output; passes with equal keys merge
    vesk_pass_task_t task;
    void* task_user_data;
    uint32_t flags;                   // vesk_pass_flags
    uint32_t type_index;              // vesk_pass_type
};

// Resource flags.
enum vesk_resource_flags : uint32_t {
    vesk_resource_flag_transient = 0x1,
    vesk_resource_flag_imported = 0x2,
    vesk_resource_flag_depth_attachment = 0x4,  // used as a pass group's depth attachment (compilation)
    vesk_resource_flag_own_attachment = 0x8,    // a surviving pass's depth or multisampled colour, though nobody reads it (compilation)
    vesk_resource_flag_release_after_use = 0x10,
    vesk_resource_flag_essential = 0x20,        // its writers are never culled for lack of readers
    vesk_resource_flag_version = 0x80,          // a later version made by compilation
    vesk_resource_flag_written = 0x100,         // some pass group wrote it (compilation)
    vesk_resource_flag_connected_output = 0x200,
    vesk_resource_flag_connected_input = 0x400,
    vesk_resource_flag_shader_read = 0x800,     // a buffer shaders may also read through a storage-buffer index (a layer's device buffer)
};

// One use of a root resource, in execution order.
struct vesk_resource_event_t {
    uint32_t group;                   // pass group index
    vesk_resource_usage_t usage;
    uint32_t family;                  // queue family of the group
    uint32_t position;                // the group's position
    uint32_t transfer_pending;        // 1 when the next event is on another family
};

struct vesk_resource_node_t {
    uint32_t header;                  // 0x1D4E57
    const char* name;                 // not copied
    uint32_t kind;                    // vesk_resource_kind bits
    uint32_t id;                      // from the graph's id counter
    uint32_t version;                 // 0 as declared; compilation numbers later versions 1, 2, ...
    uint32_t root_id;                 // id of version 0
    vesk_frame_graph_t* graph;
    vesk_resource_node_t* root;       // null for version 0, else version 0
    vesk_swapchain_t* swapchain;      // the swapchain image only
    uint64_t buffer_size;             // buffers
    vesk_buffer_info_t buffer_info;   // transient buffers: usage and memory properties
    float clear_color[4];             // used when a colour output is cleared
    vesk_image_t image;               // imports: a copy of the image; transients: the description
    uint32_t* image_layout_field;     // imports: the image's tracked layout word
    vesk_image_view_t* image_view;    // imports: the default view; swapchain: the current image's view
    vesk_image_view_array_t* mip_views; // per-mip views, made on demand
    vesk_buffer_t* buffer;            // imported buffers; transients get theirs at execution
    uint32_t bindless_indexes[VESK_BINDLESS_BINDING_COUNT];   // VESK_NO_BINDLESS_INDEX when none
    uint32_t* mip_bindless_indexes[VESK_BINDLESS_BINDING_COUNT]; // renderer vectors, one index per mip
    uint32_t consumer_count;          // input connections; compilation lowers it as it culls
    uint32_t current_use;             // the use being executed
    uint32_t previous_owner_family;   // VESK_QUEUE_FAMILY_IGNORED: no queue owns it when the graph starts
    uint32_t layout;                  // at the start of the graph
    uint32_t previous_access;         // of the last use before this graph
    uint32_t previous_stage;
    uint32_t alias_stage;             // stages of the transients whose memory it may reuse (compilation)
    uint32_t alias_access;            // their writes
    uint32_t transient_allocation_index; // VESK_NO_USE when none
    vesk_resource_event_t* events;    // renderer vector (roots), in execution order
    uint32_t producer;                // pass group that writes this version, VESK_NO_GROUP when none
    uint32_t* consumers;              // renderer vector of pass groups that read this version
    uint32_t flags;                   // vesk_resource_flags
    uint32_t first_use;               // execution index, VESK_NO_USE when unused
    uint32_t last_use;
    vesk_resource_provider_t buffer_provider;
    vesk_resource_provider_t image_provider;
    void* user_data;
};

// A list of resources connected together.
struct vesk_resource_group_t {
    uint32_t header;                  // 0x244E57
    vesk_resource_node_t** resources; // renderer vector
};

//-------------------------------------------------------------------------------------------------
// [SECTION] Compiled form
//-------------------------------------------------------------------------------------------------

// A colour attachment of a pass group. The clear value is read from the resource when the pass begins.
struct vesk_color_attachment_t {
    uint32_t layout;
    uint32_t resolve_layout;
    uint32_t load_op;
    uint32_t store_op;
    uint32_t format;
    vesk_image_view_t** view;         // the image view field of the (root) resource
    vesk_image_view_t** resolve_view; // the resolve target's image view field, or null
    uint64_t reserved[3];
    vesk_resource_node_t* resource;
    uint32_t present;                 // 1 for the swapchain
};

// The depth attachment of a pass group; view null when it has none.
struct vesk_depth_attachment_t {
    uint32_t layout;
    uint32_t load_op;
    uint32_t store_op;
    uint32_t format;
    vesk_image_view_t** view;
    float clear_value[4];
};

// The area a pass group renders: the first attachment's size, read when the pass begins.
struct vesk_render_area_t {
    int32_t x;
    int32_t y;
    uint32_t* width;
    uint32_t* height;
};

// The barriers of a pass group: the backend's barrier arrays and, parallel to them, the resources
// (appended by the backend), so execution can fill in each barrier's image or buffer.
struct vesk_execution_barriers_t {
    void* backend;
    vesk_resource_node_t** acquire_images;
    vesk_resource_node_t** acquire_buffers;
    vesk_resource_node_t** release_images;
    vesk_resource_node_t** release_buffers;
};

// A pass group's position word: index in its batch, wave submission, queue index.
#define VESK_POSITION_SUBMISSION_SHIFT 16
#define VESK_POSITION_QUEUE_SHIFT 24
inline uint32_t vesk__position(uint32_t index_in_batch, uint32_t submission, uint32_t queue_index) {
    return index_in_batch | submission << VESK_POSITION_SUBMISSION_SHIFT | queue_index << VESK_POSITION_QUEUE_SHIFT;
}
inline uint32_t vesk__position_submission(uint32_t position) { return (position >> VESK_POSITION_SUBMISSION_SHIFT) & 0xFFu; }
inline uint32_t vesk__position_queue(uint32_t position) { return position >> VESK_POSITION_QUEUE_SHIFT; }

// Passes merged into one unit of execution: the passes' inputs, the first pass's needed outputs,
// one queue, one set of barriers and one rendering description.
struct vesk_pass_group_t {
    vesk_context_queue_t* requested_queue; // of the pass's own kind after fallback
    uint32_t requested_family;
    uint32_t requested_stage;
    uint32_t requested_kind;
    vesk_context_queue_t* queue;      // the queue it executes on
    uint32_t family;
    uint32_t stage;
    uint32_t kind;                    // the queue kind it executes on
    vesk_usage_map_t inputs;          // its passes' inputs, pointed at versions
    vesk_usage_map_t outputs;         // the first pass's outputs that are consumed or essential
    vesk_resource_node_t** transient_create; // renderer vector: transients whose first use this is
    vesk_resource_node_t** transient_free;   // renderer vector: transients whose last use this is
    uint32_t position;                // see vesk__position
    vesk_color_attachment_t* color_attachments; // renderer vector
    vesk_depth_attachment_t depth;
    vesk_render_area_t render_area;
    vesk_rendering_description_t rendering;
    vesk_execution_barriers_t barriers;
    uint64_t rendering_hash;
    uint32_t uses_attachments;        // 1 when an image use has attachment access
    vesk_pass_node_t** pass_nodes;    // renderer vector, in declaration order
    uint32_t flags;                   // its passes' flags, with writes-swapchain and sync-pass
};

// Dependency levels merged as compilation orders them.
struct vesk_graph_wave_t {
    uint32_t level;
    uint32_t queue_mask;              // vesk_queue_kind bits of its groups
    uint32_t* groups;                 // renderer vector of pass group indexes
};

// A semaphore a batch waits on or signals.
struct vesk_batch_semaphore_t {
    uint32_t kind;                    // vesk_semaphore_kind
    uint64_t value;
};

// The pass groups one queue runs in one wave submission.
struct vesk_submission_batch_t {
    uint32_t header;                  // 0x1E4E57 when in use, else 0
    vesk_context_queue_t* queue;
    uint32_t family;
    uint32_t kind;
    uint32_t* groups;                 // renderer vector of pass group indexes, in execution order
    uint32_t writes_swapchain;        // 1 when a group in it writes the swapchain
    vesk_batch_semaphore_t* wait_semaphores;   // renderer vector
    vesk_batch_semaphore_t* signal_semaphores; // renderer vector
    uint32_t stage_mask;              // its groups' stages
    uint32_t cross_queue_wait_stages; // its stages that consume another queue's results
    uint32_t* wait_stages;            // renderer vector, one per wait semaphore
    uint32_t* signal_stages;          // renderer vector, one per signal semaphore
    uint32_t first_use_of_queue;      // 1 when no earlier wave submission used this queue index
    void* backend;
};

// Waves submitted together: one batch per queue index.
struct vesk_wave_submission_t {
    uint32_t queue_mask;              // kinds of the groups it holds
    vesk_submission_batch_t batches[VESK_QUEUE_INDEX_COUNT];
};

// Memory categories of transient placement: one arena per category.
enum vesk_memory_category : uint32_t {
    vesk_memory_category_device_buffers = 0,
    vesk_memory_category_host_buffers = 1,
    vesk_memory_category_first_image = 2,     // 2 + i: images in Vulkan memory type i
};

#define VESK_MAX_ARENA_CATEGORIES 8               // categories one graph may place into
#define VESK_ARENA_BACKING_GRANULE 0x100000ull    // backings are whole MiB

// The image a transient had in one frame-in-flight slot, kept while its description, offset and
// arena stay the same so a steady frame makes no new image or view.
struct vesk_transient_image_cache_t {
    void* image_backend;
    vesk_image_view_t* view;
    uint32_t width, height, depth, format, mip_levels, layer_count;
    uint64_t offset;
    uint32_t arena_generation;
    uint64_t size;
    uint64_t alignment;
    uint32_t category;
    uint32_t valid;
};

// Device memory behind one arena slot: a device memory pool record (so transient buffers can be
// ranges of it) with its category. Buffer categories have a buffer over the whole memory.
struct vesk_arena_backing_t {
    vesk_device_memory_pool_t pool;   // header 0x124E57; backend: the Vulkan buffer (or none) and memory
    uint32_t category;
    uint32_t memory_type;
};

// Memory of one category owned by a context, checked out by one graph at a time; each
// frame-in-flight slot has its own backing.
struct vesk_transient_arena_t {
    uint32_t category;
    uint32_t checked_out;                                     // 1 while a graph uses it
    uint32_t backing_generation[VESK_FRAMES_IN_FLIGHT];       // counts backings released
    uint32_t arena_generation[VESK_FRAMES_IN_FLIGHT];         // renewed when the slot's graph or backing changes
    vesk_frame_graph_t* last_graph[VESK_FRAMES_IN_FLIGHT];
    uint64_t high_water[VESK_FRAMES_IN_FLIGHT];               // the most any graph needed
    uint32_t growth_count[VESK_FRAMES_IN_FLIGHT];             // backings replaced by larger ones
    vesk_arena_backing_t* backing[VESK_FRAMES_IN_FLIGHT];
};

// The lifetime of one transient, in order of first use; transient placement adds its own fields.
struct vesk_transient_allocation_t {
    vesk_resource_node_t* resource;
    uint32_t host_visible;            // buffers: 1 for host-visible memory, else 0; images: 0xFFFFFFFF
    uint64_t alignment;               // buffers: the device's buffer alignment; images: 0
    uint32_t first_use;               // execution indexes
    uint32_t last_use;
    uint32_t first_use_position;      // wave submission index | queue index << 8
    uint32_t last_use_position;
    uint32_t first_use_submission;    // wave submission indexes
    uint32_t last_use_submission;
    // Placement (transient_placement.cpp) fills the rest at each execution.
    uint32_t category;                // vesk_memory_category
    uint32_t placed;                  // 1 when it takes arena space
    uint32_t from_cache;              // 1 when this execution measured it from the slot's cache
    uint64_t size;                    // bytes it takes, rounded up to its alignment
    uint64_t offset;                  // in its arena's backing
    void* image_backend;              // an unbound image made for this execution, or null
    vesk_buffer_t buffer;             // transient buffers: the range of the arena's buffer
    vesk_transient_image_cache_t cache[VESK_FRAMES_IN_FLIGHT]; // the image each slot last bound
};

//-------------------------------------------------------------------------------------------------
// [SECTION] The graph and its builder
//-------------------------------------------------------------------------------------------------

// Graph flags.
enum vesk_frame_graph_flags : uint32_t {
    vesk_frame_graph_flag_imports_swapchain = 0x1,
    vesk_frame_graph_flag_compiled = 0x2,
    vesk_frame_graph_flag_executed = 0x4,
    vesk_frame_graph_flag_presents = 0x8,
    vesk_frame_graph_flag_cached = 0x10,
    vesk_frame_graph_flag_command_graph = 0x20,
};

#define VESK_GRAPH_NODES_PER_BUCKET 8     // pass and resource nodes per bucket: their addresses never change
#define VESK_DEFAULT_FRAME_GRAPH_ALLOCATION_SIZE 0x40000ull
#define VESK_SYNC_PASS_NAME "Sync Pass"
#define VESK_FRAME_GRAPH_REPORT_CATEGORY 6u // the category of the frame graph's gathered warnings
#define VESK_PRINT_UNAVAILABLE_MESSAGE "--- Printing the frame graph is only available in debug mode or if you define VESK_DEBUGGING ---\n"

struct vesk_frame_graph_t {
    uint32_t header;                  // 0x1B4E57
    uint32_t flags;                   // vesk_frame_graph_flags
    uint32_t result;                  // vesk_frame_graph_result bits
    uint32_t culled_pass_count;
    uint32_t culled_resource_count;
    const char* name;                 // not copied
    vesk_bucket_array pass_nodes;     // of vesk_pass_node_t
    vesk_map pass_groups;             // pass key -> vesk_pass_group_t*; a group's index is its value slot
    vesk_bucket_array resource_nodes; // of vesk_resource_node_t, versions appended by compilation
    vesk_map resource_names;          // name hash -> vesk_resource_node_t*
    vesk_map resource_versions;       // root id -> renderer vector of vesk_resource_node_t*, oldest first
    vesk_resource_node_t** provider_resources;       // renderer vector
    uint32_t* execution_order;        // renderer vector of pass group indexes
    vesk_transient_allocation_t* transient_allocations; // renderer vector, in order of first use
    vesk_descriptor_set_t** descriptor_sets;         // renderer vector
    vesk_pipeline_layout_t* pipeline_layout;
    vesk_execution_timeline_t* wait_timeline;
    vesk_execution_timeline_t* signal_timeline;
    vesk_frame_graph_semaphores_t* semaphores;       // the context's set for this graph's name
    vesk_graph_wave_t* waves;         // renderer vector
    vesk_resource_node_t* swapchain_resource;
    vesk_swapchain_t* swapchain;
    uint32_t id_counter;              // passes and resources take their ids from it
    vesk_set_layout_t* bindless_layout;
    vesk_descriptor_set_t* bindless_set;
    vesk_wave_submission_t* wave_submissions;        // renderer vector
    uint64_t submission_layout_hash;
    void* user_data;
    vesk_command_list_t command_list;
    uint64_t cache_key_hash;          // 0 without a key
    uint64_t cached_size;             // bytes the cache keeps
    void* cached_block;               // the block the cache keeps it in (it lives inside), null when not cached
    vesk_deferred_release_lists_t* release_lists;
    vesk_transient_arena_t* arenas[VESK_MAX_ARENA_CATEGORIES]; // checked out by this graph's placement
    uint32_t arena_count;
};

// What a thread keeps while it builds (and then executes) a graph.
struct vesk_frame_graph_builder_t {
    vesk_context_t* context;
    yorp_linear_allocator_t* allocator; // where the graph and everything it owns is allocated
    vesk_frame_graph_t* graph;
    vesk_pass_node_t* current_pass;   // where connections go; null outside a pass
    uint32_t owns_allocator;          // 1 when the allocator record and its blocks are the graph's own (freed at cleanup)
};

// The calling thread's builder, null when it builds nothing. Each thread has its own, so threads can
// build graphs for different contexts at once.
vesk_frame_graph_builder_t* vesk__get_frame_graph_builder();
// Makes a builder the calling thread's (null: none); execution installs one to run a cached graph.
void vesk__set_frame_graph_builder(vesk_frame_graph_builder_t* builder);

//-------------------------------------------------------------------------------------------------
// [SECTION] Internal operations
//-------------------------------------------------------------------------------------------------

// Builder (frame_graph_builder.cpp)
uint64_t vesk__name_hash(const char* name);          // vesk_Hash of the name's bytes with the fixed seed; "" for null
int vesk__begin_graph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key, int command);
vesk_pass_node_t* vesk__add_pass_node(const char* name, uint32_t queue_kind); // a new pass (not made current); null when memory runs out
vesk_resource_node_t* vesk__add_frame_graph_resource(const vesk_resource_node_t* resource_template); // enters a resource; null when memory runs out
vesk_resource_node_t* vesk__add_transient_image_resource(const char* name, const vesk_image_info_t* info);
void vesk__add_pass_image_usage(vesk_pass_node_t* pass, vesk_resource_node_t* resource, uint32_t usage_kind, uint32_t stage,
                                uint32_t load_op, uint32_t store_op, const float clear_value[4]);
void vesk__add_pass_buffer_usage(vesk_pass_node_t* pass, vesk_resource_node_t* resource, uint32_t usage_kind, uint32_t stage,
                                 int output);
void vesk__swapchain_resource_provider(vesk_context_t* context, vesk_resource_node_t* resource); // points the resource at the current swapchain image's view
void vesk__cleanup_frame_graph_builder();            // after execution: ends the thread's builder, freeing memory of its own
void* vesk__graph_allocate(uint64_t size);           // from the builder's allocator; null (graph marked invalid) when it cannot grow
uint32_t vesk__determine_aspect_flag(uint32_t format);          // aspect of a whole format: 2 depth, 4 stencil, 6 both, else 1
uint32_t vesk__determine_aspect_flag_for_view(uint32_t format); // aspect a view uses: 4 stencil-only, 2 any depth format, else 1
uint32_t vesk__determine_final_layout(uint32_t group, vesk_resource_node_t* resource, const vesk_resource_usage_t* usage); // layout the resource is left in when the group ends
inline bool vesk__is_depth_format(uint32_t format) { return format >= vesk_format_d16_unorm && format <= vesk_format_d32_sfloat_s8_uint; } // 124 to 130
inline bool vesk__is_image_kind(uint32_t kind) {
    return (kind & (vesk_resource_kind_image | vesk_resource_kind_swapchain | vesk_resource_kind_depth_image)) != 0;
}
// The graph's newest version of a resource's root (the resource itself when it has no versions).
vesk_resource_node_t* vesk__newest_version(vesk_frame_graph_t* graph, const vesk_resource_node_t* resource);
// The pass group at a group index.
inline vesk_pass_group_t* vesk__pass_group(const vesk_frame_graph_t* graph, uint32_t index) {
    return (vesk_pass_group_t*)graph->pass_groups.values[index];
}
inline uint32_t vesk__pass_group_count(const vesk_frame_graph_t* graph) { return vesk__vec_count(graph->pass_groups.values); }

// Compilation (frame_graph_compile.cpp): compiles the calling thread's graph in place and returns
// it, whatever the outcome; its result tells.
vesk_frame_graph_t* vesk__compile_frame_graph();

// Cache (frame_graph_cache.cpp)
uint64_t vesk__hash_cache_key(const vesk_frame_graph_cache_key_t* key); // XXH64 of the four words, plus the data's hash
void vesk__free_frame_graph_cache(vesk_context_t* context);             // drops every cached graph and frees the cache's vectors (context cleanup)

// Transient placement (transient_placement.cpp)
void vesk__retire_frame_graph_images(vesk_context_t* context, vesk_frame_graph_t* graph); // moves the graph's placed images to the slot's release list
uint32_t vesk__return_frame_graph_arenas(vesk_context_t* context, vesk_frame_graph_t* graph); // hands back the arenas the graph checked out
bool vesk__place_transient_resources(vesk_context_t* context, vesk_frame_graph_t* graph);     // gives the graph's transients memory; false when they cannot be placed
// Releases what one slot of release lists holds of transient placement: retired images and views,
// outgrown backings, and arenas returned by graphs (checked in again).
void vesk__run_transient_release_lists(vesk_context_t* context, vesk_deferred_release_lists_t* lists, uint32_t slot);
// Context cleanup, after the GPU is idle: everything of transient placement, arenas included.
void vesk__free_transient_arenas(vesk_context_t* context);
