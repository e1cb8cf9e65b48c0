// The pipeline configuration of start-up: the template shaders from the resource package, every
// template of the preview and the exporter, the repeat sampler, and the image and bloom computes.
#include "render/pipelines.h"

#include <stdio.h>

#include "platform/resource_package.h"
#include "render/render_resources.h"

namespace vyr_editor {

// Shaders, templates and shared resources for the preview are built here from tables indexed by
// the same enums as the arrays they fill. ConfigurePipelines loads entry i of this table into
// shaders[i], then Make turns recipe i into templates[i], looking shaders up by that same number.
// Row order therefore has to follow PipelineShader: a swapped pair still compiles and draws with
// the wrong shader. Failures are printed and counted, not fatal, so the rest is still made.
// ReleasePipelines gives everything back and empties the record.
const RenderShaderEntry kPipelineShaderEntries[PipelineShader_Count] = {
    {"vyr_static_sprite_frag.spv", vesk_shader_type_fragment},
    {"vyr_solid_sprite.spv", vesk_shader_type_fragment},
    {"vyr_alpha_sprite.spv", vesk_shader_type_fragment},
    {"vyr_anim_billboard_vert.spv", vesk_shader_type_vertex},
    {"vyr_imgui_frag.spv", vesk_shader_type_fragment},
    {"ground_grid.spv", vesk_shader_type_fragment},
    {"ground_grid_vert.spv", vesk_shader_type_vertex},
    {"fullscreen.spv", vesk_shader_type_vertex},
    {"tonemap.spv", vesk_shader_type_fragment},
    {"composite_bloom_frag.spv", vesk_shader_type_fragment},
    {"composite_soft_particles_frag.spv", vesk_shader_type_fragment},
    {"widget_vert.spv", vesk_shader_type_vertex},
    {"widget_frag.spv", vesk_shader_type_fragment},
    {"widget_mesh_vert.spv", vesk_shader_type_vertex},
    {"widget_line_vert.spv", vesk_shader_type_vertex},
    {"widget_line_frag.spv", vesk_shader_type_fragment},
    {"gui_image_texels.spv", vesk_shader_type_fragment},
};

// Kept out of the table above because only PrepareImageCompute loads it; a caller of
// ConfigurePipelines alone gets no image compute.
const RenderShaderEntry kImageProcessorEntry = {"compute.comp.spv", vesk_shader_type_compute};

// Make reads the name and the recipe with one index, so the order here must match kRecipes row for
// row. The name is given to the template and printed when it cannot be made.
const char* const kPreviewPipelineNames[PreviewPipeline_Count] = {
    "vyr pipeline",  "solid billboard template", "alpha billboard template", "compute billboard template", "Ground Plane",
    "Widget Pipeline", "Widget Mesh Pipeline",   "Widget Line Pipeline",     "Shape Preview",              "Tonemap",
    "ImGui Sprite Blend", "pipeline_pass_through", "composite_soft_particles", "ImGui Opaque Image",
};

// Each row is binding, location, format, byte offset. The formats take 16, 8, 4, 3, 4, 3, 4 and 4
// bytes; the two three-byte ones at 28 and 36 leave bytes 31 and 39 unread, so the next fields
// start at 32 and 40.
const VertexAttribute kParticleInstanceAttributes[8] = {
    {0, 0, vesk_format_r32g32b32a32_sfloat, 0}, {0, 1, vesk_format_r16g16b16a16_snorm, 16}, {0, 2, vesk_format_r16g16_sscaled, 24},
    {0, 3, vesk_format_r8g8b8_snorm, 28},       {0, 4, vesk_format_r16g16_sscaled, 32},     {0, 5, vesk_format_r8g8b8_unorm, 36},
    {0, 6, vesk_format_r32_uint, 40},           {0, 7, vesk_format_r32_uint, 44},
};

namespace {

// The last particle attribute starts at 44 and takes 4 bytes, which ends the instance at 48. A
// stride that differs from the instance data would shift every instance after the first.
constexpr uint32_t kParticleInstanceBytes = 48;

// The widgets' vertex layouts: triangles (position, colour), mesh vertices with their instances
// (position, colour, normal, uv, tangent, material; instance position, colour, scale), lines
// (start, end, colour, thickness per instance).
constexpr VertexBinding kParticleBinding[] = {{0, kParticleInstanceBytes, kPerInstance}};
// 12 bytes of position and 4 of packed colour make the 16.
constexpr VertexBinding kWidgetBinding[] = {{0, 16, kPerVertex}};
constexpr VertexAttribute kWidgetAttributes[] = {{0, 0, vesk_format_r32g32b32_sfloat, 0}, {0, 1, vesk_format_r8g8b8a8_unorm, 12}};
// Two streams: binding 0 steps per vertex, binding 1 per instance. The instance's 28 bytes are 12
// of position, 4 of colour and 12 of scale.
constexpr VertexBinding kWidgetMeshBindings[] = {{0, 56, kPerVertex}, {1, 28, kPerInstance}};
// Locations run on across both bindings (0 to 5 per vertex, 6 to 8 per instance), while offsets
// start again at 0 for the second. The uv ends at byte 36 and the tangent starts at 40, and the
// material ends at 52 of 56, so bytes 36 to 39 and 52 to 55 are read by no attribute.
constexpr VertexAttribute kWidgetMeshAttributes[] = {
    {0, 0, vesk_format_r32g32b32_sfloat, 0},  {0, 1, vesk_format_r8g8b8a8_unorm, 12},      {0, 2, vesk_format_r32g32b32_sfloat, 16},
    {0, 3, vesk_format_r32g32_sfloat, 28},    {0, 4, vesk_format_r16g16b16a16_unorm, 40},  {0, 5, vesk_format_r32_uint, 48},
    {1, 6, vesk_format_r32g32b32_sfloat, 0},  {1, 7, vesk_format_r8g8b8a8_unorm, 12},      {1, 8, vesk_format_r32g32b32_sfloat, 16},
};
// One 32-byte record per line, stepped per instance: all vertices of a line see the same start,
// end, colour and thickness.
constexpr VertexBinding kWidgetLineBinding[] = {{0, 32, kPerInstance}};
constexpr VertexAttribute kWidgetLineAttributes[] = {
    {0, 0, vesk_format_r32g32b32_sfloat, 0}, {0, 1, vesk_format_r32g32b32_sfloat, 12}, {0, 2, vesk_format_r8g8b8a8_unorm, 24},
    {0, 3, vesk_format_r32_sfloat, 28},
};

// Squares are two texels wide, so the side must stay a multiple of 4 for the pattern to repeat
// cleanly. With 6, a row would go white, black, white, and two white squares would meet at each
// repeat.
constexpr uint32_t kFloorCheckerSide = 4;

// Opaque: no blending. A full-screen pass whose target starts cleared to 0 writes the same colour
// blended or not, and a software rasterizer then skips reading the target back for every pixel.
enum class Blend : uint8_t { Default, PreMultiplied, Additive, Opaque };
enum class Depth : uint8_t { Default, TestOnly, TestAndWrite };
// One past the last shader, so it can never be a real index; ShaderOf turns it into an empty
// handle.
constexpr uint32_t kNoShader = PipelineShader_Count;
// This value and the next lie beyond the last template, so neither can be mistaken for the index
// of a template to copy.
constexpr uint32_t kNotCopied = PreviewPipeline_Count;
constexpr uint32_t kGuiTemplate = PreviewPipeline_Count + 1;

// How one template is made: from a vertex layout (none: vertices made in the shader) or as a copy
// of another template (kGuiTemplate: the GUI's), then the shaders, depth and blending named here
// (a copy keeps what is not named).
struct TemplateRecipe {
    // Null means no vertex input. Make looks at it only after copy_of, so a copy never uses it.
    const VertexBinding* bindings;
    uint32_t binding_count;
    const VertexAttribute* attributes;
    uint32_t attribute_count;
    // An index into templates, kGuiTemplate, or kNotCopied. An index must be lower than the
    // recipe's own, because Make reads a template that has to exist already.
    uint32_t copy_of;
    uint32_t vertex, fragment; // PipelineShader, kNoShader: as made or copied
    Depth depth;
    Blend blend;
    bool no_culling;
};

// The counts are deduced from the arrays, so they follow the tables when rows are added. The
// recipe keeps only pointers to them, which is why the layouts have to be static data and not
// locals.
template <size_t B, size_t A>
constexpr TemplateRecipe FromLayout(const VertexBinding (&b)[B], const VertexAttribute (&a)[A], uint32_t vertex, uint32_t fragment,
                                    Depth depth, Blend blend, bool no_culling) {
    return {b, (uint32_t)B, a, (uint32_t)A, kNotCopied, vertex, fragment, depth, blend, no_culling};
}
constexpr TemplateRecipe WithoutInput(uint32_t vertex, uint32_t fragment, Depth depth, Blend blend) {
    return {nullptr, 0, nullptr, 0, kNotCopied, vertex, fragment, depth, blend, false};
}
// The vertex shader and depth are not parameters: a copy takes both from its source.
constexpr TemplateRecipe CopyOf(uint32_t source, uint32_t fragment, Blend blend) {
    return {nullptr, 0, nullptr, 0, source, kNoShader, fragment, Depth::Default, blend, false};
}

// By PreviewPipeline; a copy comes after the template it copies.
const TemplateRecipe kRecipes[PreviewPipeline_Count] = {
    FromLayout(kParticleBinding, kParticleInstanceAttributes, PipelineShader_AnimBillboard, PipelineShader_StaticSprite, Depth::TestOnly,
               Blend::PreMultiplied, false),
    CopyOf(PreviewPipeline_Billboard, PipelineShader_SolidSprite, Blend::Default),
    CopyOf(PreviewPipeline_Billboard, PipelineShader_AlphaSprite, Blend::Default),
    CopyOf(PreviewPipeline_Billboard, kNoShader, Blend::Default),
    WithoutInput(PipelineShader_GroundGridVertex, PipelineShader_GroundGrid, Depth::TestAndWrite, Blend::PreMultiplied),
    FromLayout(kWidgetBinding, kWidgetAttributes, PipelineShader_WidgetVertex, PipelineShader_WidgetFragment, Depth::TestAndWrite,
               Blend::PreMultiplied, true),
    FromLayout(kWidgetMeshBindings, kWidgetMeshAttributes, PipelineShader_WidgetMeshVertex, PipelineShader_WidgetFragment,
               Depth::TestAndWrite, Blend::PreMultiplied, true),
    FromLayout(kWidgetLineBinding, kWidgetLineAttributes, PipelineShader_WidgetLineVertex, PipelineShader_WidgetLineFragment,
               Depth::TestAndWrite, Blend::PreMultiplied, true),
    WithoutInput(PipelineShader_FullScreen, PipelineShader_ShapePreview, Depth::Default, Blend::Default),
    WithoutInput(PipelineShader_FullScreen, PipelineShader_Tonemap, Depth::Default, Blend::Opaque),
    CopyOf(kGuiTemplate, kNoShader, Blend::Additive),
    WithoutInput(PipelineShader_FullScreen, PipelineShader_CompositeBloom, Depth::Default, Blend::Opaque),
    WithoutInput(PipelineShader_FullScreen, PipelineShader_CompositeSoftParticles, Depth::Default, Blend::Default),
    CopyOf(kGuiTemplate, PipelineShader_GuiImageTexels, Blend::Opaque),
};

// Any number outside the table gives an empty handle, kNoShader included, so the array is never
// read past its end.
vesk_shader_handle ShaderOf(const PreviewPipelines& pipelines, uint32_t shader) {
    return shader < PipelineShader_Count ? pipelines.shaders[shader] : vesk_shader_handle{};
}

// Builds one template from its recipe: a copy, a vertex layout, or a template without vertex
// input. Returns null when the source or the template cannot be had. Templates must be made in
// ascending order, since a copy takes its source from the record being filled.
vesk_pipeline_template_t* Make(PreviewPipelines* pipelines, vesk_device_t* device, uint32_t which, vesk_pipeline_template_t* gui_template) {
    const TemplateRecipe& recipe = kRecipes[which];
    const char* name = kPreviewPipelineNames[which];
    vesk_pipeline_template_t* made = nullptr;
    // Tested before the general copy because kGuiTemplate is not an index; using it on templates
    // would read past the array. Without a GUI template, only the recipes that copy it fail.
    if (recipe.copy_of == kGuiTemplate) {
        made = gui_template ? vesk_CopyPipelineTemplate(name, gui_template) : nullptr;
    } else if (recipe.copy_of != kNotCopied) {
        // Null when the source itself failed, so a failed billboard takes its three copies with
        // it.
        vesk_pipeline_template_t* source = pipelines->templates[recipe.copy_of];
        made = source ? vesk_CopyPipelineTemplate(name, source) : nullptr;
    } else if (recipe.bindings) {
        return CreateVertexPipelineTemplate(device, name, recipe.bindings, recipe.binding_count, recipe.attributes, recipe.attribute_count,
                                            ShaderOf(*pipelines, recipe.vertex), ShaderOf(*pipelines, recipe.fragment));
    } else {
        made = vesk_CreatePipelineTemplate(device, name);
        if (made) {
            vesk_SetPipelineDisableVertexInput(made);
            vesk_SetPipelineShaders(made, ShaderOf(*pipelines, recipe.vertex), ShaderOf(*pipelines, recipe.fragment));
        }
    }
    if (!made) {
        printf("Unable to create the pipeline template \"%s\".\n", name);
        return nullptr;
    }
    // Only copies need this, as the other kinds got both shaders when they were made. With
    // kNoShader the source's fragment shader stays, as in the compute billboard template.
    if (recipe.copy_of != kNotCopied && recipe.fragment != kNoShader) vesk_SetPipelineFragShader(made, ShaderOf(*pipelines, recipe.fragment));
    // Default matches none of the tests below, so nothing is set. The solid billboard copy thus
    // keeps the billboard's depth test and premultiplied blending.
    if (recipe.depth == Depth::TestOnly) vesk_SetPipelineDepthTest(made, 1, 0);
    if (recipe.depth == Depth::TestAndWrite) vesk_SetPipelineDepthTest(made, 1, 1);
    if (recipe.blend == Blend::PreMultiplied) vesk_SetPipelineBlend(made, vesk_PreMultiplyBlendState());
    if (recipe.blend == Blend::Additive) vesk_SetPipelineBlend(made, vesk_AdditiveBlendState());
    if (recipe.blend == Blend::Opaque) vesk_SetPipelineBlend(made, vesk_BlendStateOpaque());
    return made;
}

} // namespace

// Makes a template from caller-supplied layout tables. The tables are only read during the call's
// two loops, and null is returned, with a message, when the template cannot be created.
vesk_pipeline_template_t* CreateVertexPipelineTemplate(vesk_device_t* device, const char* name, const VertexBinding* bindings,
                                                       uint32_t binding_count, const VertexAttribute* attributes, uint32_t attribute_count,
                                                       vesk_shader_handle vertex, vesk_shader_handle fragment) {
    vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(device, name);
    if (!pipeline) {
        printf("Unable to create the pipeline template \"%s\".\n", name);
        return nullptr;
    }
    for (uint32_t i = 0; i < binding_count; ++i) vesk_AddVertexInputBindingDescription(pipeline, bindings[i].binding, bindings[i].stride, bindings[i].rate);
    for (uint32_t i = 0; i < attribute_count; ++i) {
        vesk_AddVertexAttribute(pipeline, attributes[i].binding, attributes[i].location, attributes[i].format, attributes[i].offset);
    }
    vesk_SetPipelineShaders(pipeline, vertex, fragment);
    // The same pair of values Make uses for Depth::TestOnly: tested, not written.
    vesk_SetPipelineDepthTest(pipeline, 1, 0);
    vesk_SetPipelineBlend(pipeline, vesk_PreMultiplyBlendState());
    return pipeline;
}

// Goes on after each failure, so one missing shader costs only what depends on it; false means
// that at least one piece is missing. The record's handles are overwritten without being freed, so
// it should be empty or released beforehand.
bool ConfigurePipelines(PreviewPipelines* pipelines, vesk_device_t* device, vesk_pipeline_template_t* gui_template) {
    bool complete = true;
    for (uint32_t i = 0; i < PipelineShader_Count; ++i) {
        const RenderShaderEntry& entry = kPipelineShaderEntries[i];
        pipelines->shaders[i] = CreateOrLoadShader(device, nullptr, entry.name, entry.type);
        if (!vesk_IsValidHandle(pipelines->shaders[i])) {
            printf("The shader \"%s\" of the resource package \"%s\" could not be made; what it draws will not show.\n", entry.name,
                   GetResourcePackagePath());
            complete = false;
        }
    }
    // Ascending order is required: copies read templates made earlier in this loop.
    for (uint32_t i = 0; i < PreviewPipeline_Count; ++i) {
        pipelines->templates[i] = Make(pipelines, device, i, gui_template);
        complete = complete && pipelines->templates[i];
    }
    vesk_sampler_info_t info;
    pipelines->repeat_sampler = vesk_CreateSampler(device, vesk_CreateSamplerInfoRepeat(&info));
    // An invalid sampler also ends as the missing index, so the single test below covers both
    // failures.
    pipelines->repeat_sampler_index =
        vesk_IsValidHandle(pipelines->repeat_sampler) ? vesk_AcquireSamplerIndex(device, pipelines->repeat_sampler) : VESK_NO_BINDLESS_INDEX;
    if (pipelines->repeat_sampler_index == VESK_NO_BINDLESS_INDEX) {
        printf("Unable to create the repeat sampler of the ground plane.\n");
        complete = false;
    }
    // Kept for ReleasePipelines, which needs the device to give back the checker's indexes.
    pipelines->device = device;
    pipelines->floor_checker_index = VESK_NO_BINDLESS_INDEX;
    // Two by two squares of white and black, repeated over the floor by the repeat sampler.
    uint8_t texels[kFloorCheckerSide * kFloorCheckerSide * 4];
    for (uint32_t y = 0; y < kFloorCheckerSide; ++y) {
        for (uint32_t x = 0; x < kFloorCheckerSide; ++x) {
            // Integer halves pick the square: x=0, y=0 gives 0, white; x=2, y=1 gives 1+0, odd,
            // black; x=3, y=3 gives 1+1, even, white again.
            const uint8_t value = ((x / 2 + y / 2) % 2) ? 0 : 255;
            // Four bytes per texel, row by row: x=1, y=2 starts at byte (2*4+1)*4 = 36 of 64.
            uint8_t* texel = texels + (y * kFloorCheckerSide + x) * 4;
            texel[0] = texel[1] = texel[2] = value;
            texel[3] = 255;
        }
    }
    vesk_image_info_t checker_info = vesk_CreateImageInfo(kFloorCheckerSide, kFloorCheckerSide);
    // Read through the 2D-array binding: the ground plane's pass then reads nothing of the 2D
    // binding, where the tone mapping's indexes of earlier frames may still name the kept background
    // the pass draws into.
    checker_info.flags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst | vesk_image_flag_array_view;
    pipelines->floor_checker = vesk_CreateImageWithPixels(device, texels, sizeof(texels), &checker_info);
    if (vesk_image_t* checker = vesk_GetImage(pipelines->floor_checker)) {
        // The index belongs to the array binding, so the ground plane's shader has to look it up
        // there.
        pipelines->floor_checker_index = vesk_AcquireSampledImageIndex(device, checker, kSampledArrayBinding);
    }
    if (pipelines->floor_checker_index == VESK_NO_BINDLESS_INDEX) {
        printf("Unable to create the checker of the ground plane.\n");
        complete = false;
    }
    return complete;
}

// A shader that loaded stays in the record even if the compute fails, and ReleasePipelines frees
// it.
bool PrepareImageCompute(PreviewPipelines* pipelines, vesk_device_t* device) {
    pipelines->image_shader = CreateOrLoadShader(device, nullptr, kImageProcessorEntry.name, kImageProcessorEntry.type);
    pipelines->image_processor =
        vesk_IsValidHandle(pipelines->image_shader) ? vesk_CreateCompute(device, pipelines->image_shader) : vesk_compute_handle{};
    if (vesk_IsValidHandle(pipelines->image_processor)) return true;
    printf("The image compute of the shader \"%s\" could not be made; sprite sheets cannot be exported.\n", kImageProcessorEntry.name);
    return false;
}

// Each result is stored before they are combined; calling the three inside one && would skip the
// later ones after a first failure.
bool ConfigurePreviewPipelines(PreviewPipelines* pipelines, vesk_device_t* device, vesk_pipeline_template_t* gui_template) {
    const bool templates = ConfigurePipelines(pipelines, device, gui_template);
    const bool image = PrepareImageCompute(pipelines, device);
    const bool bloom = PrepareBloomCompute(device, &pipelines->bloom);
    return templates && image && bloom;
}

// Users go before what they were made from: the compute before its shader, the templates before
// theirs, the checker's indexes before its image. The final reset leaves no old handle behind to
// be freed twice.
void ReleasePipelines(PreviewPipelines* pipelines) {
    ReleaseBloomCompute(&pipelines->bloom);
    if (vesk_IsValidHandle(pipelines->image_processor)) vesk_FreeCompute(pipelines->image_processor);
    if (vesk_IsValidHandle(pipelines->image_shader)) vesk_FreeShader(pipelines->image_shader);
    // Copies first: a copy shares nothing with its source, but is released before it all the same.
    for (uint32_t i = PreviewPipeline_Count; i-- > 0;) vesk_FreePipelineTemplate(pipelines->templates[i]);
    if (vesk_IsValidHandle(pipelines->repeat_sampler)) vesk_FreeSampler(pipelines->repeat_sampler);
    if (vesk_image_t* checker = pipelines->device ? vesk_GetImage(pipelines->floor_checker) : nullptr) {
        vesk_ReleaseAllImageIndexes(pipelines->device, checker);
    }
    if (vesk_IsValidHandle(pipelines->floor_checker)) vesk_FreeImage(pipelines->floor_checker);
    for (vesk_shader_handle shader : pipelines->shaders) {
        if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
    }
    *pipelines = {};
}

} // namespace vyr_editor
