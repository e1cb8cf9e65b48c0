// Program entry without a GPU: the renderer log's rotation, folder creation, finding the resource
// package (in the working folder first, then beside the program; a damaged one refused), and the
// editor program itself refusing to start, with its message and exit code 1, when its resource
// package is missing or damaged and when there is no display to open a window on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"

extern char** environ;

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;
using namespace vyr_editor;

// Runs the test body inside `folder` as the working folder.
struct WorkingFolder {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit WorkingFolder(const std::string& folder) { std::filesystem::current_path(folder); }
    ~WorkingFolder() { std::filesystem::current_path(previous); }
};

TEST(ProgramEntry, RendererLogIsRotatedAndItsPathAlwaysListed) {
    temporary_folder folder;
    WorkingFolder here(folder.path);
    EXPECT_EQ(RotateLogFile(""), "");
    // No log yet: nothing moves, the rotated name is still given.
    EXPECT_EQ(RotateLogFile("vesk_log.txt"), "vesk_log.prev.txt");
    EXPECT_FALSE(std::filesystem::exists("vesk_log.prev.txt"));
    // A log and an older rotated one: the log replaces it.
    WriteFile("vesk_log.prev.txt", "older run");
    WriteFile("vesk_log.txt", "last run");
    EXPECT_EQ(RotateLogFile("vesk_log.txt"), "vesk_log.prev.txt");
    EXPECT_FALSE(std::filesystem::exists("vesk_log.txt"));
    EXPECT_EQ(read_text_file("vesk_log.prev.txt"), "last run");
}

TEST(ProgramEntry, FoldersAreCreatedWhenMissing) {
    temporary_folder folder;
    WorkingFolder here(folder.path);
    WriteFile("a_file", "x");
    EXPECT_TRUE(CreateFolderIfNotExists("a_file"));          // exists, as anything
    EXPECT_TRUE(CreateFolderIfNotExists("new_folder"));
    EXPECT_TRUE(std::filesystem::is_directory("new_folder"));
    EXPECT_FALSE(CreateFolderIfNotExists("missing/parent/child")); // reported, never thrown
}

// Variants of the built resource package.
std::string package_bytes() { return read_text_file(VYR_RESOURCE_PACKAGE_FILE); }

// The built package without `entry`, or with its bytes replaced by `replacement` when one is given.
std::string package_without(const char* entry, const char* replacement = nullptr) {
    EXPECT_NE(vyr_InitialiseVyrelightMemory(16 << 20, nullptr), nullptr);
    vyr_package_s* package = vyr__create_package(nullptr);
    EXPECT_EQ(vyr__load_package_file(VYR_RESOURCE_PACKAGE_FILE, package), VYR_PACKAGE_OK);
    temporary_folder folder;
    const std::string path = folder.at("partial.pkg");
    vyr_package_s* partial = vyr__create_package(path.c_str());
    // Entries are read through the package's getter, which brings their bytes in from the file.
    std::vector<std::string> names;
    for (const vyr_package_entry_info_t& kept : package->entries.data) names.push_back(kept.name);
    for (const std::string& name : names) {
        if (name == entry) continue;
        const vyr_package_entry_info_t* kept = vyr__get_package_file(package, name.c_str());
        EXPECT_TRUE(kept && kept->size > 0 && kept->data.size >= kept->size) << name;
        if (kept) vyr__add_package_bytes(partial, name.c_str(), kept->data.data, kept->size);
    }
    if (replacement) vyr__add_package_bytes(partial, entry, replacement, strlen(replacement));
    EXPECT_TRUE(vyr__save_package_disk(partial));
    vyr__free_package(partial);
    vyr__free_package(package);
    vyr__release_context_memory(false);
    return read_text_file(path);
}

TEST(ProgramEntry, ResourcePackageIsFoundInTheWorkingFolderThenBesideTheProgram) {
    const std::string good = package_bytes();
    ASSERT_GT(good.size(), 100u);
    const std::string program_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    struct Case {
        const char* name;
        bool in_working_folder;
        std::string bytes;
        bool program_folder_known;
        std::string found; // "" none, "here", "beside"
    };
    const Case cases[] = {
        {"none here, the program's own", false, "", true, "beside"},
        {"a good one here", true, good, true, "here"},
        {"none anywhere", false, "", false, ""},
        {"truncated here", true, good.substr(0, good.size() / 2), true, ""},
        {"its header only here", true, good.substr(0, 32), true, ""},
        {"text here", true, "window_layouts.dat=Modern\n", true, ""},
        {"empty here", true, "", true, ""},
        {"no About page here", true, package_without("docs/about.md"), true, ""},
        {"no layouts here", true, package_without("window_layouts.dat"), true, ""},
        {"no text font here", true, package_without("fonts/Lato-Regular.ttf"), true, ""},
        {"no bold font here", true, package_without("fonts/Lato-Black.ttf"), true, ""},
        {"no icon font here", true, package_without("fonts/FontAwesome.ttf"), true, ""},
        {"no particle vertex shader here", true, package_without("vyr_vertex.spv"), true, ""},
        {"no ribbon compute shader here", true, package_without("vyr_ribbon_comp.spv"), true, ""},
        {"a particle fragment shader that is not SPIR-V here", true, package_without("vyr_frag.spv", "#version 450\nvoid main(){}\n"), true, ""},
        {"a truncated ribbon vertex shader here", true, package_without("vyr_ribbon_vert.spv", "\x03\x02\x23\x07"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_folder folder;
        WorkingFolder here(folder.path);
        if (c.in_working_folder) WriteFile(kResourcePackageName, c.bytes);
        ASSERT_NE(vyr_InitialiseVyrelightMemory(16 << 20, nullptr), nullptr);
        const std::string found = FindResourcePackage(c.program_folder_known ? program_folder : std::string());
        vyr__release_context_memory(false);
        const std::string expected = c.found == "here" ? std::string(kResourcePackageName)
                                     : c.found == "beside" ? program_folder + kResourcePackageName
                                                           : std::string();
        EXPECT_EQ(found, expected);
    }
}

// Runs a program with an argument vector in `folder`, without a display; its exit code and what it
// wrote to standard error.
int run_program(const std::string& program, const std::string& folder, std::string* errors) {
    const std::string error_file = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        environment.push_back(variable);
    }
    std::vector<char*> env;
    for (std::string& variable : environment) env.push_back(variable.data());
    env.push_back(nullptr);
    std::string name = program;
    char* argv[] = {name.data(), nullptr};
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    std::filesystem::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    *errors = read_text_file(error_file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramEntry, TheEditorRefusesToStartWithItsMessageAndExitCodeOne) {
    struct Case {
        const char* name;
        bool program_alone;      // the program copied into a folder without its resource package
        const char* package_here;
        const char* message;
    };
    const Case cases[] = {
        {"no display", false, nullptr, kNoGpuMessage},
        {"a damaged resource package", false, "not a package", kNoResourcesMessage},
        {"no resource package", true, nullptr, kNoResourcesMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_folder folder;
        test_kit::user_folders folders(folder);
        std::string program = VYR_EDITOR_PROGRAM;
        if (c.program_alone) {
            const std::string copy = folder.at("vyr_editor");
            std::filesystem::copy_file(program, copy);
            program = copy;
        }
        if (c.package_here) WriteFile(folder.at(kResourcePackageName), c.package_here);
        std::string errors;
        EXPECT_EQ(run_program(program, folder.path, &errors), kExitFailed);
        // The message box goes to standard error when there is no display to show it on.
        EXPECT_NE(errors.find(std::string(kMessageBoxTitle) + ": " + c.message), std::string::npos) << errors;
    }
}

// A package whose shader entry is missing or damaged is refused before anything is created, with
// the missing-package message and a line naming the entry.
TEST(ProgramEntry, TheEditorRefusesAPackageWithAMissingOrDamagedShader) {
    struct Case {
        const char* entry;
        const char* replacement; // null: the entry is left out
    };
    const Case cases[] = {{"vyr_ribbon_comp.spv", nullptr},
                          {"vyr_vertex.spv", "not SPIR-V at all"},
                          {"upsample_comp.spv", nullptr},
                          {"downsample_comp.spv", "not SPIR-V at all"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string bytes = package_without(c.entry, c.replacement);
        temporary_folder folder;
        test_kit::user_folders folders(folder);
        WriteFile(folder.at(kResourcePackageName), bytes);
        std::string errors;
        EXPECT_EQ(run_program(VYR_EDITOR_PROGRAM, folder.path, &errors), kExitFailed);
        EXPECT_NE(errors.find(std::string("the shader \"") + c.entry + "\" is missing or is not SPIR-V"), std::string::npos) << errors;
        EXPECT_NE(errors.find(std::string(kMessageBoxTitle) + ": " + kNoResourcesMessage), std::string::npos) << errors;
    }
}

} // namespace
