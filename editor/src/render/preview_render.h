// What the preview draws with: the GPU resources of the open library, the import library and the
// presets (made at start-up with the package's shaders), the templates, passes and ribbon batches
// beside them, and where sprite-data playback hands the preview its rows. The preview holds one as
// `render`; the playback's own compute and ribbons (export/) are the preview's members beside it.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"
#include "vyrelight_editing.h"

#include "render/frame_graph_plan.h"
#include "render/graph_lookups.h"
#include "render/kept_background.h"
#include "render/pipelines.h"
#include "render/post_processing.h"
#include "render/render_resources.h"
#include "render/render_shaders.h"
#include "render/ribbon_renderer.h"
#include "render/widget_pass.h"

namespace vyr_editor {

struct PreviewRender {
    // The GPU resources of the open library, the import library and the presets (made at start-up
    // with the package's shaders), and where sprite-data playback comes in.
    vyr_library_render_resources_s library_render_resources = {};
    vyr_library_render_resources_s import_render_resources = {};
    vyr_library_s* import_set_library = nullptr; // the library whose shapes and colour ramps the import set holds
    vyr_library_render_resources_s preset_render_resources = {};
    RenderShaders render_shaders = {};
    PreviewPipelines pipelines = {};                // the templates, samplers and computes beside the sets
    PostProcessingPasses post_passes = {};          // what this frame's bloom and tone-mapping passes read
    vyr_ribbon_renderer_s ribbons = {};             // the preview stage's ribbons of this frame (made with the first frame's feed)
    vyr_ribbon_renderer_s preset_ribbons = {};      // the preset stage's ribbons, drawn with the preset set into "Preset Target"
    vyr_graph_lookup_buffers_s graph_lookups = {};  // the graph-lookup table per frame in flight, read by the ribbon compute
    bool graph_lookups_tried = false;               // their making was tried (with the first frame's feed)
    bool bloom = true;                              // bloom of the preview (on until the post-processing controls turn it off)
    MainFrameGraphSizes frame_graph_sizes = {};     // what the main frame graph's providers read each frame
    KeptBackground kept_background;                 // "Background Target" kept from frame to frame
    WidgetBuffers widgets;                          // the viewport widgets of each frame in flight (made at start-up)
    // Where the preview's particles come from instead of the preview stage (benchmarks and tests):
    // fills the instance rows and their count.
    void (*instance_source)(void* user, const void** instances, uint32_t* count) = nullptr;
    void* instance_source_user = nullptr;
    // Plays the instance source's recording on the GPU instead (true when it did this frame; the
    // preview pass then draws the preview's `sprite_playback` billboards); null: the rows are fed on
    // the CPU.
    bool (*gpu_playback)(void* user) = nullptr;
    void* gpu_playback_user = nullptr;
    // Plays the instance source's recorded ribbons into the preview's `playback_ribbons` (the preview
    // pass draws them); null: the source has no ribbons.
    void (*ribbon_playback)(void* user) = nullptr;
    void* ribbon_playback_user = nullptr;
    uint32_t layer_instance_counts[4] = {}; // instances queued this frame per depth layer (the instance source's all in layer 0)
    vyr_animation_manager_s* playback_manager = nullptr;
    bool hold_graph_lookups = false;   // a library is loaded or a request served: the lookup table is not read this frame
};

} // namespace vyr_editor
