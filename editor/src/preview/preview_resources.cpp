// The preview's render resources made at start-up and released before the device goes.
#include "preview/preview_resources.h"

#include <stdio.h>

#include "preview/preview.h"

namespace vyr_editor {

// Makes the shaders of kRenderShaderEntries once and shares their handles among three
// render-resource sets, then takes everything down in dependency order. A shader that fails is
// reported and turns the result false, but the loop and the set-up go on. The release finishes the
// pending compute build first, then frees what draws with the sets, then the sets, and last the
// shaders they share.
bool ConfigureRenderResources(Preview* preview, vesk_context_t* context) {
    vesk_device_t* device = vesk_GetContextDevice(context);
    bool complete = true;
    vesk_shader_handle* shaders = preview->render.render_shaders.shaders;
    // `i` picks both the entry and the slot, so the entries must stand in the order of the
    // RenderShader_ constants, which index the same array below.
    for (uint32_t i = 0; i < RenderShader_Count; ++i) {
        const RenderShaderEntry& entry = kRenderShaderEntries[i];
        shaders[i] = CreateOrLoadShader(device, nullptr, entry.name, entry.type);
        if (!vesk_IsValidHandle(shaders[i])) {
            printf("The shader \"%s\" of the resource package \"%s\" could not be made; what it draws will not show.\n", entry.name,
                   GetResourcePackagePath());
            complete = false;
        }
    }
    vyr_library_render_resources_s* sets[] = {&preview->render.library_render_resources, &preview->render.import_render_resources,
                                               &preview->render.preset_render_resources};
    for (vyr_library_render_resources_s* set : sets) {
        vesk_vyr_InitVyrelightRenderResources(context, set, shaders[RenderShader_Vertex], shaders[RenderShader_Fragment],
                                              shaders[RenderShader_RibbonVertex], shaders[RenderShader_RibbonFragment],
                                              shaders[RenderShader_RibbonCompute]);
    }
    return complete;
}

void ReleaseRenderResources(Preview* preview) {
    // A compute still being built is waited for and freed with the rest.
    vesk_compute_handle built = {};
    // The finished compute is handed to gpu_particles before ReleaseGPUParticles runs, so that it
    // goes with them; after that call nothing here would free it.
    if (TakeGPUComputeBuild(&preview->gpu_compute_build, true, &built) && vesk_IsValidHandle(built)) preview->gpu_particles.compute = built;
    ReleaseGPUParticles(&preview->gpu_particles);
    preview->gpu_particles_tried = false;
    ReleaseSpritePlayback(&preview->sprite_playback);
    ReleasePlaybackRibbons(&preview->playback_ribbons);
    ReleaseKeptBackground(&preview->render.kept_background);
    ReleasePipelines(&preview->render.pipelines);
    ReleaseWidgetBuffers(&preview->render.widgets);
    vesk_vyr_FreeRibbonRenderer(&preview->render.ribbons);
    vesk_vyr_FreeRibbonRenderer(&preview->render.preset_ribbons);
    // The graph lookups are freed through the library set's context, so this has to come before
    // that set is freed below.
    if (preview->render.library_render_resources.context) vesk_vyr_FreeGlobalBuffers(preview->render.library_render_resources.context, &preview->render.graph_lookups);
    // BatchPreviewRibbons creates the lookup buffers only while this flag is false; clearing it
    // lets a later frame make them again.
    preview->render.graph_lookups_tried = false;
    vesk_vyr_FreeVyrelightRenderResources(&preview->render.library_render_resources);
    vesk_vyr_FreeVyrelightRenderResources(&preview->render.import_render_resources);
    vesk_vyr_FreeVyrelightRenderResources(&preview->render.preset_render_resources);
    // The three sets were made with these same handles, so they are freed once here and not per
    // set. Clearing each slot makes a repeated release skip it.
    for (vesk_shader_handle& shader : preview->render.render_shaders.shaders) {
        if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
        shader = {};
    }
}

} // namespace vyr_editor
