// The recovery snapshot taken a root item a frame while the user edits between the frames: what it
// holds is the library text as the frame that completes it leaves the library, whatever the edits
// changed of the items whose text was written before (a value of an emitter handed to the door, a
// root renamed by a library command, which may change any item), over seeded random sessions. With
// values edited only, it completes once every item's text stands; with library commands among the
// edits as well, each of which has every item written again, it completes at its bound of frames.
#include <stdio.h>

#include <random>
#include <string>

#include "app/composition.h"
#include "interface/widget_edits.h"
#include "jobs/jobs.h"
#include "support/editor/effect_builder.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;

class RecoverySnapshotFrames : public test_kit::LibraryFilesTest, public ::testing::WithParamInterface<uint32_t> {};

// The snapshot's text pieces joined, as the recovery thread joins them.
std::string JoinedText(const RecoverySnapshot& snapshot) {
    std::string text;
    for (const vyr_stream_s* piece : snapshot.text) {
        if (!piece || !piece->size) continue;
        text.append(piece->data, (size_t)(piece->data[piece->size - 1] == 0 ? piece->size - 1 : piece->size));
    }
    return text;
}

TEST_P(RecoverySnapshotFrames, TheSnapshotHoldsTheLibraryAsTheFrameThatCompletesItLeavesIt) {
    OpenEveryTagLibrary(12, 2);
    vyr_library_s* library = editor->document.library;
    test_kit::DeriveAsLoaded(library); // the emitters' states and compute nodes as an opened library holds them
    blocks_before += test_kit::LayOutComputeNodes();
    const EditContext door = EditContextOf(editor.get());
    // The records a load makes: an item without one counts as changed by every edit.
    ReIndexRootParent(&editor->history, library);
    CreateInitialCommits(door, library);
    std::mt19937 random(GetParam());
    const bool commands = GetParam() % 2 == 1;
    RecoveryBuild build;
    RecoverySnapshot* snapshot = nullptr;
    bool failed = false;
    uint32_t frames = 0, edits = 0;
    char text[64];
    while (!snapshot && !failed && frames < 1000) {
        // No time to spare: one root item's text a frame.
        snapshot = ContinueRecoverySnapshot(LibraryFilesContextOf(editor.get()), &build, 0.0, &failed);
        frames++;
        // An edit every other frame or so, fewer than the items written, of an item written already
        // (they are written in order); with commands, one every frame, every other one a command.
        for (uint32_t e = commands ? 1 : random() % 2; !snapshot && e > 0; e--, edits++) {
            const uint32_t written = frames < library->effects.size ? frames : library->effects.size;
            vyr_effect_descriptor_s* root = library->effects.data[random() % written];
            if (commands && random() % 2 == 0) {
                snprintf(text, sizeof text, "Renamed %u", edits);
                ApplyLibraryEdit(door, LibraryEdit(EditShow_None), [&] {
                    vyr__set_effect_name(root, text);
                    vyr__update_library_effect_paths(library); // the paths follow the name, as a rename in the tree makes them
                    return true;
                });
            } else if (root->children.size) {
                snprintf(text, sizeof text, "%u", 1 + random() % 500);
                ApplyPropertyValue(door, root->children.data[random() % root->children.size], "spawn_amount", text, vyr_change_tier_refresh);
            }
        }
    }
    ASSERT_NE(snapshot, nullptr);
    EXPECT_GT(frames, 6u) << "the snapshot was not taken a root item a frame";
    if (commands) EXPECT_LE(frames, 601u) << "edits put the snapshot off past its bound";
    else EXPECT_LT(frames, 200u) << "an item's text was written again though no edit changed it";
    EXPECT_GE(edits, 3u);
    EXPECT_TRUE(JoinedText(*snapshot) == TextOf(library)) << "seed " << GetParam() << ": the snapshot's text is not the library's";
    EXPECT_EQ(build.library, nullptr) << "the build is empty again";
    FreeRecoverySnapshot(snapshot);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecoverySnapshotFrames, ::testing::Range(0u, 4u));

} // namespace
