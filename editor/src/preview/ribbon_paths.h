// The edited ribbon's running preview following an emitter path: a path rebuilt from its control
// points is resampled into the running instance of the ribbon that lays its ribbons along it. The
// path tools, the path rows and the Graphs window end each path change here.
#pragma once

#include "vyrelight_editing.h"

namespace vyr_editor {

struct Preview;
struct Selection;

// Rebuilds the path's nodes from its control points and refreshes the edited ribbon's preview when
// the ribbon lays its ribbons along this path. Every path change ends here.
void BuildPathAndUpdateRibbon(Selection* selection, const Preview* preview, vyr_emitter_path_s* path);
// The second half of that: refreshes the edited ribbon's preview from a path already rebuilt.
void RefreshRibbonForPath(Selection* selection, const Preview* preview, const vyr_emitter_path_s* path);
// Resamples the path into the running instance of the edited ribbon that lays its ribbons along it.
void UpdateRibbon(const Selection* selection, const Preview* preview, const vyr_emitter_path_s* path);
// The same from both paths of the edited ribbon.
void UpdateRibbon(Selection* selection, const Preview* preview);

} // namespace vyr_editor
