// Bloom and tone mapping of the preview's high-dynamic-range image, and the exporter's image
// compute: the pass tasks the frame graphs run, what each reads this frame (filled by the main loop
// from the edited effect's post-processing settings), and their push constants.
//
// Bloom is three passes: "Downsampler Pass" writes a chain of halved levels of the bright parts
// (level 1 from the source, each later level from the one before; level 0 is never written),
// "Upsampler Pass" walks back up the chain to level 1, half the source's size (the smallest level
// copied, each larger level the tent-filtered level above plus the downsample chain's level under
// it; level 1 also adds the downsample chain's level 1 itself), and "Final Render" adds the
// upsample chain's level 1, read bilinearly at every pixel, times the bloom alpha to the source into
// "Composite Target". A full-size level of the chain would cost four times level 1 and only
// smooth a glow that is already smooth by a further half texel. When tone mapping follows, it adds
// the bloom to the source itself, where it reads it, and "Final Render", whose composite nobody
// then reads, is culled from the graph: a full-size image less written and read.
//
// Main thread, while the renderer records the frame graph.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

#include "document/post_processing_settings.h"
#include "render/pipelines.h"

namespace vyr_editor {

struct WidgetBuffers;

// The names one post-processing chain gives its images and passes. The preview's chain and the
// Export window's sheet chain both run in the main graph while both windows show, so each has its
// own; the passes' tasks find their images through the names their data points at.
struct PostChainNames {
    const char* downsampler;
    const char* upsampler;
    const char* composite;
    const char* tonemapped;
    const char* background;      // what the tone mapping lays the picture over
    const char* downsample_pass;
    const char* upsample_pass;
    const char* composite_pass;
    const char* tonemap_pass;
};
constexpr PostChainNames kPreviewChainNames = {"Downsampler",      "Upsampler",      "Composite Target", "Tonemapped Target",
                                               "Background Target", "Downsampler Pass", "Upsampler Pass", "Final Render",
                                               "Tonemap Pass"};
constexpr PostChainNames kSheetChainNames = {"Sprite Sheet Downsampler",      "Sprite Sheet Upsampler",
                                             "Sprite Sheet Composite Target", "Sprite Sheet Tonemapped Target",
                                             "Sprite Sheet Background Target", "Sprite Sheet Downsampler Pass",
                                             "Sprite Sheet Upsampler Pass",   "Sprite Sheet Final Render",
                                             "Sprite Sheet Tonemap Pass"};
// The chain's names, the preview's when null.
inline const PostChainNames& ChainNamesOf(const PostChainNames* names) { return names ? *names : kPreviewChainNames; }

// What the bloom tasks read: the computes and the composite template, the sampler, and this
// frame's settings.
struct BloomPassData {
    const BloomComputes* computes;
    vesk_pipeline_template_t* composite; // "pipeline_pass_through"
    uint32_t sampler_index;              // linear, clamp to edge
    float threshold, knee, alpha;
    const PostChainNames* names = nullptr; // null: the preview's
};

// What the tone-mapping task reads: its template, the sampler and this frame's settings.
struct TonemapPassData {
    vesk_pipeline_template_t* tonemap;
    uint32_t sampler_index;
    vyr_post_processing_t settings;
    bool magenta;               // the exporter's magenta mask
    bool blur_at_effect;        // the radial blur is centred on `effect_screen` instead
    float effect_screen[2];     // the effect's place on the target, a fraction of its size
    const WidgetBuffers* widgets = nullptr; // the viewport widgets drawn over the tone-mapped image; null: none
    const PostChainNames* names = nullptr;  // null: the preview's
};

// The pass data of the preview's post-processing, kept where the cached graphs find it.
struct PostProcessingPasses {
    BloomPassData bloom;
    TonemapPassData tonemap;
};

// Fills this frame's pass data from the pipeline configuration, the sampler and the settings (the
// defaults when null); `magenta`: the exporter's magenta mask. The chain names are left as they are.
void PreparePostProcessingPasses(PostProcessingPasses* passes, const PreviewPipelines* pipelines, uint32_t sampler_index,
                                 const vyr_post_processing_t* settings, bool magenta);

// The downsample and upsample passes' 28 bytes of push constants.
struct BloomPush {
    uint32_t destination;   // storage index (binding 6) of the level written
    // Downsampling: the HDR source's sampled index (binding 1), or the level before's storage index
    // (binding 6); upsampling: the storage index of the level above.
    uint32_t source;
    // Downsampling: 0 for the HDR source, 1 for a level of the chain; upsampling: the storage index
    // of the downsample chain's level beside the one written. (The chains are read as storage
    // images: a compute pass may reach every view in the arrays it reads, so it reads no sampled
    // view of an image other passes use meanwhile.)
    uint32_t second_source;
    uint32_t sampler_index;
    float threshold;        // the first downsampled level only
    float knee;
    // Upsampling level 1: the storage index of the downsample chain's level 1, added texel for
    // texel; kNoChainLevel elsewhere.
    uint32_t same_level;
};
static_assert(sizeof(BloomPush) == 28, "the bloom chain's push constants");
constexpr uint32_t kNoChainLevel = 0xFFFFFFFFu;

// The composite's 16 bytes.
struct BloomCompositePush {
    uint32_t source;        // sampled index (binding 1) of the HDR source
    uint32_t bloom;         // of the upsample chain (its level 1 is read)
    uint32_t sampler_index;
    // The bloom alpha; twice it for a chain of two levels, whose upsample chain's level 1 is the
    // copy of the downsample chain's level 1 that no upsampling added to itself.
    float bloom_scale;
};
static_assert(sizeof(BloomCompositePush) == 16, "the bloom composite's push constants");

// The bloom settings and data of a post-processing record (the defaults when null).
void SetBloomSettings(BloomPassData* data, const vyr_post_processing_t* settings);
// The tone-mapping push constants of this frame for an output of the given size (the image indexes
// are the caller's).
TonemapPush TonemapPushOf(const TonemapPassData& data, uint32_t width, uint32_t height);

// Inside a pass task: the pass's HDR input ("Preview Tab Target", else "Sprite Sheet Tab Target",
// else "Sprite Sheet Frame Target"); null when it has none.
vesk_resource_node_t* GetHDRSourceInput(vesk_command_list_t* list);

// Pass task of "Downsampler Pass" (user data: BloomPassData).
void DownsampleCompute(vesk_command_list_t* list, void* data);
// Pass task of "Upsampler Pass" (user data: BloomPassData).
void UpsampleCompute(vesk_command_list_t* list, void* data);
// Pass task of "Final Render" (user data: BloomPassData).
void DrawBloom(vesk_command_list_t* list, void* data);
// Pass task of "Tonemap Pass" (user data: TonemapPassData): the HDR input (with the upsample chain's
// bloom added when the chain's "Upsampler" is an input too, else the chain's bloom composite when
// that is one) tone-mapped over the chain's background into its tone-mapped target
// (or the exporter's "Post Process Output"), then the viewport widgets over it when the data names them.
void DrawTonemap(vesk_command_list_t* list, void* data);
// Inside another render pass (the GUI's) whose inputs hold the chain's HDR source, background and
// bloom: the same tone mapping drawn straight into that pass's target, the source's top left at
// (x, y) and one pixel a texel, cut to `scissor`, then the viewport widgets over it when the data
// names them. False when nothing was drawn (an input or the pipeline missing, an empty scissor).
bool DrawTonemapInPlace(vesk_command_list_t* list, const TonemapPassData& data, float x, float y, vesk_rect_t scissor);

// What the exporter's "Correct Alpha" pass gives its task: the compute and the push constants.
struct ImageComputeData {
    const PreviewPipelines* pipelines;
    ImageProcessPush push;
    uint32_t sheet_width, sheet_height;
};
// Pass task of "Correct Alpha" (user data: ImageComputeData): one dispatch of 16 x 16 groups over
// the whole sheet, the last partial groups included.
void BuildImageComputeCommandBuffer(vesk_command_list_t* list, void* data);

} // namespace vyr_editor
