// Labels with a numeric identity and disabled widget spans. The GUI identifies a widget by its
// label, so rows that show changing or repeated text append a stable id; callers put "##" or "###"
// into the text or suffix to hide what follows and, with "###", make the id the identity.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr float kDisabledAlpha = 0.35f; // opacity factor of a disabled span

// The text followed at once by the id in decimal.
std::string MakeIDLabel(uint32_t id, const char* text);
// The text, the suffix (when not empty) and the id in decimal.
std::string MakeLabel(const char* text, uint32_t id, const char* suffix);
// The folder icon, two blanks, the name, the suffix (when not empty) and the id, in 64 bytes; a name
// too long to fit is cut so that the suffix and id, the label's identity, always stay whole.
vyr_str_t<64> MakeFolderLabel(const char* name, uint32_t id, const char* suffix);
// Begins a span of widgets that are shown faded and do not react.
void DisableNext();
// Ends the span DisableNext began.
void EndDisable();

} // namespace vyr_editor
