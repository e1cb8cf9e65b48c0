// The GUI backend's set-up, shutdown and font atlas texture. The installed Dear ImGui (1.86) has no
// texture requests, so the backend builds the font atlas itself: on first use, and whenever the
// atlas was changed (a font added or the atlas cleared, which leaves it unbuilt).

#include <stdio.h>
#include <string.h>

#include "gui/imgui_backend.h"

// The image is filled by a copy (transfer_dst) and read by the shader (sampled) through the
// texture-array binding, which is why it also needs an array view.
#define VESK__IMGUI_IMAGE_FLAGS                                                                               \
    (vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst |                  \
     vesk_image_flag_array_view) // 0x20109
static_assert(VESK__IMGUI_IMAGE_FLAGS == 0x20109, "GUI texture image flags");

// These five constants hold Vulkan's own enum values and go to the pipeline template as plain
// numbers, so they can't be renumbered.
constexpr uint32_t kFormatR32G32Float = 103;
constexpr uint32_t kFormatR8G8B8A8Unorm = 37;
constexpr uint32_t kFrontFaceCounterClockwise = 0;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kTriangleList = 3;

// ImGui gives null between NewFrame and Render, so callers must expect null even with a live
// context. The result belongs to that context and dies with it.
ImDrawData* vesk__imgui_draw_data(vesk_imgui_t* imgui) {
    if (!imgui || !imgui->gui_context) return nullptr;
    ImGui::SetCurrentContext(imgui->gui_context);
    return ImGui::GetDrawData();
}

// Accepts null, so the result of vesk__imgui_draw_data can be passed straight in. A zero in either
// total counts as no geometry, which keeps the passes from asking for zero-sized buffers.
bool vesk__imgui_has_geometry(const ImDrawData* draw_data) {
    return draw_data && draw_data->Valid && draw_data->TotalIdxCount > 0 && draw_data->TotalVtxCount > 0;
}

vesk_pipeline_t* vesk__imgui_pipeline(vesk_imgui_t* imgui, vesk_command_list_t* list) {
    return vesk_GetPipeline(imgui->pipeline_template, list);
}

//-------------------------------------------------------------------------------------------------
// Set-up
//-------------------------------------------------------------------------------------------------

static void create_library_context(vesk_imgui_t* imgui) {
    imgui->gui_context = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one is selected
    // explicitly before GetIO reads from it.
    ImGui::SetCurrentContext(imgui->gui_context);
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererUserData = imgui;
    io.BackendRendererName = "vesk";
    io.DisplaySize = ImVec2(vesk_ScreenWidthf(imgui->context), vesk_ScreenHeightf(imgui->context));
    float scale = vesk_DPIScale(imgui->context);
    // A scale of zero would collapse each clip rectangle in vesk_imgui_ClipToScissor to nothing
    // and no command would be drawn, hence the fallback to 1.
    io.DisplayFramebufferScale = ImVec2(scale > 0.0f ? scale : 1.0f, scale > 0.0f ? scale : 1.0f);
    // 16-bit indices with per-command vertex offsets: draw lists may exceed 65,536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

static void create_sampler(vesk_imgui_t* imgui) {
    vesk_sampler_info_t info;
    vesk_CreateSamplerInfo(&info);
    imgui->sampler = vesk_CreateSampler(imgui->device, &info);
    // The index is kept because each rebuild of the font texture binds its region to this same
    // sampler.
    imgui->sampler_index = vesk_AcquireSamplerIndex(imgui->device, imgui->sampler);
}

static void create_pipeline_template(vesk_imgui_t* imgui) {
    imgui->vertex_shader = vesk_CreateShaderFromBinary(imgui->device, "imgui_vert", vesk__imgui_vertex_spirv.words,
                                                       vesk__imgui_vertex_spirv.bytes, vesk_shader_type_vertex);
    imgui->fragment_shader = vesk_CreateShaderFromBinary(imgui->device, "imgui_frag", vesk__imgui_fragment_spirv.words,
                                                         vesk__imgui_fragment_spirv.bytes, vesk_shader_type_fragment);
    // The device's default layout is the global bindless set with 128 bytes of push constants: the
    // layout this pipeline needs, and the one vesk_cmd_SendPushConstants pushes through.
    imgui->pipeline_layout = vesk_GetDefaultPipelineLayout(imgui->device);
    vesk_pipeline_template_t* pipeline = vesk_CreatePipelineTemplate(imgui->device, "pipeline_imgui");
    imgui->pipeline_template = pipeline;
    // The shaders are already stored in the record by now, so vesk_imgui_Destroy still frees them
    // after this early return.
    if (!pipeline) return;
    vesk_SetPipelineEnableVertexInput(pipeline);
    // The stride is tied to sizeof(ImDrawVert) by an assertion in the header: position at byte 0,
    // uv at 8 and colour at 16, 20 bytes in all. Locations 0 to 2 below must match the vertex
    // shader's inputs.
    vesk_AddVertexInputBindingDescription(pipeline, 0, VESK_IMGUI_VERTEX_SIZE, 0);
    vesk_AddVertexAttribute(pipeline, 0, 0, kFormatR32G32Float, offsetof(ImDrawVert, pos));
    vesk_AddVertexAttribute(pipeline, 0, 1, kFormatR32G32Float, offsetof(ImDrawVert, uv));
    // The packed colour is read as four normalised bytes, so 255 reaches the shader as 1.0.
    vesk_AddVertexAttribute(pipeline, 0, 2, kFormatR8G8B8A8Unorm, offsetof(ImDrawVert, col));
    vesk_SetPipelineLayout(pipeline, imgui->pipeline_layout);
    vesk_SetPipelineShaders(pipeline, imgui->vertex_shader, imgui->fragment_shader);
    vesk_SetPipelineFrontFace(pipeline, kFrontFaceCounterClockwise);
    // With culling off, the winding of ImGui's triangles never hides them, whatever the front face
    // is.
    vesk_SetPipelineCullMode(pipeline, kCullNone);
    vesk_SetPipelineTopology(pipeline, kTriangleList);
    vesk_SetPipelineBlend(pipeline, vesk_ImGuiBlendState());
    vesk_SetPipelineDepthTest(pipeline, 0, 0);
}

static void log_pipeline_line(vesk_device_t* device) {
    // Logging is optional: without a path, or when the file can't be opened, set-up simply goes
    // on. Append mode keeps what the log already holds.
    const char* path = vesk_GetErrorLogPath(device);
    if (!path) return;
    FILE* file = fopen(path, "a");
    if (!file) return;
    fputs("ImGui pipeline\n", file);
    fclose(file);
}

void vesk_imgui_Initialise(vesk_context_t* context, vesk_imgui_t* imgui) {
    // Zeroing comes first because vesk_imgui_Destroy tells unused members by their null pointers
    // and empty handles. It also forgets whatever the record held, so a record in use must be
    // destroyed before it is initialised again.
    memset(imgui, 0, sizeof(*imgui));
    imgui->header = VESK_IMGUI_HEADER;
    imgui->context = context;
    imgui->device = vesk_GetContextDevice(context);
    // The order matters: the context and device fields above feed these helpers, and
    // GetMainViewport below needs the ImGui context that this call makes current.
    create_library_context(imgui);
    create_sampler(imgui);
    create_pipeline_template(imgui);
    log_pipeline_line(imgui->device);
    imgui->main_viewport = vesk_imgui_AcquireViewport(imgui->device);
    if (imgui->main_viewport) {
        imgui->main_viewport->context = context;
        // The viewport, like BackendRendererUserData, keeps the address of the record, so the
        // record must not be moved or copied elsewhere while in use.
        imgui->main_viewport->backend = imgui;
        imgui->main_viewport->gui_viewport = ImGui::GetMainViewport();
    }
}

//-------------------------------------------------------------------------------------------------
// Viewport records
//-------------------------------------------------------------------------------------------------

vesk_imgui_viewport_t* vesk_imgui_AcquireViewport(vesk_device_t* device) {
    auto* viewport = (vesk_imgui_viewport_t*)vesk_AllocateMemory(device, sizeof(vesk_imgui_viewport_t));
    // The staging pointers must start as null, since the upload pass and vesk_imgui_FreeViewport
    // free whatever non-null pointer they find.
    if (viewport) memset(viewport, 0, sizeof(*viewport));
    return viewport;
}

void vesk_imgui_FreeViewport(vesk_device_t* device, vesk_imgui_viewport_t* viewport) {
    if (!viewport) return;
    // One slot per frame in flight, indexed by vesk_CurrentFIF in the upload pass. Each buffer is
    // tested by itself because either creation may have failed.
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (viewport->vertex_staging[slot]) vesk_FreeBuffer(viewport->vertex_staging[slot]);
        if (viewport->index_staging[slot]) vesk_FreeBuffer(viewport->index_staging[slot]);
    }
    vesk_FreeMemory(device, viewport);
}

//-------------------------------------------------------------------------------------------------
// The font atlas texture
//-------------------------------------------------------------------------------------------------

// Frees the texture's image (once the GPU is done with it); its bindless index goes with the image.
static void release_texture_image(vesk_imgui_texture_t* texture) {
    // The test also covers a freshly zeroed texture, which has no image yet.
    if (vesk_IsValidHandle(texture->image)) vesk_FreeImage(texture->image);
    texture->image = {};
    texture->bindless_index = VESK_NO_BINDLESS_INDEX;
    // Resetting the region comes before the two index writes, so that it can't undo them. Draw
    // commands may still point at this region, and without valid indices region_is_drawable skips
    // them.
    vesk_NewAtlasRegion(&texture->region);
    texture->region.image_bindless_index = VESK_NO_BINDLESS_INDEX;
    texture->region.sampler_bindless_index = VESK_NO_BINDLESS_INDEX;
}

void vesk_imgui_RebuildFontTexture(vesk_imgui_t* imgui, uint32_t width, uint32_t height, const void* pixels) {
    if (!imgui || !imgui->gui_context || !pixels || width == 0 || height == 0) return;
    if (!imgui->font_texture) {
        // Allocated once and reused by later rebuilds: the address of its region is the texture
        // identifier that font_atlas_needs_upload and choose_pipeline compare against.
        imgui->font_texture = (vesk_imgui_texture_t*)vesk_AllocateMemory(imgui->device, sizeof(vesk_imgui_texture_t));
        if (!imgui->font_texture) return;
        memset(imgui->font_texture, 0, sizeof(vesk_imgui_texture_t));
    }
    vesk_imgui_texture_t* texture = imgui->font_texture;
    release_texture_image(texture); // every update recreates the whole image
    ImGui::SetCurrentContext(imgui->gui_context);
    // Set before anything can fail: once the atlas names our region, font_atlas_needs_upload stays
    // false even if the upload below fails, so a failure is not repeated every frame.
    ImGui::GetIO().Fonts->SetTexID((ImTextureID)&texture->region);

    vesk_image_info_t info = vesk_CreateImageInfo(width, height);
    info.flags = VESK__IMGUI_IMAGE_FLAGS;
    texture->image = vesk_CreateImage(imgui->device, &info);
    vesk_image_t* image = vesk_GetImage(texture->image);
    if (!image) return; // not retried until the atlas changes again
    // The cast makes the product 64-bit: 32768 x 32768 x 4 is 4,294,967,296, which would wrap to 0
    // in 32 bits.
    uint64_t size = (uint64_t)width * height * 4u;
    if (!vesk_CopyBitmapToImage(imgui->device, pixels, size, image, width, height)) {
        vesk_FreeImage(texture->image);
        texture->image = {};
        return;
    }
    // Indices are taken only after the copy has succeeded, so a failed upload leaves the region
    // undrawable rather than pointing at an unfilled image.
    texture->bindless_index = vesk_AcquireSampledImageIndex(imgui->device, image, vesk_bindless_binding_texture_arrays);
    texture->region.width = width;
    texture->region.height = height;
    vesk_BindAtlasRegionToImage(&texture->region, imgui->sampler_index, image, vesk_bindless_binding_texture_arrays);
}

// The atlas needs an upload when it was never built, was changed since (unbuilt again), or names
// a texture other than ours. An upload that failed is not retried until the atlas changes.
static bool font_atlas_needs_upload(vesk_imgui_t* imgui, ImFontAtlas* fonts) {
    // The null test must precede the last comparison, which takes an address inside font_texture.
    return !fonts->IsBuilt() || !imgui->font_texture || fonts->TexID != (ImTextureID)&imgui->font_texture->region;
}

// Cheap enough to call each frame, as it returns early while the atlas is unchanged. After a font
// change it should run before NewFrame, which expects a built atlas.
void vesk_imgui_UpdateTextures(vesk_imgui_t* imgui) {
    if (!imgui || !imgui->gui_context) return;
    ImGui::SetCurrentContext(imgui->gui_context);
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    if (!font_atlas_needs_upload(imgui, fonts)) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // This call builds the atlas if needed, so IsBuilt holds next time. The pixels stay owned by
    // the atlas and are not freed here.
    fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    vesk_imgui_RebuildFontTexture(imgui, (uint32_t)width, (uint32_t)height, pixels);
}

bool vesk_imgui_HasGuiToDraw(vesk_imgui_t* imgui) { return vesk__imgui_has_geometry(vesk__imgui_draw_data(imgui)); }

//-------------------------------------------------------------------------------------------------
// Shutdown
//-------------------------------------------------------------------------------------------------

void vesk_imgui_Destroy(vesk_imgui_t* imgui) {
    // The header word is cleared at the end, so a second call on the same record does nothing.
    if (!imgui || imgui->header != VESK_IMGUI_HEADER) return;
    if (imgui->gui_context) {
        ImGui::SetCurrentContext(imgui->gui_context);
        ImGui::GetIO().Fonts->SetTexID(nullptr);
        ImGui::GetIO().BackendRendererUserData = nullptr;
        ImGui::DestroyContext(imgui->gui_context);
        // Null makes later calls such as vesk_imgui_UpdateTextures return at once.
        imgui->gui_context = nullptr;
    }
    if (imgui->font_texture) {
        // Freed after the context, whose atlas and draw commands held the address of this region.
        release_texture_image(imgui->font_texture);
        vesk_FreeMemory(imgui->device, imgui->font_texture);
        imgui->font_texture = nullptr;
    }
    if (vesk_IsValidHandle(imgui->font_image)) vesk_FreeImage(imgui->font_image);
    if (vesk_IsValidHandle(imgui->extra_image)) vesk_FreeImage(imgui->extra_image);
    // Its wait has to come before the shaders and sampler are freed. The pipeline layout is the
    // device's default one, so it isn't freed here.
    vesk_FreePipelineTemplate(imgui->pipeline_template); // waits for the GPU when it built pipelines
    imgui->pipeline_template = nullptr;
    // The shaders, sampler and viewport record are the backend's own: freeing them here keeps a
    // device that outlives its GUI from reporting them as leaks.
    vesk_FreeShader(imgui->vertex_shader);
    vesk_FreeShader(imgui->fragment_shader);
    vesk_FreeSampler(imgui->sampler);
    vesk_imgui_FreeViewport(imgui->device, imgui->main_viewport);
    imgui->main_viewport = nullptr;
    imgui->header = 0;
}
