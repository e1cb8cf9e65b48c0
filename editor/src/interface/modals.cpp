// The please-wait, error and unsaved-changes modals. Each is raised by its request flag, opened in
// the first frame that sees the flag, centred on the screen, and drawn every interface frame.
#include "editor.h"

#include <imgui.h>

#include "interface/screen.h"

namespace vyr_editor {

constexpr const char* kConfirmSaveTitle = "Are you sure?##confirm";
constexpr const char* kErrorTitle = "Error";
constexpr const char* kPleaseWaitTitle = "Please wait...";
constexpr const char* kSaveFailedText =
    "Could not save the library, make sure there's enough disk space and that the location you're saving to is not readonly.";
constexpr const char* kLoadingLibraryText = "Loading library.";
constexpr float kConfirmGap = 8.0f;

// What follows an answer of the unsaved-changes modal.
enum ConfirmSaveAction : int32_t {
    ConfirmSave_Close = 0,
    ConfirmSave_NewLibrary = 1,
    ConfirmSave_Open = 2,
    ConfirmSave_OpenRecent = 3,
};

// Opens the popup when its flag is set and it is not open; centres it when it appears.
static bool begin_modal(const Editor* editor, const char* title, bool requested) {
    if (requested && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImVec2(ScreenWidth(editor) * 0.5f, ScreenHeight(editor) * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

static void push_button_look() {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 10));
}

static void pop_button_look() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

// Moves the cursor so that an item of `width` sits at `fraction` of the available width.
static void align_for_width(float width, float fraction) {
    float offset = (ImGui::GetContentRegionAvail().x - width) * fraction;
    if (offset > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
}

void Editor::CancelPopups() {
    confirm_save_requested = false;
    error_modal_requested.store(false, std::memory_order_release);
    please_wait_requested = false;
    close_popups_requested = false;
    ImGui::CloseCurrentPopup();
}

void Editor::DrawPleaseWaitModal() {
    if (!begin_modal(this, kPleaseWaitTitle, please_wait_requested)) return;
    ImGui::Text("%s", please_wait_message.c_str());
    if (please_wait_done) {
        please_wait_requested = false;
        please_wait_done = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void Editor::DrawErrorHappenedModal() {
    if (!begin_modal(this, kErrorTitle, error_modal_requested.load(std::memory_order_acquire))) return;
    ImGui::Text("%s", error_message.c_str());
    push_button_look();
    align_for_width(ImGui::CalcTextSize("OK").x + ImGui::GetStyle().FramePadding.x * 2.0f, 0.5f);
    if (ImGui::Button("OK")) {
        error_modal_requested.store(false, std::memory_order_release);
        ImGui::CloseCurrentPopup();
    }
    pop_button_look();
    if (close_popups_requested) CancelPopups();
    ImGui::EndPopup();
}

// Raises the error modal; the text is written before the flag.
static void raise_error(Editor* editor, const char* text) {
    editor->error_message = text;
    editor->error_modal_requested.store(true, std::memory_order_release);
}

// Picks the saver for the open library as the file operations do.
static LibrarySaveFn pick_saver(Editor* editor) {
    if (editor->LibraryLivesInAFolder())
        return editor->IsFolderWritable(editor->library->file_path.data) ? editor->savers.folder : editor->savers.as_folder;
    if (editor->library && editor->library->has_file) return editor->savers.package;
    return editor->savers.save_as;
}

// Saves the library on the spot for the Yes answer; true when the follow-up may run.
static bool save_before_follow_up(Editor* editor) {
    editor->file_op_result = vyrFileResult_Done;
    editor->folder_save_error = vyr_str_t<512>();
    editor->AdoptExternalShapeEdits();
    if (editor->library && editor->library->unsaved_changes) editor->library->library_version += 1;
    int32_t result = pick_saver(editor)(editor);
    editor->file_op_done.store(false, std::memory_order_release);
    editor->recovery_blocked.exchange(false);
    if (result == vyrFileResult_Cancelled || editor->file_op_result == vyrFileResult_Cancelled) {
        editor->confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
        return false;
    }
    if (result != vyrFileResult_Done) {
        editor->confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
        raise_error(editor, editor->folder_save_error.characters() ? editor->folder_save_error.text : kSaveFailedText);
        return false;
    }
    if (editor->library) editor->library->unsaved_changes = 0;
    editor->MarkEffectVersionsSaved();
    return true;
}

// Queues the open operation of the file modal: the recent file's path, or none to ask with a dialog.
static void queue_open(Editor* editor, bool ask) {
    const std::string path = ask ? std::string() : editor->file_op_path;
    editor->QueueFileOperation(vyrFileOp_Open, path.c_str(), kLoadingLibraryText);
}

static void run_confirm_follow_up(Editor* editor) {
    switch (editor->confirm_save_action) {
    case ConfirmSave_Close:
        editor->UpdateLibraryLabel();
        editor->window_should_close = true;  // the request stays set while the editor closes
        break;
    case ConfirmSave_NewLibrary:
        editor->confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
        editor->RequestNewLibrary();
        break;
    case ConfirmSave_Open:
    case ConfirmSave_OpenRecent:
        editor->UpdateLibraryLabel();
        editor->confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
        queue_open(editor, editor->confirm_save_action == ConfirmSave_Open);
        break;
    default:  // an unknown action asks nothing further: close the modal
        editor->confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
        break;
    }
}

void Editor::DrawConfirmSaveModal() {
    if (!begin_modal(this, kConfirmSaveTitle, confirm_save_requested)) return;
    ImGui::Text("%s", confirm_save_message.c_str());
    ImGui::Dummy(ImVec2(0, kConfirmGap));
    push_button_look();
    const ImGuiStyle& style = ImGui::GetStyle();
    float row = ImGui::CalcTextSize("Yes").x + ImGui::CalcTextSize("No").x + ImGui::CalcTextSize("Cancel").x +
                style.FramePadding.x * 6.0f + style.ItemSpacing.x * 3.0f;
    align_for_width(row, 0.5f);
    bool follow_up = false;
    if (ImGui::Button("Yes##confirmyes")) follow_up = save_before_follow_up(this);
    ImGui::SameLine();
    if (ImGui::Button("No##confirmno")) follow_up = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##confirmcancel")) {
        confirm_save_requested = false;
        ImGui::CloseCurrentPopup();
    }
    pop_button_look();
    if (follow_up) run_confirm_follow_up(this);
    if (close_popups_requested) CancelPopups();
    ImGui::EndPopup();
}

} // namespace vyr_editor
