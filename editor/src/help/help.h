// Insights and help: the help pages and the About page from the resource package, and the Help,
// Insights, Author Notes and About windows. Only the About page is built (as plain text); the help
// viewer, Markdown and the insights are not.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

struct Editor;

constexpr const char* kAboutPage = "About";          // the About page's name in the help index
constexpr const char* kAboutEntry = "docs/about.md"; // its entry in the resource package

// One help page read from the resource package.
struct HelpFile {
    vyr_str_t<128> name;
    vyr_vector_t<char> text; // ends in a NUL
};

struct Help {
    vyr_vector_t<HelpFile> help_files = {};
    vyr_storage_map_t<uint32_t> help_index = {}; // a page's place in help_files, by its name
    bool show_about_window = false;
};

// Reads the About page from the resource package into the help index (replacing an older copy).
void LoadAboutPage(Help* help);
// The help window's body; ends the "Help" window.
void DrawHelp(Editor* editor);
// The insights window.
void DrawInsights(Editor* editor);
// The author notes window.
void DrawNotes(Editor* editor);
// The About window, while show_about_window is set.
void DrawAbout(Help* help, float ui_scale);
// Gives back the pages and the index.
void ReleaseHelp(Help* help);

} // namespace vyr_editor
