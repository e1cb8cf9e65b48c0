// The particle and ribbon shaders read from the resource package, and the bloom chain's computes.
#include "render/render_shaders.h"

#include <stdio.h>
#include <string.h>

#include "platform/resource_package.h"

namespace vyr_editor {

// Turns named package entries into renderer shaders, and the two bloom entries further into
// compute objects. A load reads the entry into a stream, checks that the bytes look like SPIR-V
// and only then hands them to the renderer; a failed step comes back as a null handle.
// PrepareBloomCompute fills a record that ReleaseBloomCompute can empty even when it was only
// partly filled.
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
    // The upper bound is there because LoadShaderFromPackage narrows the size to 32 bits. A
    // 22-byte input is long enough for the header but fails the whole-word test.
    if (!bytes || size < kSpirvHeaderBytes || size % 4 != 0 || size > UINT32_MAX) return false;
    uint32_t magic = 0;
    // Copied out rather than read through a cast pointer, since nothing guarantees that the bytes
    // are aligned for a uint32_t.
    memcpy(&magic, bytes, sizeof(magic));
    return magic == kSpirvMagic;
}

vesk_shader_handle LoadShaderFromPackage(vesk_device_t* device, const char* name, uint32_t type) {
    vyr_stream_s stream = {};
    vesk_shader_handle shader = {};
    if (device && ReadResourceStream(name, nullptr, &stream) && IsSpirvModule(stream.data, stream.size)) {
        shader = vesk_CreateShaderFromBinary(device, name, stream.data, (uint32_t)stream.size, type);
    }
    // Reached on the failure paths too, so a stream that was read but then rejected is released as
    // well.
    stream.Free();
    return shader;
}

vesk_shader_handle CreateOrLoadShader(vesk_device_t* device, const char* source_path, const char* name, uint32_t type) {
    return LoadShaderFromPackage(device, name, type);
}

bool PrepareBloomCompute(vesk_device_t* device, BloomComputes* bloom) {
    bool complete = true;
    for (uint32_t i = 0; i < BloomShader_Count; ++i) {
        const RenderShaderEntry& entry = kBloomShaderEntries[i];
        bloom->shaders[i] = CreateOrLoadShader(device, nullptr, entry.name, entry.type);
        // A null shader yields a null compute, so the single test below reports both kinds of
        // failure.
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
        // Each compute goes before the shader it was made from, and the handle tests skip whatever
        // was never made.
        if (vesk_IsValidHandle(bloom->computes[i])) vesk_FreeCompute(bloom->computes[i]);
        if (vesk_IsValidHandle(bloom->shaders[i])) vesk_FreeShader(bloom->shaders[i]);
    }
    *bloom = {};
}

} // namespace vyr_editor
