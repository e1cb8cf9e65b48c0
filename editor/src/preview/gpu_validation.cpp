// The GPU-versus-CPU check of the edited effect. The GPU particle path is not wired into the editor
// yet, so a check cannot start; the status says so.
#include "preview/preview.h"

namespace vyr_editor {

void StartGPUValidation(Preview* preview) { preview->gpu_validation_status = "GPU simulation is not available"; }

} // namespace vyr_editor
