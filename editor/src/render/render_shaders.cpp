// The particle and ribbon shaders read from the resource package, and the editor's three
// render-resource sets made with them at start-up.
#include "render/render_shaders.h"

#include <stdio.h>
#include <string.h>

#include "preview/preview.h"

namespace vyr_editor {

const RenderShaderEntry kRenderShaderEntries[RenderShader_Count] = {
    {"vyr_vertex.spv", vesk_shader_type_vertex},          {"vyr_frag.spv", vesk_shader_type_fragment},
    {"vyr_ribbon_vert.spv", vesk_shader_type_vertex},     {"vyr_ribbon_frag.spv", vesk_shader_type_fragment},
    {"vyr_ribbon_comp.spv", vesk_shader_type_compute},
};

const RenderShaderEntry kBloomShaderEntries[BloomShader_Count] = {
    {"downsample_comp.spv", vesk_shader_type_compute},
    {"upsample_comp.spv", vesk_shader_type_compute},
};

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203u;
constexpr uint64_t kSpirvHeaderBytes = 20;

} // namespace

bool IsSpirvModule(const void* bytes, uint64_t size) {
    if (!bytes || size < kSpirvHeaderBytes || size % 4 != 0 || size > UINT32_MAX) return false;
    uint32_t magic = 0;
    memcpy(&magic, bytes, sizeof(magic));
    return magic == kSpirvMagic;
}

vesk_shader_handle LoadShaderFromPackage(vesk_device_t* device, const char* name, uint32_t type) {
    vyr_stream_s stream = {};
    vesk_shader_handle shader = {};
    if (device && ReadResourceStream(name, nullptr, &stream) && IsSpirvModule(stream.data, stream.size)) {
        shader = vesk_CreateShaderFromBinary(device, name, stream.data, (uint32_t)stream.size, type);
    }
    stream.Free();
    return shader;
}

vesk_shader_handle CreateOrLoadShader(vesk_device_t* device, const char* source_path, const char* name, uint32_t type) {
    return LoadShaderFromPackage(device, name, type);
}

bool ConfigureRenderResources(Preview* preview, vesk_context_t* context) {
    vesk_device_t* device = vesk_GetContextDevice(context);
    bool complete = true;
    vesk_shader_handle* shaders = preview->render_shaders.shaders;
    for (uint32_t i = 0; i < RenderShader_Count; ++i) {
        const RenderShaderEntry& entry = kRenderShaderEntries[i];
        shaders[i] = CreateOrLoadShader(device, nullptr, entry.name, entry.type);
        if (!vesk_IsValidHandle(shaders[i])) {
            printf("The shader \"%s\" of the resource package \"%s\" could not be made; what it draws will not show.\n", entry.name,
                   GetResourcePackagePath());
            complete = false;
        }
    }
    vyr_library_render_resources_s* sets[] = {&preview->library_render_resources, &preview->import_render_resources,
                                               &preview->preset_render_resources};
    for (vyr_library_render_resources_s* set : sets) {
        vesk_vyr_InitVyrelightRenderResources(context, set, shaders[RenderShader_Vertex], shaders[RenderShader_Fragment],
                                              shaders[RenderShader_RibbonVertex], shaders[RenderShader_RibbonFragment],
                                              shaders[RenderShader_RibbonCompute]);
    }
    return complete;
}

bool PrepareBloomCompute(vesk_device_t* device, BloomComputes* bloom) {
    bool complete = true;
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        const RenderShaderEntry& entry = kBloomShaderEntries[i];
        bloom->shaders[i] = CreateOrLoadShader(device, nullptr, entry.name, entry.type);
        bloom->computes[i] = vesk_IsValidHandle(bloom->shaders[i]) ? vesk_CreateCompute(device, bloom->shaders[i]) : vesk_compute_handle{};
        if (!vesk_IsValidHandle(bloom->computes[i])) {
            printf("The bloom compute of the shader \"%s\" could not be made; the preview shows without bloom.\n", entry.name);
            complete = false;
        }
    }
    return complete;
}

void ReleaseBloomCompute(BloomComputes* bloom) {
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        if (vesk_IsValidHandle(bloom->computes[i])) vesk_FreeCompute(bloom->computes[i]);
        if (vesk_IsValidHandle(bloom->shaders[i])) vesk_FreeShader(bloom->shaders[i]);
    }
    *bloom = {};
}

void ReleaseRenderResources(Preview* preview) {
    ReleaseGPUParticles(&preview->gpu_particles);
    preview->gpu_particles_tried = false;
    ReleaseSpritePlayback(&preview->sprite_playback);
    ReleasePlaybackRibbons(&preview->playback_ribbons);
    ReleasePipelines(&preview->pipelines);
    ReleaseWidgetBuffers(&preview->widgets);
    vesk_vyr_FreeRibbonRenderer(&preview->ribbons);
    vesk_vyr_FreeRibbonRenderer(&preview->preset_ribbons);
    if (preview->library_render_resources.context) vesk_vyr_FreeGlobalBuffers(preview->library_render_resources.context, &preview->graph_lookups);
    preview->graph_lookups_tried = false;
    vesk_vyr_FreeVyrelightRenderResources(&preview->library_render_resources);
    vesk_vyr_FreeVyrelightRenderResources(&preview->import_render_resources);
    vesk_vyr_FreeVyrelightRenderResources(&preview->preset_render_resources);
    for (vesk_shader_handle& shader : preview->render_shaders.shaders) {
        if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
        shader = {};
    }
}

} // namespace vyr_editor
