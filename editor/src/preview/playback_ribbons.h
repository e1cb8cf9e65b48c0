// Ribbons recorded into sprite data, played back: the ribbons of a recorded frame are turned back
// into the 48-byte ribbon rows a stage writes (the recorded world position, life, width, image and
// shading words, the path run they follow), grouped by their emitters' segment counts, and the
// preview's own ribbon compute builds their geometry from the record's path segments, placed and
// scaled as the view places the recording. The geometry goes into the vertex and index buffers of a
// frame-in-flight slot and is drawn with the set's ribbon pipeline, through the view's uniform: the
// picture the live preview's ribbon passes draw of the same ribbons.
//
// Main thread only. The compute runs in immediate submissions before the frame's graph is built
// (as the sprite playback does); a slot's buffers replaced while a frame in flight may still draw
// them go once that frame is done.
#pragma once

#include <stdint.h>

#include <vector>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "gpu_particles/gpu_particles.h"
#include "render/ribbon_geometry.h"

namespace vyr_editor {

struct vyr_library_render_resources_s;

// The ribbons of one segment count, one after another in the frame's rows.
struct PlaybackRibbonRun {
    uint32_t segments;     // segments of each ribbon
    uint32_t first_ribbon; // its first row
    uint32_t ribbons;      // rows of the run
};

// What one recorded frame shows of ribbons: its rows as a stage holds them, in runs of one segment
// count, and the record's path segments placed and scaled.
struct PlaybackRibbonFrame {
    std::vector<vyr_ribbon_row_s> rows;
    std::vector<PlaybackRibbonRun> runs;
    std::vector<vyr_ribbon_segment_s> path;
};

// The ribbon row of a recorded ribbon (world space), its width and overall scale times `scale`.
vyr_ribbon_row_s PlaybackRibbonRow(const vyr_ribbon_data_s& ribbon, float scale);
// The ribbons of compressed frame `frame` of `record`, an effect's recording in `library` (whose
// ribbon emitters give each ribbon its segment count; a ribbon whose emitter is not known there
// is left out), placed at `position` and scaled by `scale` about it. A frame past the recording,
// or a record without ribbons, gives none.
void PlaybackRibbonFrameOfRecord(const vyr_sprite_data_s& record, const vyr_library_s* library, uint32_t frame, vyr_vec3_t position,
                                 float scale, PlaybackRibbonFrame* out);
// Indices a run draws.
inline uint64_t PlaybackRibbonIndices(const PlaybackRibbonRun& run) { return (uint64_t)run.ribbons * RibbonIndexCount(run.segments); }

// One indexed draw of a slot's geometry.
struct PlaybackRibbonDraw {
    uint32_t first_index;
    uint32_t index_count;
};

// A slot's geometry buffers (vertices and indices the compute writes and the pipeline reads).
struct PlaybackRibbonSlot {
    vesk_buffer_t* vertices = nullptr;
    uint32_t vertices_index = 0xFFFFFFFFu;
    vesk_buffer_t* indices = nullptr;
    uint32_t indices_index = 0xFFFFFFFFu;
    std::vector<PlaybackRibbonDraw> draws;
};

// The played ribbons of a view.
struct PlaybackRibbons {
    vesk_context_t* context = nullptr;
    vesk_device_t* device = nullptr;
    // The frame's rows and path, sent before each dispatch and read only by it.
    vesk_buffer_t* rows = nullptr;
    uint32_t rows_index = 0xFFFFFFFFu;
    vesk_buffer_t* path = nullptr;
    uint32_t path_index = 0xFFFFFFFFu;
    PlaybackRibbonSlot slots[kGPUInstanceFrames];
    uint32_t drawn_slot = 0xFFFFFFFFu; // the slot this frame draws (none while no ribbon was played)
};

// Builds the frame's ribbon geometry now into `slot` with the set's ribbon compute, the ribbons
// facing `camera` (the eye of the view's camera); the playback's drawn slot becomes `slot`. False,
// with nothing drawn, when the frame has no ribbons or the geometry could not be built.
bool PlayRibbonsNow(PlaybackRibbons* playback, vesk_context_t* context, const vyr_library_render_resources_s* resources,
                    const PlaybackRibbonFrame& frame, vesk_vec3 camera, uint32_t slot);
// Draws the drawn slot's ribbons with the set's ribbon pipeline, colour ramps and uniform (a pass
// task's work; nothing when no slot is drawn).
void DrawPlaybackRibbons(vesk_command_list_t* list, const vyr_library_render_resources_s* resources, const PlaybackRibbons& playback);
// Frees every buffer the playback made (those a frame in flight may read once it is done).
void ReleasePlaybackRibbons(PlaybackRibbons* playback);

} // namespace vyr_editor
