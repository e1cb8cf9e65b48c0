// The path toolbar's text popups: "export_path_popup" shows the edited path's control points as
// source text in the chosen language, made again after every undo step, with a copy button;
// "import_path_popup" takes a pasted flat JSON array of floats, shows why it was refused, or
// replaces the path as one undo step, and copies a prompt for a text generator.
#include <string>

#include "paths/path_context.h"
#include "interface/icons.h"
#include "interface/notifications.h"
#include "paths/paths.h"

namespace vyr_editor {

namespace {

// Draws two popups from state kept in PathTools, so the text, the chosen format and the last error
// survive from one frame to the next. The export side caches its text and makes it again only when
// the format or the undo position differs from what the cache was made for. The import side edits
// the stored string in place through a resize callback, then passes it to ImportPathFromJSON,
// which leaves either a changed path or an error for the next frame to show. The caller opens the
// popups by name, so the names must match the toolbar's.
const char* const kPathPromptText =
    "Generate a 3D path as a flat JSON array of floats representing x, y, z triplets.\n"
    "The output must be a single JSON array with no keys or nesting, just numbers.\n"
    "Each group of 3 consecutive floats is one node: [x1, y1, z1, x2, y2, z2, ...].\n"
    "Requirements:\n"
    "- Minimum 4 nodes (12 floats), typical paths use 16-64 nodes.\n"
    "- The path forms a catmull-rom spline, so nodes are control points, not final positions.\n"
    "- Coordinates are in 3D space: +Y is up, +Z is forward, +X is right.\n"
    "- Keep values in a reasonable range (e.g. -5.0 to 5.0).\n"
    "- The first and last 1-2 nodes act as hidden control points for spline tangents.\n"
    "\n"
    "Example output for a simple helix with 16 nodes:\n"
    "[\n"
    "  0.0, 0.0, 0.0, 0.5, 0.25, 0.0, 1.0, 0.5, 0.5,\n"
    "  0.5, 0.75, 1.0, 0.0, 1.0, 1.0, -0.5, 1.25, 0.5,\n"
    "  -1.0, 1.5, 0.0, -0.5, 1.75, -0.5, 0.0, 2.0, -1.0,\n"
    "  0.5, 2.25, -0.5, 1.0, 2.5, 0.0, 0.5, 2.75, 0.5,\n"
    "  0.0, 3.0, 1.0, -0.5, 3.25, 0.5, -1.0, 3.5, 0.0,\n"
    "  -0.5, 3.75, -0.5\n"
    "]\n"
    "\n"
    "Now generate a path for: [DESCRIBE YOUR PATH HERE]";

// The import box grows its string as the text does.
int import_text_resize(ImGuiInputTextCallbackData* data) {
    // ImGui can call back for other events, and only a resize request carries a new length to
    // apply.
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize) return 0;
    std::string* text = (std::string*)data->UserData;
    text->resize((size_t)data->BufTextLen);
    // Growing the string may move its storage, so ImGui must be given the new pointer before it
    // goes on writing.
    data->Buf = text->data();
    return 0;
}

} // namespace

void DrawPathTextPopups(const PathToolContext& context, vyr_emitter_path_s* path) {
    PathTools* tools = context.path_tools;
    if (ImGui::BeginPopup("export_path_popup")) {
        ImGui::PushItemWidth(200.0f);
        bool changed =
            ImGui::Combo("Format##path_export_format", &tools->path_export_format, kPathExportFormatNames, vyr_editor_path_export_format_count);
        ImGui::PopItemWidth();
        const bool was_empty = tools->path_export_text.empty();
        const EmitterData* data = context.edit.selection->edited_emitter_data;
        // With no edited emitter the position is -1, which still compares cleanly with the cached
        // one.
        const int32_t position = data ? data->path_history[CurrentPathSlot(context.edit.selection)].position : -1;
        // An undo, a redo or a new snapshot moves the position, which makes the cached text stale
        // even when the format stayed the same.
        if (was_empty || changed || position != tools->path_export_position) {
            PathExportText(path, tools->path_export_format, &tools->path_export_text);
            tools->path_export_position = position;
        }
        // was_empty was read before the text was made, so the first frame draws no box and a
        // disabled button; both appear in full one frame later.
        if (!was_empty) {
            // The extra byte counts the string's terminating null.
            ImGui::InputTextMultiline("##path_export_text", tools->path_export_text.data(), tools->path_export_text.size() + 1,
                                      ImVec2(400.0f, 300.0f), ImGuiInputTextFlags_ReadOnly);
        }
        if (was_empty) ImGui::BeginDisabled();
        if (ImGui::Button("Copy to Clipboard")) {
            ImGui::SetClipboardText(tools->path_export_text.c_str());
            AddNotification(context.notifications, kIconDone, "Copied to clipboard", "");
        }
        if (was_empty) ImGui::EndDisabled();
        ImGui::EndPopup();
    }
    if (ImGui::BeginPopup("import_path_popup")) {
        ImGui::PushItemWidth(400.0f);
        ImGui::TextUnformatted("Paste a flat JSON array of floats (x, y, z triplets):");
        std::string& text = tools->path_import_text;
        // Keeps room for at least one more character, and the size passed below is the capacity
        // plus the terminator.
        text.reserve(text.size() + 1);
        ImGui::InputTextMultiline("##path_import_text", text.data(), text.capacity() + 1, ImVec2(400.0f, 300.0f), ImGuiInputTextFlags_CallbackResize,
                                  import_text_resize, &text);
        ImGui::PopItemWidth();
        if (!tools->path_import_error.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", tools->path_import_error.c_str());
            ImGui::PopStyleColor();
        }
        // Read once, so that BeginDisabled and EndDisabled stay paired whatever happens between
        // them.
        const bool empty = text.empty();
        if (empty) ImGui::BeginDisabled();
        // The import runs only on a click. When it fails the popup stays open, and the error it
        // stored is drawn from the next frame.
        if (ImGui::Button("Import Path") && ImportPathFromJSON(context, path)) {
            AddNotification(context.notifications, kIconDone, "Path imported", "%d nodes", (int)path->path_node_count);
            ImGui::CloseCurrentPopup();
        }
        if (empty) ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Copy AI Prompt to Clipboard")) {
            ImGui::SetClipboardText(kPathPromptText);
            AddNotification(context.notifications, kIconDone, "AI prompt copied to clipboard", "");
        }
        ImGui::EndPopup();
    }
}

} // namespace vyr_editor
