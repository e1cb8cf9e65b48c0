// The help and insights records as the editor state holds them: help files, the Markdown page
// settings and their callbacks. The help subsystem fills them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

// One help page read from the resource package.
struct HelpFile {
    vyr_str_t<128> name;
    vyr_vector_t<char> text;
};

// A help link with its page text and the texts of its items.
struct HelpLinkEntry {
    vyr_stream_s text;
    vyr_vector_t<vyr_stream_s> items;
};

// A Markdown heading's font and whether a separator follows it.
struct MarkdownHeadingFormat {
    void* font = nullptr;
    bool separator = true;
};

// Settings of the Markdown pages: callbacks, link icon, heading formats and user data.
struct MarkdownConfig {
    void (*link_callback)(void* data) = nullptr;
    void (*tooltip_callback)(void* data) = nullptr;
    void (*image_callback)(void* data) = nullptr;
    const char* link_icon = "";
    MarkdownHeadingFormat heading_formats[3];
    void* user_data = nullptr;
    void (*format_callback)(void* info, bool start) = nullptr;
};

} // namespace vyr_editor
