// A library's render-resource set: its creation and release, the uniform record, and the push
// constants of a particle draw. The shape, colour-ramp and row uploads are in shape_uploads.cpp.
#include "render/render_resources.h"

#include <stdio.h>
#include <string.h>

#include <iterator>

#include "render/pipelines.h"

namespace vyr_editor {

namespace {

// The particle instance, read per instance, and the 32-byte ribbon vertex (position, packed
// normal, UV, packed colour word), read per vertex.
constexpr VertexBinding kInstanceBinding[] = {{0, kInstanceBytes, kPerInstance}};
constexpr VertexBinding kRibbonBinding[] = {{0, kRibbonVertexBytes, kPerVertex}};
// Each entry is binding, location, format and byte offset: position fills bytes 0 to 11, the
// packed normal 12 to 15, the UV 16 to 23 and the colour word 24 to 27. Bytes 28 to 31 of the
// 32-byte stride are not read. A change of layout must be made here, in kRibbonVertexBytes and in
// the vertex shader's inputs together.
constexpr VertexAttribute kRibbonAttributes[] = {
    {0, 0, vesk_format_r32g32b32_sfloat, 0}, {0, 1, vesk_format_r32_uint, 12}, {0, 2, vesk_format_r32g32_sfloat, 16}, {0, 3, vesk_format_r32_uint, 24},
};

// Takes a storage-buffer index for a buffer, logging a failure.
uint32_t StorageIndex(vesk_device_t* device, vesk_buffer_t* buffer, const char* what) {
    // A missing buffer gives the no-index value, so the caller can store the result
    // unconditionally and set-up goes on without that buffer.
    if (!buffer) {
        printf("Unable to create the Vyrelight %s buffer.\n", what);
        return VESK_NO_BINDLESS_INDEX;
    }
    return vesk_AcquireStorageBufferIndex(device, buffer);
}

} // namespace

void vesk_vyr_InitVyrelightRenderResources(vesk_context_t* context, vyr_library_render_resources_s* resources,
                                           vesk_shader_handle vertex_shader, vesk_shader_handle fragment_shader,
                                           vesk_shader_handle ribbon_vertex_shader, vesk_shader_handle ribbon_fragment_shader,
                                           vesk_shader_handle ribbon_compute_shader) {
    if (!context || !resources) return;
    // Whatever the set held is overwritten without being released, so a set in use has to go
    // through vesk_vyr_FreeVyrelightRenderResources before it is initialised again. Handles that
    // are not created below stay zero.
    memset((void*)resources, 0, sizeof(*resources));
    vesk_device_t* device = vesk_GetContextDevice(context);
    resources->device = device;
    resources->context = context;
    resources->uniform_buffer = vesk_CreateUniformBuffer(context, "vyr uniform", sizeof(vyr_uniform_record_s));
    if (!vesk_IsValidHandle(resources->uniform_buffer)) printf("Unable to create the Vyrelight uniform buffer.\n");

    // Timer and camera come before the first uniform update because that update reads both: the
    // projection needs the field of view, and the view matrix needs the front vector.
    vesk_CreateTimer(&resources->timer, kPreviewUpdatesPerSecond);
    resources->camera = vesk_CreateCamera();
    vesk_CameraSetFoV(&resources->camera, kPreviewFieldOfViewDegrees);
    vesk_CameraUpdateFront(&resources->camera);
    vesk_vyr_UpdateUniformBuffer(context, resources);

    resources->vertex_shader = vertex_shader;
    resources->fragment_shader = fragment_shader;
    resources->ribbon_vertex_shader = ribbon_vertex_shader;
    resources->ribbon_fragment_shader = ribbon_fragment_shader;
    resources->ribbon_compute_shader = ribbon_compute_shader;
    resources->pipeline = CreateVertexPipelineTemplate(device, "Vyrelight pipeline", kInstanceBinding, 1, kParticleInstanceAttributes,
                                                       (uint32_t)std::size(kParticleInstanceAttributes),
                                                       vertex_shader, fragment_shader);

    resources->layer = vesk_CreateFIFInstanceLayer(context, "Vyrelight Layer", kInstanceBytes, kLayerInstanceCapacity);
    if (vesk_layer_t* layer = vesk_GetLayer(resources->layer)) {
        // The layer keeps its own buffer index; vesk_vyr_PushConstants asks the layer for it at
        // each draw, so no copy is stored in the set.
        vesk_AcquireInstanceLayerBufferIndex(device, layer);
    } else {
        printf("Unable to create the Vyrelight instance layer.\n");
    }

    vesk_sampler_info_t sampler_info;
    resources->sampler = vesk_CreateSampler(device, vesk_CreateSamplerInfo(&sampler_info));
    resources->sampler_index = vesk_IsValidHandle(resources->sampler) ? vesk_AcquireSamplerIndex(device, resources->sampler)
                                                                        : VESK_NO_BINDLESS_INDEX;

    // One description serves both row buffers. Each starts with room for 1000 rows: 48000 / 48 for
    // shapes and 32000 / 32 for properties. The memory is GPU-only, so rows cannot be written
    // through a mapped pointer and have to be copied in.
    vesk_buffer_info_t storage;
    vesk_CreateBufferInfo(&storage, vesk_buffer_type_storage, vesk_memory_type_gpu_only);
    // Memory of their own: a storage descriptor of a range of a shared pool buffer is seen by the
    // synchronisation checks as a read of the pool buffer that the frame's layer upload writes.
    resources->image_data = vesk_CreateDedicatedBuffer(device, kInitialShapeRowBufferBytes, &storage);
    resources->image_data_index = StorageIndex(device, resources->image_data, "image data");
    resources->particle_properties = vesk_CreateDedicatedBuffer(device, kInitialPropertyBufferBytes, &storage);
    resources->particle_properties_index = StorageIndex(device, resources->particle_properties, "particle properties");
    // These three have no image or buffer yet. They are set explicitly because the zero left by
    // the memset is an index value like any other, not the no-index marker.
    resources->color_ramp_index = VESK_NO_BINDLESS_INDEX;
    resources->sprite_data_index = VESK_NO_BINDLESS_INDEX;
    resources->emitter_properties_index = VESK_NO_BINDLESS_INDEX;

    resources->timeline = vesk_CreateExecutionTimeline(device);
    // Without a compute shader the handle keeps its zero value, and the rest of the set is still
    // built.
    if (vesk_IsValidHandle(ribbon_compute_shader)) resources->ribbon_compute = vesk_CreateCompute(device, ribbon_compute_shader);
    resources->ribbon_pipeline = CreateVertexPipelineTemplate(device, "ribbon render pipeline", kRibbonBinding, 1, kRibbonAttributes,
                                                              (uint32_t)std::size(kRibbonAttributes),
                                                              ribbon_vertex_shader, ribbon_fragment_shader);
}

void vesk_vyr_FreeVyrelightRenderResources(vyr_library_render_resources_s* resources) {
    // The device doubles as the mark of an initialised set: the memset at the end clears it, so a
    // second call returns here.
    if (!resources || !resources->device) return;
    vesk_device_t* device = resources->device;
    // Both helpers work from the set's own fields, the device among them, so they have to run
    // before the final memset.
    vesk_vyr_FreeLibraryImages(resources);
    FreeColorRampImages(resources);
    vesk_FreePipelineTemplate(resources->pipeline);
    vesk_FreePipelineTemplate(resources->ribbon_pipeline);
    vesk_FreeCompute(resources->ribbon_compute);
    vesk_FreeLayer(resources->layer);
    vesk_FreeSampler(resources->sampler);
    // Indexes are given back while their buffers still exist, and the same order is kept for the
    // two sprite-data buffers below.
    vesk_ReleaseStorageBufferIndex(device, resources->image_data_index);
    vesk_ReleaseStorageBufferIndex(device, resources->particle_properties_index);
    vesk_FreeBuffer(resources->image_data);
    vesk_FreeBuffer(resources->particle_properties);
    // The sprite-data buffers are absent until sprite data is finalised, so each is tested before
    // its index and memory are released.
    if (resources->sprite_data) {
        vesk_ReleaseStorageBufferIndex(device, resources->sprite_data_index);
        vesk_FreeBuffer(resources->sprite_data);
    }
    if (resources->emitter_properties) {
        vesk_ReleaseStorageBufferIndex(device, resources->emitter_properties_index);
        vesk_FreeBuffer(resources->emitter_properties);
    }
    vesk_FreeUniformBuffer(resources->uniform_buffer);
    vesk_FreeExecutionTimeline(resources->timeline);
    memset((void*)resources, 0, sizeof(*resources));
}

vyr_uniform_record_s vesk_vyr_UniformRecord(vesk_context_t* context, vyr_library_render_resources_s* resources) {
    vyr_uniform_record_s record;
    // Clears the fields not filled below as well, so preview_time_ms and the reserved words are 0
    // in the returned record.
    memset((void*)&record, 0, sizeof(record));
    const vesk_camera_t& camera = resources->camera;
    record.view = vesk_LookAt(camera.position, vesk_AddVec3(camera.position, camera.front), camera.up);
    record.target_width = vesk_ScreenWidthf(context);
    record.target_height = vesk_ScreenHeightf(context);
    // A target of zero height would divide by zero, so it gets an aspect of 1. A 1920 by 1080
    // target gives about 1.78.
    const float aspect = record.target_height > 0.0f ? record.target_width / record.target_height : 1.0f;
    record.projection = vesk_Perspective(camera.fov, aspect, kPreviewNearPlane, kPreviewFarPlane);
    record.projection.v[1].y = -record.projection.v[1].y;
    record.alpha = (float)vesk_TimerLerp(&resources->timer);
    // Seconds to milliseconds: at 60 updates a second one step is 1/60 s, stored as about 16.67.
    record.update_time_ms = (float)(vesk_TimerUpdateTime(&resources->timer) * 1000.0);
    return record;
}

void vesk_vyr_UpdateUniformBuffer(vesk_context_t* context, vyr_library_render_resources_s* resources) {
    if (!context || !resources) return;
    vyr_uniform_record_s record = vesk_vyr_UniformRecord(context, resources);
    // The planes are taken from the projection with its y already negated, the same matrix the
    // shaders get. They are written even when the uniform buffer is missing, since they live in
    // the set itself.
    vesk_CalculateFrustumPlanes(&record.view, &record.projection, resources->frustum_planes);
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources->uniform_buffer);
    if (void* data = uniform ? vesk_GetUniformBufferData(uniform) : nullptr) memcpy(data, &record, sizeof(record));
}

vyr_push_constants_s vesk_vyr_PushConstants(vyr_library_render_resources_s* resources, const vyr_library_render_resources_s* looks) {
    vyr_push_constants_s push = {};
    // Only the ramp, shape, property and sampler indexes follow `looks`. The instance buffer and
    // the uniform record below stay with `resources`, whose layer holds the instances and whose
    // camera views them.
    if (!looks) looks = resources;
    push.color_ramp_index = looks->color_ramp_index;
    push.image_data_index = looks->image_data_index;
    push.particle_properties_index = looks->particle_properties_index;
    push.sampler_index = looks->sampler_index;
    vesk_layer_t* layer = vesk_GetLayer(resources->layer);
    push.instance_buffer_index = layer ? vesk_GetLayerVertexDescriptorIndex(layer, 1) : VESK_NO_BINDLESS_INDEX;
    vesk_uniform_buffer_t* uniform = vesk_GetUniformBuffer(resources->uniform_buffer);
    push.uniform_index = uniform ? vesk_GetUniformBufferDescriptorIndex(uniform) : VESK_NO_BINDLESS_INDEX;
    return push;
}

void UpdateGPUImageData(vyr_library_render_resources_s* resources, vyr_library_s* library) {
    if (!resources || !library || !resources->context) return;
    // The library's list has to be rebuilt first, because the upload on the next line reads that
    // list.
    vyr_UpdateLibraryGPUImageData(library);
    vesk_vyr_UpdateVyrelightImageData(resources->context, resources, vyr_GetLibraryGPUShapes(library));
    // A library without property rows skips the upload, which leaves the buffer and its index as
    // they were.
    if (vyr_GetParticlePropertiesBufferSizeInBytes(library) > 0) {
        vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
    }
}

void FreeSampledImage(vesk_device_t* device, vesk_image_handle* handle) {
    // The indexes are released through the image, so this must precede the free. With a null
    // device this step is skipped, but a valid handle is still freed.
    if (vesk_image_t* image = device ? vesk_GetImage(*handle) : nullptr) vesk_ReleaseAllImageIndexes(device, image);
    if (vesk_IsValidHandle(*handle)) vesk_FreeImage(*handle);
    *handle = {};
}

void FreeColorRampImages(vyr_library_render_resources_s* resources) {
    if (!resources) return;
    FreeSampledImage(resources->device, &resources->color_ramps);
    // The counts and the index are reset along with the image, so that none of them describes one
    // that is gone.
    resources->color_ramp_layers = 0;
    resources->color_ramp_rows = 0;
    resources->color_ramp_index = VESK_NO_BINDLESS_INDEX;
}

uint32_t vesk_vyr_RenderInstances(vyr_library_render_resources_s* resources, const void* instances, uint32_t count,
                                  const vyr_library_render_resources_s* looks) {
    vesk_layer_t* layer = resources ? vesk_GetLayer(resources->layer) : nullptr;
    // Nothing to draw counts as success: no instruction is started, and the caller sees a failure
    // only when the layer could not grow.
    if (!layer || !instances || count == 0) return vesk_draw_instances_copied;
    vesk_StartInstanceDrawing(layer, resources->pipeline);
    // The constants are set for each instruction, so several calls in one frame can queue
    // particles with different `looks` on the same layer.
    const vyr_push_constants_s push = vesk_vyr_PushConstants(resources, looks);
    vesk_SetLayerPushConstants(layer, &push, sizeof(push));
    const uint32_t result = vesk_DrawInstanceBuffer(layer, instances, count);
    if (result == vesk_draw_instances_failed) printf("The Vyrelight layer could not grow to %u instances; they are not drawn.\n", count);
    // Reached after a failed draw too, so the instruction opened above is closed before the result
    // is returned.
    vesk_EndInstanceInstructions(layer);
    return result;
}

void vesk_vyr_DrawParticleLayer(vesk_command_list_t* list, void* user_data) {
    vyr_library_render_resources_s* resources = (vyr_library_render_resources_s*)user_data;
    vesk_layer_t* layer = resources ? vesk_GetLayer(resources->layer) : nullptr;
    // A layer with no queued instructions records nothing, so the pass can run in frames without
    // particles.
    if (layer && vesk_GetLayerInstructionCount(layer) > 0) vesk_DrawInstanceLayer(list, layer);
}

} // namespace vyr_editor
