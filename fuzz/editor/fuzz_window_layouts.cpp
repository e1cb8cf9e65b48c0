// Reads arbitrary bytes as a "window_layouts.dat" and as the pane tree's settings section, and
// checks that:
// - a package read gives layouts with a name of 1 to 31 bytes, each name once, and some text;
// - a package refused adds nothing;
// - every pane section that reads is a whole tree, writes back to text that reads to the same
//   text, and lays out inside its host;
// - the GUI settings check of a layout's text (and of the bytes as one) reads it without fault, and
//   finds a whole text whole again with its lines' ends changed to CRLF;
// - no block is left behind.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "settings/window_layouts.h"
#include "panes/pane_text.h"

static std::string tree_text(const vyr_editor::PaneTree* tree) {
    vyr_stream_s stream = {};
    if (!vyr_editor::PaneTreeWriteText(tree, &stream)) abort();
    std::string text = stream.data ? std::string(stream.data) : std::string();
    stream.Free();
    return text;
}

// A tree that read must be whole, read back the same, and stay inside its host.
static void check_pane_text(const char* text, size_t size) {
    vyr_editor::PaneTree tree;
    if (!vyr_editor::PaneTreeReadText(text, size, &tree)) return;
    if (!vyr_editor::PaneTreeIsValid(&tree)) abort();
    std::string written = tree_text(&tree);
    vyr_editor::PaneTree again;
    if (!vyr_editor::PaneTreeReadText(written.data(), written.size(), &again) || tree_text(&again) != written) abort();
    const vyr_editor::PaneRect host = {0.0f, 38.0f, 1280.0f, 692.0f};
    vyr_editor::PaneLayout(&tree, host, 4.0f, 60.0f);
    for (const vyr_editor::PaneNode& node : tree.nodes) {
        if (node.kind == vyr_editor::PaneNode_Free) continue;
        const vyr_editor::PaneRect r = node.rect;
        if (!(r.w >= 0.0f && r.h >= 0.0f && r.x >= host.x && r.y >= host.y)) abort();
        if (!(r.x + r.w <= host.x + host.w && r.y + r.h <= host.y + host.h)) abort();
    }
}

// The "[Panes][Layout]" section of a layout's settings text.
static void check_layout_panes(const vyr_stream_s& settings) {
    std::string text(settings.data, settings.size);
    const char* header = "[Panes][Layout]\n";
    size_t start = text.find(header);
    if (start == std::string::npos) return;
    start += strlen(header);
    size_t end = text.find("\n[", start);
    std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    check_pane_text(section.data(), section.size());
}

// A GUI settings text judged whole stays whole with "\r\n" line ends.
static void check_gui_text(const char* text, size_t size) {
    if (!vyr_editor::GuiSettingsTextIsWhole(text, size)) return;
    std::string crlf;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    if (!vyr_editor::GuiSettingsTextIsWhole(crlf.data(), crlf.size())) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        ready = true;
    }
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    vyr_storage_map_t<vyr_editor::WindowLayout> layouts = {};
    if (vyr_editor::ReadLayoutsPackage(data, size, &layouts)) {
        for (uint32_t i = 0; i < layouts.size(); ++i) {
            const vyr_editor::WindowLayout& layout = layouts.data[i];
            uint32_t characters = layout.name.characters();
            if (characters == 0 || characters >= vyr_editor::kLayoutNameCapacity) abort();
            if (strlen(layout.name.c_str()) != characters || layout.settings.size == 0) abort();
            if (layouts.GetIndex(layout.name.c_str()) != i) abort();
            check_layout_panes(layout.settings);
            check_gui_text(layout.settings.data, layout.settings.size);
        }
    } else if (layouts.size() != 0) {
        abort();
    }
    vyr_editor::FreeLayouts(&layouts);

    check_pane_text((const char*)data, size);
    check_gui_text((const char*)data, size);

    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
