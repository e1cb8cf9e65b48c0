// The recovery snapshot of the open library, taken on the main thread a few root items a frame: the
// library text of each visible root item is written once and kept while no edit through the door
// changes that item (the door notes each edit's root items, EditedSince), so the snapshot's text is
// the library as it stood at the frame that completes it, as if it had been written whole then. That
// frame adds the text's head (the version lines and the shapes section) and end line, and copies the
// saved shapes' names and file bytes; the recovery thread makes the package of it all.
#include "library/library.h"

#include <chrono>

#include "document/document.h"
#include "document/history.h"
#include "jobs/jobs.h"
#include "library/library_files_context.h"

namespace vyr_editor {

namespace {

using Clock = std::chrono::steady_clock;

// Frames a snapshot goes on for at most (about ten seconds at 60 a second): past them it is completed
// in the frame, so that edits that keep changing items already written (a library command changes
// them all) cannot put the recovery save off for good.
constexpr uint32_t kMostSnapshotFrames = 600;

// A piece of the text that stands: written for this root item, and no edit changed the item since.
bool piece_stands(const LibraryFilesContext& context, const vyr_effect_descriptor_s* root, const RecoveryBuild::Piece* piece) {
    return piece && piece->text && piece->key == DescriptorKey(root) && !EditedSince(context.document, context.history, root, piece->written_at);
}

// The rest of the snapshot, taken once every item's text stands: the head, the pieces in the roots'
// order, the end line, and the saved shapes' names and bytes. The build's pieces move into it.
RecoverySnapshot* complete(const LibraryFilesContext& context, RecoveryBuild* build) {
    vyr_library_s* library = context.document->library;
    const LibrarySaveSources sources = GatherSaveSources(*context.shapes, context.document->default_shape_key);
    const vyr_library_save_info_s info = SaveInfo(sources, true);
    RecoverySnapshot* snapshot = new RecoverySnapshot;
    snapshot->library_version = library->library_version;
    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_MakePackageEntryNames(library, &info, &names);
    snapshot->names.assign(names.data, names.data + names.size);
    names.free();

    vyr_stream_s* head = vyr_CreateStream();
    bool ok = head && vyr_StreamLibraryHead(library, snapshot->names.data(), (uint32_t)snapshot->names.size(), &info, head);
    snapshot->text.push_back(head);
    for (uint32_t i = 0; i < library->effects.size && ok; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (vyr_IsDescriptorHidden(root)) continue;
        auto piece = build->pieces.find(root);
        snapshot->text.push_back(piece->second.text);
        piece->second.text = nullptr;
    }
    vyr_stream_s* end = vyr_CreateStream();
    ok = ok && end && vyr_StreamLibraryEnd(end);
    snapshot->text.push_back(end);

    // Copies of the saved shapes' files, in the names' order.
    snapshot->shape_files.resize(snapshot->names.size());
    for (size_t s = 0; s < snapshot->names.size(); s++) {
        const uint64_t key = snapshot->names[s].key;
        for (const vyr_shape_bytes_s& bytes : sources.shapes) {
            if (bytes.key != key || !bytes.bytes) continue;
            snapshot->shape_files[s].assign((const char*)bytes.bytes, (const char*)bytes.bytes + bytes.size);
            break;
        }
    }
    for (size_t s = 0; s < snapshot->names.size(); s++) {
        const std::vector<char>& file = snapshot->shape_files[s];
        snapshot->shapes.push_back({snapshot->names[s].key, file.empty() ? nullptr : file.data(), (uint64_t)file.size()});
    }
    DropRecoveryBuild(build);
    if (ok) return snapshot;
    FreeRecoverySnapshot(snapshot);
    return nullptr;
}

} // namespace

RecoverySnapshot* ContinueRecoverySnapshot(const LibraryFilesContext& context, RecoveryBuild* build, double budget_ms, bool* failed) {
    *failed = false;
    vyr_library_s* library = context.document->library;
    if (!library) {
        DropRecoveryBuild(build);
        *failed = true;
        return nullptr;
    }
    build->library = library;
    if (++build->frames > kMostSnapshotFrames) budget_ms = 1e300;
    const Clock::time_point start = Clock::now();
    bool wrote = false, stands = true;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (vyr_IsDescriptorHidden(root)) continue;
        RecoveryBuild::Piece& piece = build->pieces[root];
        if (piece_stands(context, root, &piece)) continue;
        if (wrote && std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= budget_ms) {
            stands = false; // the next frame goes on
            break;
        }
        if (!piece.text) piece.text = vyr_CreateStream();
        if (!piece.text) {
            DropRecoveryBuild(build);
            *failed = true;
            return nullptr;
        }
        piece.text->Free();
        piece.key = DescriptorKey(root);
        piece.written_at = context.document->edit_count;
        if (!vyr_StreamEffects(root, library, piece.text)) {
            DropRecoveryBuild(build);
            *failed = true;
            return nullptr;
        }
        wrote = true;
    }
    if (!stands) return nullptr;
    RecoverySnapshot* snapshot = complete(context, build);
    *failed = snapshot == nullptr;
    return snapshot;
}

RecoverySnapshot* BuildRecoverySnapshot(const LibraryFilesContext& context) {
    RecoveryBuild build;
    bool failed = false;
    return ContinueRecoverySnapshot(context, &build, 1e300, &failed);
}

} // namespace vyr_editor
