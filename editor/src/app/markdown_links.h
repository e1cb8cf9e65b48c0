// The one handler of every Markdown link in the editor and the editor's Markdown configuration
// (markdown_links.cpp): what a link names, the web addresses handed to xdg-open, and the handler
// that reaches every pane a link names.
#pragma once

#include <stdint.h>

#include "help/markdown.h"

namespace vyr_editor {

struct Document;
struct Editor;
struct Help;
struct Interface;
struct Properties;

// What a Markdown link names, first match wins.
enum LinkAction : uint32_t {
    LinkAction_None = 0,      // nothing: an unknown target never reaches a program
    LinkAction_HelpPage,      // a help page id
    LinkAction_Property,      // a property row key
    LinkAction_ForceField,    // "emitter_forces:N:key"
    LinkAction_LibraryEntry,  // a descriptor's library path
    LinkAction_PathTools,     // "path_tools"
    LinkAction_LibraryLine,   // "key=value" or a graph-node line whose first piece is a library data key: applied to the edited emitter
    LinkAction_WebAddress,    // an http or https address, opened with xdg-open as one argument
};
// Classifies a link target of `length` bytes by the help pages, the property rows and the open
// library's effect paths.
LinkAction ClassifyLink(const Help* help, Properties* properties, const Document* document, const char* link, uint32_t length);
// Whether `link` is a web address the editor may hand to xdg-open: "http://" or "https://" then
// printable characters without blanks, quotes or backslashes, at most 2000 bytes.
bool IsAllowedWebAddress(const char* link, uint32_t length);
// Does what a clicked link names; returns what it did. The one handler of every Markdown view's
// links, it reaches every pane a link names (a help page, a property row, a library entry, the path
// tools, the edited emitter), so it takes the editor.
LinkAction OpenMarkdownLink(Editor* editor, const char* link, uint32_t length);
// The editor's Markdown configuration: its fonts and colours, links to OpenMarkdownLink (the editor
// is the links' user data; made in the composition root).
MarkdownConfig EditorMarkdownConfig(Editor* editor);
// The Markdown configuration with the interface's fonts and scale, reporting links and asking for
// images through `link` and `image` with `user`.
typedef void (*MarkdownLinkFn)(void* user, const char* link, uint32_t length);
typedef MarkdownImage (*MarkdownImageFn)(void* user, const char* source, uint32_t length);
MarkdownConfig EditorMarkdownConfig(const Interface& ui, MarkdownLinkFn link, MarkdownImageFn image, void* user);

} // namespace vyr_editor
