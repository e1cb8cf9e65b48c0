// The editor's product code reaches the particle library through its public headers only
// (vyrelight.h and vyrelight_editing.h): no source under editor/src names one of the library's
// internals (vyr__name), which are the library's own and its tests'. The folders listed as pending
// still do, and are moving onto the editing interface; a folder comes off the list once it is clean.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const char* const kPendingFolders[] = {"history", "properties", "curves", "colours"};

bool pending(const fs::path& relative) {
    const std::string top = relative.begin()->string();
    return std::any_of(std::begin(kPendingFolders), std::end(kPendingFolders), [&](const char* folder) { return top == folder; });
}

TEST(LibraryBoundary, EditorSourcesNameNoLibraryInternals) {
    const fs::path sources = fs::weakly_canonical(fs::path(VYR_EDITOR_TEST_SOURCE_DIR) / ".." / ".." / "editor" / "src");
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    const std::regex internal(R"(\bvyr__[A-Za-z0-9_]+)");
    std::vector<std::string> found;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sources)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const fs::path relative = fs::relative(entry.path(), sources);
        if (pending(relative)) continue;
        files++;
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); number++) {
            std::smatch match;
            if (std::regex_search(line, match, internal)) found.push_back(relative.string() + ":" + std::to_string(number) + ": " + match.str());
        }
    }
    EXPECT_GT(files, 100u); // the walk found the editor's sources
    std::string list;
    for (const std::string& f : found) list += f + "\n";
    EXPECT_TRUE(found.empty()) << "library internals named by the editor:\n" << list;
}

} // namespace
