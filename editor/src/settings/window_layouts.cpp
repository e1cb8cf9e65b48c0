// Window layouts: the shipped ones from the resource package and, listed after them, the user's own
// from "window_layouts.dat" in the working folder, which holds the user's layouts only; authored
// and applied at the start of an interface frame. Shipped layouts are never replaced, renamed or
// removed: they stay what the installed editor ships.
//
// A layout is Dear ImGui's settings text, so it restores floating windows' places and, through the
// pane tree's settings section, the areas and their tabs. Reading is careful with both files: a
// package that cannot be read is refused whole and never empties the list, and the user's layouts
// survive a damaged file in memory until it is written again.
#include "settings/window_layouts.h"

#include <stdio.h>
#include <string.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/file_paths.h"
#include "platform/resource_package.h"

namespace vyr_editor {

// ---- Layout lists ---------------------------------------------------------------------------------

vyr_str_t<kLayoutNameCapacity> LayoutName(const char* text) {
    if (!text) return vyr_str_t<kLayoutNameCapacity>();
    size_t length = Utf8FittingBytes(text, kLayoutNameCapacity - 1);
    char name[kLayoutNameCapacity] = {};
    memcpy(name, text, length);
    return vyr_str_t<kLayoutNameCapacity>(name);
}

void InsertLayout(vyr_storage_map_t<WindowLayout>* layouts, WindowLayout layout) {
    uint32_t index = layouts->GetIndex(layout.name.c_str());
    if (index != VYR_NONE) layouts->data[index].settings.Free();
    layouts->Insert(layout.name.c_str(), layout);
}

void FreeLayouts(vyr_storage_map_t<WindowLayout>* layouts) {
    for (WindowLayout& layout : layouts->data) layout.settings.Free();
    layouts->free();
    *layouts = vyr_storage_map_t<WindowLayout>{};
}

// Reads the package's entries into `read`; false at the first entry that cannot be read.
static bool read_package_entries(vyr_package_s* package, vyr_storage_map_t<WindowLayout>* read) {
    for (uint32_t i = 0; i < package->entries.size(); ++i) {
        char entry_name[VYR_PACKAGE_MAX_NAME];
        memcpy(entry_name, package->entries.data[i].name, sizeof(entry_name));
        entry_name[sizeof(entry_name) - 1] = 0;
        vyr_package_entry_info_t* entry = vyr_GetPackageEntry(package, entry_name);
        if (!entry) return false;
        WindowLayout layout = {};
        layout.name = LayoutName(entry_name);
        if (layout.name.characters() == 0 || entry->size == 0) continue;
        if (!vyr_WriteBytesToStream(&layout.settings, entry->data.data, entry->size)) return false;
        InsertLayout(read, layout);
    }
    return true;
}

bool ReadLayoutsPackage(const void* bytes, uint64_t size, vyr_storage_map_t<WindowLayout>* into) {
    if (!bytes || size == 0) return false;
    vyr_package_s* package = vyr_CreatePackage(nullptr);
    if (!package) return false;
    vyr_stream_s view = vyr_ViewStream((const char*)bytes, size);
    vyr_storage_map_t<WindowLayout> read = {};
    bool whole = vyr_LoadPackageStream(&view, package) == VYR_PACKAGE_OK && read_package_entries(package, &read);
    vyr_FreePackage(package);
    if (whole) {
        for (WindowLayout& layout : read.data) InsertLayout(into, layout);
        read.free();
    } else {
        FreeLayouts(&read);
    }
    return whole;
}

// ---- Loading and saving ---------------------------------------------------------------------------

// Reads one source's bytes into the list; true when the source is missing (nothing to read) or read.
static bool read_layouts_source(const vyr_stream_s* bytes, bool present, vyr_storage_map_t<WindowLayout>* into) {
    if (!present) return true;
    return ReadLayoutsPackage(bytes->data, bytes->size, into);
}

// Copies the layouts of `from` at [begin, end) that `into` lacks into it, in order.
static void keep_missing(const vyr_storage_map_t<WindowLayout>& from, uint32_t begin, uint32_t end,
                         vyr_storage_map_t<WindowLayout>* into) {
    for (uint32_t i = begin; i < end && i < from.size(); ++i) {
        const WindowLayout& kept = from.data[i];
        if (into->GetIndex(kept.name.c_str()) != VYR_NONE) continue;
        WindowLayout copy = {};
        copy.name = kept.name;
        if (vyr_CopyStream(&copy.settings, &kept.settings)) InsertLayout(into, copy);
    }
}

// Reads the user's layouts file into `own`; true when it is missing (nothing to read) or read.
static bool read_own_layouts(const std::string& path, vyr_storage_map_t<WindowLayout>* own) {
    if (path.empty() || vyr_PathIsFolder(path.c_str())) return true;
    FILE* file = vyr_OpenFile(path.c_str(), "rb");
    if (!file) return true;
    fclose(file);
    vyr_stream_s bytes = {};
    vyr_ReadEntireFile(path.c_str(), &bytes, false);
    const bool read = read_layouts_source(&bytes, true, own);
    bytes.Free();
    return read;
}

bool LoadLayouts(WindowLayouts* list) {
    vyr_storage_map_t<WindowLayout>& layouts = list->layouts;
    const uint32_t old_shipped = list->shipped_count;
    vyr_storage_map_t<WindowLayout> fresh = {};
    vyr_stream_s shipped_bytes = {};
    const bool shipped_present = ReadResourceStream(kLayoutsEntryName, nullptr, &shipped_bytes);
    const bool shipped_read = read_layouts_source(&shipped_bytes, shipped_present, &fresh);
    shipped_bytes.Free();
    // A source that could not be read leaves the layouts it gave before in the list.
    if (!shipped_read) keep_missing(layouts, 0, old_shipped, &fresh);
    list->shipped_count = fresh.size();

    // The user's own layouts come after the shipped ones and never stand in for them: a layout of
    // the user's file named as a shipped one is an older copy that an earlier version wrote there.
    vyr_storage_map_t<WindowLayout> own = {};
    const bool own_read = read_own_layouts(list->layouts_file_path, &own);
    if (!own_read) {
        keep_missing(layouts, old_shipped, layouts.size(), &own);
        // Kept aside before any save can write the layouts in memory over the ones it holds.
        const std::string in_use = own.size() > 0 ? "the shipped window layouts and your own ones read before"
                                                  : "the shipped window layouts (your own ones in it are not in the Layouts menu)";
        list->layouts_file_unwritten = NoteDamagedFile(&list->damaged_files, list->layouts_file_path, kUnreadableWhole, in_use).kept_as.empty();
    }
    keep_missing(own, 0, own.size(), &fresh);
    FreeLayouts(&own);

    FreeLayouts(&layouts);
    layouts = fresh;

    if (layouts.size() > 0) {
        FILE* ini = list->imgui_ini_path.empty() ? nullptr : vyr_OpenFile(list->imgui_ini_path.c_str(), "r");
        if (ini) fclose(ini);
        else list->pending_layout = vyr_str_t<64>(layouts.data[0].name.c_str());
    }
    return shipped_read && own_read;
}

bool IsShippedLayout(const WindowLayouts& list, const char* name) {
    const uint32_t index = const_cast<vyr_storage_map_t<WindowLayout>&>(list.layouts).GetIndex(LayoutName(name).c_str());
    return index != VYR_NONE && index < list.shipped_count;
}

bool SaveLayouts(const WindowLayouts* list, const char* path) {
    if (list->layouts_file_unwritten && path && list->layouts_file_path == path) return false;
    vyr_package_s* package = vyr_CreatePackage(path);
    if (!package) return false;
    bool built = true;
    for (uint32_t i = list->shipped_count; i < list->layouts.size(); ++i) {
        const WindowLayout& layout = list->layouts.data[i];
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        memcpy(entry.name, layout.name.text, kLayoutNameCapacity);
        entry.name_length = layout.name.characters() + 1;
        entry.size = layout.settings.size;
        built = vyr_CopyStream(&entry.data, &layout.settings) && built;
        vyr_AddPackageEntry(package, entry);
    }
    bool saved = built && vyr_SavePackage(package);
    vyr_FreePackage(package);
    return saved;
}

// ---- Authoring --------------------------------------------------------------------------------------

// The GUI's current settings text as a new layout; false when there is none or memory ran out.
static bool current_layout(const char* name, WindowLayout* out) {
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    *out = WindowLayout{};
    out->name = LayoutName(name);
    if (out->name.characters() == 0 || !text || size == 0) return false;
    return vyr_WriteBytesToStream(&out->settings, text, size);
}

void AddLayout(WindowLayouts* list, const char* name) {
    if (IsShippedLayout(*list, name)) return; // a shipped layout's name is taken
    WindowLayout layout;
    if (!current_layout(name, &layout)) return;
    InsertLayout(&list->layouts, layout);
    SaveLayouts(list, list->layouts_file_path.c_str());
}

bool UpdateLayout(WindowLayouts* list, const char* name) {
    vyr_str_t<kLayoutNameCapacity> key = LayoutName(name);
    if (list->layouts.GetIndex(key.c_str()) == VYR_NONE || IsShippedLayout(*list, name)) return false;
    WindowLayout layout;
    if (!current_layout(name, &layout)) return false;
    InsertLayout(&list->layouts, layout);
    SaveLayouts(list, list->layouts_file_path.c_str());
    LoadLayouts(list);
    return true;
}

bool DeleteLayout(WindowLayouts* list, const char* name) {
    vyr_str_t<kLayoutNameCapacity> key = LayoutName(name);
    vyr_storage_map_t<WindowLayout>& layouts = list->layouts;
    uint32_t index = layouts.GetIndex(key.c_str());
    if (index == VYR_NONE || index < list->shipped_count) return false;
    layouts.data[index].settings.Free();
    layouts.Remove(vyr_Hash(&layouts.hasher, key.c_str(), key.characters(), 0));
    SaveLayouts(list, list->layouts_file_path.c_str());
    LoadLayouts(list);
    return true;
}

// ---- Requesting and applying ------------------------------------------------------------------------

void RequestFirstRunLayout(WindowLayouts* list) {
    if (!list->is_first_run) return;
    list->pending_layout = vyr_str_t<64>(kFirstRunLayout);
    list->is_first_run = false;
}

// Writes the GUI's settings to imgui_ini_path through a temporary file, so a failed write leaves
// the old file whole; never over a damaged file that could not be kept aside.
static bool write_gui_settings(const WindowLayouts* list) {
    if (list->imgui_ini_path.empty() || list->gui_file_unwritten) return false;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    return vyr_SaveFile(list->imgui_ini_path.c_str(), text, size);
}

bool GuiSettingsTextIsWhole(const char* text, size_t size) {
    size_t at = 0;
    while (at < size) {
        const char* line_feed = (const char*)memchr(text + at, '\n', size - at);
        size_t length = line_feed ? (size_t)(line_feed - (text + at)) : size - at;
        const char* line = text + at;
        at += length + 1;
        if (length && line[length - 1] == '\r') --length;
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = (unsigned char)line[i];
            if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
        }
        if (length == 0) continue;
        if (line[0] == '[') {
            // "[type][name]": the GUI's section header.
            const char* middle = (const char*)memchr(line, ']', length);
            if (!middle || middle + 1 >= line + length || middle[1] != '[' || line[length - 1] != ']') return false;
            continue;
        }
        const char* equals = (const char*)memchr(line, '=', length);
        if (!equals || equals == line) return false;
    }
    return true;
}

GuiSettingsFile LoadGuiSettings(const WindowLayouts* list) {
    if (list->imgui_ini_path.empty() || !ImGui::GetCurrentContext()) return GuiSettings_Missing;
    FILE* file = vyr_PathIsFolder(list->imgui_ini_path.c_str()) ? nullptr : vyr_OpenFile(list->imgui_ini_path.c_str(), "rb");
    if (!file) return GuiSettings_Missing;
    fclose(file);
    vyr_stream_s bytes = {};
    vyr_ReadEntireFile(list->imgui_ini_path.c_str(), &bytes, false);
    const char* text = bytes.data ? bytes.data : "";
    ImGui::LoadIniSettingsFromMemory(text, (size_t)bytes.size);
    const bool whole = GuiSettingsTextIsWhole(text, (size_t)bytes.size);
    bytes.Free();
    return whole ? GuiSettings_Read : GuiSettings_Damaged;
}

void KeepGuiSettingsAside(WindowLayouts* list, const char* problem, const char* in_use) {
    list->gui_file_unwritten = NoteDamagedFile(&list->damaged_files, list->imgui_ini_path, problem, in_use).kept_as.empty();
}

bool SaveGuiSettingsWhenDue(const WindowLayouts* list) {
    if (!ImGui::GetCurrentContext() || !ImGui::GetIO().WantSaveIniSettings) return false;
    ImGui::GetIO().WantSaveIniSettings = false;
    return write_gui_settings(list);
}

bool SaveGuiSettings(const WindowLayouts* list) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !context->SettingsLoaded) return false; // never read: nothing of the user's to keep
    return write_gui_settings(list);
}

void ApplyPendingLayout(WindowLayouts* list) {
    if (!list->pending_layout.length) return;
    uint32_t index = list->layouts.GetIndex(list->pending_layout.c_str());
    if (index != VYR_NONE && list->layouts.data[index].settings.size > 0) {
        const vyr_stream_s& text = list->layouts.data[index].settings;
        ImGui::LoadIniSettingsFromMemory(text.data, (size_t)text.size);
        write_gui_settings(list);
    }
    list->pending_layout = vyr_str_t<64>();
}

void ReleaseWindowLayouts(WindowLayouts* list) {
    FreeLayouts(&list->layouts);
    list->shipped_count = 0;
}

} // namespace vyr_editor
