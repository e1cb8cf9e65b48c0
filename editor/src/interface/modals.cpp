// The please-wait, error and unsaved-changes modals. Each is raised by its request flag, opened in
// the first frame that sees the flag, centred on the screen, and drawn every interface frame.
#include "interface/interface.h"

#include <imgui.h>

#include "editor.h"
#include "interface/modal_look.h"
#include "platform/wake.h"
#include "interface/screen.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kConfirmSaveTitle = "Are you sure?##confirm";
constexpr const char* kErrorTitle = "Error";
constexpr const char* kPleaseWaitTitle = "Please wait...";
constexpr const char* kSaveFailedText =
    "Could not save the library, make sure there's enough disk space and that the location you're saving to is not readonly.";
constexpr float kConfirmGap = 8.0f;
constexpr float kModalTextScreenShare = 0.6f; // a modal's text wraps before it runs wider than this share of the screen

// A modal's text, wrapped so that the modal fits the window whatever it names (a long path wraps
// inside its words).
static void modal_text(const std::string& text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ScreenWidth() * kModalTextScreenShare);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
}

bool BeginCentredModal(const char* title, bool requested) {
    if (requested && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImVec2(ScreenWidth() * 0.5f, ScreenHeight() * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

void PushModalButtonLook() {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 10));
}

void PopModalButtonLook() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

// Moves the cursor so that an item of `width` sits at `fraction` of the available width.
static void align_for_width(float width, float fraction) {
    float offset = (ImGui::GetContentRegionAvail().x - width) * fraction;
    if (offset > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
}

void CancelPopups(Interface* ui) {
    ui->confirm_save_requested = false;
    ui->error_modal_requested.store(false, std::memory_order_release);
    ui->please_wait_requested = false;
    ui->close_popups_requested = false;
    ImGui::CloseCurrentPopup();
}

void RaiseError(Interface* ui, const char* text) {
    ui->error_message = text;
    ui->error_modal_requested.store(true, std::memory_order_release);
    WakeMainLoop();
}

void DrawPleaseWaitModal(Interface* ui) {
    if (!BeginCentredModal(kPleaseWaitTitle, ui->please_wait_requested)) return;
    ImGui::Text("%s", ui->please_wait_message.c_str());
    if (ui->please_wait_done) {
        ui->please_wait_requested = false;
        ui->please_wait_done = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawErrorHappenedModal(Interface* ui) {
    if (!BeginCentredModal(kErrorTitle, ui->error_modal_requested.load(std::memory_order_acquire))) return;
    modal_text(ui->error_message);
    PushModalButtonLook();
    align_for_width(ImGui::CalcTextSize("OK").x + ImGui::GetStyle().FramePadding.x * 2.0f, 0.5f);
    if (ImGui::Button("OK")) {
        ui->error_modal_requested.store(false, std::memory_order_release);
        ImGui::CloseCurrentPopup();
    }
    PopModalButtonLook();
    if (ui->close_popups_requested) CancelPopups(ui);
    ImGui::EndPopup();
}

// Picks the saver of the jobs record for the open library as Save does: a library opened from a
// recovery file is never saved over it, the designer picks where its work goes.
static LibrarySaveFn pick_saver(const Document& document, const Jobs& jobs) {
    const LibrarySavers& savers = jobs.savers;
    const vyr_library_s* library = document.library;
    if (LibraryLivesInAFolder(document)) return IsFolderWritable(library->file_path.data) ? savers.folder : savers.as_folder;
    if (RecoversAFolderLibrary(jobs, library)) return savers.as_folder;
    if (library && library->has_file && !IsRecoveryFile(library->name.c_str())) return savers.package;
    return savers.save_as;
}

// Closes the unsaved-changes modal without a follow-up.
static void close_confirm(Interface* ui) {
    ui->confirm_save_requested = false;
    ImGui::CloseCurrentPopup();
}

// Saves the library on the spot for the Yes answer; true when the follow-up may run.
static bool save_before_follow_up(Editor* editor) {
    Jobs& jobs = editor->jobs;
    vyr_library_s* library = editor->document.library;
    jobs.file_op_result = vyrFileResult_Done;
    jobs.folder_save_error = vyr_save_error_t();
    const LibraryFilesContext files = LibraryFilesContextOf(editor);
    AdoptExternalShapeEdits(files);
    jobs.save_version_bumped = library && library->unsaved_changes;
    if (jobs.save_version_bumped) library->library_version += 1;
    PrepareLibrarySave(files);
    int32_t result = pick_saver(editor->document, jobs)(files);
    if (ApplySaveOutcome(&editor->jobs, &editor->document, editor->shapes))
        RecoveryAfterSave(&jobs, &editor->notifications, &editor->settings, library->file_path.data);
    jobs.save_sources = LibrarySaveSources();
    jobs.save_version_bumped = false;
    jobs.file_op_done.store(false, std::memory_order_release);
    jobs.recovery_blocked.exchange(false);
    if (result == vyrFileResult_Cancelled || jobs.file_op_result == vyrFileResult_Cancelled) {
        close_confirm(&editor->ui);
        return false;
    }
    if (result != vyrFileResult_Done) {
        close_confirm(&editor->ui);
        RaiseError(&editor->ui, jobs.folder_save_error.characters() ? jobs.folder_save_error.text : kSaveFailedText);
        return false;
    }
    if (library) library->unsaved_changes = 0;
    MarkEffectVersionsSaved(&editor->history, editor->document.library);
    return true;
}

// Queues the open operation of the file modal: the recent file's path, or none to ask with a dialog.
static void queue_open(Jobs* jobs, bool ask) {
    const std::string path = ask ? std::string() : jobs->file_op_path;
    QueueFileOperation(jobs, vyrFileOp_Open, path.c_str(), kLoadingLibraryMessage);
}

// The follow-up of an answer; `discarded`: the answer was No, so the library's unsaved changes are
// dropped on purpose, and its recovery file with them.
static void run_confirm_follow_up(Editor* editor, bool discarded) {
    Interface* ui = &editor->ui;
    if (discarded) RetireRecoveryFile(&editor->jobs, &editor->notifications, &editor->settings);
    switch (ui->confirm_save_action) {
    case ConfirmSave_Close:
        UpdateLibraryLabel(&editor->document, &editor->history);
        editor->app.window_should_close = true; // the request stays set while the editor closes
        break;
    case ConfirmSave_NewLibrary:
        close_confirm(ui);
        RequestNewLibrary(&editor->jobs);
        break;
    case ConfirmSave_Open:
    case ConfirmSave_OpenRecent:
        UpdateLibraryLabel(&editor->document, &editor->history);
        close_confirm(ui);
        queue_open(&editor->jobs, ui->confirm_save_action == ConfirmSave_Open);
        break;
    default: // an unknown action asks nothing further: close the modal
        close_confirm(ui);
        break;
    }
}

void DrawConfirmSaveModal(Editor* editor) {
    Interface* ui = &editor->ui;
    if (!BeginCentredModal(kConfirmSaveTitle, ui->confirm_save_requested)) return;
    modal_text(ui->confirm_save_message);
    ImGui::Dummy(ImVec2(0, kConfirmGap));
    PushModalButtonLook();
    const ImGuiStyle& style = ImGui::GetStyle();
    float row = ImGui::CalcTextSize("Yes").x + ImGui::CalcTextSize("No").x + ImGui::CalcTextSize("Cancel").x +
                style.FramePadding.x * 6.0f + style.ItemSpacing.x * 3.0f;
    align_for_width(row, 0.5f);
    bool follow_up = false, discarded = false;
    if (ImGui::Button("Yes##confirmyes")) follow_up = save_before_follow_up(editor);
    ImGui::SameLine();
    if (ImGui::Button("No##confirmno")) follow_up = discarded = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##confirmcancel")) close_confirm(ui);
    PopModalButtonLook();
    if (follow_up) run_confirm_follow_up(editor, discarded);
    if (ui->close_popups_requested) CancelPopups(ui);
    ImGui::EndPopup();
}

} // namespace vyr_editor
