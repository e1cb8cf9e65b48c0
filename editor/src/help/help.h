// Insights and help: the help index and pages from the resource package with their open flags and
// back/forward history, the Help window, the About popup, the author notes, the Insights window,
// and the one link handler every Markdown view of the editor reports its links to.
#pragma once

#include <stdint.h>

#include "help/help_context.h"
#include "help/markdown.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

struct History;

constexpr const char* kAboutPage = "About";          // the About page's id in the help pages
constexpr const char* kAboutEntry = "docs/about.md"; // its entry in the resource package
constexpr const char* kHelpEntryFolder = "docs/";     // the help pages' entries: this folder and the page's file
constexpr const char* kAboutPopupName = "AboutVyrelight";

// One section of the help index.
struct HelpSection {
    vyr_str_t<32> name;
    vyr_vector_t<uint64_t> pages; // page keys in registration order
    bool open;
};

// One help page read from the resource package.
struct HelpFile {
    vyr_str_t<64> title;
    vyr_str_t<256> keywords; // words the help search matches
    vyr_stream_s text;       // the Markdown bytes as read (owned)
    uint32_t section;        // index in the sections
    bool open;
    bool scroll_to;          // the Help window scrolls the page into view next time it draws it
};

// One image of the Markdown views: its region (the GUI's texture id, at a stable address) and its
// GPU image.
struct MarkdownImageEntry {
    vesk_atlas_region_t* region;
    vesk_image_handle image;
};
// The images the Markdown views have loaded, by the hash of their link; never emptied while the
// editor runs.
struct MarkdownImageCache {
    vyr_storage_map_t<MarkdownImageEntry> entries = {};
};

struct Help {
    vyr_vector_t<HelpSection> sections = {};
    vyr_storage_map_t<HelpFile> pages = {};   // by vyr_Hash of the page id
    vyr_vector_t<uint64_t> history = {};      // opened pages; the first entry is 0 (no page)
    uint32_t history_position = 0;
    char search[16] = {};                     // the Help window's search text
    bool show_about_window = false;
    bool about_placed = false;                 // the open About window has been put beside the preview
    bool help_placed = false;                  // the open Help window has been put beside the preview
    bool help_follows = false;                 // it stays where it was put (area less the notifications' room) until moved or resized
    float help_rect[4] = {};                   // where it was put last (x, y, w, h)
    bool show_insights_window = false;         // Help > Insights
    vyr_vector_t<uint64_t> last_links = {};   // hashes of links that matched no rule (tests read them)
    MarkdownImageCache images = {};            // the images of help pages, notes and reports
};

// The key of a help page id.
uint64_t HelpPageKey(const char* id);
// Registers the 13 sections and their pages; a page whose entry is missing or empty is skipped.
void LoadHelpFiles(Help* help);
// Registers one page in section `section_index` (already in the sections) from "docs/<file>".
void AddHelpFile(Help* help, const char* title, const char* id, uint32_t section_index, const char* keywords, const char* file);
// Reads the About page ("docs/about.md") into the pages under "About", in no section.
void LoadAboutPage(Help* help);
// Closes every section and every page listed in one.
void CloseAllHelpFiles(Help* help);
// Records that the page with this key (0: none) became current; forward history is dropped.
void AddHelpHistory(Help* help, uint64_t key);
// Opens the page with this id (and its section) and records it; false when no page has the id.
bool OpenHelpLink(Help* help, const char* id);
// Opens the page of a history entry without recording it; entry 0 closes everything.
void OpenHelpHistoryEntry(Help* help, uint32_t position);
// Whether the page's keywords hold `text` (3 characters or more, any letter case).
bool HelpPageMatches(const HelpFile* page, const char* text);

// A button at the current window's top right (at window y `top`), drawn only while the mouse is
// over the window; true when clicked.
bool HoverCornerButton(const char* label, float top);
// The help window's body; ends the "Help" window.
void DrawHelp(const HelpContext& context);
// Writes the first text of new author notes: a line inviting notes and the list of the children.
void CreateAuthorNotes(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor);
// Shows the descriptor's author notes, starting them from CreateAuthorNotes when it has none;
// false for a folder or a descriptor without a record.
bool ShowAuthorNotes(History* history, vyr_effect_descriptor_s* descriptor);
// The text field callback that edits Markdown in place in the stream given as user data: the
// stream grows to at least twice its size, and an edit that shortens the text zeroes the rest.
int EditMarkdownCallback(ImGuiInputTextCallbackData* data);
// The "Author Notes" window of the selected descriptor, drawn or edited; saved notes mark the library
// changed through the door.
void DrawNotes(const HelpContext& context);
// The About popup, while show_about_window is set.
void DrawAbout(const HelpContext& context);
// The restriction hash an Insights report is built for: an effect's notes folded with its
// children's, or an emitter's (insights_window.cpp).
uint64_t InsightsRestrictionHash(vyr_effect_descriptor_s* descriptor);
// Draws the "Insights" window (while Help > Insights is on) for the descriptor selected in the
// library; rebuilds its report when an edit marked it stale or its restriction notes changed (then
// shows it from the next frame). It takes the help windows' context: its flag is the help's, and its
// report's links go where the help pages' go.
void DrawInsights(const HelpContext& context);
// The image a Markdown image link names: a cached image is returned valid at its own size; one met
// for the first time is read from the resource package entry named by the link, decoded, uploaded on
// `device` and bound with `sampler_index`, and shows from the next call (this one returns it not
// valid). A missing or undecodable entry, or no device, caches nothing, so a later call tries again.
MarkdownImage CachedMarkdownImage(MarkdownImageCache* cache, vesk_device_t* device, uint32_t sampler_index, const char* link, uint32_t length);
// Gives back the cached images' records, and their GPU images when `free_gpu_images` (only while the
// device still runs: its destruction frees them otherwise).
void ReleaseMarkdownImages(MarkdownImageCache* cache, bool free_gpu_images);
// Gives back the pages, sections and history.
void ReleaseHelp(Help* help);

} // namespace vyr_editor
