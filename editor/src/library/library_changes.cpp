// A library changed on disk by another program (a second editor on the same library, a text editor
// on a folder library's "effects.txt", a copy put in its place): the editor stamps the library's
// files when it loads or saves them, and a save that would write over files no longer as stamped
// asks first (Save As, Replace It or Cancel) and writes nothing until answered. Files are told
// apart by device and inode, not by the text of their paths: a path with a separator at its end,
// or a link, names the same library. A folder save writes over "effects.txt" and over the shape
// files holding shapes the editor knows; a shape file changed to bytes it does not know is kept by
// the save (and adopted before it), so only the others count.
#include "library/library.h"

#include <dirent.h>
#include <stdio.h>
#include <strings.h>

#include <string>
#include <vector>

#include "jobs/jobs.h"
#include "library/library_files_context.h"
#include "platform/file_paths.h"

namespace vyr_editor {

constexpr const char* kEffectsText = "effects.txt";
constexpr const char* kShapesFolderName = "shapes";
constexpr size_t kChangesListed = 4; // changed files the question names; the rest are counted
constexpr const char* const kChangedAnswers[] = {"Save As...", "Replace It", "Cancel"};

// The shape files of `folder`'s "shapes" folder, stamped (links followed; anything but a regular file left out).
static std::vector<std::pair<std::string, FileStamp>> stamp_shape_files(const std::string& folder) {
    std::vector<std::pair<std::string, FileStamp>> files;
    const std::string shapes = folder + "/" + kShapesFolderName;
    DIR* dir = opendir(shapes.c_str());
    if (!dir) return files;
    while (const dirent* item = readdir(dir)) {
        const FileStamp stamp = StampFile((shapes + "/" + item->d_name).c_str(), false);
        if (stamp.exists) files.push_back({item->d_name, stamp});
    }
    closedir(dir);
    return files;
}

LibraryFileStamps StampLibraryFiles(const std::string& path, bool hash) {
    LibraryFileStamps stamps;
    if (path.empty()) return stamps;
    stamps.path = path;
    stamps.folder = vyr_PathIsFolder(path.c_str());
    stamps.file = StampFile(stamps.folder ? (path + "/" + kEffectsText).c_str() : path.c_str(), hash);
    if (stamps.folder) stamps.shape_files = stamp_shape_files(path);
    return stamps;
}

LibraryFileStamps StampLoadedLibrary(const std::string& path, const LibraryFileStamps& before) {
    LibraryFileStamps stamps = StampLibraryFiles(path, true);
    // Written while it was read: what was read is not what is there, so the next save asks.
    stamps.settled = SameFileStamp(before.file, stamps.file);
    return stamps;
}

// The stamp recorded for a shape file; null when it was not there.
static const FileStamp* recorded_shape_file(const LibraryFileStamps& stamps, const char* name) {
    for (const std::pair<std::string, FileStamp>& file : stamps.shape_files)
        if (file.first == name) return &file.second;
    return nullptr;
}

// Whether the save has the bytes of the shape of `key` to write (without them it keeps the file there).
static bool has_shape_bytes(const LibrarySaveSources& sources, uint64_t key) {
    for (const vyr_shape_bytes_s& shape : sources.shapes)
        if (shape.key == key) return shape.bytes != nullptr;
    return false;
}

// The shape files of the folder changed since they were stamped that the folder save would write
// over or remove, as "shapes/<name>".
static void changed_shape_files(const LibraryFilesContext& context, const std::string& folder, std::vector<std::string>* changes) {
    const LibrarySaveSources& sources = context.jobs->save_sources;
    vyr_library_s* library = context.document->library;
    vyr_library_save_info_s info = SaveInfo(sources, false);
    const bool keeps_unknown = FoldersMatch(folder.c_str(), sources.known_folder.c_str());
    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_NameShapeFiles(library, &info, &names);
    for (const std::pair<std::string, FileStamp>& file : stamp_shape_files(folder)) {
        const char* name = file.first.c_str();
        const FileStamp* recorded = recorded_shape_file(sources.stamps, name);
        if (recorded && SameFileStamp(*recorded, file.second)) continue;
        const FileStamp now = StampFile((folder + "/" + kShapesFolderName + "/" + name).c_str(), true);
        if (!now.exists || now.size == 0) continue; // an empty file holds nothing to lose
        const vyr_package_entry_name_s* written = nullptr;
        bool named_otherwise = false; // a name of the save in other letter case: neither written nor removed
        for (const vyr_package_entry_name_s& entry : names) {
            if (strcmp(entry.name.c_str(), name) == 0) written = &entry;
            else if (strcasecmp(entry.name.c_str(), name) == 0) named_otherwise = true;
        }
        bool lost = false;
        if (written) {
            const bool kept = (keeps_unknown && !vyr_IsLibraryShapeKey(library, &info, now.hash)) || !has_shape_bytes(sources, written->key);
            lost = now.hash != written->key && !kept;
        } else if (!named_otherwise) {
            lost = vyr_IsLibraryShapeKey(library, &info, now.hash); // a stale shape file the save removes
        }
        if (lost) changes->push_back(std::string(kShapesFolderName) + "/" + name);
    }
    names.free();
}

std::vector<std::string> LibraryChangesOnDisk(const LibraryFilesContext& context, const std::string& target, bool folder) {
    std::vector<std::string> changes;
    const LibraryFileStamps& stamps = context.jobs->save_sources.stamps;
    if (stamps.path.empty() || target.empty() || stamps.folder != folder) return changes;
    if (folder) {
        // The library's own folder, by device and inode.
        if (!FoldersMatch(target.c_str(), stamps.path.c_str())) return changes;
        const FileStamp now = StampFile((target + "/" + kEffectsText).c_str(), true);
        if (now.exists && (!stamps.settled || !SameFileStamp(now, stamps.file))) changes.push_back(kEffectsText);
        changed_shape_files(context, target, &changes);
        return changes;
    }
    const FileStamp now = StampFile(target.c_str(), true);
    if (!now.exists) return changes; // nothing there to lose
    // The library's own file: where its path now leads, or the very file it loaded or last wrote.
    const bool own = FoldersMatch(target.c_str(), stamps.path.c_str()) || (now.device == stamps.file.device && now.inode == stamps.file.inode);
    if (own && (!stamps.settled || !SameFileStamp(now, stamps.file))) changes.push_back(GetFileFromPath(target.c_str()).c_str());
    return changes;
}

ChangedLibraryAnswer AskAboutLibraryChanges(const LibraryFilesContext& context, const std::string& target, const std::vector<std::string>& changes) {
    std::string list;
    for (size_t i = 0; i < changes.size() && i < kChangesListed; i++) list += (i ? ", " : "") + changes[i];
    if (changes.size() > kChangesListed) list += " and " + std::to_string(changes.size() - kChangesListed) + " more";
    const std::string name = GetFileFromPath(WithoutTrailingSeparators(target.c_str()).c_str()).c_str();
    const std::string text = "\"" + name + "\" was changed on disk by another program since this editor opened or saved it (" + list +
                             "). Saving now would write over those changes.\n\nSave As... keeps it as it is and saves this library under "
                             "another name. Replace It writes this library over it.";
    printf("%s: %s\n", kLibraryChangedTitle, target.c_str());
    fflush(stdout);
    const int answer = ChooseAnswer(*context.seams.dialogs, kLibraryChangedTitle, text.c_str(), kChangedAnswers, 3);
    return answer < 0 ? ChangedLibrary_Cancel : (ChangedLibraryAnswer)answer;
}

} // namespace vyr_editor
