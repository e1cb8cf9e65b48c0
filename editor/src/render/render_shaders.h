// The particle and ribbon shaders of the resource package: their entry names and kinds, reading one
// into a renderer shader, the start-up check that each entry is there and is SPIR-V, and the bloom
// chain's computes. The editor's render-resource sets are made with them in
// preview/preview_resources.h.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

namespace vyr_editor {

// Which shader of a render-resource set an entry holds.
enum RenderShader : uint32_t {
    RenderShader_Vertex = 0,
    RenderShader_Fragment,
    RenderShader_RibbonVertex,
    RenderShader_RibbonFragment,
    RenderShader_RibbonCompute,
    RenderShader_Count,
};

// One shader entry of the resource package.
struct RenderShaderEntry {
    const char* name;  // the entry's name in "resources.pkg"
    uint32_t type;     // vesk_shader_type
};

// The shaders every render-resource set is made with, by RenderShader.
extern const RenderShaderEntry kRenderShaderEntries[RenderShader_Count];

// The shaders the editor loaded from the package at start-up.
struct RenderShaders {
    vesk_shader_handle shaders[RenderShader_Count];
};

// Whether bytes can be a SPIR-V module: a whole number of words, a header, the SPIR-V magic number.
bool IsSpirvModule(const void* bytes, uint64_t size);
// The resource-package entry `name` made a shader of `type`; the null handle when the package or
// the entry is missing, empty or not SPIR-V.
vesk_shader_handle LoadShaderFromPackage(vesk_device_t* device, const char* name, uint32_t type);
// The same; the GLSL source path is not read (every shader comes precompiled in the package).
vesk_shader_handle CreateOrLoadShader(vesk_device_t* device, const char* source_path, const char* name, uint32_t type);
// The compute shaders of the preview's bloom chain, by index in kBloomShaderEntries.
enum BloomShader : uint32_t {
    BloomShader_Downsample = 0, // writes each halved level of the bright parts
    BloomShader_Upsample,       // walks back up the chain, combining the levels
    BloomShader_Count,
};

// The bloom chain's shader entries in the package, by BloomShader.
extern const RenderShaderEntry kBloomShaderEntries[BloomShader_Count];

// The bloom chain's shaders and the compute objects made from them.
struct BloomComputes {
    vesk_shader_handle shaders[BloomShader_Count];
    vesk_compute_handle computes[BloomShader_Count];
};

// Loads the bloom shaders from the package and builds their compute objects; false, with a line for
// each, when one could not be made (the other is kept).
bool PrepareBloomCompute(vesk_device_t* device, BloomComputes* bloom);
// Frees the bloom compute objects and shaders and clears the record.
void ReleaseBloomCompute(BloomComputes* bloom);


} // namespace vyr_editor
