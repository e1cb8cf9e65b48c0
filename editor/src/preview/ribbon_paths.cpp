// The edited ribbon's running preview following an emitter path rebuilt from its control points.
#include "preview/ribbon_paths.h"
#include "document/history.h"
#include "preview/preview.h"

namespace vyr_editor {

namespace {

// An index of VYR_NONE gives null, otherwise the path comes from the library the descriptor itself
// belongs to.
vyr_emitter_path_s* library_path(vyr_effect_descriptor_s* descriptor, uint32_t index) {
    return index == VYR_NONE ? nullptr : vyr_GetLibraryPath(descriptor->library, index);
}

} // namespace

void BuildPathAndUpdateRibbon(Selection* selection, const Preview* preview, vyr_emitter_path_s* path) {
    if (!path) return;
    // The nodes are rebuilt first because the refresh hands this same path to the running ribbon.
    vyr_BuildPathNodes(path);
    RefreshRibbonForPath(selection, preview, path);
}

void RefreshRibbonForPath(Selection* selection, const Preview* preview, const vyr_emitter_path_s* path) {
    if (!path || !EffectIsBeingEdited(selection) || !selection->edited_ribbon) return;
    if (!RibbonIsBeingEdited(selection)) return;
    vyr_effect_descriptor_s* ribbon = selection->edited_ribbon;
    // Paths are matched by address. An unset slot resolves to null and cannot match, since a null
    // path has already returned.
    if (path == library_path(ribbon, ribbon->common.path) || path == library_path(ribbon, ribbon->common.second_path)) {
        UpdateRibbon(selection, preview, path);
    }
}

// Tests only that a ribbon is set; whether it is being edited is checked by the callers here.
void UpdateRibbon(const Selection* selection, const Preview* preview, const vyr_emitter_path_s* path) {
    if (selection->edited_ribbon) vyr_RefreshRunningRibbonPath(preview->preview_stage, selection->edited_ribbon, path);
}

void UpdateRibbon(Selection* selection, const Preview* preview) {
    if (!EffectIsBeingEdited(selection) || !RibbonIsBeingEdited(selection)) return;
    vyr_effect_descriptor_s* ribbon = selection->edited_ribbon;
    // Each slot is refreshed on its own and an unset one is skipped; two slots naming the same
    // path refresh it twice.
    if (vyr_emitter_path_s* first = library_path(ribbon, ribbon->common.path)) UpdateRibbon(selection, preview, first);
    if (vyr_emitter_path_s* second = library_path(ribbon, ribbon->common.second_path)) UpdateRibbon(selection, preview, second);
}

} // namespace vyr_editor
