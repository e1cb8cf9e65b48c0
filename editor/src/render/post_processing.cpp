// The bloom chain's and the tone mapping's pass tasks, and the exporter's image compute task.
#include "render/post_processing.h"

#include <algorithm>

#include "render/widget_pass.h"

namespace vyr_editor {

namespace {

// Records a bloom chain, a tone-mapping draw and a sheet compute into command lists. The main loop
// fills the pass data first, and the tasks then look up their images by name among the inputs and
// outputs of the running pass. Downsampling must come before upsampling, which reads its levels;
// the result is added to the HDR source either by the bloom composite or by the tone mapping, with
// the same scale. A task that lacks an image, index or pipeline it needs returns without drawing
// or dispatching, so a missing shader costs a picture and not a crash.
constexpr uint32_t kBloomGroupSide = 16; // the bloom shaders' work group
constexpr uint32_t kImageGroupSide = 16; // the image compute's
// The order is the priority: GetHDRSourceInput returns the first of these names that the pass has
// as an input.
constexpr const char* kHdrInputs[] = {"Preview Tab Target", "Sprite Sheet Tab Target", "Sprite Sheet Frame Target"};
constexpr const char* kPostProcessOutput = "Post Process Output";

// Rounds up so that a partial group at the edge is still dispatched: 270 across groups of 16 gives
// 17, where plain division would give 16 and leave the last 14 undone. A size of 0 gives 0 groups.
uint32_t Groups(uint32_t size, uint32_t side) { return (size + side - 1) / side; }
// The floor of 1 matters for long, narrow images, whose short side would shift to 0 before the
// long one does: 5 at level 3 is 0, taken as 1.
uint32_t Level(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }
uint32_t Blocks(uint32_t size) { return (size + 1) / 2; } // 2 x 2 blocks across a level

// The bloom alpha; twice it for a chain of two levels, whose upsample chain's level 1 is the copy of
// the downsample chain's level 1 that no upsampling added to itself.
float BloomScale(float alpha, uint32_t mips) { return mips == 2 ? 2.0f * alpha : alpha; }

// A compute object of the chain, or null.
vesk_compute_t* ComputeOf(const BloomPassData* data, uint32_t which) {
    return data && data->computes ? vesk_GetCompute(data->computes->computes[which]) : nullptr;
}

} // namespace

void SetBloomSettings(BloomPassData* data, const vyr_post_processing_t* settings) {
    // Only the three floats are copied out, so the record need not outlive the call.
    const vyr_post_processing_t& s = settings ? *settings : kDefaultPostProcessing;
    data->threshold = s.bloom_threshold;
    data->knee = s.bloom_knee;
    data->alpha = s.bloom_alpha;
}

void PreparePostProcessingPasses(PostProcessingPasses* passes, const PreviewPipelines* pipelines, uint32_t sampler_index,
                                 const vyr_post_processing_t* settings, bool magenta) {
    BloomPassData& bloom = passes->bloom;
    // A pointer into the pipeline record, not a copy: the record has to stay in place for as long
    // as a task may run with this data.
    bloom.computes = &pipelines->bloom;
    bloom.composite = pipelines->templates[PreviewPipeline_BloomComposite];
    bloom.sampler_index = sampler_index;
    SetBloomSettings(&bloom, settings);
    TonemapPassData& tonemap = passes->tonemap;
    tonemap.tonemap = pipelines->templates[PreviewPipeline_Tonemap];
    tonemap.sampler_index = sampler_index;
    // Copied whole, unlike the pipelines, so later edits to the caller's settings show only after
    // the next call. The widgets, the effect's screen position and its flag are not touched here
    // and have to be set separately.
    tonemap.settings = settings ? *settings : kDefaultPostProcessing;
    tonemap.magenta = magenta;
}

vesk_resource_node_t* GetHDRSourceInput(vesk_command_list_t* list) {
    for (const char* name : kHdrInputs) {
        if (vesk_resource_node_t* input = vesk_GetPassInputResource(list, name)) return input;
    }
    return nullptr;
}

void DownsampleCompute(vesk_command_list_t* list, void* user) {
    const BloomPassData* data = (const BloomPassData*)user;
    if (!data) return;
    vesk_resource_node_t* chain = vesk_GetPassOutputResource(list, ChainNamesOf(data->names).downsampler);
    vesk_resource_node_t* source = GetHDRSourceInput(list);
    vesk_compute_t* compute = ComputeOf(data, BloomShader_Downsample);
    if (!chain || !source || !compute) return;
    const uint32_t mips = vesk_GetResourceMipLevels(chain);
    // With a single level there is no level 1 to write, and level 0 is left alone by design.
    if (mips < 2) return;
    const uint32_t source_index = vesk_GetTransientSampledImageBindlessIndex(list, source, vesk_bindless_binding_textures);
    // The chain's levels are read and written as storage images: no sampled view of it is made.
    const uint32_t* storage = vesk_GetTransientSampledMipBindlessIndexes(list, chain, vesk_bindless_binding_storage_images);
    // Both lookups are checked before anything is bound, so giving up here leaves the list's state
    // as it was.
    if (source_index == VESK_NO_BINDLESS_INDEX || !storage) return;
    vesk_cmd_BindComputePipeline(list, compute);
    const uint32_t width = vesk_GetResourceWidth(chain), height = vesk_GetResourceHeight(chain);
    for (uint32_t level = 1; level < mips; ++level) {
        vesk_BeginGPUProfile(list, "Downsampler Mip %u", level);
        BloomPush push = {};
        push.destination = storage[level];
        // The two kinds of index belong to different binding arrays, so this choice and
        // second_source must change together: the flag tells the shader which array the source is
        // in.
        push.source = level == 1 ? source_index : storage[level - 1];
        push.second_source = level == 1 ? 0 : 1;
        push.sampler_index = data->sampler_index;
        // The bright parts are picked once, on the way from the source to level 1. Applying the
        // threshold again at later levels would darken the glow a little more at each halving.
        push.threshold = level == 1 ? data->threshold : 0.0f;
        push.knee = level == 1 ? data->knee : 0.0f;
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        // An invocation writes a 2 x 2 block of the level.
        const uint32_t blocks_across = Blocks(Level(width, level)), blocks_down = Blocks(Level(height, level));
        // For a 1920 x 1080 chain, level 1 is 960 x 540, which is 480 x 270 blocks and so 30 x 17
        // groups.
        vesk_cmd_DispatchCompute(list, Groups(blocks_across, kBloomGroupSide), Groups(blocks_down, kBloomGroupSide), 1);
        // The next turn reads the level just written, so that write has to be finished and visible
        // first. Nothing in this task reads the last level, so it needs no barrier here.
        if (level + 1 < mips) vesk_cmd_InsertComputeImageBarrier(list, chain, VESK_ALL_MIPS);
        vesk_EndGPUProfile(list);
    }
}

void UpsampleCompute(vesk_command_list_t* list, void* user) {
    const BloomPassData* data = (const BloomPassData*)user;
    if (!data) return;
    const PostChainNames& names = ChainNamesOf(data->names);
    vesk_resource_node_t* up = vesk_GetPassOutputResource(list, names.upsampler);
    vesk_resource_node_t* down = vesk_GetPassInputResource(list, names.downsampler);
    vesk_compute_t* compute = ComputeOf(data, BloomShader_Upsample);
    if (!up || !down || !compute) return;
    // The smaller count keeps every index below within both chains' arrays.
    const uint32_t mips = std::min(vesk_GetResourceMipLevels(up), vesk_GetResourceMipLevels(down));
    if (mips < 2) return;
    // Both chains are read as storage images: the pass reaches nothing but them.
    const uint32_t* up_storage = vesk_GetTransientSampledMipBindlessIndexes(list, up, vesk_bindless_binding_storage_images);
    const uint32_t* down_storage = vesk_GetTransientSampledMipBindlessIndexes(list, down, vesk_bindless_binding_storage_images);
    if (!up_storage || !down_storage) return;
    // Seeds the walk with the smallest level. In a chain of two levels this copy is level 1 itself
    // and the loop below does not run, which is the case BloomScale makes up for.
    vesk_cmd_CopyImageMip(list, down, up, mips - 1, vesk_pipeline_stage_compute);
    // The first dispatch reads the level just copied, so the copy must be complete before it.
    vesk_cmd_InsertComputeImageBarrier(list, up, VESK_ALL_MIPS);
    vesk_cmd_InsertComputeImageBarrier(list, down, VESK_ALL_MIPS);
    vesk_cmd_BindComputePipeline(list, compute);
    const uint32_t width = vesk_GetResourceWidth(up), height = vesk_GetResourceHeight(up);
    // Down to level 1: the composite reads it bilinearly at full size.
    for (uint32_t level = mips - 1; level-- > 1;) {
        vesk_BeginGPUProfile(list, "Upsampler Mip %u", level);
        BloomPush push = {};
        push.destination = up_storage[level];
        push.source = up_storage[level + 1];
        // Both inputs are one level smaller than the one written. With four levels, writing level
        // 2 reads level 3 of each chain, and the upsample chain's level 3 is the copy of the
        // other's, so the same picture goes in twice.
        push.second_source = down_storage[level + 1];
        push.sampler_index = data->sampler_index;
        // As each turn reads the downsample level below the one it writes, level 1 of that chain
        // would otherwise be left out; it is handed in here, on the last turn.
        push.same_level = level == 1 ? down_storage[1] : kNoChainLevel;
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        // An invocation writes a 2 x 2 block of the level.
        const uint32_t blocks_across = Blocks(Level(width, level)), blocks_down = Blocks(Level(height, level));
        vesk_cmd_DispatchCompute(list, Groups(blocks_across, kBloomGroupSide), Groups(blocks_down, kBloomGroupSide), 1);
        // Level 1 is the last one written, and no later dispatch in this task reads it.
        if (level != 1) {
            vesk_cmd_InsertComputeImageBarrier(list, up, VESK_ALL_MIPS);
            vesk_cmd_InsertComputeImageBarrier(list, down, VESK_ALL_MIPS);
        }
        vesk_EndGPUProfile(list);
    }
}

void DrawBloom(vesk_command_list_t* list, void* user) {
    const BloomPassData* data = (const BloomPassData*)user;
    if (!data) return;
    const PostChainNames& names = ChainNamesOf(data->names);
    vesk_resource_node_t* source = GetHDRSourceInput(list);
    vesk_resource_node_t* up = vesk_GetPassInputResource(list, names.upsampler);
    vesk_resource_node_t* target = vesk_GetPassOutputResource(list, names.composite);
    if (!source || !up || !target) return;
    vesk_pipeline_t* pipeline = vesk_GetPipeline(data->composite, list);
    const uint32_t mips = vesk_GetResourceMipLevels(up);
    if (!pipeline || mips < 2) return;
    BloomCompositePush push = {};
    push.source = vesk_GetTransientSampledImageBindlessIndex(list, source, vesk_bindless_binding_textures);
    push.bloom = vesk_GetTransientSampledImageBindlessIndex(list, up, vesk_bindless_binding_textures);
    push.sampler_index = data->sampler_index;
    // An alpha of 0.1 gives 0.2 for two levels and 0.1 for three or more.
    push.bloom_scale = BloomScale(data->alpha, mips);
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)vesk_GetResourceWidth(target), (float)vesk_GetResourceHeight(target), 0.0f, 1.0f);
    // Three vertices and no vertex buffer: the one triangle covers the whole target.
    vesk_cmd_Draw(list, 3, 1, 0, 0);
}

TonemapPush TonemapPushOf(const TonemapPassData& data, uint32_t width, uint32_t height) {
    const vyr_post_processing_t& s = data.settings;
    // Zeroing matters: the image indexes, has_background and bloom_scale stay 0, meaning no
    // background and no bloom, until BindTonemap finds those inputs.
    TonemapPush push = {};
    push.sampler_index = data.sampler_index;
    push.exposure = s.exposure;
    push.white_point = s.white_point;
    push.contrast = s.contrast;
    push.saturation = s.saturation;
    push.vignette_strength = s.vignette_strength;
    push.vignette_radius = s.vignette_radius;
    push.chromatic_aberration = s.chromatic_aberration;
    for (int c = 0; c < 3; ++c) {
        push.lift[c] = s.lift[c];
        push.gamma[c] = s.gamma[c];
        push.gain[c] = s.gain[c];
    }
    push.radial_blur = s.radial_blur;
    // All three conditions are needed. With the setting on and a blur of 0.2, but blur_at_effect
    // false, the centre still comes from the settings.
    const bool at_effect = s.use_effect_position && s.radial_blur > 0.0f && data.blur_at_effect;
    push.blur_center[0] = at_effect ? data.effect_screen[0] : s.blur_center[0];
    push.blur_center[1] = at_effect ? data.effect_screen[1] : s.blur_center[1];
    push.blur_falloff = s.blur_falloff;
    push.blur_radius = s.blur_radius;
    push.blur_radius_falloff = s.blur_radius_falloff;
    push.sharpen = s.sharpen;
    // The floor of 1 avoids a division by zero for an empty output.
    push.texel[0] = 1.0f / (float)std::max(width, 1u);
    push.texel[1] = 1.0f / (float)std::max(height, 1u);
    push.magenta = data.magenta ? 1 : 0;
    return push;
}

namespace {

// The tone mapping's pipeline and push constants over the pass's inputs (the HDR source, the
// chain's background and bloom), for an output of the source's size; false when something is
// missing. After a bloom chain the HDR source and the upsample chain are read and the bloom added
// here, as the chain's composite would (which then has no reader and is culled): the picture goes
// through one full-size pass instead of two.
bool BindTonemap(vesk_command_list_t* list, const TonemapPassData& data, uint32_t width, uint32_t height) {
    const PostChainNames& names = ChainNamesOf(data.names);
    vesk_resource_node_t* source = GetHDRSourceInput(list);
    vesk_resource_node_t* bloom = source ? vesk_GetPassInputResource(list, names.upsampler) : nullptr;
    if (!bloom) {
        // The composite already holds the bloom, so it replaces the source only when there is no
        // upsample chain to add; using both would add the glow twice. With neither, the plain
        // source is tone-mapped.
        if (vesk_resource_node_t* composite = vesk_GetPassInputResource(list, names.composite)) source = composite;
    }
    vesk_pipeline_t* pipeline = vesk_GetPipeline(data.tonemap, list);
    if (!source || !pipeline) return false;
    TonemapPush push = TonemapPushOf(data, width, height);
    push.source = vesk_GetTransientSampledImageBindlessIndex(list, source, vesk_bindless_binding_textures);
    if (vesk_resource_node_t* background = vesk_GetPassInputResource(list, names.background)) {
        push.background = vesk_GetTransientSampledImageBindlessIndex(list, background, vesk_bindless_binding_textures);
        push.has_background = 1;
    }
    const uint32_t bloom_mips = bloom ? vesk_GetResourceMipLevels(bloom) : 0;
    // A chain without a level 1 leaves bloom_scale at 0, and the picture is drawn without a glow.
    if (bloom_mips >= 2) {
        push.bloom = vesk_GetTransientSampledImageBindlessIndex(list, bloom, vesk_bindless_binding_textures);
        // This alpha comes from the tone mapping's own settings copy, while DrawBloom uses the one
        // in its bloom data. PreparePostProcessingPasses fills both from one record; calling
        // SetBloomSettings alone changes only DrawBloom's.
        push.bloom_scale = BloomScale(data.settings.bloom_alpha, bloom_mips);
    }
    vesk_cmd_BindPipeline(list, pipeline);
    vesk_cmd_SendPushConstants(list, &push, sizeof(push));
    return true;
}

} // namespace

void DrawTonemap(vesk_command_list_t* list, void* user) {
    const TonemapPassData* data = (const TonemapPassData*)user;
    if (!data) return;
    vesk_resource_node_t* output = vesk_GetPassOutputResource(list, ChainNamesOf(data->names).tonemapped);
    if (!output) output = vesk_GetPassOutputResource(list, kPostProcessOutput);
    if (!output) return;
    const uint32_t width = vesk_GetResourceWidth(output), height = vesk_GetResourceHeight(output);
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)width, (float)height, 0.0f, 1.0f);
    if (!BindTonemap(list, *data, width, height)) return;
    vesk_cmd_Draw(list, 3, 1, 0, 0);
    // Drawn after the tone mapping in the same pass, so the grading does not alter the widgets'
    // colours.
    if (data->widgets) DrawWidgetBuffers(list, *data->widgets);
}

bool DrawTonemapInPlace(vesk_command_list_t* list, const TonemapPassData& data, float x, float y, vesk_rect_t scissor) {
    vesk_resource_node_t* source = GetHDRSourceInput(list);
    if (!source || scissor.width == 0 || scissor.height == 0) return false;
    const uint32_t width = vesk_GetResourceWidth(source), height = vesk_GetResourceHeight(source);
    // The viewport has the source's size, not the scissor's, to keep one texel to a pixel: a
    // smaller scissor crops the picture instead of shrinking it. Both are set before BindTonemap
    // can fail, so a false return from there still leaves them changed on the list.
    vesk_cmd_ViewPort(list, vesk_viewport_t{x, y, (float)width, (float)height, 0.0f, 1.0f});
    vesk_cmd_Scissor(list, scissor);
    if (!BindTonemap(list, data, width, height)) return false;
    vesk_cmd_Draw(list, 3, 1, 0, 0);
    if (data.widgets) DrawWidgetBuffers(list, *data.widgets);
    return true;
}

void BuildImageComputeCommandBuffer(vesk_command_list_t* list, void* user) {
    const ImageComputeData* data = (const ImageComputeData*)user;
    vesk_compute_t* compute = data && data->pipelines ? vesk_GetCompute(data->pipelines->image_processor) : nullptr;
    if (!compute) return;
    vesk_cmd_BindComputePipeline(list, compute);
    vesk_cmd_SendPushConstants(list, &data->push, sizeof(data->push));
    // Counted in texels, not in 2 x 2 blocks as for the bloom: a 2048 x 1000 sheet takes 128 x 63
    // groups.
    vesk_cmd_DispatchCompute(list, Groups(data->sheet_width, kImageGroupSide), Groups(data->sheet_height, kImageGroupSide), 1);
}

} // namespace vyr_editor
