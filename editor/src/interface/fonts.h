// The interface's fonts: Lato for text (regular, italic and black, at a few fixed pixel sizes), with
// the icon glyphs merged into the default font, read from the resource package and built into the
// GUI's font atlas. Every icon of icons.h gets its glyph: the Font Awesome glyph of the same meaning
// copied to the icon's code point, or a small glyph drawn into the atlas where Font Awesome has none.
// A font file missing from the package is skipped with a log line: the fonts it would have given
// fall back to the default font (or to the GUI's own font when the regular text font is missing).
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

struct ImFont;

namespace vyr_editor {

// The font files of the resource package, in the order they are read.
enum FontFile : uint32_t {
    FontFile_Regular = 0,
    FontFile_Italic = 1,
    FontFile_Black = 2,
    FontFile_Icons = 3,
    FontFile_Count = 4,
};

constexpr const char* kTextFontEntry = "fonts/Lato-Regular.ttf"; // the resource package's entries
constexpr const char* kItalicFontEntry = "fonts/Lato-Italic.ttf";
constexpr const char* kBoldFontEntry = "fonts/Lato-Black.ttf";
constexpr const char* kIconFontEntry = "fonts/FontAwesome.ttf";
// The entry of each font file, by FontFile.
constexpr const char* kFontEntries[FontFile_Count] = {kTextFontEntry, kItalicFontEntry, kBoldFontEntry, kIconFontEntry};

// Pixel sizes of the fonts; fixed, the interface scale only scales how they are drawn.
constexpr float kTextFontSize = 18.0f;
constexpr float kSmallFontSize = 14.0f;
constexpr float kHeading1FontSize = 28.0f;
constexpr float kHeading2FontSize = 23.0f;
constexpr float kBlack20FontSize = 20.0f;
constexpr float kIconFontSize = 16.0f;
constexpr uint32_t kMarkdownHeadingLevels = 3;

// How the Markdown pages draw one heading level.
struct MarkdownHeadingFormat {
    ImFont* font = nullptr;
    bool separator = false; // a line under the heading
};

// The font files the atlas reads while it lives (it does not own them), and the fonts it holds.
// Every font pointer is the default font when its own file was missing.
struct InterfaceFonts {
    vyr_stream_s files[FontFile_Count] = {}; // by FontFile; zeroed: a record made without fonts frees nothing
    ImFont* text = nullptr;     // the GUI's default font, regular 18 with the icons
    ImFont* small_a = nullptr;  // regular 14: the path tool bar
    ImFont* small_b = nullptr;  // regular 14: the curve editor and oscillator widgets
    ImFont* bold = nullptr;     // black 18: notification titles, the property list, strong text
    ImFont* italic = nullptr;   // italic 18: emphasis
    ImFont* heading1 = nullptr; // black 28: the About page
    ImFont* heading2 = nullptr; // black 23
    ImFont* black20 = nullptr;  // black 20
    MarkdownHeadingFormat headings[kMarkdownHeadingLevels] = {}; // levels 1, 2 and 3
    uint32_t missing_files = 0; // bit (1 << FontFile) for each file the last build did not find
};

// Builds the current GUI context's font atlas from the resource package; the renderer's GUI backend
// uploads it at its next texture update. A missing font file is skipped (logged, its fonts fall back
// to the default font). False when a file was missing, the atlas could not be built (the GUI's own
// font is then kept) or an icon has no glyph.
bool BuildInterfaceFonts(InterfaceFonts* fonts);
// Frees the font files; call once the GUI context that used them is gone.
void ReleaseInterfaceFonts(InterfaceFonts* fonts);
// Whether the font has its own glyph (not the fallback) for the code point.
bool FontHasGlyph(const ImFont* font, uint32_t code_point);
// The code point of an icon's UTF-8 text.
uint32_t IconCodePoint(const char* icon);

} // namespace vyr_editor
