// Markdown for the help pages, the About page, the insight reports and the author notes: md4c parses
// the text into a flat list of runs (blocks, styled text, breaks, images), and our own renderer draws
// the runs with Dear ImGui, wrapping words to the window, and reports a clicked link through the
// configuration's callback. Parsing never fails on malformed text; it only gives fewer runs.
#pragma once

#include <stdint.h>

#include <imgui.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

// The kind of block a run starts.
enum MarkdownBlock : uint8_t {
    MarkdownBlock_Paragraph = 0,
    MarkdownBlock_Heading = 1,  // level 1 to 6
    MarkdownBlock_ListItem = 2, // a bullet, or the number in `number` for an ordered list
    MarkdownBlock_Code = 3,     // a code block: lines drawn as they stand
    MarkdownBlock_Rule = 4,     // a horizontal line
    MarkdownBlock_Continued = 5, // more text of a list item after a nested list: no bullet
};

// Styles of a text run (bits).
enum MarkdownStyle : uint8_t {
    MarkdownStyle_Emphasis = 0x1,
    MarkdownStyle_Strong = 0x2,
    MarkdownStyle_Code = 0x4,
    MarkdownStyle_Link = 0x8,
    MarkdownStyle_Struck = 0x10,
};

enum MarkdownRunKind : uint8_t {
    MarkdownRun_Block = 0, // starts a block; the runs up to the next block belong to it
    MarkdownRun_Text = 1,  // styled text; a link run's target is in link
    MarkdownRun_Break = 2, // a hard line break
    MarkdownRun_Image = 3, // an image: its source in link, its alt text in text
};

struct MarkdownRun {
    uint8_t kind;   // MarkdownRunKind
    uint8_t block;  // MarkdownBlock of a block run
    uint8_t level;  // heading level
    uint8_t style;  // MarkdownStyle bits of a text run
    uint32_t depth; // list and quote nesting of a block run
    uint32_t number; // an ordered list item's number; 0 for a bullet
    uint32_t text, text_length; // into MarkdownDocument::text
    uint32_t link, link_length; // link target or image source, into MarkdownDocument::text
};

// Parsed Markdown: the runs and the characters they name.
struct MarkdownDocument {
    vyr_vector_t<MarkdownRun> runs = {};
    vyr_vector_t<char> text = {};
};

// Parses `size` bytes of Markdown (raw HTML is kept as text); replaces the document's runs.
void ParseMarkdown(const char* text, uint64_t size, MarkdownDocument* document);
// Gives back the document's storage.
void FreeMarkdownDocument(MarkdownDocument* document);

// What the image callback gives for an image source.
struct MarkdownImage {
    bool valid = false; // false: the alt text is drawn instead (an image may show from a later frame)
    ImTextureID texture = nullptr;
    ImVec2 size = ImVec2(100.0f, 100.0f);
    ImVec2 uv0 = ImVec2(0.0f, 0.0f), uv1 = ImVec2(1.0f, 1.0f);
};

// How the renderer draws and where it reports links. Zeroed: the current font for everything, no
// callbacks.
struct MarkdownConfig {
    void (*link)(void* user, const char* link, uint32_t length) = nullptr;   // a link was clicked
    MarkdownImage (*image)(void* user, const char* source, uint32_t length) = nullptr;
    ImFont* heading_fonts[3] = {};  // levels 1, 2 and 3 (deeper levels use the third)
    ImFont* strong_font = nullptr;
    ImFont* emphasis_font = nullptr;
    ImU32 link_colour = 0xfff0b040;     // 0xAABBGGRR
    ImU32 emphasis_colour = 0xffc8e6ff;
    ImU32 code_colour = 0xff9cdcfe;
    float heading_spacing = 5.0f;      // space after a level-1 heading
    void* user = nullptr;
};

// Draws a parsed document at the cursor, wrapped at the window's content width.
void DrawMarkdownDocument(const MarkdownDocument* document, const MarkdownConfig* config);
// Parses and draws `size` bytes of Markdown (a trailing NUL is not drawn).
void DrawMarkdown(const char* text, uint64_t size, const MarkdownConfig* config);

} // namespace vyr_editor
