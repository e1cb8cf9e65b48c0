// The preview's render resources as a whole: the particle and ribbon shaders of the resource package
// and the editor's three render-resource sets made with them at start-up (the open library's, the
// import library's and the presets'), and their release with everything else the preview drew with.
#pragma once

#include "vesk/vesk.h"

namespace vyr_editor {

struct Preview;

// Loads the particle and ribbon shaders and makes the three render-resource sets with them, in the
// order library, import library, presets. False when a shader could not be made (the sets are made
// all the same, and what needs the missing shader does not draw). The GPU particle road is made
// later, by PrepareGPUParticlesOnce.
bool ConfigureRenderResources(Preview* preview, vesk_context_t* context);
// Frees the three sets, the shaders and the pipeline configuration; before the device goes.
void ReleaseRenderResources(Preview* preview);

} // namespace vyr_editor
