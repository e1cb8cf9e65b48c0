// The one handler of every Markdown link in the editor (help pages, About page, insight reports,
// author notes): a help page id opens the page, a property key or force field flashes its row in the
// Properties panel, a library path highlights the descriptor in the library, and a web address is
// handed to xdg-open as one argument. Anything else does nothing: no link text ever reaches a shell.
#include "app/markdown_links.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "document/history.h"
#include "settings/settings.h"
#include "help/help.h"
#include "interface/interface.h"
#include "library/library.h"
#include "paths/paths.h"
#include "platform/launcher.h"
#include "properties/property_rows.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

namespace {

constexpr uint32_t kMaxWebAddress = 2000;
constexpr const char* kPathToolsLink = "path_tools";

bool starts_with_ignoring_case(const char* text, uint32_t length, const char* prefix) {
    const uint32_t n = (uint32_t)strlen(prefix);
    if (length < n) return false;
    for (uint32_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

vyr_effect_descriptor_s* library_entry(const Document* document, const char* link) {
    vyr_library_s* library = document->library;
    if (!library) return nullptr;
    const uint32_t index = library->effect_paths.GetIndex(link);
    return index == VYR_NONE ? nullptr : library->effect_paths.data[index];
}

// Splits a link at its equals signs; true when it has two or more pieces of which the first is a key
// of the library's data-type dictionary, so that it reads as a property or graph-node line.
bool split_library_line(const char* link, uint32_t length, vyr_line_pieces_t* pieces) {
    if (!memchr(link, '=', length)) return false;
    vyr_SplitLinePieces(link, length, pieces, '=', VYR_MAX_LINE_PIECES);
    if (pieces->size < 2) return false;
    vyr_data_types_dictionary_s* dictionary = vyr_GetDataDictionary();
    vyr_data_type kind;
    return dictionary && vyr_GetDataType(dictionary, pieces->data[0].c_str(), strlen(pieces->data[0].c_str()), &kind);
}

// Applies a "key=value" line to the edited emitter, or a longer line as a node of the graph it names.
// Nothing is recorded for undo and the preview is not restarted.
void apply_library_line(Selection* selection, vyr_line_pieces_t* pieces) {
    vyr_effect_descriptor_s* emitter = selection->edited_emitter;
    if (!emitter) return;
    if (emitter->tag != VYR_EFFECT_DESCRIPTOR_TAG) { // the emitter has gone since it was picked
        selection->edited_emitter = nullptr;
        selection->edited_emitter_data = nullptr;
        return;
    }
    if (pieces->size == 2) {
        if (selection->edited_effect) vyr_AssignPropertyLine(emitter, pieces);
    } else {
        vyr_AssignGraphNodeLine(emitter, pieces);
    }
}

} // namespace

bool IsAllowedWebAddress(const char* link, uint32_t length) {
    if (!link || length > kMaxWebAddress) return false;
    uint32_t scheme = 0;
    if (starts_with_ignoring_case(link, length, "https://")) scheme = 8;
    else if (starts_with_ignoring_case(link, length, "http://")) scheme = 7;
    if (!scheme || length == scheme) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const unsigned char c = (unsigned char)link[i];
        if (c <= ' ' || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`') return false;
    }
    return true;
}

LinkAction ClassifyLink(const Help* help, Properties* properties, const Document* document, const char* link, uint32_t length) {
    if (!link || length == 0 || length >= 256 || memchr(link, 0, length)) {
        // Too long for any id, key or path: only a web address may be that long.
        return link && length && !memchr(link, 0, length) && IsAllowedWebAddress(link, length) ? LinkAction_WebAddress : LinkAction_None;
    }
    const vyr_str_t<256> text = [&] {
        vyr_str_t<256> copy;
        copy.Setf("%.*s", (int)length, link);
        return copy;
    }();
    if (help->pages.GetIndex(HelpPageKey(text.c_str())) != VYR_NONE) return LinkAction_HelpPage;
    if (FindPropertyIndex(properties, text.c_str())) return LinkAction_Property;
    if (starts_with_ignoring_case(link, length, "emitter_forces:")) return LinkAction_ForceField;
    if (library_entry(document, text.c_str())) return LinkAction_LibraryEntry;
    if (strcmp(text.c_str(), kPathToolsLink) == 0) return LinkAction_PathTools;
    vyr_line_pieces_t pieces = {};
    const bool line = split_library_line(link, length, &pieces);
    pieces.free();
    if (line) return LinkAction_LibraryLine;
    if (IsAllowedWebAddress(link, length)) return LinkAction_WebAddress;
    return LinkAction_None;
}

LinkAction OpenMarkdownLink(const LinkContext& context, const char* link, uint32_t length) {
    const LinkAction action = ClassifyLink(context.help, context.property.properties, context.document, link, length);
    vyr_str_t<256> text;
    if (length < 256) text.Setf("%.*s", (int)length, link);
    switch (action) {
    case LinkAction_HelpPage:
        OpenHelpLink(context.help, text.c_str());
        vyr_AddDataBool(&context.settings->config, "show_help_window", true);
        break;
    case LinkAction_Property: HighlightProperty(context.property, text.c_str()); break;
    case LinkAction_ForceField: HighlightForceFieldLink(context.property, text.c_str()); break;
    case LinkAction_LibraryEntry: StartLibraryHighlight(context.library_pane, context.history, library_entry(context.document, text.c_str())); break;
    case LinkAction_PathTools: context.path_tools->path_tools_highlight_time = 0.0; break; // the preview's path tools pulse from the next frame
    case LinkAction_LibraryLine: {
        vyr_line_pieces_t pieces = {};
        if (split_library_line(link, length, &pieces)) apply_library_line(context.selection, &pieces);
        pieces.free();
        break;
    }
    case LinkAction_WebAddress: {
        // One argument vector element: the address reaches xdg-open whole, never through a shell.
        const std::string address(link, length);
        const char* argv[] = {"xdg-open", address.c_str(), nullptr};
        if (!LaunchProgram(argv)) fprintf(stderr, "Failed to open url: %s\n", address.c_str());
        break;
    }
    case LinkAction_None: break;
    }
    return action;
}

MarkdownConfig EditorMarkdownConfig(const Interface& ui, MarkdownLinkFn link, MarkdownImageFn image, void* user) {
    MarkdownConfig config;
    config.link = link;
    config.image = image;
    config.user = user;
    const InterfaceFonts& fonts = ui.fonts;
    for (uint32_t i = 0; i < 3; ++i) config.heading_fonts[i] = fonts.headings[i].font;
    if (!config.heading_fonts[0]) config.heading_fonts[0] = fonts.heading1;
    if (!config.heading_fonts[1]) config.heading_fonts[1] = fonts.heading2;
    if (!config.heading_fonts[2]) config.heading_fonts[2] = fonts.bold;
    config.strong_font = fonts.bold;
    config.emphasis_font = fonts.italic;
    config.heading_spacing = 5.0f * (ui.ui_scale > 0.0f ? ui.ui_scale : 1.0f);
    return config;
}

} // namespace vyr_editor
