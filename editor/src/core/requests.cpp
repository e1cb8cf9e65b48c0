// Requests that the main thread serves in its next interface frames.
#include "core/editor.h"

namespace vyr_editor {

// The counter is reset before the code is stored, so the main thread counts frames from this post.
void Editor::RequestNewLibrary() {
    request_counter.exchange(0);
    request_code.exchange(kRequestNewLibrary);
}

} // namespace vyr_editor
