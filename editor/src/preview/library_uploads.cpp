// The open library's particle properties and colour ramps taken to the preview's render set.
#include "preview/library_uploads.h"

#include "render/preview_render.h"
#include "render/shape_images.h"

namespace vyr_editor {

void UploadLibraryProperties(PreviewRender* render, vyr_library_s* library) {
    vyr_library_render_resources_s* resources = &render->library_render_resources;
    if (resources->context) vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
}

void RebuildLibraryColorRamps(PreviewRender* render, vyr_library_s* library) {
    vyr_library_render_resources_s* resources = &render->library_render_resources;
    if (resources->context) PrepareColorRamps(library, resources);
}

} // namespace vyr_editor
