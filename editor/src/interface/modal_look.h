// How the editor's modals look: centred on the screen when they appear, and their buttons without
// borders and with roomy padding. Main thread, inside an interface frame.
#pragma once

namespace vyr_editor {

// Opens a modal popup when its flag asks and it is not open, centred on the screen when it appears;
// true while it is open (the caller ends it).
bool BeginCentredModal(const char* title, bool requested);
// The modals' button look (no border, roomy padding) and its end.
void PushModalButtonLook();
void PopModalButtonLook();

} // namespace vyr_editor
