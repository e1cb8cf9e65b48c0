// GPU sprite-data playback: the recorded sprite rows of a recording go into a storage buffer once
// per recording, and each frame the playback compute ("sprite_data_playback.comp.spv" of the
// resource package) turns the frame's animation instance rows and running sprite totals into the
// billboard instances the particle pipeline draws, at the playback time, moving rows linked to the
// frame before along the way when interpolation is on. A frame's billboards go into the buffer of
// its frame-in-flight slot; a buffer replaced (new rows, more billboards) keeps its storage index
// and memory until no frame in flight can read them.
//
// The same rows are made on the CPU by PlaybackRowsOnCPU, in the same order and with the same sums,
// for the setting that plays back without the compute and for the tests.
#pragma once

#include <stdint.h>

#include <vector>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "gpu_particles/gpu_particles.h"

namespace vyr_editor {

struct vyr_library_render_resources_s;

// The resource-package entry of the playback compute.
extern const char* const kSpritePlaybackShaderEntry;

constexpr uint32_t kSpritePlaybackGroupSize = 128;      // work items per group
constexpr uint32_t kPlaybackNoInterpolation = 0;        // the setting's "No Interpolation"
constexpr uint32_t kPlaybackGPUInterpolation = 1;       // the setting's "GPU Interpolation"

// The compute's push constants, 40 bytes.
struct SpritePlaybackPush {
    uint32_t instance_count;
    uint32_t sprites_to_draw;
    uint32_t animated_shapes;   // bit 0 of the manager's flags
    uint32_t offsets_index;     // running sprite totals
    uint32_t instances_index;   // animation instance rows
    uint32_t billboards_index;  // what is written
    uint32_t sprite_data_index; // the recorded rows
    uint32_t shapes_index;
    uint32_t properties_index;
    uint32_t interpolation;     // kPlayback*Interpolation
};
static_assert(sizeof(SpritePlaybackPush) == 40, "the playback compute's push constants");

// What one frame plays: the visible animation instance rows and the running sprite total up to
// and including each of them.
struct PlaybackFrame {
    std::vector<vyr_animation_instance_s> instances;
    std::vector<uint32_t> totals;
    uint32_t sprites = 0;
    uint32_t animated_shapes = 0;
};

// The playback compute, the recorded rows on the GPU and the billboards of each frame slot.
struct SpritePlayback {
    vesk_context_t* context = nullptr;
    vesk_device_t* device = nullptr;
    bool tried = false;                     // PrepareSpritePlayback ran
    vesk_shader_handle shader = {};
    vesk_compute_handle compute = {};
    vesk_buffer_t* rows = nullptr;          // the recorded rows (48 bytes each)
    uint32_t rows_index = 0xFFFFFFFFu;
    uint32_t row_count = 0;
    const void* rows_source = nullptr;      // the record or manager the rows were sent from
    uint64_t rows_generation = 0;           // and its generation then (0: nothing sent)
    uint32_t uploads = 0;                   // row uploads made (each a new buffer)
    // The frame's instance rows and totals, sent before each dispatch (read only by it).
    vesk_buffer_t* instances = nullptr;
    uint32_t instances_index = 0xFFFFFFFFu;
    vesk_buffer_t* totals = nullptr;
    uint32_t totals_index = 0xFFFFFFFFu;
    GPUInstanceBuffer billboards[kGPUInstanceFrames];
    uint32_t drawn_slot = 0xFFFFFFFFu;      // the slot this frame draws (none while nothing was played)
};

// A storage buffer of at least `bytes` (half as much again when it grows) read only by a playback's
// own immediate submissions, each waited for, so the old buffer and its index go at once; an index
// of 0xFFFFFFFF is none. False when no buffer or index could be had.
bool ReservePlaybackStorage(vesk_device_t* device, vesk_buffer_t** buffer, uint32_t* index, uint64_t bytes);

// Loads the shader and makes the compute on the context's device once; false when playback on the
// GPU is not possible (said once on standard output).
bool PrepareSpritePlayback(vesk_context_t* context, SpritePlayback* playback);
// Frees everything the playback made (buffers read by frames in flight go once those are done).
void ReleaseSpritePlayback(SpritePlayback* playback);

// Puts `count` recorded rows of `source` (a sprite-data record or an animation manager) on the GPU
// unless its rows of `generation` are there already: a new buffer each time, the old one and its
// storage index released once no frame in flight reads them. Generation 0 (rows of unknown writing)
// always sends. False when the rows could not be sent (the old ones then stay).
bool UploadPlaybackRows(SpritePlayback* playback, const vyr_instance_s* rows, uint32_t count, const void* source, uint64_t generation);
// The compressed sprite rows of a recording, under the record's generation.
bool UploadPlaybackRecordRows(SpritePlayback* playback, const vyr_sprite_data_s& record);
// The sprite rows of a manager, under its sprite-row generation.
bool UploadPlaybackManagerRows(SpritePlayback* playback, vyr_animation_manager_s* manager);

// The frame a manager shows after its last update or cycle.
void PlaybackFrameOfManager(const vyr_animation_manager_s* manager, PlaybackFrame* frame);
// One recording showing its compressed frame `shown` at `time_ms`, placed and scaled: one instance
// row whose time, length and frame count give the way into the frame (the rows of `shown` are
// reached from their rows of the frame before as time goes from frame `shown` to the next).
void PlaybackFrameOfRecord(const vyr_sprite_data_s& record, uint32_t shown, float time_ms, vyr_vec3_t position, float scale,
                           PlaybackFrame* frame);

// The billboards of a frame made on the CPU from the same rows.
void PlaybackRowsOnCPU(const vyr_instance_s* rows, uint32_t row_count, const PlaybackFrame& frame, uint32_t interpolation,
                       std::vector<vyr_instance_s>* out);

// Plays a frame now into the billboards of `slot` (grown as needed): the frame's rows sent and the
// compute dispatched and waited for. The playback's drawn slot becomes `slot`; false (nothing drawn)
// when it could not run. A frame without sprites plays as an empty frame.
bool PlayFrameNow(SpritePlayback* playback, const PlaybackFrame& frame, uint32_t interpolation, uint32_t slot);
// Reads the first `count` billboards of a slot back.
bool ReadBackPlaybackBillboards(SpritePlayback* playback, uint32_t slot, uint32_t count, std::vector<vyr_instance_s>* out);
// Draws the drawn slot's billboards with the set's pipeline and indexes (a pass task's work).
void DrawPlaybackBillboards(vesk_command_list_t* list, vyr_library_render_resources_s* resources, const SpritePlayback& playback);

} // namespace vyr_editor
