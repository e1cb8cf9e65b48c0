// The render data of a library on the GPU: its shape list and colour ramps, and the bounding boxes
// of a sprite-data export. The particle renderer is not wired into the editor yet: there is nothing
// to upload, and an export's bounding-box request is answered at once.
#include "preview/preview.h"

#include "editor.h"

namespace vyr_editor {

void UpdateGPUImageData(vyr_library_render_resources_s* resources, vyr_library_s* library) {}

void FreeColorRampImages(vyr_library_render_resources_s* resources) {
    if (!resources) return;
    if (vesk_IsValidHandle(resources->color_ramps)) vesk_FreeImage(resources->color_ramps);
    resources->color_ramps = {};
}

void CalculateBoundingBoxesForExport(Editor* editor) { editor->jobs.request_code.exchange(vyrRequest_None); }

} // namespace vyr_editor
