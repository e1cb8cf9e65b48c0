// Sprite data: one effect recorded frame by frame, held by a library (keyed by the effect's path hash)
// or by its caller; an animation manager plays copies of it back. This header holds the records of
// a recording (frame sets, frame records, recorded ribbons, the two row layouts), recording an
// effect, compressing and linking the frames, the frame queries and freeing.
//
// A record holds two frame sets: the recorded set (every simulated frame) and the compressed set
// (the frames played back). Without compression (playback speed 1 or more) the compressed buffers
// share the recorded buffers' blocks; only their array tables are their own.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <stddef.h>
#include <stdint.h>

#include "vyr/containers.h"
#include "vyr/ribbon_rows.h"
#include "vyr/soa_buffer.h"

struct vyr_stage_s;
struct vyr_effect_descriptor_s;
struct vyr_effect_template_s;
struct vyr_library_s;
struct vyr_instance_s;
struct vyr_work_queue_s;
struct vyr_ribbon_emitter_state_s;
struct vyr_sprite_data_settings_s; // library.h: an effect's recording settings

#define VYR_SPRITE_DATA_LAYERS 4            // depth layers of a recorded frame
#define VYR_SPRITE_DATA_NO_LINK 0xFFFFFFFFu // captured index of a row with no earlier row
#define VYR_SPRITE_DATA_MAX_TICKS 99999u    // ticks a recording pass runs at most
#define VYR_SPRITE_DATA_ROW_BYTES 64u       // bytes of one recorded sprite over its three arrays
#define VYR_RIBBON_DATA_ROW_BYTES 80u       // bytes of one recorded ribbon over its three arrays
#define VYR_RECORDED_INSTANCE_BYTES 48u     // total memory for sprites counts this per row

// Bits of vyr_sprite_data_settings_s::flags.
#define VYR_SPRITE_DATA_LOOP 0x1u
#define VYR_SPRITE_DATA_NEEDS_RECORDING 0x4u
#define VYR_SPRITE_DATA_AUTO_SET_FRAMES 0x10u

// Progress word values while recording.
enum vyr_recording_progress : int32_t {
    vyr_recording_counting = 0,
    vyr_recording_capturing = 1,
    vyr_recording_compressing_sprites = 2,
    vyr_recording_compressing_ribbons = 3,
    vyr_recording_linking_sprites = 4,
    vyr_recording_linking_ribbons = 5,
    vyr_recording_trimming = 6,
};

// The 12-byte capture record beside every recorded sprite and ribbon (the stage's control job
// writes the sprites' ones as vyr_capture_uid_s, which has this layout).
struct vyr_capture_record_s {
    uint32_t uid;             // particle or ribbon uid
    uint32_t frames_alive;    // trunc((age ms + 0.1) / frame length ms)
    uint32_t properties_slot; // the emitter's properties slot in the library
};
static_assert(sizeof(vyr_capture_record_s) == 12, "capture records are 12 bytes");

// One recorded frame of sprites. Its layers are contiguous and in layer order, and frames follow each
// other: index_offset[0] of frame f + 1 = index_offset[3] + sprite_count[3] of frame f.
struct vyr_frame_meta_s {
    uint32_t index_offset[VYR_SPRITE_DATA_LAYERS]; // first row of each depth layer in the set's arrays
    uint32_t sprite_count[VYR_SPRITE_DATA_LAYERS]; // rows of each layer
    uint32_t layer_scratch[VYR_SPRITE_DATA_LAYERS]; // merge bookkeeping of a looped recording
    uint32_t total_sprites;                        // rows of the frame
    uint32_t frame_start;                          // first row of the frame
    float min_corner[3];                           // bounding box, filled before a package is written
    float max_corner[3];
    float bounding_sphere[4];                      // centre x, y, z and radius, from the corners when loaded
};
static_assert(sizeof(vyr_frame_meta_s) == 96, "frame records are 96 bytes");

// One recorded frame of ribbons.
struct vyr_ribbon_frame_meta_s {
    uint32_t index_offset;    // first ribbon row of the frame
    uint32_t captured_offset; // equal to index_offset after recording
    uint32_t ribbon_count;
};
static_assert(sizeof(vyr_ribbon_frame_meta_s) == 12, "ribbon frame records are 12 bytes");

// One frame set of a recorded effect; an animation manager keeps one per effect, a sprite-data package
// stores it as text.
struct vyr_sprite_data_metrics_s {
    vyr_str_t<64> name;                 // the effect's name, filled when added to an animation manager
    uint64_t path_hash;                 // XXH64 of the effect's path
    uint32_t start_offset;              // first sprite row of the set in an animation manager's buffer
    uint32_t frames_after_compression;  // filled by the animation manager side
    uint32_t real_frames;               // filled by the animation manager side
    uint32_t frame_count;
    float animation_length_in_time;     // ms: frame count x frame length
    uint32_t total_sprites;
    uint32_t total_memory_for_sprites;  // total sprites x 48
    uint32_t spare;
    vyr_vector_t<vyr_frame_meta_s> frames;               // one per frame
    vyr_vector_t<vyr_ribbon_frame_meta_s> ribbon_frames; // one per frame; empty without ribbons
    uint32_t flags;                     // filled by the animation manager side
    uint32_t animation_flags;           // filled by the animation manager side
    uint32_t total_ribbons;
    uint32_t total_memory_for_ribbons;  // total ribbons x 80 here; the trimmed buffer's bytes when compressed
    uint32_t ribbon_start_offset;
    uint32_t ribbon_segment_start_offset;
    vyr_vector_t<uint32_t> property_rows; // filled by the animation manager side
    uint32_t ribbon_property_start;
    uint32_t ribbon_property_count;
};

// Bits of vyr_ribbon_data_s::flags (the high byte of the stage row's segment word, shifted down).
#define VYR_RIBBON_DATA_ALIVE 0x1u
#define VYR_RIBBON_DATA_RELATIVE 0x2u // cleared when the recording made the position world-space

// One recorded ribbon: 64 bytes, also the rows of a package's "ribbon_data" entry.
struct vyr_ribbon_data_s {
    float position[3];        // world space
    float life_fraction;      // age / life
    float width;
    uint32_t segment_start;   // first path segment within the record's ribbon segments; 0xFFFFFFFF none
    uint32_t flags;           // VYR_RIBBON_DATA_*
    uint32_t captured_index;  // its row in the previous frame; VYR_SPRITE_DATA_NO_LINK for none
    int16_t orientation[4];   // x, y, z, w, each x 32767
    float scale;
    uint32_t image;           // the stage row's image frame and colour-ramp word
    uint16_t shading[4];      // the stage row's intensity, gradient map, curved alpha, alpha sharpness
    uint32_t playback;        // 0 here; the animation manager's (row << 16) | weight word
    uint32_t row_uid;         // the stage row's u16 at byte 30 (its uid), zero-extended
};
static_assert(sizeof(vyr_ribbon_data_s) == 64, "recorded ribbons are 64 bytes");
static_assert(offsetof(vyr_ribbon_data_s, life_fraction) == 12 && offsetof(vyr_ribbon_data_s, width) == 16 &&
                  offsetof(vyr_ribbon_data_s, segment_start) == 20 && offsetof(vyr_ribbon_data_s, flags) == 24 &&
                  offsetof(vyr_ribbon_data_s, captured_index) == 28 && offsetof(vyr_ribbon_data_s, orientation) == 32 &&
                  offsetof(vyr_ribbon_data_s, scale) == 40 && offsetof(vyr_ribbon_data_s, image) == 44 &&
                  offsetof(vyr_ribbon_data_s, shading) == 48 && offsetof(vyr_ribbon_data_s, playback) == 56 &&
                  offsetof(vyr_ribbon_data_s, row_uid) == 60,
              "the recorded ribbon layout of the package entry");

// The arrays of one frame set's sprite rows (the owning buffer keeps the pointers current).
struct vyr_sprite_data_soa_s {
    vyr_instance_s* instances;              // 48 bytes each
    vyr_capture_record_s* capture_records;
    float* weights;                         // interpolation weights
};

// The arrays of one frame set's ribbon rows.
struct vyr_ribbon_data_soa_s {
    vyr_ribbon_data_s* ribbons;
    vyr_capture_record_s* capture_records;
    float* weights;
};

// One recorded effect. The structures of arrays sit beside their buffers; a record that has moved
// (its owner's array grew) is re-pointed with vyr__bind_sprite_data before its buffers are used.
struct vyr_sprite_data_s {
    float playback_speed;
    uint32_t gap;
    vyr_sprite_data_metrics_s recorded;
    vyr_sprite_data_metrics_s compressed;
    vyr_soa_buffer_s recorded_sprites;
    vyr_sprite_data_soa_s recorded_sprite_arrays;
    vyr_soa_buffer_s compressed_sprites;   // shares the recorded block when not compressed
    vyr_sprite_data_soa_s compressed_sprite_arrays;
    vyr_soa_buffer_s recorded_ribbons;
    vyr_ribbon_data_soa_s recorded_ribbon_arrays;
    vyr_soa_buffer_s compressed_ribbons;   // shares the recorded block when not compressed
    vyr_ribbon_data_soa_s compressed_ribbon_arrays;
    vyr_vector_t<vyr_ribbon_segment_s> ribbon_segments; // path segments of every ribbon bucket used, bucket after bucket
    vyr_vector_t<uint32_t> ribbon_segment_starts;       // per ribbon-emitter properties slot: first segment of its path; 0xFFFFFFFF none
    uint32_t spare;
    uint8_t spare_byte;
    const void* link_index; // while compressed rows are linked: their uids, sorted within each frame's layer; null otherwise
    // Which writing of the rows the record holds: a new number from one process-wide count each time
    // its rows or frame records are written (recorded, compressed, linked, freed or cleared), so a
    // reader that copied the rows (a GPU upload) can tell whether they are still current without
    // reading them. 0 only for a record never made or freed; never stored in files.
    uint64_t generation;
};

// ---- Row buffers -------------------------------------------------------------------------------
// On a buffer reset by vyr__init_soa_buffer: declares the three arrays, keeps room for `reserve`
// rows and at least one spare block, allocates one zeroed block. The size stays 0.
void vyr__init_sprite_data_soa(vyr_soa_buffer_s* buffer, vyr_sprite_data_soa_s* soa, uint32_t reserve); // capture records, weights, instances: 64 bytes a row, trim reserve 0
void vyr__init_ribbon_data_soa(vyr_soa_buffer_s* buffer, vyr_ribbon_data_soa_s* soa, uint32_t reserve); // ribbons, capture records, weights: 80 bytes a row, trim reserve 4
void vyr__bind_sprite_data(vyr_sprite_data_s* sprite_data); // points the four buffers at the record's own array structures again
bool vyr__sprite_data_compressed(const vyr_sprite_data_s* sprite_data); // the compressed set has blocks of its own
uint64_t vyr__next_sprite_data_generation(void); // a generation no record had before (thread-safe, never 0)
void vyr__sprite_data_rows_written(vyr_sprite_data_s* sprite_data); // gives the record a new generation: every writer of its rows calls it when done

// ---- Recording ---------------------------------------------------------------------------------
// Records the effect of `descriptor` with `settings` into `sprite_data` (null: the library's own
// record for the effect, made when missing). The frame length is 1000 / frame_rate ms; the camera
// position (three floats, may be null) is the stage's for the ticks; `progress` (may be null) gets
// the vyr_recording_progress values. The stage is held for the calling thread until the record is
// complete; updates from other threads are dropped meanwhile.
void vyr__record_sprite_data(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings,
                             vyr_sprite_data_s* sprite_data, float frame_rate, const float* camera_position, int32_t* progress);
// The recorded ribbon of one stage ribbon row at `index` of the record: made world-space with the
// emitter's rotation and position when relative, half floats widened, linked to itself when its age is not 0.
vyr_ribbon_data_s vyr__ribbon_data_from_row(const vyr_ribbon_row_s* row, float age, float life, const vyr_ribbon_emitter_state_s* emitter,
                                            uint32_t index);
vyr_sprite_data_s* vyr__library_sprite_data(vyr_library_s* library, uint64_t path_hash, bool create); // the library's record for an effect; null when absent and not created

// ---- Compression and linking -------------------------------------------------------------------
// Builds the compressed sprite set of the library's record for the descriptor, with its settings.
void vyr__compress_sprite_data(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, float frame_length, int32_t* progress);
// The same for a given record; link jobs go to `queue` (null: linked on the calling thread).
void vyr__compress_sprite_record(vyr_sprite_data_s* sprite_data, vyr_sprite_data_settings_s* settings, vyr_work_queue_s* queue,
                                 float frame_length, int32_t* progress);
void vyr__compress_ribbon_record(vyr_sprite_data_s* sprite_data, uint32_t frames, float frame_length); // the compressed ribbon set, unlinked
void vyr__link_sprite_data_captured_indexes(vyr_instance_s* instances, uint32_t frame, vyr_sprite_data_s* sprite_data); // links the rows of one compressed frame to the previous one (a job: its caller gives the record its new generation)
void vyr__link_up_sprite_captured_indexes(vyr_work_queue_s* queue, void* data); // job: data is a vyr_sprite_link_job_s
void vyr__ribbon_data_set_captured_indexes(vyr_sprite_data_s* sprite_data);   // links the ribbon rows of every compressed frame
void vyr__free_sprite_data(vyr_sprite_data_s* sprite_data); // frees every block the record owns and leaves it empty and recordable
void vyr__free_sprite_data_metrics(vyr_sprite_data_metrics_s* metrics); // frees a frame set's frame, ribbon-frame and property-row arrays

// The record of one link job.
struct vyr_sprite_link_job_s {
    vyr_sprite_data_s* sprite_data;
    uint32_t frame;
    uint32_t spare;
};
static_assert(sizeof(vyr_sprite_link_job_s) == 16, "link job records are 16 bytes");
