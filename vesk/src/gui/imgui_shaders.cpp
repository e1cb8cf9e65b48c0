// The GUI's two shaders as SPIR-V, compiled from imgui.vert and imgui.frag with the build (the
// runtime GLSL compiler's first use cost a start about a fifth of a second before its first frame).

#include "gui/imgui_backend.h"

namespace {
#include "imgui_vert.spv.h"
#include "imgui_frag.spv.h"
} // namespace

const vesk__imgui_spirv_t vesk__imgui_vertex_spirv = {vesk__imgui_vert_words, (uint32_t)sizeof(vesk__imgui_vert_words)};
const vesk__imgui_spirv_t vesk__imgui_fragment_spirv = {vesk__imgui_frag_words, (uint32_t)sizeof(vesk__imgui_frag_words)};
