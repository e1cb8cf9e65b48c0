// How the editor's modals look: centred on the screen when they appear, and their buttons without
// borders and with roomy padding, their text wrapped to the screen. Main thread, inside an interface frame.
#pragma once

#include <string>

namespace vyr_editor {

// Opens a modal popup when its flag asks and it is not open, centred on the screen when it appears;
// true while it is open (the caller ends it).
bool BeginCentredModal(const char* title, bool requested);
// The modals' button look (no border, roomy padding) and its end.
void PushModalButtonLook();
void PopModalButtonLook();
// A modal's text, wrapped so that the modal fits the window whatever it names (a long path wraps
// inside its words).
void ModalText(const std::string& text);
// Moves the cursor so that an item of `width` sits at `fraction` of the available width.
void AlignForWidth(float width, float fraction);

} // namespace vyr_editor
