// The GPU-versus-CPU check of the edited effect. The GPU particle path is not wired into the editor
// yet, so a check cannot start; the status says so.
#include "editor.h"

namespace vyr_editor {

void Editor::StartGPUValidation() { gpu_validation_status = "GPU simulation is not available"; }

// Switching GPU timing on or off reaches the renderer once it is wired; nothing to do before.
void EnableGPUProfiling(void* context, bool enabled) {}

} // namespace vyr_editor
