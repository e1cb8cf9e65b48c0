// Effect descriptors and the library tree. Every node of a library's tree is a descriptor: a folder,
// an effect, an emitter or a ribbon emitter. Folders and effects are roots; folders hold effects,
// effects hold emitters and ribbon emitters, emitters can hold sub-effects. Each visible descriptor is
// registered in its library's path map under the XXH64 of its path (names joined with slashes); that
// hash is the descriptor's effect key. Names compare ignoring ASCII case, paths exactly.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include "vyr/bookmarks.h"
#include "vyr/graph.h"
#include "vyr/library.h"

#define VYR_MAX_NAME_CHARACTERS 63
#define VYR_MAX_PATH_CHARACTERS 255

// Property flags.
#define VYR_PROPERTY_EDGE_TRAVERSAL 0x8u
#define VYR_PROPERTY_BASE_UNIFORM_SIZE 0x10u
#define VYR_PROPERTY_LIFETIME_UNIFORM_SIZE 0x20u
#define VYR_PROPERTY_WRAP_SINGLE_SPRITE 0x40u
#define VYR_PROPERTY_USE_SPAWN_RATIO 0x80u
#define VYR_PROPERTY_AREA_OPEN_ENDS 0x100u
#define VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS 0x200u
#define VYR_PROPERTY_RUN_ON_GPU 0x400u
#define VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING 0x800u
#define VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING 0x1000u
#define VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING 0x2000u
#define VYR_PROPERTY_RELATIVE_ANGLE 0x4000u
#define VYR_PROPERTY_USE_PATH_AS_TRAJECTORY 0x8000u
#define VYR_PROPERTY_ORIENT_TO_CAMERA 0x10000u

// State flags.
#define VYR_STATE_RANDOM_COLOR 0x1u
#define VYR_STATE_RELATIVE_POSITION 0x2u
#define VYR_STATE_SINGLE 0x4u
#define VYR_STATE_SPAWN_ON_GRID 0x8u
#define VYR_STATE_GRID_SPAWN_CLOCKWISE 0x10u
#define VYR_STATE_FILL_AREA 0x20u
#define VYR_STATE_EMITTER_HANDLE_AUTO_CENTER 0x40u
#define VYR_STATE_IMAGE_ANIMATE 0x80u
#define VYR_STATE_IMAGE_REVERSE_ANIMATION 0x100u
#define VYR_STATE_IMAGE_PLAY_ONCE 0x200u
#define VYR_STATE_IMAGE_RANDOM_START_FRAME 0x400u
#define VYR_STATE_GRID_SPAWN_RANDOM 0x1000u
#define VYR_STATE_SPAWN_LOCATION_SOURCE 0x2000u
#define VYR_STATE_ENABLED 0x4000u          // runs in the preview; not stored in the text
#define VYR_STATE_USE_COLOR_HINT 0x8000u
#define VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE 0x20000u
#define VYR_STATE_HIDDEN 0x40000u          // left out of the path map with its subtree
#define VYR_STATE_DO_NOT_RENDER 0x80000u   // simulated but not drawn; not stored in the text
#define VYR_STATE_UNIFORM_DISTRIBUTION 0x100000u

// Ribbon flags.
#define VYR_RIBBON_STATIC 0x2u
#define VYR_RIBBON_PATH_MORPH 0x20u
#define VYR_RIBBON_NOISE 0x40u
#define VYR_RIBBON_LAG 0x80u
#define VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL 0x100u

// Effect flags.
#define VYR_EFFECT_DRAW_ORDER_BY_DEPTH 0x2u
#define VYR_EFFECT_GUARANTEED_DRAW_ORDER 0x4u
#define VYR_EFFECT_DRAW_ORDER_BY_AGE 0x8u
#define VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT 0x20u
#define VYR_EFFECT_GLOBAL_UNIFORM_SIZE 0x40u
#define VYR_EFFECT_REFRESH_MISSING 0x100u
#define VYR_EFFECT_REFRESH_UPDATED 0x200u
#define VYR_EFFECT_USER_SPAWN_LOCATIONS 0x400u
#define VYR_EFFECT_CLONE_MARK 0x1000u

#define VYR_DEFAULT_ANGLE_OFFSET 6.2831898f // 0x40C90FE4, just above 2 pi

// The block that run-time states copy.
struct vyr_common_state_properties_s {
    float loop_length;
    float max_life;               // longest particle life, milliseconds
    uint32_t gpu_particle_capacity;
    uint32_t gpu_key;
    float image_end_frame;
    float delay_spawning;
    uint32_t reserved_a;
    uint32_t graph_list;          // slot of the property graph list (kind 0, 1 or 2)
    uint32_t transform_graph_list;
    uint32_t path;
    uint32_t second_path;         // a morphing ribbon's target path
    uint32_t emitter_properties;  // particle-emitter record (emitters, effects) or ribbon record
    uint32_t shared_properties;
    uint32_t reserved_slot;
    uint32_t gpu_particle_properties;
    uint32_t reserved_b[3];
    vyr_image_data_s* image;      // linked particle shape
    float angle_offset_pitch;     // radians
    float angle_offset_yaw;       // radians
    float angle_offset;           // roll offset, radians
    uint32_t control_profile;     // derived by the simulation
    uint32_t property_flags;      // VYR_PROPERTY_*
    uint32_t state_flags;         // VYR_STATE_*
};
static_assert(sizeof(vyr_common_state_properties_s) == 104, "the common state is 104 bytes");

struct vyr_stage_s;
typedef void (*vyr_effect_update_callback)(vyr_stage_s* stage, uint32_t effect_handle);

struct alignas(16) vyr_effect_descriptor_s {
    uint32_t tag;                 // 0x471F8
    vyr_str_t<64> name;
    vyr_str_t<512> path;          // at most 255 characters used
    uint32_t uid;
    uint32_t sprite_sheet_settings;
    uint32_t sprite_data_settings;
    uint32_t preview_camera_settings;
    uint32_t cached_state_flags;  // emitters: derived by the simulation; 0 otherwise
    uint32_t type;                // vyr_effect_descriptor_type
    uint32_t library_index;       // position among the parent's children or the roots
    uint64_t path_hash;           // the effect key
    vyr_effect_descriptor_s* parent;
    vyr_common_state_properties_s common;
    float warmup_time;
    uint32_t compute_node_start;
    uint32_t ribbon_flags;        // VYR_RIBBON_*
    uint32_t effect_flags;        // VYR_EFFECT_*
    float emitter_handle_x, emitter_handle_y, emitter_handle_z;
    uint32_t sort_passes;         // at most 5
    float noise_base_offset_range; // never below 0
    vyr_bookmark_s bookmarks[VYR_MAX_BOOKMARKS];
    void* user_data;
    vyr_effect_update_callback update_callback;
    vyr_library_s* library;
    uint32_t version;
    vyr_vector_t<vyr_effect_descriptor_s*> children;
};

// ---- Creating and naming -----------------------------------------------------------------------
void vyr__set_effect_name(vyr_effect_descriptor_s* descriptor, const char* name); // cut at 63 characters
void vyr__set_effect_user_data(vyr_effect_descriptor_s* descriptor, void* data);
void* vyr__get_effect_user_data(const vyr_effect_descriptor_s* descriptor);

// ---- Records of a descriptor (null when the slot is none) -----------------------------------------
vyr_particle_emitter_properties_s* vyr__get_particle_emitter_properties(vyr_effect_descriptor_s* descriptor);
vyr_shared_emitter_properties_s* vyr__get_shared_emitter_properties(vyr_effect_descriptor_s* descriptor);
vyr_gpu_particle_properties_s* vyr__get_gpu_particle_properties(vyr_effect_descriptor_s* descriptor);
vyr_ribbon_emitter_properties_s* vyr__get_ribbon_emitter_properties(vyr_effect_descriptor_s* descriptor);

// ---- Tree queries --------------------------------------------------------------------------------
void vyr__reindex_effect(vyr_effect_descriptor_s* descriptor);
void vyr__reindex_library(vyr_library_s* library);
vyr_effect_descriptor_s* vyr__get_root_effect(vyr_effect_descriptor_s* descriptor); // stops below folders
bool vyr__is_root_effect(const vyr_effect_descriptor_s* descriptor);
bool vyr__effect_name_exists(const vyr_effect_descriptor_s* parent, const vyr_effect_descriptor_s* descriptor, const char* name);
bool vyr__is_descriptor_hidden(const vyr_effect_descriptor_s* descriptor);

// ---- Enabling and render flags -----------------------------------------------------------------------
void vyr__enable_all_emitters(vyr_effect_descriptor_s* descriptor);
void vyr__disable_all_emitters(vyr_effect_descriptor_s* descriptor);
void vyr__disable_all_emitters_except(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept);
void vyr__render_all_emitters(vyr_effect_descriptor_s* effect);
void vyr__do_not_render_all_emitters_except(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* kept);

// ---- Releasing -------------------------------------------------------------------------------------
void vyr__free_effect(vyr_effect_descriptor_s* descriptor);  // the whole subtree; ignores non-descriptors
void vyr__clear_effect(vyr_effect_descriptor_s* descriptor); // the same, keeping the descriptor object

// ---- Lookups -------------------------------------------------------------------------------------------
bool vyr__is_valid_effect_key(vyr_library_s* library, uint64_t key);
vyr_effect_descriptor_s* vyr__get_library_effect_by_key(vyr_library_s* library, uint64_t key);

// ---- Walking -----------------------------------------------------------------------------------------------
// Visits every descriptor of `roots` and their subtrees depth first, each before its children and in
// display order, with an explicit stack (deep trees cannot overflow the call stack). `visit(descriptor)`
// returns true to stop the walk; the walk returns whether it was stopped.
template <typename Visit>
inline bool vyr__walk_descriptors(vyr_effect_descriptor_s* const* roots, uint32_t root_count, Visit visit) {
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&stack, 0, sizeof(stack));
    for (uint32_t i = root_count; i-- > 0;) {
        if (roots[i]) stack.push_back(roots[i]);
    }
    bool stopped = false;
    while (stack.size && !stopped) {
        vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
        stopped = visit(descriptor);
        for (uint32_t i = descriptor->children.size; i-- > 0;) {
            if (descriptor->children.data[i]) stack.push_back(descriptor->children.data[i]);
        }
    }
    stack.free();
    return stopped;
}

// Every descriptor of the library: the roots, then the root copies its effect templates hold.
template <typename Visit>
inline bool vyr__walk_library(vyr_library_s* library, Visit visit) {
    vyr_vector_t<vyr_effect_descriptor_s*> roots;
    memset((void*)&roots, 0, sizeof(roots));
    vyr__push_library_roots(library, &roots);
    const bool stopped = vyr__walk_descriptors(roots.data, roots.size, visit);
    roots.free();
    return stopped;
}

// ---- Paths -----------------------------------------------------------------------------------------------
void vyr__add_library_path(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, const char* path, bool replace);
void vyr__update_library_effect_paths(vyr_library_s* library); // the whole map rebuilt from the tree
// A subtree that came into view where it stands (placed, shown, renamed): its paths registered in the
// map as a rebuild would; false, with the map left to a rebuild, when a path would collide or the
// map holds ".N" variants (library->path_variant_count), whose owners only a rebuild decides.
bool vyr__register_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);
void vyr__settle_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor); // registered as above, else the map rebuilt
// A subtree about to go out of view (hidden, detached, renamed): its paths out of the map; false,
// with the map left to a rebuild, when the map holds variants or does not name the subtree's paths.
bool vyr__unregister_descriptor_paths(vyr_library_s* library, vyr_effect_descriptor_s* descriptor);
void vyr__set_effect_library_paths(vyr_effect_descriptor_s* descriptor);
void vyr__remap_paired_emitters(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* clone);
