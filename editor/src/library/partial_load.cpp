// A library that did not load whole: the particle library's load report names what its load left out
// (effects, emitters, shapes, lines of its text). The editor tells it in a notice that stays until
// dismissed, and never saves over the file or folder it came from unasked: Save asks first ("Save
// As..." keeps the old file, "Save Over It" gives up what was not loaded), and any other save that
// would write there (Save As or Export onto it, the unsaved-changes question's Yes) writes nothing
// and says why.
#include "library/library.h"


#include "platform/file_paths.h"

namespace vyr_editor {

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

void RecordPartialLoad(LoadStaging* staging, const Document& document) {
    staging->partial_load = PartialLoad();
    const vyr_library_s* library = document.library;
    if (!library || !(vyr_GetLibraryErrorStatus(library) & kPartialLoadFlags) || !library->file_path.data) return;
    staging->partial_load.source = library->file_path.data;
    staging->partial_load.report = LoadReportText(library);
}

bool SaveWouldLoseUnloaded(const LoadStaging& staging, const std::string& target) {
    const PartialLoad& partial = staging.partial_load;
    if (partial.source.empty() || partial.overwrite_chosen || target.empty()) return false;
    return target == partial.source || FoldersMatch(target.c_str(), partial.source.c_str());
}

std::string UnloadedSaveRefusal(const LoadStaging& staging) {
    return "Nothing was written: \"" + staging.partial_load.source +
           "\" did not load whole, and saving over it would lose for good what could not be read. Save the library under "
           "another name, or use Save and choose Save Over It.";
}

} // namespace vyr_editor
