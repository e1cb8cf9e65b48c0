// The editor's product code reaches the particle library through its public headers only
// (vyrelight.h and vyrelight_editing.h): no source under editor/src names one of the library's
// internals (vyr__name), which are the library's own and its tests'. And it only reads what a stage
// runs: an edit reaches the running instances through the library's functions
// (vyr_RefreshRunningEmitters and the like), never by writing a running record or a stage field.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// "file:line: text" for every match of the pattern in the editor's sources that `counts` accepts;
// only lines holding one of the hints are searched. `files` takes the number of sources read.
template <typename Counts>
std::vector<std::string> FindInEditorSources(const std::vector<std::string>& hints, const std::regex& pattern, Counts counts, size_t* files) {
    const fs::path sources = fs::weakly_canonical(fs::path(VYR_EDITOR_TEST_SOURCE_DIR) / ".." / ".." / "editor" / "src");
    std::vector<std::string> found;
    *files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        ++*files;
        const std::string relative = fs::relative(entry.path(), sources).string();
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); number++) {
            if (std::none_of(hints.begin(), hints.end(), [&](const std::string& hint) { return line.find(hint) != std::string::npos; })) continue;
            for (std::sregex_iterator it(line.begin(), line.end(), pattern), end; it != end; ++it) {
                if (counts(*it)) found.push_back(relative + ":" + std::to_string(number) + ": " + it->str());
            }
        }
    }
    return found;
}

std::string Listed(const std::vector<std::string>& lines) {
    std::string list;
    for (const std::string& line : lines) list += line + "\n";
    return list;
}

TEST(LibraryBoundary, EditorSourcesNameNoLibraryInternals) {
    size_t files = 0;
    const std::vector<std::string> found = FindInEditorSources({"vyr__"}, std::regex(R"(\bvyr__[A-Za-z0-9_]+)"), [](const std::smatch&) { return true; }, &files);
    EXPECT_GT(files, 100u); // the walk found the editor's sources
    EXPECT_TRUE(found.empty()) << "library internals named by the editor:\n" << Listed(found);
}

TEST(LibraryBoundary, EditorSourcesOnlyReadWhatAStageRuns) {
    size_t files = 0;
    // A running record held through a pointer or reference that is not const.
    const std::vector<std::string> records = FindInEditorSources(
        {"_state_s", "ribbon_bucket_s"}, std::regex(R"((\bconst\s+)?\b(vyr_effect_state_s|vyr_particle_emitter_state_s|vyr_ribbon_emitter_state_s|vyr_ribbon_bucket_s)\s*[*&])"),
        [](const std::smatch& match) { return !match[1].matched; }, &files);
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(records.empty()) << "running records the editor could write:\n" << Listed(records);
    // A field of a stage assigned.
    const std::vector<std::string> fields =
        FindInEditorSources({"stage"}, std::regex(R"(\b\w*stage\w*->[\w.\[\]]+\s*[-+|&^]?=[^=])"), [](const std::smatch&) { return true; }, &files);
    EXPECT_TRUE(fields.empty()) << "stage fields the editor writes:\n" << Listed(fields);
}

} // namespace
