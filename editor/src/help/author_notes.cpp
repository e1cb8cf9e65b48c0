// Author notes: a Markdown page kept with an effect or emitter in its library. New notes start from
// a short text listing the descriptor's children; the "Author Notes" window draws them, or edits
// them in a text field over the notes stream itself until they are saved with the library.
#include "help/help.h"

#include <string.h>

#include <string>

#include <imgui.h>

#include "document/history.h"
#include "insights/insights.h"
#include "interface/icons.h"
#include "interface/widget_edits.h"

namespace vyr_editor {

namespace {

// The notes stream's text without its trailing NUL.
uint64_t notes_size(const vyr_stream_s* stream) {
    if (!stream->data || stream->size == 0) return 0;
    return stream->data[stream->size - 1] == 0 ? stream->size - 1 : stream->size;
}

// The text field reads the notes as text up to a NUL within their size; notes read from a library
// end in none, so one is added (the stream's size then counts it, as while the notes are edited).
bool end_with_nul(vyr_stream_s* notes) {
    if (!notes->data) return notes->SetText("");
    if (notes->size && notes->data[notes->size - 1] == 0) return true;
    if (notes->size == UINT64_MAX || !notes->Reserve(notes->size + 1)) return false;
    notes->data[notes->size++] = 0;
    return true;
}

} // namespace

bool HoverCornerButton(const char* label, float top) {
    const ImVec2 position = ImGui::GetWindowPos(), size = ImGui::GetWindowSize(), mouse = ImGui::GetMousePos();
    if (!(mouse.x > position.x && mouse.y > position.y && mouse.x < position.x + size.x && mouse.y < position.y + size.y)) return false;
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - width, top));
    return ImGui::Button(label);
}

void CreateAuthorNotes(vyr_stream_s* stream, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || descriptor->type >= vyr_type_folder) return;
    const bool effect = descriptor->type == vyr_type_effect;
    stream->AddLine(effect ? "Add your effect author notes here." : "Add your emitter author notes here.");
    if (descriptor->children.size) {
        stream->AddLine(effect ? "This effect has the following emitters" : "This emitter has the following sub effects: ");
        CreateEmitterListForEffect(stream, descriptor, 0);
    }
}

int EditMarkdownCallback(ImGuiInputTextCallbackData* data) {
    vyr_stream_s* stream = (vyr_stream_s*)data->UserData;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        const uint64_t wanted = (uint64_t)data->BufSize;
        if (stream->size < wanted) {
            const uint64_t capacity = stream->size * 2 > wanted ? stream->size * 2 : wanted;
            if (capacity > stream->capacity && !stream->Reserve(capacity)) return 0; // the field keeps its old buffer
            stream->size = wanted;
        }
        data->Buf = stream->data;
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        const uint64_t length = (uint64_t)data->BufTextLen;
        if (length < stream->size) {
            stream->size = length + 1; // the text and its NUL
            memset(stream->data + stream->size, 0, (size_t)(stream->capacity - stream->size));
        }
    }
    return 0;
}

bool ShowAuthorNotes(History* history, vyr_effect_descriptor_s* descriptor) {
    EmitterData* data = descriptor ? GetEmitterData(history, descriptor) : nullptr;
    if (!data || descriptor->type >= vyr_type_folder) return false;
    if (!data->author_notes.data) CreateAuthorNotes(&data->author_notes, descriptor);
    data->notes_shown = 1;
    return true;
}

void DrawNotes(const HelpContext& context) {
    vyr_effect_descriptor_s* selected = context.edit.selection->selected_tree_node;
    EmitterData* data = selected ? GetEmitterData(context.edit.history, selected) : nullptr;
    if (!data || !data->notes_shown) return;
    vyr_stream_s* notes = &data->author_notes;
    bool open = true;
    if (ImGui::Begin("Author Notes", &open)) {
        const float top = ImGui::GetCursorPosY();
        if (data->notes_editing) {
            if (ImGui::Button((std::string(kIconSave) + "###save_author_notes").c_str())) {
                data->notes_editing = 0;
                if (notes->data && notes->capacity > notes->size) memset(notes->data + notes->size, 0, (size_t)(notes->capacity - notes->size));
                ApplyLibraryChange(context.edit); // the notes are saved with the library
            }
            if (end_with_nul(notes) && notes->size <= (uint64_t)INT32_MAX)
                ImGui::InputTextMultiline("###MarkDownAuthorNotes", notes->data, (size_t)notes->size, ImVec2(-1.0f, -1.0f),
                                          ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit, EditMarkdownCallback, notes);
        } else {
            DrawMarkdown(notes->data, notes_size(notes), &context.markdown);
            if (HoverCornerButton((std::string(kIconEditText) + "###edit_author_notes").c_str(), top)) data->notes_editing = 1;
        }
    }
    ImGui::End();
    if (!open) data->notes_shown = 0;
}

} // namespace vyr_editor
