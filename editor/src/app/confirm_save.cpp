// The questions asked before a save or a close (see confirm_save.h).
#include "app/confirm_save.h"

#include <imgui.h>

#include "app/orchestrator_contexts.h"
#include "app/app.h"
#include "document/document.h"
#include "document/history.h"
#include "interface/interface.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_files.h"
#include "interface/modal_look.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kConfirmSaveTitle = "Are you sure?##confirm";
constexpr const char* kSaveFailedText =
    "Could not save the library, make sure there's enough disk space and that the location you're saving to is not readonly.";
constexpr float kConfirmGap = 8.0f;
constexpr float kUnloadedSaveWrap = 560.0f;          // the question's text width at interface scale 1
constexpr float kUnloadedReportHeight = 220.0f;      // the report's scrolling area, at most
constexpr uint32_t kUnloadedSaveReportLines = 200;   // report lines the question lists

// ---- The unsaved-changes question -------------------------------------------------------------------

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
static bool save_before_follow_up(const RequestContext& context) {
    Jobs& jobs = *context.jobs;
    vyr_library_s* library = context.document->library;
    jobs.file_op_result = vyrFileResult_Done;
    jobs.folder_save_error = vyr_save_error_t();
    const LibraryFilesContext& files = context.files;
    AdoptExternalShapeEdits(files);
    jobs.save_version_bumped = library && library->unsaved_changes;
    if (jobs.save_version_bumped) library->library_version += 1;
    PrepareLibrarySave(files);
    int32_t result = pick_saver(*context.document, jobs)(files);
    if (ApplySaveOutcome(context.jobs, context.document, context.load_staging, *context.shapes))
        RecoveryAfterSave(&jobs, context.notifications, context.settings, library->file_path.data);
    jobs.save_sources = LibrarySaveSources();
    jobs.save_version_bumped = false;
    jobs.file_op_done.store(false, std::memory_order_release);
    jobs.recovery_blocked.exchange(false);
    if (result == vyrFileResult_Cancelled || jobs.file_op_result == vyrFileResult_Cancelled) {
        close_confirm(context.ui);
        return false;
    }
    if (result != vyrFileResult_Done) {
        close_confirm(context.ui);
        RaiseError(context.ui, jobs.folder_save_error.characters() ? jobs.folder_save_error.text : kSaveFailedText);
        return false;
    }
    if (library) library->unsaved_changes = 0;
    MarkEffectVersionsSaved(context.history, context.document->library);
    return true;
}

// Queues the open operation of the file modal: the recent file's path, or none to ask with a dialog.
static void queue_open(Jobs* jobs, bool ask) {
    const std::string path = ask ? std::string() : jobs->file_op_path;
    QueueFileOperation(jobs, vyrFileOp_Open, path.c_str(), kLoadingLibraryMessage);
}

// The follow-up of an answer; `discarded`: the answer was No, so the library's unsaved changes are
// dropped on purpose, and its recovery file with them.
static void run_confirm_follow_up(const RequestContext& context, bool discarded) {
    Interface* ui = context.ui;
    if (discarded) RetireRecoveryFile(context.jobs, context.notifications, context.settings);
    switch (ui->confirm_save_action) {
    case ConfirmSave_Close:
        UpdateLibraryLabel(context.document, context.history);
        context.app->window_should_close = true; // the request stays set while the editor closes
        break;
    case ConfirmSave_NewLibrary:
        close_confirm(ui);
        RequestNewLibrary(context.jobs);
        break;
    case ConfirmSave_Open:
    case ConfirmSave_OpenRecent:
        UpdateLibraryLabel(context.document, context.history);
        close_confirm(ui);
        queue_open(context.jobs, ui->confirm_save_action == ConfirmSave_Open);
        break;
    default: // an unknown action asks nothing further: close the modal
        close_confirm(ui);
        break;
    }
}

void DrawConfirmSaveModal(const RequestContext& context) {
    Interface* ui = context.ui;
    if (!BeginCentredModal(kConfirmSaveTitle, ui->confirm_save_requested)) return;
    ModalText(ui->confirm_save_message);
    ImGui::Dummy(ImVec2(0, kConfirmGap));
    PushModalButtonLook();
    const ImGuiStyle& style = ImGui::GetStyle();
    float row = ImGui::CalcTextSize("Yes").x + ImGui::CalcTextSize("No").x + ImGui::CalcTextSize("Cancel").x +
                style.FramePadding.x * 6.0f + style.ItemSpacing.x * 3.0f;
    AlignForWidth(row, 0.5f);
    bool follow_up = false, discarded = false;
    if (ImGui::Button("Yes##confirmyes")) follow_up = save_before_follow_up(context);
    ImGui::SameLine();
    if (ImGui::Button("No##confirmno")) follow_up = discarded = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##confirmcancel")) close_confirm(ui);
    PopModalButtonLook();
    if (follow_up) run_confirm_follow_up(context, discarded);
    if (ui->close_popups_requested) CancelPopups(ui);
    ImGui::EndPopup();
}

// ---- Saving over a library that did not load whole ----------------------------------------------------

void DrawUnloadedSaveModal(const RequestContext& context) {
    PartialLoad& partial = context.load_staging->partial_load;
    if (!BeginCentredModal(kUnloadedSaveTitle, partial.asking)) return;
    const float s = context.ui->ui_scale;
    ImGui::PushTextWrapPos(kUnloadedSaveWrap * s);
    ImGui::TextWrapped("\"%s\" did not load whole. Saving over it would lose for good what could not be read:",
                       GetFileFromPath(partial.source.c_str()).c_str());
    const std::string report = ShortLoadReport(partial.report, kUnloadedSaveReportLines);
    const float height = ImGui::CalcTextSize(report.c_str(), nullptr, false, kUnloadedSaveWrap * s).y + ImGui::GetStyle().WindowPadding.y * 2;
    ImGui::BeginChild("##unloadedreport", ImVec2(kUnloadedSaveWrap * s, height < kUnloadedReportHeight * s ? height : kUnloadedReportHeight * s), true);
    ImGui::TextWrapped("%s", report.c_str());
    ImGui::EndChild();
    ImGui::TextWrapped("Save the library as a new file and keep this one as it is, or save over it?");
    ImGui::PopTextWrapPos();
    PushModalButtonLook();
    enum { Stay, SaveAs, SaveOver, Cancel } answer = Stay;
    if (ImGui::Button("Save As...##unloaded")) answer = SaveAs;
    ImGui::SameLine();
    if (ImGui::Button("Save Over It##unloaded")) answer = SaveOver;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##unloaded")) answer = Cancel;
    PopModalButtonLook();
    if (answer != Stay) {
        partial.asking = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    if (answer == SaveAs) QueueSaveAs(context.files);
    if (answer == SaveOver) {
        partial.overwrite_chosen = true;
        QueueSave(context.files);
    }
}

} // namespace vyr_editor
