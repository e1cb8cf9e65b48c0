// The open library's records the preview's render set holds on the GPU, taken there again after an
// edit changed them: the particle properties and the colour ramps.
#pragma once

#include "vyrelight_editing.h"

namespace vyr_editor {

struct PreviewRender;

// The open library's particle properties to the preview's render set (when there is one).
void UploadLibraryProperties(PreviewRender* render, vyr_library_s* library);
// The open library's colour ramps rebuilt into the preview's render set (when there is one).
void RebuildLibraryColorRamps(PreviewRender* render, vyr_library_s* library);

} // namespace vyr_editor
