// The interface's fonts: Lato for text, with the icon glyphs merged into the default font, and Lato
// Black for bold text, read from the resource package and built into the GUI's font atlas. Every
// icon of icons.h gets its glyph: the Font Awesome glyph of the same meaning copied to the icon's
// code point, or a small glyph drawn into the atlas where Font Awesome has none.
#pragma once

#include "vyrelight.h"

struct ImFont;

namespace vyr_editor {

constexpr const char* kTextFontEntry = "fonts/Lato-Regular.ttf"; // the resource package's entries
constexpr const char* kBoldFontEntry = "fonts/Lato-Black.ttf";
constexpr const char* kIconFontEntry = "fonts/FontAwesome.ttf";
constexpr float kTextFontSize = 18.0f; // pixels at interface scale 1
constexpr float kIconFontSize = 16.0f;

// The font files the atlas reads while it lives (it does not own them), and the fonts it holds.
struct InterfaceFonts {
    vyr_stream_s text_file = {};
    vyr_stream_s bold_file = {};
    vyr_stream_s icon_file = {};
    ImFont* text = nullptr; // the GUI's default font, icons included
    ImFont* bold = nullptr;
};

// Builds the current GUI context's font atlas from the resource package; the renderer's GUI backend
// uploads it at its next texture update. False, with the GUI's own font kept, when a font is missing
// from the package or an icon has no glyph.
bool BuildInterfaceFonts(InterfaceFonts* fonts);
// Frees the font files; call once the GUI context that used them is gone.
void ReleaseInterfaceFonts(InterfaceFonts* fonts);

} // namespace vyr_editor
