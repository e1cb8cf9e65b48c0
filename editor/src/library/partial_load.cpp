// A library that did not load whole: the particle library's load report names what its load left out
// (effects, emitters, shapes, lines of its text). The editor tells it in a notice that stays until
// dismissed, and never saves over the file or folder it came from unasked: Save asks first ("Save
// As..." keeps the old file, "Save Over It" gives up what was not loaded), and any other save that
// would write there (Save As or Export onto it, the unsaved-changes question's Yes) writes nothing
// and says why.
#include "library/library.h"

#include <imgui.h>

#include "editor.h"
#include "interface/modal_look.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr float kUnloadedSaveWrap = 560.0f;          // the question's text width at interface scale 1
constexpr float kUnloadedReportHeight = 220.0f;      // the report's scrolling area, at most
constexpr uint32_t kUnloadedSaveReportLines = 200;   // report lines the question lists

std::string LoadReportText(const vyr_library_s* library) {
    if (!library) return std::string();
    std::string text(vyr_DescribeLibraryLoad(library, nullptr, 0), '\0');
    if (text.empty()) return text;
    vyr_DescribeLibraryLoad(library, text.data(), (uint32_t)text.size() + 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string ShortLoadReport(const std::string& report, uint32_t lines) {
    size_t at = 0;
    for (uint32_t line = 0; line < lines && at != std::string::npos; line++) {
        at = report.find('\n', at);
        if (at != std::string::npos) at++;
    }
    if (at == std::string::npos || at >= report.size()) return report;
    uint32_t rest = 1;
    for (size_t i = at; i < report.size(); i++) rest += report[i] == '\n';
    return report.substr(0, at) + "... and " + std::to_string(rest) + " more";
}

void RecordPartialLoad(Document* document) {
    document->partial_load = PartialLoad();
    const vyr_library_s* library = document->library;
    if (!library || !(vyr_GetLibraryErrorStatus(library) & kPartialLoadFlags) || !library->file_path.data) return;
    document->partial_load.source = library->file_path.data;
    document->partial_load.report = LoadReportText(library);
}

bool SaveWouldLoseUnloaded(const Document& document, const std::string& target) {
    const PartialLoad& partial = document.partial_load;
    if (partial.source.empty() || partial.overwrite_chosen || target.empty()) return false;
    return target == partial.source || FoldersMatch(target.c_str(), partial.source.c_str());
}

std::string UnloadedSaveRefusal(const Document& document) {
    return "Nothing was written: \"" + document.partial_load.source +
           "\" did not load whole, and saving over it would lose for good what could not be read. Save the library under "
           "another name, or use Save and choose Save Over It.";
}

void DrawUnloadedSaveModal(Editor* editor) {
    PartialLoad& partial = editor->document.partial_load;
    if (!BeginCentredModal(kUnloadedSaveTitle, partial.asking)) return;
    const float s = editor->ui.ui_scale;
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
    const LibraryFilesContext context = LibraryFilesContextOf(editor);
    if (answer == SaveAs) QueueSaveAs(context);
    if (answer == SaveOver) {
        partial.overwrite_chosen = true;
        QueueSave(context);
    }
}

} // namespace vyr_editor
