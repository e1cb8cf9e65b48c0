// The shape files of a folder library on disk, edited by hand between the editor's saves: an open
// adopts edited files with its notice, a folder save first takes the edits in (counting them in
// its notifications), a reload reads one shape again, the known shape files let a save tell the
// editor's own stale files from the user's, and every opened library holds the default shape.
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "app/composition.h"
#include "library/library_context.h"
#include "shape_files/shape_files.h"
#include "shapes/default_shape.h"
#include "shapes/shape_store.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/library_files_fixture.h"

namespace {

using namespace vyr_editor;
namespace fs = std::filesystem;

// An RGBA PNG of one colour.
std::string Png(uint32_t width, uint32_t height, uint8_t shade) {
    std::vector<uint8_t> rgba((size_t)width * height * 4, shade);
    vyr_vector_t<uint8_t> png = {};
    stbi_write_png_to_func(AppendPngBytes, &png, (int)width, (int)height, 4, rgba.data(), (int)width * 4);
    std::string bytes((const char*)png.data, png.size);
    png.free();
    return bytes;
}

uint64_t KeyOf(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The questions asked (their texts) and the answer each gets; empty: unanswered.
std::vector<std::string> g_shape_questions;
std::string g_shape_question_answer;

int answer_shape_question(const char*, const char* text, const char* const* answers, int count) {
    g_shape_questions.push_back(text);
    for (int i = 0; i < count; i++)
        if (g_shape_question_answer == answers[i]) return i;
    return -1;
}

class LibraryShapeFiles : public test_kit::LibraryFilesTest {
protected:
    void SetUp() override {
        LibraryFilesTest::SetUp();
        editor->app.dialogs.choose = answer_shape_question;
        g_shape_questions.clear();
        g_shape_question_answer.clear();
    }
    // A library of `shapes` PNG shapes of 16 x 16 pixels named "s<i>.png" and one effect whose
    // emitters use them in turn, open in the editor with its records prepared.
    void OpenPngLibrary(uint32_t shapes) {
        vyr_library_s* library = vyr_CreateLibrary();
        for (uint32_t i = 0; i < shapes; i++) {
            const std::string bytes = Png(16, 16, (uint8_t)(40 * i + 20));
            const std::string name = "s" + std::to_string(i) + ".png";
            const uint64_t key = test_kit::AddShape(library, name.c_str(), bytes.data(), bytes.size(), 16.0f, vyr_image_format_rgba_png);
            ParticleShape shape = {};
            shape.name = vyr_str_t<256>(name.c_str());
            shape.key = key;
            shape.frame_count = 1;
            shape.format = vyr_image_format_rgba_png;
            vyr__copy_data_to_stream(&shape.file_bytes, bytes.data(), bytes.size());
            editor->shapes.library_shapes.SetIndex(key, shape);
            keys.push_back(key);
        }
        test_kit::AddFullEffect(library, nullptr, "Fire", shapes, false, keys);
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        vyr__update_all_library_graphs(library);
        vyr__update_library_particle_shape_references(library, 0);
        editor->document.library = library;
        ReIndexRootParent(&editor->history, library);
    }
    // Saves the open library as a folder library at `path` as the Save Folder command does.
    void SaveFolder(const std::string& path) {
        PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
        editor->jobs.file_op_path = path;
        ASSERT_EQ(SaveEffectLibraryFolder(LibraryFilesContextOf(editor.get())), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
        ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
    }
    // Opens the library at `path` on the main thread.
    void Open(const std::string& path) {
        ASSERT_EQ(LoadEffectLibraryFromFile(LibraryFilesContextOf(editor.get()), path.c_str(), false), vyrFileResult_Done) << editor->ui.error_message;
    }
    // The shape keys the open library's emitters use, in the library's order.
    std::vector<uint64_t> EmitterShapeKeys() {
        std::vector<uint64_t> used;
        vyr__walk_library(editor->document.library, [&](vyr_effect_descriptor_s* descriptor) {
            if (descriptor->type == vyr_type_emitter) used.push_back(vyr__get_shared_emitter_properties(descriptor)->image_hash);
            return false;
        });
        return used;
    }
    // The titles and texts of the notifications posted since `first`.
    std::vector<std::string> NoticesSince(uint32_t first) {
        std::vector<std::string> notices;
        const vyr_vector_t<Notification>& list = editor->notifications.notifications;
        for (uint32_t i = first; i < list.size; i++) {
            const vyr_stream_s& message = list.data[i].message;
            notices.push_back(std::string(list.data[i].title.c_str()) + ": " + (message.data ? std::string(message.data) : std::string()));
        }
        return notices;
    }
    uint32_t NoticeCount() { return editor->notifications.notifications.size; }
    bool InEditorShapes(uint64_t key) { return editor->shapes.library_shapes.GetIndex(key) != VYR_NONE; }
    bool InLibraryShapes(uint64_t key) { return editor->document.library->particle_shapes.GetIndex(key) != VYR_NONE; }
    std::string ShapeFile(const std::string& library, uint32_t i) { return library + "/shapes/s" + std::to_string(i) + ".png"; }

    std::vector<uint64_t> keys;
};

TEST_F(LibraryShapeFiles, OpenAdoptsShapeFilesEditedOnDiskWithItsNotice) {
    OpenPngLibrary(2);
    const std::string path = folder.at("lib");
    SaveFolder(path);
    const std::string edited = Png(16, 16, 200);
    WriteFile(ShapeFile(path, 0), edited); // painted over in an image editor

    const uint32_t before = NoticeCount();
    Open(path);
    const std::vector<std::string> notices = NoticesSince(before);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "Shapes changed on disk: One or more shape images were edited outside the editor since the library was saved. Emitters now use "
              "the edited images; save to keep the change.");
    // The emitter of the edited shape draws the edited file, under its own key, in both maps.
    EXPECT_EQ(EmitterShapeKeys(), (std::vector<uint64_t>{KeyOf(edited), keys[1]}));
    ASSERT_TRUE(InEditorShapes(KeyOf(edited)));
    EXPECT_FALSE(InEditorShapes(keys[0]));
    const ParticleShape& shape = editor->shapes.library_shapes.data.data[editor->shapes.library_shapes.GetIndex(KeyOf(edited))];
    EXPECT_EQ(std::string(shape.file_bytes.data, shape.file_bytes.size), edited);
    // The folder is the known one, with the keys of what was opened.
    EXPECT_TRUE(FoldersMatch(editor->load_staging.known_shape_files.folder.c_str(), path.c_str()));
    EXPECT_NE(editor->load_staging.known_shape_files.keys.GetIndex(KeyOf(edited)), VYR_NONE);

    // A folder opened unchanged says nothing.
    SaveFolder(path);
    const uint32_t quiet = NoticeCount();
    Open(path);
    EXPECT_TRUE(NoticesSince(quiet).empty());
}

TEST_F(LibraryShapeFiles, OpenedAndImportedLibrariesHoldTheDefaultShape) {
    OpenPngLibrary(1);
    const std::string package = folder.at("lib.vyr");
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    editor->jobs.file_op_path = package;
    ASSERT_EQ(SaveEffectLibraryPackage(LibraryFilesContextOf(editor.get())), vyrFileResult_Done);
    ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
    const std::string text = TextOf(editor->document.library);

    Open(package);
    const uint64_t key = DefaultShapeKey();
    EXPECT_EQ(editor->document.default_shape_key, key);
    EXPECT_TRUE(InEditorShapes(key));
    ASSERT_TRUE(InLibraryShapes(key));
    const vyr_image_data_s& shape = editor->document.library->particle_shapes.data.data[editor->document.library->particle_shapes.GetIndex(key)];
    EXPECT_STREQ(shape.name.c_str(), kDefaultShapeName);
    EXPECT_EQ(shape.width, (float)kDefaultShapeSide);
    EXPECT_EQ(shape.height, (float)kDefaultShapeSide);
    EXPECT_EQ(shape.frame_count, 1.0f);
    EXPECT_EQ(vyr__detect_image_format(DefaultShapeFile().data(), DefaultShapeFile().size()), vyr_image_format_rgba_png);
    // Unused, it is not saved: the text is the one saved before.
    EXPECT_TRUE(TextOf(editor->document.library) == text);

    ASSERT_EQ(ImportEffectLibrary(LibraryFilesContextOf(editor.get()), package.c_str(), false), vyrFileResult_Done);
    EXPECT_EQ(editor->document.import_default_shape_key, key);
    EXPECT_NE(editor->shapes.import_shapes.GetIndex(key), VYR_NONE);
    EXPECT_NE(editor->document.import_library->particle_shapes.GetIndex(key), VYR_NONE);

    // In a library without shapes the emitters draw the default shape, which is then saved with them.
    vyr_library_s* bare = vyr_CreateLibrary();
    test_kit::AddFullEffect(bare, nullptr, "Bare", 1, false, {});
    vyr__reindex_library(bare);
    vyr__update_library_effect_paths(bare);
    const std::string bare_path = folder.at("bare.vyr");
    ASSERT_TRUE(vyr_SaveEffectLibraryPackage(bare, bare_path.c_str(), nullptr));
    vyr_FreeLibrary(bare);
    Open(bare_path);
    EXPECT_EQ(EmitterShapeKeys(), (std::vector<uint64_t>{key}));
    const std::string saved = TextOf(editor->document.library);
    EXPECT_NE(saved.find(kDefaultShapeName), std::string::npos);
}

TEST_F(LibraryShapeFiles, FolderSaveAdoptsEditsMadeSinceTheOpenAndCountsThem) {
    OpenPngLibrary(6);
    const std::string path = folder.at("lib");
    SaveFolder(path);
    Open(path);
    // Two repainted at their size, one repainted larger, one that is no image, one that holds the
    // bytes of another shape of the library (known bytes: not an edit), and one cut short (a PNG by
    // its header that does not decode).
    const std::string same_a = Png(16, 16, 201), same_b = Png(16, 16, 202), larger = Png(32, 24, 203);
    const std::string cut = Png(16, 16, 204).substr(0, 40);
    WriteFile(ShapeFile(path, 0), same_a);
    WriteFile(ShapeFile(path, 1), same_b);
    WriteFile(ShapeFile(path, 2), larger);
    WriteFile(ShapeFile(path, 3), "not an image at all");
    WriteFile(ShapeFile(path, 4), Png(16, 16, 20)); // shape 0's bytes as saved
    WriteFile(ShapeFile(path, 5), cut);

    const uint32_t before = NoticeCount();
    AdoptExternalShapeEdits(LibraryFilesContextOf(editor.get()));
    const std::vector<std::string> notices = NoticesSince(before);
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Shape updated from disk: 's2.png' was edited outside the editor and is now 32px x 24px",
                           "Shape not saved: 's3.png' was edited outside the editor but can't be read or laid out in its frame grid, so the file on disk "
                           "was kept. Import it again to use it.",
                           "Shape not saved: 's5.png' was edited outside the editor but can't be read or laid out in its frame grid, so the file on disk "
                           "was kept. Import it again to use it.",
                           "Shapes updated from disk: 2 shapes were edited outside the editor, so the library now uses the edited images",
                       }));
    EXPECT_TRUE(editor->document.library->unsaved_changes);
    EXPECT_EQ(EmitterShapeKeys(), (std::vector<uint64_t>{KeyOf(same_a), KeyOf(same_b), KeyOf(larger), keys[3], keys[4], keys[5]}));

    // The save then writes the adopted bytes back as they are and keeps the unreadable files. The
    // one file it would write over (the copy of a known shape put in place of shape 4 by another
    // program) is asked about first; replaced, it holds shape 4 again.
    g_shape_question_answer = "Replace It";
    SaveFolder(path);
    ASSERT_EQ(g_shape_questions.size(), 1u);
    EXPECT_NE(g_shape_questions[0].find("(shapes/s4.png)"), std::string::npos) << g_shape_questions[0];
    EXPECT_EQ(ReadFile(ShapeFile(path, 4)), Png(16, 16, 180));
    EXPECT_EQ(ReadFile(ShapeFile(path, 0)), same_a);
    EXPECT_EQ(ReadFile(ShapeFile(path, 2)), larger);
    EXPECT_EQ(ReadFile(ShapeFile(path, 3)), "not an image at all");
    EXPECT_EQ(ReadFile(ShapeFile(path, 5)), cut);

    // One edit alone is named; the unreadable file is told of again while it is there.
    const std::string again = Png(16, 16, 99);
    WriteFile(ShapeFile(path, 1), again);
    const uint32_t one = NoticeCount();
    AdoptExternalShapeEdits(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(NoticesSince(one), (std::vector<std::string>{notices[1], notices[2],
                                     "Shape updated from disk: 's1.png' was edited outside the editor, so the library now uses the edited image"}));

    // A library that is not the known folder's adopts nothing.
    const std::string copy = folder.at("copy");
    fs::copy(path, copy, fs::copy_options::recursive);
    editor->document.library->file_path.SetText(copy.c_str());
    WriteFile(ShapeFile(copy, 0), Png(16, 16, 77));
    const uint32_t none = NoticeCount();
    AdoptExternalShapeEdits(LibraryFilesContextOf(editor.get()));
    EXPECT_TRUE(NoticesSince(none).empty());
}

TEST_F(LibraryShapeFiles, ReloadingAShapeSaysWhatItFound) {
    // Files whose headers the library takes (a PNG or a BC7 KTX2 file) but the editor can't decode.
    std::vector<uint8_t> srgb = ktx2_test::ShapeFile(vyr_image_format_rgba_bc7, 16, 16, 1, false);
    ktx2_test::PutU32(&srgb, ktx2_test::kVkFormat, 146); // BC7 in sRGB
    const std::string srgb_bc7(srgb.begin(), srgb.end());
    const std::vector<uint8_t> ktx2 = ktx2_test::ShapeFile(vyr_image_format_rgba_bc7, 16, 16, 1, false);
    const std::string half_ktx2(ktx2.begin(), ktx2.begin() + ktx2.size() / 2);
    const std::string whole_png = Png(16, 16, 152), half_png = whole_png.substr(0, whole_png.size() / 2);
    const std::string unreadable = "Shape not reloaded: 's0.png' on disk can't be read or laid out in its frame grid. Import it again to use it.";
    struct Case {
        const char* what;
        int shade;              // the file's new colour; -1 leaves it, -2 removes it, -3 writes `file`, -4 copies shape 1's file
        uint32_t width, height;
        const char* notice;     // null: no notification
        const std::string* file;
    };
    const Case cases[] = {
        {"unchanged", -1, 0, 0, "Shape unchanged: 's0.png' is already the same as its file on disk", nullptr},
        {"repainted", 150, 16, 16, "Shape reloaded: 's0.png' was reloaded from disk", nullptr},
        {"resized", 151, 32, 8, "Shape reloaded: 's0.png' was reloaded from disk and is now 32px x 8px", nullptr},
        {"removed", -2, 0, 0, "Shape not reloaded: 's0.png' has no file in the library's shapes folder yet. Save the library first.", nullptr},
        {"another shape's file", -4, 0, 0, nullptr, nullptr},
    };
    const std::string no_image = "no image";
    const Case unread[] = {
        {"no image", -3, 0, 0, unreadable.c_str(), &no_image},
        {"BC7 sRGB KTX2", -3, 0, 0, unreadable.c_str(), &srgb_bc7},
        {"KTX2 cut in half", -3, 0, 0, unreadable.c_str(), &half_ktx2},
        {"PNG cut in half", -3, 0, 0, unreadable.c_str(), &half_png},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(unread), std::end(unread));
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        keys.clear();
        ReleaseDocument(&editor->document, &editor->load_staging);
        FreeAllUserData(&editor->history);
        ClearShapes(&editor->shapes.library_shapes, nullptr);
        OpenPngLibrary(2);
        const std::string path = folder.at(std::string("reload ") + c.what);
        SaveFolder(path);
        const std::string saved = ReadFile(ShapeFile(path, 0));
        std::string bytes = saved;
        if (c.shade >= 0) bytes = Png(c.width, c.height, (uint8_t)c.shade);
        if (c.shade == -3) bytes = *c.file;
        if (c.shade == -4) bytes = ReadFile(ShapeFile(path, 1));
        if (c.shade == -2) fs::remove(ShapeFile(path, 0));
        else WriteFile(ShapeFile(path, 0), bytes);

        const uint32_t before = NoticeCount();
        TakeUnreadableShapeCount();
        editor->shapes.shapes_to_reload.push_back(keys[0]);
        ReloadQueuedShapes(LibraryFilesContextOf(editor.get()));
        EXPECT_EQ(editor->shapes.shapes_to_reload.size, 0u);
        const std::vector<std::string> notices = NoticesSince(before);
        if (c.notice) EXPECT_EQ(notices, (std::vector<std::string>{c.notice}));
        else EXPECT_TRUE(notices.empty());

        const bool adopted = c.shade >= 0 || c.shade == -4;
        const uint64_t now = adopted ? KeyOf(bytes) : keys[0];
        EXPECT_EQ(EmitterShapeKeys(), (std::vector<uint64_t>{now, keys[1]}));
        EXPECT_TRUE(InEditorShapes(now) && InLibraryShapes(now));
        if (adopted) { EXPECT_FALSE(InEditorShapes(keys[0]) || InLibraryShapes(keys[0])); }
        EXPECT_EQ(editor->shapes.library_shapes.size(), c.shade == -4 ? 1u : 2u);
        if (!adopted) {
            // The shape is the one it was: its file, and the library's record of its format and size.
            const uint32_t kept_index = editor->shapes.library_shapes.GetIndex(keys[0]);
            vyr_library_s* library = editor->document.library;
            const uint32_t record_index = library->particle_shapes.GetIndex(keys[0]);
            EXPECT_TRUE(kept_index != VYR_NONE && record_index != VYR_NONE);
            if (kept_index == VYR_NONE || record_index == VYR_NONE) continue;
            const ParticleShape& kept = editor->shapes.library_shapes.data.data[kept_index];
            EXPECT_EQ(std::string(kept.file_bytes.data, kept.file_bytes.size), saved);
            const vyr_image_data_s& record = library->particle_shapes.data.data[record_index];
            EXPECT_EQ(record.format, (uint32_t)vyr_image_format_rgba_png);
            EXPECT_EQ(record.width, 16.0f);
            EXPECT_EQ(TakeUnreadableShapeCount(), 0u) << "no blank image was made of it";
        }
        if (c.shade >= 0) {
            // The new pixels are decoded: the shape's image is the file's, and the library's record points at it.
            const ParticleShape& shape = editor->shapes.library_shapes.data.data[editor->shapes.library_shapes.GetIndex(now)];
            ASSERT_NE(shape.image, nullptr);
            EXPECT_EQ(shape.image->frame_width, c.width);
            EXPECT_EQ(shape.image->frame_height, c.height);
            ASSERT_NE(shape.image->bitmap.data, nullptr) << "pending upload (no device here)";
            EXPECT_EQ(shape.image->bitmap.data[0], (uint8_t)c.shade);
            vyr_library_s* library = editor->document.library;
            EXPECT_EQ(library->particle_shapes.data.data[library->particle_shapes.GetIndex(now)].image, (void*)shape.image->regions);
        }
    }
}

TEST_F(LibraryShapeFiles, KnownShapeFilesLetASaveRemoveItsOwnStaleFilesOnly) {
    OpenPngLibrary(2);
    const std::string path = folder.at("lib");
    SaveFolder(path);
    Open(path);
    // The user drops a file of their own into "shapes"; shape 1 is then dropped from the library.
    const std::string own = path + "/shapes/mine.png";
    WriteFile(own, Png(4, 4, 9));
    vyr_library_s* library = editor->document.library;
    vyr__get_shared_emitter_properties(library->effects.data[0]->children.data[1])->image_hash = keys[0];
    vyr__remove_library_shape(library, keys[1]);
    vyr__update_library_particle_shape_references(library, DefaultShapeKey());
    editor->shapes.library_shapes.data.data[editor->shapes.library_shapes.GetIndex(keys[1])].file_bytes.Free();
    editor->shapes.library_shapes.Remove(keys[1]);

    SaveFolder(path);
    EXPECT_FALSE(fs::exists(ShapeFile(path, 1))) << "the editor's own file of a shape it no longer has stays behind";
    EXPECT_TRUE(fs::exists(own)) << "a file the editor never wrote was removed";
    EXPECT_TRUE(fs::exists(ShapeFile(path, 0)));
    EXPECT_EQ(editor->load_staging.known_shape_files.keys.GetIndex(keys[1]), VYR_NONE);
}

TEST_F(LibraryShapeFiles, AuthorNotesGoThroughThePackageAndBackToTheirRecords) {
    OpenPngLibrary(2);
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* effect = library->effects.data[0];
    vyr_effect_descriptor_s* emitter = effect->children.data[1];
    const std::string effect_notes = "# Fire\nBurns for *two* seconds.\n", emitter_notes = "Sparks only.";
    vyr__copy_data_to_stream(&GetEmitterData(&editor->history, effect)->author_notes, effect_notes.data(), effect_notes.size());
    vyr__copy_data_to_stream(&GetEmitterData(&editor->history, emitter)->author_notes, emitter_notes.data(), emitter_notes.size());
    const uint64_t effect_hash = effect->path_hash, emitter_hash = emitter->path_hash;

    const std::string package = folder.at("notes.vyr");
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(editor->jobs.save_sources.notes.size(), 2u);
    editor->jobs.file_op_path = package;
    ASSERT_EQ(SaveEffectLibraryPackage(LibraryFilesContextOf(editor.get())), vyrFileResult_Done);
    ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);

    MenuNew(LibraryFilesContextOf(editor.get()));
    Open(package);
    library = editor->document.library;
    effect = library->effects.data[0];
    emitter = effect->children.data[1];
    ASSERT_EQ(effect->path_hash, effect_hash);
    ASSERT_EQ(emitter->path_hash, emitter_hash);
    const EmitterData* effect_data = GetEmitterData(&editor->history, effect);
    const EmitterData* emitter_data = GetEmitterData(&editor->history, emitter);
    ASSERT_TRUE(effect_data && emitter_data);
    EXPECT_EQ(std::string(effect_data->author_notes.data, effect_data->author_notes.size), effect_notes);
    EXPECT_EQ(std::string(emitter_data->author_notes.data, emitter_data->author_notes.size), emitter_notes);
    EXPECT_TRUE(effect_data->notes_shown && emitter_data->notes_shown);
    const EmitterData* other = GetEmitterData(&editor->history, effect->children.data[0]);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->author_notes.size, 0u);

    // Imported from another library, an effect brings its notes and its emitters' along.
    ASSERT_EQ(ImportEffectLibrary(LibraryFilesContextOf(editor.get()), package.c_str(), false), vyrFileResult_Done);
    ASSERT_NE(editor->document.import_library, nullptr);
    vyr_effect_descriptor_s* source = editor->document.import_library->effects.data[0];
    QueueTreeTask(&editor->document.tree_edits, TreeTask_ImportEffect, source->path_hash, 0, 0);
    LibraryCommand<MoveThings>(editor.get());
    ASSERT_EQ(library->effects.size, 2u);
    vyr_effect_descriptor_s* imported = library->effects.data[1];
    ASSERT_NE(imported, effect);
    const EmitterData* imported_data = GetEmitterData(&editor->history, imported);
    const EmitterData* imported_emitter = GetEmitterData(&editor->history, imported->children.data[1]);
    ASSERT_TRUE(imported_data && imported_emitter);
    EXPECT_EQ(std::string(imported_data->author_notes.data, imported_data->author_notes.size), effect_notes);
    EXPECT_EQ(std::string(imported_emitter->author_notes.data, imported_emitter->author_notes.size), emitter_notes);
    EXPECT_TRUE(imported_data->notes_shown);
    effect = library->effects.data[0];

    // A hidden (cut) effect's notes are saved although the effect is not in the text.
    effect->common.state_flags |= VYR_STATE_HIDDEN;
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(editor->jobs.save_sources.notes.size(), 4u);
}

TEST_F(LibraryShapeFiles, FolderSaveAsksForTheRoomItsFilesTake) {
    OpenPngLibrary(2);
    const std::string path = folder.at("lib");
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    const uint64_t fresh = FolderSaveBytesNeeded(editor->document.library, editor->jobs.save_sources, path);
    SaveFolder(path);
    uint64_t written = 0, largest = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file()) {
            written += entry.file_size();
            largest = std::max<uint64_t>(largest, entry.file_size());
        }
    // A new folder needs every file and room for the largest beside it; the same files again only that room.
    EXPECT_EQ(fresh, written + largest);
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    EXPECT_EQ(FolderSaveBytesNeeded(editor->document.library, editor->jobs.save_sources, path), largest);
    // A file cut short on disk is counted by what it grows back.
    const uint64_t shape_size = ReadFile(ShapeFile(path, 0)).size();
    WriteFile(ShapeFile(path, 0), "x");
    EXPECT_EQ(FolderSaveBytesNeeded(editor->document.library, editor->jobs.save_sources, path), largest + shape_size - 1);
}

// A file system that has less room than a folder save needs: nothing is written, the folder as it
// was stays, the save fails with the reason; with exactly the room needed the save goes through.
uint64_t g_free_bytes = 0;
bool small_file_system(const char*, uint64_t* bytes) {
    *bytes = g_free_bytes;
    return true;
}

TEST_F(LibraryShapeFiles, AFolderSaveRefusesATooFullFileSystemAndWritesNothing) {
    OpenPngLibrary(2);
    const std::string path = folder.at("lib");
    SaveFolder(path);
    const std::string text_before = ReadFile(path + "/effects.txt");
    const std::string shape_before = ReadFile(ShapeFile(path, 1));
    // A third shape to write and a longer library text.
    vyr_library_s* library = editor->document.library;
    const std::string bytes = Png(64, 64, 200);
    const uint64_t key = test_kit::AddShape(library, "s2.png", bytes.data(), bytes.size(), 64.0f, vyr_image_format_rgba_png);
    ParticleShape shape = {};
    shape.name = vyr_str_t<256>("s2.png");
    shape.key = key;
    shape.frame_count = 1;
    shape.format = vyr_image_format_rgba_png;
    vyr__copy_data_to_stream(&shape.file_bytes, bytes.data(), bytes.size());
    editor->shapes.library_shapes.SetIndex(key, shape);
    vyr__get_shared_emitter_properties(library->effects.data[0]->children.data[0])->image_hash = key;
    vyr__set_effect_name(library->effects.data[0], "A fire with a much longer name than it had");
    vyr__update_library_particle_shape_references(library, 0);

    editor->app.free_bytes_at = small_file_system;
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    const uint64_t needed = FolderSaveBytesNeeded(editor->document.library, editor->jobs.save_sources, path);
    ASSERT_GT(needed, 0u);
    g_free_bytes = needed - 1;
    editor->jobs.file_op_path = path;
    EXPECT_EQ(SaveEffectLibraryFolder(LibraryFilesContextOf(editor.get())), vyrFileResult_Failed);
    EXPECT_NE(std::string(editor->jobs.folder_save_error.c_str()).find("does not have enough free space"), std::string::npos)
        << editor->jobs.folder_save_error.c_str();
    EXPECT_EQ(ReadFile(path + "/effects.txt"), text_before);
    EXPECT_EQ(ReadFile(ShapeFile(path, 1)), shape_before);
    EXPECT_FALSE(fs::exists(path + "/shapes/s2.png"));

    g_free_bytes = needed;
    PrepareLibrarySave(LibraryFilesContextOf(editor.get()));
    editor->jobs.file_op_path = path;
    EXPECT_EQ(SaveEffectLibraryFolder(LibraryFilesContextOf(editor.get())), vyrFileResult_Done) << editor->jobs.folder_save_error.c_str();
    ApplySaveOutcome(&editor->jobs, &editor->document, &editor->load_staging, editor->shapes);
    EXPECT_TRUE(fs::exists(path + "/shapes/s2.png"));
    EXPECT_NE(ReadFile(path + "/effects.txt"), text_before);
    editor->app.free_bytes_at = FreeBytesAt;
}

TEST_F(LibraryShapeFiles, SaveAsFolderStartsBesideTheLibrary) {
    const std::string existing = folder.at("existing");
    fs::create_directories(existing);
    struct Case {
        std::string path;
        std::string start;
    };
    const Case cases[] = {
        {"", "/default/"},
        {existing, existing},
        {"/work/fx/Fire.vyr", "/work/fx/Fire"},
        {"/work/fx/Fire.effects.vyr", "/work/fx/Fire.effects"},
        {"/work/fx/.vyr", "/work/fx/library"},
        {"/work/fx/nul.vyr", "/work/fx/_nul"},
        {"Fire.vyr", "Fire"},
    };
    AllowLibraries();
    vyr_library_s* library = vyr_CreateLibrary();
    for (const Case& c : cases) {
        library->file_path.SetText(c.path.c_str());
        library->has_file = !c.path.empty();
        EXPECT_EQ(SaveAsFolderStartFolder(library, "/default/"), c.start) << c.path;
    }
    vyr_FreeLibrary(library);
}

// An opened library's shape files become images of the editor's shape store through the shape
// loader: every shape (the default one too) has its image, the library's record points at that
// image's regions, and an image added afterwards through the import dialog reads the same way.
TEST_F(LibraryShapeFiles, OpenGivesEveryShapeAnImageOfTheEditorsStore) {
    OpenPngLibrary(2);
    const std::string path = folder.at("lib");
    SaveFolder(path);
    Open(path);
    const vyr_storage_map_t<ParticleShape>& shapes = editor->shapes.library_shapes;
    ASSERT_EQ(shapes.data.size, 3u); // two PNG shapes and the default shape
    for (const ParticleShape& shape : shapes.data) {
        ASSERT_NE(shape.image, nullptr) << shape.name.c_str();
        EXPECT_EQ(shape.image->store, &editor->shapes.library_shape_images);
        EXPECT_EQ(shape.region, shape.image->regions);
        const uint32_t index = editor->document.library->particle_shapes.GetIndex(shape.key);
        ASSERT_NE(index, VYR_NONE);
        EXPECT_EQ(editor->document.library->particle_shapes.data.data[index].image, (void*)shape.image->regions);
    }
    EXPECT_EQ(editor->shapes.library_shape_images.images.size, 3u);
    // The 16 x 16 PNGs decoded whole.
    const ParticleShape& first = shapes.data.data[shapes.GetIndex(keys[0])];
    EXPECT_EQ(first.image->frame_width, 16u);
    EXPECT_EQ(first.image->frame_height, 16u);
}

} // namespace
