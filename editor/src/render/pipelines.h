// The preview's and the exporter's pipelines beside the render-resource sets: the shaders of the
// resource package they are made with, their templates (billboards of sprite-data playback, the
// ground plane, the viewport's widgets, the shape preview, tone mapping, the bloom composite, soft
// particles and the GUI's additive copy), the repeat sampler of the ground plane, the exporter's
// image compute and the bloom chain's computes; and the push-constant records their shaders read
// (mirrored in the GLSL under editor/shaders).
//
// Made once at start-up on the main thread and kept until shutdown.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

#include "render/render_shaders.h"

namespace vyr_editor {

// The vertex and fragment shaders of the pipeline templates, by index in kPipelineShaderEntries.
enum PipelineShader : uint32_t {
    PipelineShader_StaticSprite = 0, // recorded billboards in full colour
    PipelineShader_SolidSprite,      // recorded billboards drawn solid
    PipelineShader_AlphaSprite,      // recorded billboards as their coverage (the magenta mask)
    PipelineShader_AnimBillboard,    // the recorded billboards' vertex shader
    PipelineShader_ShapePreview,     // one frame of a shape, coloured as the emitter colours it
    PipelineShader_GroundGrid,
    PipelineShader_GroundGridVertex,
    PipelineShader_FullScreen,       // one triangle over the target
    PipelineShader_Tonemap,
    PipelineShader_CompositeBloom,
    PipelineShader_CompositeSoftParticles,
    PipelineShader_WidgetVertex,
    PipelineShader_WidgetFragment,
    PipelineShader_WidgetMeshVertex,
    PipelineShader_WidgetLineVertex,
    PipelineShader_WidgetLineFragment,
    PipelineShader_GuiImageTexels,   // an image drawn by the GUI one texel to a pixel
    PipelineShader_Count,
};

// The package entries of the template shaders, by PipelineShader.
extern const RenderShaderEntry kPipelineShaderEntries[PipelineShader_Count];
// The package entry of the exporter's image compute ("Image Processor").
extern const RenderShaderEntry kImageProcessorEntry;

// The pipeline templates, by index in kPreviewPipelineNames.
enum PreviewPipeline : uint32_t {
    PreviewPipeline_Billboard = 0,   // "vyr pipeline": recorded billboards
    PreviewPipeline_SolidBillboard,
    PreviewPipeline_AlphaBillboard,
    PreviewPipeline_ComputeBillboard,
    PreviewPipeline_GroundPlane,
    PreviewPipeline_Widget,
    PreviewPipeline_WidgetMesh,
    PreviewPipeline_WidgetLine,
    PreviewPipeline_ShapePreview,
    PreviewPipeline_Tonemap,
    PreviewPipeline_ImGuiSpriteBlend, // the GUI's template with additive blending
    PreviewPipeline_BloomComposite,   // "pipeline_pass_through"
    PreviewPipeline_SoftParticles,
    PreviewPipeline_ImGuiOpaqueImage, // the GUI's template without blending, a texel to a pixel: the preview's opaque picture
    PreviewPipeline_Count,
};

// The templates' names, by PreviewPipeline.
extern const char* const kPreviewPipelineNames[PreviewPipeline_Count];

// Everything the pipeline configuration makes.
struct PreviewPipelines {
    vesk_shader_handle shaders[PipelineShader_Count];
    vesk_pipeline_template_t* templates[PreviewPipeline_Count];
    vesk_sampler_handle repeat_sampler;  // the ground plane's
    uint32_t repeat_sampler_index;
    vesk_image_handle floor_checker;     // the ground plane's faint checker (4 x 4 texels)
    uint32_t floor_checker_index;        // its sampled index (binding 3, a 2D-array view); VESK_NO_BINDLESS_INDEX without it
    vesk_device_t* device;               // what the configuration was made on
    vesk_shader_handle image_shader;
    vesk_compute_handle image_processor; // "Image Processor": frames into the sprite sheet
    BloomComputes bloom;
};

// One vertex buffer binding of a template (rate kPerVertex or kPerInstance).
struct VertexBinding {
    uint32_t binding, stride, rate;
};
constexpr uint32_t kPerVertex = 0, kPerInstance = 1; // a binding's rate
// One vertex attribute of a template.
struct VertexAttribute {
    uint32_t binding, location, format, offset;
};

// The 48-byte particle instance as the billboard vertex shaders read it (binding 0, per instance).
extern const VertexAttribute kParticleInstanceAttributes[8];

// A template with the given vertex layout and shaders, depth test on and write off, premultiplied
// blending; null, with a line, when it cannot be made.
vesk_pipeline_template_t* CreateVertexPipelineTemplate(vesk_device_t* device, const char* name, const VertexBinding* bindings,
                                                       uint32_t binding_count, const VertexAttribute* attributes, uint32_t attribute_count,
                                                       vesk_shader_handle vertex, vesk_shader_handle fragment);

// Loads the template shaders from the package and makes every template (the GUI's copy from
// `gui_template`, skipped when null) and the repeat sampler. False, with a line for each, when a
// shader or template could not be made (the rest are made all the same; what needs a missing shader
// does not draw).
bool ConfigurePipelines(PreviewPipelines* pipelines, vesk_device_t* device, vesk_pipeline_template_t* gui_template);
// Loads the exporter's image compute shader and builds "Image Processor"; false, with a line, when
// it cannot be made.
bool PrepareImageCompute(PreviewPipelines* pipelines, vesk_device_t* device);
// The start-up configuration of the preview's pipelines: the templates, the image compute and the
// bloom computes. False when anything could not be made (each said with a line).
bool ConfigurePreviewPipelines(PreviewPipelines* pipelines, vesk_device_t* device, vesk_pipeline_template_t* gui_template);
// Frees what the configuration made and clears the record; before the device goes.
void ReleasePipelines(PreviewPipelines* pipelines);

// ---- Push constants ----------------------------------------------------------------------------

// The ground plane's 96 bytes.
struct GroundPlanePush {
    float grid_scale, fade_start, fade_end, one0;
    float background[4];
    float line_colour[4];   // the background colour halved
    float camera[3];
    float one1;
    float floor_height;
    float fade_end_again;
    uint32_t image_index;   // the floor checker's sampled index (binding 3, a 2D-array view)
    uint32_t sampler_index; // the repeat sampler's
    uint32_t uniform_index;
    uint32_t zero[3];
};
static_assert(sizeof(GroundPlanePush) == 96 && offsetof(GroundPlanePush, camera) == 48 && offsetof(GroundPlanePush, image_index) == 72 &&
                  offsetof(GroundPlanePush, uniform_index) == 80,
              "the ground plane's push constants");

// The shape preview's 56 bytes.
struct ShapePreviewPush {
    float uv[4];               // the frame's rectangle in its image
    uint32_t texture_index;    // the shape image's sampled index (binding 3)
    uint32_t frame;            // its layer
    uint32_t color_ramp_index;
    uint32_t ramp_location;    // bitmap * 256 + row
    uint32_t sampler_index;
    float curved_alpha, sharpness, intensity, gradient;
    uint32_t spare;
};
static_assert(sizeof(ShapePreviewPush) == 56, "the shape preview's push constants");

// The tone-mapping pass's 128 bytes (what the shader does with them: editor/shaders/tonemap.frag):
// the 120 of the grading, then the bloom it adds first when a bloom chain comes before it.
struct TonemapPush {
    uint32_t source;        // sampled index (binding 1) of the HDR image
    uint32_t background;    // of "Background Target", 0 when there is none
    uint32_t sampler_index;
    float exposure, white_point, contrast, saturation;
    float vignette_strength, vignette_radius, chromatic_aberration;
    float lift[3], gamma[3], gain[3];
    float radial_blur;
    float blur_center[2];
    float blur_falloff, blur_radius, blur_radius_falloff, sharpen;
    float texel[2];          // 1 / the output's width and height
    uint32_t magenta;        // 1: the exporter's magenta mask
    uint32_t has_background; // 1: "Background Target" is an input
    uint32_t bloom;          // sampled index (binding 1) of the upsample chain, whose level 1 is added
    float bloom_scale;       // what the bloom is added times (as the bloom composite's); 0: no bloom
};
static_assert(sizeof(TonemapPush) == 128 && offsetof(TonemapPush, exposure) == 12 && offsetof(TonemapPush, vignette_strength) == 28 &&
                  offsetof(TonemapPush, lift) == 40 && offsetof(TonemapPush, gamma) == 52 && offsetof(TonemapPush, gain) == 64 &&
                  offsetof(TonemapPush, radial_blur) == 76 && offsetof(TonemapPush, blur_center) == 80 &&
                  offsetof(TonemapPush, blur_falloff) == 88 && offsetof(TonemapPush, texel) == 104 && offsetof(TonemapPush, magenta) == 112 &&
                  offsetof(TonemapPush, bloom) == 120,
              "the tone-mapping push constants");

// The exporter's image compute's 20 bytes.
struct ImageProcessPush {
    int32_t x, y;          // where the frame goes in the sheet
    int32_t color_option;  // 0 full colour, 1 white with alpha, 2 grey scale
    uint32_t source;       // storage index (binding 6) of the frame
    uint32_t destination;  // storage index (binding 6) of the sheet
};
static_assert(sizeof(ImageProcessPush) == 20, "the image compute's push constants");

} // namespace vyr_editor
