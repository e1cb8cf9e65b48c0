// The library refresh against a library saved on disk (as a package and as a folder) and saved again
// between refreshes: an equal version does nothing, a newer effect is rebuilt in place, missing
// effects are counted once, new folders and effects are added (a folder path naming a live effect
// is not), shapes come and go, a new shape whose file cannot be read is reported, templates are
// rebuilt or marked for deletion. And the faults: unreadable or damaged files change nothing, shape
// names from disk never lead out of the library folder, a refresh that loses a shape leaves no
// pointer into a moved shape list, and stage states are never left pointing at a removed shape.

#include <gtest/gtest.h>

#include "support/vyr/file_support.h"
#include "support/vyr/library_text_support.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyrelight.h"

namespace {

using test_kit::ShapeKey;
using test_kit::temporary_folder;
using test_kit::WriteFile;


// ------------------------------------------------------------------------------------------------
// The library on disk, described and saved whole each time
// ------------------------------------------------------------------------------------------------

struct DiskShape {
    std::string name;
    // The shape's key is computed from these bytes and not from the name, so changed bytes make a
    // different shape under the same name.
    std::string bytes;
    bool file_written = true; // false: the file (or entry) is left empty, as if missing
};

// The tests fill this with brace lists such as {"Fire", 3, {"Sparks", "Embers"}, "spark.png", 99},
// so the order of the members matters.
struct DiskEffect {
    std::string path;                  // "Effect", "Folder/Effect" or "Folder/Inner/Effect"
    // The refresh compares this with the live effect's version; a higher number has the effect
    // rebuilt, an equal one leaves it alone.
    uint32_t version = 1;
    std::vector<std::string> emitters; // names
    std::string shape;                 // the emitters' shape (a DiskShape name); "" none
    uint32_t sheet_frames = 16;        // a setting kept in the effect's sprite-sheet record
};

// A whole state of the library. Each save writes it from nothing, so an effect or shape left out
// of the lists is gone from disk.
struct Disk {
    uint32_t version = 1;
    std::vector<DiskShape> shapes;
    std::vector<DiskEffect> effects;
};

// "Folder/Inner/Effect" gives three parts and "Fire" gives one. Even an empty path gives one empty
// part, so the caller may always take the last one.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// Host callbacks that keep what they were handed.
struct Host {
    // Names in the order of the calls, copied into strings so that they do not depend on the shape
    // records staying where they are.
    std::vector<std::string> loaded;
    std::vector<std::string> removed;
    std::string refused_bytes; // bytes the loader must never be handed
    bool refused_seen = false;
    int image = 0;
    // A static function can be passed as a plain callback; the Host it belongs to comes back
    // through user_data.
    static void Load(const char* name, vyr_image_data_s* shape, const void* data, int size, void* user_data) {
        Host* host = (Host*)user_data;
        host->loaded.push_back(name);
        // Empty refused_bytes turns this check off. The data is compared by its given size, so a
        // zero byte inside does not end it.
        if (!host->refused_bytes.empty() && std::string((const char*)data, (size_t)size) == host->refused_bytes) host->refused_seen = true;
        // Gives the shape an image pointer that is not null. The tests do not read what it points
        // to.
        vyr_SetImagePointer(shape, &host->image);
    }
    static void Remove(vyr_image_data_s* shape, void* user_data) {
        ((Host*)user_data)->removed.push_back(shape->name.text);
    }
};

// Gives the same answer for any image and frame, because the tests need only see that the callback
// was kept and the rows were filled.
void UVLookup(void* image, vyr_gpu_image_data_s* row, int frame) {
    vyr_SetGPUImageTextureInfo(row, 7, 0.0f, 0.0f, 1.0f, 1.0f);
}

class RefreshTest : public test_kit::LibraryTextTest {
protected:
    // The live library goes before the base fixture is taken down. Tests that open several
    // libraries free each one and set the pointer to null, so the last is not freed twice here.
    void TearDown() override {
        if (live) vyr_FreeLibrary(live);
        LibraryTextTest::TearDown();
    }

    // Builds the described library and saves it at `path` with the writer.
    void Save(const Disk& disk, const std::string& path, bool folder) {
        // The state is built in a library of its own, apart from the live one, so the refresh can
        // learn about changes only through the files.
        vyr_library_s* built = vyr_CreateLibrary();
        ASSERT_NE(built, nullptr);
        built->library_version = disk.version;
        std::vector<vyr_shape_bytes_s> bytes;
        for (const DiskShape& shape : disk.shapes) {
            vyr_image_data_s record;
            // Cleared as raw memory so that fields not set below, such as the shape index, are
            // saved as zero. The cast keeps the compiler from warning about clearing a class type.
            memset((void*)&record, 0, sizeof(record));
            record.name = vyr_str_t<256>(shape.name.c_str());
            record.image_hash = ShapeKey(shape.bytes);
            // One frame, 8 by 8 and this format appear again in the shape line that the test of
            // shape names searches for in effects.txt. A change here needs the same change there.
            record.frame_count = 1;
            record.width = record.height = 8;
            record.format = vyr_image_format_rgba_raw;
            built->particle_shapes.SetIndex(record.image_hash, record);
            // A shape without a file keeps its record, so the library text still lists it, but no
            // bytes are handed to the writer. The pointers refer to the strings in disk, which
            // outlive the save.
            if (shape.file_written) bytes.push_back({record.image_hash, shape.bytes.data(), shape.bytes.size()});
        }
        for (const DiskEffect& wanted : disk.effects) AddEffect(built, disk, wanted);
        vyr_library_save_info_s info = {};
        info.shapes = bytes.data();
        info.shape_count = (uint32_t)bytes.size();
        if (folder) {
            vyr_save_error_t error;
            EXPECT_TRUE(vyr_SaveEffectLibraryFolder(built, path.c_str(), &info, &error)) << error.text;
        } else {
            EXPECT_TRUE(vyr_SaveEffectLibraryPackage(built, path.c_str(), &info));
        }
        vyr_FreeLibrary(built);
    }

    static void AddEffect(vyr_library_s* built, const Disk& disk, const DiskEffect& wanted) {
        const std::vector<std::string> parts = SplitPath(wanted.path);
        vyr_effect_descriptor_s* parent = nullptr;
        // Covers all parts but the last, which is the effect's own name. A path without a slash
        // skips the loop and leaves parent null.
        for (size_t i = 0; i + 1 < parts.size(); i++) {
            std::string folder_path;
            // Joins the parts up to this one again: for "Pack/Inner/E" the lookups are "Pack" and
            // then "Pack/Inner".
            for (size_t j = 0; j <= i; j++) folder_path += (j ? "/" : "") + parts[j];
            vyr_effect_descriptor_s* folder = vyr_GetLibraryDescriptor(built, folder_path.c_str());
            // A folder made for an earlier effect is reused, so "Pack/A" and "Pack/B" share one
            // "Pack".
            if (!folder) {
                vyr_str_t<64> name(parts[i].c_str());
                if (!parent) {
                    folder = vyr__add_new_library_folder(built, &name);
                } else {
                    // A nested folder is created on its own and not by the library, so its name
                    // and library have to be set before it is hung under its parent.
                    folder = vyr_CreateEffectDescriptor(vyr_type_folder);
                    folder->name = name;
                    folder->library = built;
                    vyr__add_effect_to_emitter(parent, folder);
                }
            }
            parent = folder;
        }
        vyr_str_t<64> name(parts.back().c_str());
        vyr_effect_descriptor_s* effect = vyr__add_new_library_effect(built, &name);
        // The effect was added at the top level. Inside a folder it has to leave that list first,
        // or it would be in the library twice.
        if (parent) {
            built->effects.find_erase(effect);
            vyr__add_effect_to_emitter(parent, effect);
        }
        effect->version = wanted.version;
        // The effect holds only an index; the record itself is in the library's array.
        built->sprite_sheet_settings.data[effect->sprite_sheet_settings].frames = wanted.sheet_frames;
        // The shape is looked up by name and its key taken from its bytes. An effect that names no
        // listed shape leaves its emitters with key 0.
        uint64_t shape_key = 0;
        for (const DiskShape& shape : disk.shapes) {
            if (shape.name == wanted.shape) shape_key = ShapeKey(shape.bytes);
        }
        for (const std::string& emitter_name : wanted.emitters) {
            vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
            vyr__set_effect_name(emitter, emitter_name.c_str());
            // The emitter is created outside the library, so it takes its slots there and joins
            // the effect before its graphs and shared properties are written.
            test_kit::TakeDescriptorSlots(built, emitter);
            vyr__add_emitter_to_effect(effect, emitter, vyr_type_emitter);
            vyr__reset_emitter_graphs(emitter, true);
            vyr__get_shared_emitter_properties(emitter)->image_hash = shape_key;
        }
        // Done after each effect, because the next call finds existing folders by their paths.
        vyr__update_library_effect_paths(built);
    }

    // Saves the first state and loads it as the live library.
    void Open(const Disk& disk, bool folder_form) {
        // Form and path are remembered, so that a later Refresh saves to the same place in the
        // same form the live library was loaded from.
        folder = folder_form;
        path = folder_form ? temp.at("library") : temp.at("library.vyr");
        Save(disk, path, folder_form);
        live = vyr_LoadEffectLibrary(path.c_str(), Host::Load, nullptr, &host);
        ASSERT_NE(live, nullptr);
        // The bit for a shape that was not supplied is let through; any other error bit fails the
        // test.
        ASSERT_EQ(vyr_GetLibraryErrorStatus(live) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
    }

    // Replaces what is on disk and then refreshes. Tests that alter the files after saving, or
    // capture what is printed, call Save and RefreshOnly separately.
    vyr_refresh_result_s Refresh(const Disk& disk, vyr_uv_lookup_callback uv_lookup = nullptr) {
        Save(disk, path, folder);
        return RefreshOnly(uv_lookup);
    }

    vyr_refresh_result_s RefreshOnly(vyr_uv_lookup_callback uv_lookup = nullptr) {
        vyr_refresh_result_s result;
        // Filled with a pattern first, so a field the refresh did not write shows up as a wrong
        // number instead of a zero that happens to fit.
        memset((void*)&result, 0xAB, sizeof(result));
        vyr_RefreshLibrary(live, Host::Load, uv_lookup, Host::Remove, &host, &result);
        EXPECT_EQ(result.host[0], 0xABABABABu) << "the host's words are not the library's";
        return result;
    }

    // Finds folders, effects and emitters alike by path, "Smoke/Puffs" for example, and gives null
    // when nothing has that path.
    vyr_effect_descriptor_s* Find(const char* at) { return vyr_GetLibraryDescriptor(live, at); }

    // Every descriptor is found by its path, every link is into the live shape list, and no mark
    // of one refresh outlives it.
    void ExpectConsistent() {
        // Walks the whole tree with its own stack, starting from the top level; children are
        // pushed as their parent is visited.
        std::vector<vyr_effect_descriptor_s*> stack(live->effects.begin(), live->effects.end());
        const vyr_vector_t<vyr_image_data_s>& shapes = live->particle_shapes.data;
        while (!stack.empty()) {
            vyr_effect_descriptor_s* descriptor = stack.back();
            stack.pop_back();
            // An ASSERT, so that a pointer to something that is not a descriptor ends the walk
            // before its path, image and children are used.
            ASSERT_EQ(descriptor->tag, VYR_EFFECT_DESCRIPTOR_TAG);
            EXPECT_EQ(Find(descriptor->path.text), descriptor) << descriptor->path.text;
            EXPECT_EQ(descriptor->effect_flags & VYR_EFFECT_REFRESH_UPDATED, 0u);
            vyr_image_data_s* image = descriptor->common.image;
            // An emitter may have no image. If it has one, it must lie inside the present array:
            // when the shape list moves to new storage, a link that was not renewed falls outside.
            if (image) {
                EXPECT_TRUE(image >= shapes.data && image < shapes.data + shapes.size) << descriptor->path.text;
            }
            for (uint32_t i = 0; i < descriptor->children.size; i++) {
                // The tree is checked in both directions, as rebuilding an effect replaces
                // children and has to set their parent again.
                EXPECT_EQ(descriptor->children.data[i]->parent, descriptor);
                stack.push_back(descriptor->children.data[i]);
            }
        }
    }

    temporary_folder temp;
    std::string path;
    bool folder = false;
    vyr_library_s* live = nullptr;
    Host host;
};

const bool kForms[] = {false, true}; // package, folder

// Everything but the path keeps its default: version 1, no emitters and no shape. That is enough
// for tests that are about paths alone.
DiskEffect At(const char* path) {
    DiskEffect effect;
    effect.path = path;
    return effect;
}

// The argument sets only the library's version; both effects stay at version 1. A higher number
// therefore makes the refresh merge without giving it an effect to rebuild.
Disk FireAndSmoke(uint32_t version = 1) {
    Disk disk;
    disk.version = version;
    disk.shapes = {{"spark.png", "spark bytes"}, {"puff.png", "puff bytes"}};
    disk.effects = {{"Fire", 1, {"Sparks"}, "spark.png"}, {"Smoke", 1, {"Puffs"}, "puff.png"}};
    return disk;
}

// ------------------------------------------------------------------------------------------------
// Versions, rebuilt effects, missing effects
// ------------------------------------------------------------------------------------------------

TEST_F(RefreshTest, AnEqualVersionDoesNothingAndVersionZeroIsNeverEqual) {
    for (bool form : kForms) {
        SCOPED_TRACE(form ? "folder" : "package");
        Open(FireAndSmoke(4), form);
        vyr_effect_descriptor_s* fire = Find("Fire");
        // The file is still the one that was loaded, 4 against 4, so not even the merged flag is
        // set.
        const vyr_refresh_result_s same = RefreshOnly();
        EXPECT_EQ(same.flags, 0u);
        EXPECT_EQ(same.library_version, 4u);
        EXPECT_EQ(same.effects_updated + same.effects_added + same.effects_missing + same.shapes_added + same.shapes_removed, 0u);
        EXPECT_EQ(Find("Fire"), fire);

        Disk zero = FireAndSmoke(0);
        zero.effects[0].version = 2; // would be rebuilt if the merge ran
        // Now both sides have version 0. Equal numbers would normally end the refresh, so the
        // merged flag below shows that 0 is treated as unknown.
        live->library_version = 0;
        const vyr_refresh_result_s merged = Refresh(zero);
        EXPECT_EQ(merged.flags & VYR_REFRESH_MERGED, VYR_REFRESH_MERGED);
        EXPECT_EQ(merged.effects_updated, 1u);
        EXPECT_EQ(merged.library_version, 0u);
        // The second round opens its own library, and the null pointer keeps TearDown from freeing
        // this one again.
        vyr_FreeLibrary(live);
        live = nullptr;
    }
}

TEST_F(RefreshTest, ANewerEffectIsRebuiltInPlace) {
    for (bool form : kForms) {
        SCOPED_TRACE(form ? "folder" : "package");
        Open(FireAndSmoke(1), form);
        vyr_effect_descriptor_s* fire = Find("Fire");
        vyr_effect_descriptor_s* smoke = Find("Smoke");
        vyr_effect_descriptor_s* puffs = Find("Smoke/Puffs");
        // Copied before the refresh, because the rebuild writes to the very descriptor these are
        // read from.
        const uint32_t uid = fire->uid, sheet = fire->sprite_sheet_settings, data = fire->sprite_data_settings;
        const uint32_t camera = fire->preview_camera_settings;
        // If the rebuild took new settings records and left the old ones behind, these arrays
        // would have grown.
        const uint32_t sheet_records = live->sprite_sheet_settings.size, camera_records = live->preview_camera_settings.size;
        int host_data = 0;
        // This pointer is the host's own. The files know nothing of it, so the rebuild has to
        // carry it over.
        fire->user_data = &host_data;

        Disk next = FireAndSmoke(2);
        // Version 3 against the live 1, a second emitter, and 99 frames where the first save had
        // the default 16, so new content and kept identity can be told apart.
        next.effects[0] = {"Fire", 3, {"Sparks", "Embers"}, "spark.png", 99};
        const vyr_refresh_result_s result = Refresh(next);
        // Compared as a whole: the shapes are the same as before, so no shape flag may be among
        // them.
        EXPECT_EQ(result.flags, VYR_REFRESH_EFFECTS_UPDATED | VYR_REFRESH_MERGED | VYR_REFRESH_EMITTERS_RELINKED | VYR_REFRESH_GRAPHS_REBUILT);
        EXPECT_EQ(result.effects_updated, 1u);
        EXPECT_EQ(result.library_version, 2u);
        EXPECT_EQ(live->library_version, 2u);

        EXPECT_EQ(Find("Fire"), fire) << "the same descriptor";
        EXPECT_EQ(fire->uid, uid);
        EXPECT_EQ(fire->version, 3u);
        EXPECT_EQ(fire->user_data, &host_data);
        EXPECT_EQ(fire->sprite_sheet_settings, sheet);
        EXPECT_EQ(fire->sprite_data_settings, data);
        EXPECT_EQ(fire->preview_camera_settings, camera);
        EXPECT_EQ(live->sprite_sheet_settings.data[sheet].frames, 99u) << "the saved settings in the kept slot";
        EXPECT_EQ(live->sprite_sheet_settings.size, sheet_records) << "no settings record left behind";
        EXPECT_EQ(live->preview_camera_settings.size, camera_records);
        ASSERT_EQ(fire->children.size, 2u);
        EXPECT_NE(Find("Fire/Embers"), nullptr);
        // The new emitter came from the file, yet its image has to be the record in the live
        // library's own list.
        EXPECT_EQ(Find("Fire/Embers")->common.image, vyr__find_library_shape(live, "spark.png"));
        EXPECT_EQ(Find("Smoke"), smoke);
        EXPECT_EQ(Find("Smoke/Puffs"), puffs) << "an effect of an equal version is left alone";
        ExpectConsistent();

        // The same effect version again (in a newer library) rebuilds nothing.
        next.version = 3;
        // Library version 3 is newer than 2, so the merge runs, but Fire is 3 on both sides. Only
        // the merged flag remains, without relinking or graph work.
        const vyr_refresh_result_s again = Refresh(next);
        EXPECT_EQ(again.effects_updated, 0u);
        EXPECT_EQ(again.flags, VYR_REFRESH_MERGED);
        vyr_FreeLibrary(live);
        live = nullptr;
    }
}

TEST_F(RefreshTest, AMissingEffectIsCountedOnceAndClearedWhenItReturns) {
    Open(FireAndSmoke(1), false);
    vyr_effect_descriptor_s* smoke = Find("Smoke");
    Disk without = FireAndSmoke(2);
    // Takes out Smoke, the last effect. Its shape stays in the saved list, so no shape flag joins
    // the expected ones.
    without.effects.pop_back();

    const vyr_refresh_result_s first = Refresh(without);
    EXPECT_EQ(first.flags, VYR_REFRESH_EFFECTS_MISSING | VYR_REFRESH_MERGED);
    EXPECT_EQ(first.effects_missing, 1u);
    EXPECT_EQ(Find("Smoke"), smoke) << "a missing effect stays in the library";
    EXPECT_EQ(smoke->effect_flags & VYR_EFFECT_REFRESH_MISSING, VYR_EFFECT_REFRESH_MISSING);

    // The library version has to rise again, or the refresh would stop before it looked at the
    // effects. Smoke is marked already, so it is not reported a second time.
    without.version = 3;
    const vyr_refresh_result_s second = Refresh(without);
    EXPECT_EQ(second.effects_missing, 0u);
    EXPECT_EQ(second.flags, VYR_REFRESH_MERGED);

    // Smoke returns with the version the live one still has. Its mark is cleared without a
    // rebuild, and it does not count as added.
    const vyr_refresh_result_s back = Refresh(FireAndSmoke(4));
    EXPECT_EQ(back.flags, VYR_REFRESH_MERGED);
    EXPECT_EQ(back.effects_added, 0u);
    EXPECT_EQ(smoke->effect_flags & VYR_EFFECT_REFRESH_MISSING, 0u);
    EXPECT_EQ(live->effects.size, 2u);
}

// ------------------------------------------------------------------------------------------------
// Added effects and folders
// ------------------------------------------------------------------------------------------------

TEST_F(RefreshTest, NewFoldersAndEffectsAreAddedButNotOverALiveEffect) {
    Disk disk;
    disk.effects = {At("Fire")};
    Open(disk, true);
    vyr_effect_descriptor_s* fire = Find("Fire");
    const uint32_t uid_before = live->uid;

    // A folder named like the live effect: its path names an effect, so it is left out.
    disk.version = 2;
    // Nothing is saved at "Fire" but a folder holding C, while the live "Fire" is an effect.
    disk.effects = {At("Pack/A"), At("Pack/B"), At("Fire/C")};
    const vyr_refresh_result_s result = Refresh(disk);
    // Only the two flags of interest are compared; other bits may be set as well.
    EXPECT_EQ(result.flags & (VYR_REFRESH_EFFECTS_ADDED | VYR_REFRESH_MERGED), VYR_REFRESH_EFFECTS_ADDED | VYR_REFRESH_MERGED);
    EXPECT_EQ(result.effects_added, 2u);
    ASSERT_EQ(live->effects.size, 2u) << "one new folder";
    // The top level is now Fire followed by the new Pack, so the folder is at index 1.
    vyr_effect_descriptor_s* pack = live->effects.data[1];
    EXPECT_EQ(pack->type, (uint32_t)vyr_type_folder);
    EXPECT_EQ(pack->children.size, 2u);
    EXPECT_EQ(Find("Pack/A")->parent, pack);
    // New effects take their numbers from the live library's counter, so they lie above its value
    // from before the refresh.
    EXPECT_GT(Find("Pack/B")->uid, uid_before);
    EXPECT_EQ(Find("Fire"), fire);
    EXPECT_EQ(Find("Fire/C"), nullptr);
    EXPECT_EQ(fire->children.size, 0u);

    // Into the live folder, and a nested folder made on the way.
    disk.version = 3;
    disk.effects = {At("Fire"), At("Pack/A"), At("Pack/B"), At("Pack/D"), At("Pack/Inner/E")};
    const vyr_refresh_result_s more = Refresh(disk);
    // D and E are counted; the folder Inner, made on the way, is not an effect and is left out of
    // the number.
    EXPECT_EQ(more.effects_added, 2u);
    EXPECT_EQ(live->effects.size, 2u);
    EXPECT_EQ(Find("Pack/D")->parent, pack);
    ASSERT_NE(Find("Pack/Inner/E"), nullptr);
    EXPECT_EQ(Find("Pack/Inner/E")->parent, Find("Pack/Inner"));
    EXPECT_EQ(Find("Pack/Inner")->type, (uint32_t)vyr_type_folder);
    ExpectConsistent();
}

// ------------------------------------------------------------------------------------------------
// Shapes
// ------------------------------------------------------------------------------------------------

TEST_F(RefreshTest, ShapesComeAndGo) {
    for (bool form : kForms) {
        SCOPED_TRACE(form ? "folder" : "package");
        Open(FireAndSmoke(1), form);
        // Loading the library called the host for its first shapes. Cleared, so that the list
        // holds just what the refresh asks for.
        host.loaded.clear();
        // "puff.png" is gone, "flame.png" is new and Smoke uses it.
        Disk next = FireAndSmoke(2);
        next.shapes = {{"spark.png", "spark bytes"}, {"flame.png", "flame bytes"}};
        // Version 2 is needed for Smoke to be rebuilt and so pick up the key of the new shape.
        next.effects[1] = {"Smoke", 2, {"Puffs"}, "flame.png"};
        const vyr_refresh_result_s result = Refresh(next, UVLookup);
        EXPECT_EQ(result.flags, VYR_REFRESH_EFFECTS_UPDATED | VYR_REFRESH_SHAPES_CHANGED | VYR_REFRESH_MERGED | VYR_REFRESH_GPU_SHAPES_REBUILT |
                                    VYR_REFRESH_EMITTERS_RELINKED | VYR_REFRESH_GRAPHS_REBUILT);
        EXPECT_EQ(result.shapes_added, 1u);
        EXPECT_EQ(result.shapes_removed, 1u);
        // "spark.png" is on both sides and is not loaded a second time.
        EXPECT_EQ(host.loaded, std::vector<std::string>{"flame.png"});
        EXPECT_EQ(host.removed, std::vector<std::string>{"puff.png"});
        // The callback given to the refresh is kept in the library, where the GPU rows can use it.
        EXPECT_EQ(live->uv_lookup, UVLookup);
        EXPECT_TRUE(vyr__library_shape_exists(live, ShapeKey("flame bytes")));
        EXPECT_FALSE(vyr__library_shape_exists(live, ShapeKey("puff bytes")));
        EXPECT_EQ(Find("Smoke/Puffs")->common.image, vyr__find_library_shape(live, "flame.png"));
        // Two shapes of one frame each give two rows.
        EXPECT_EQ(live->gpu_shapes->rows.size, 2u);
        ExpectConsistent();
        vyr_FreeLibrary(live);
        live = nullptr;
        // The host outlives the library of this round, so its list has to be emptied for the next
        // one.
        host.removed.clear();
    }
}

TEST_F(RefreshTest, ANewShapeThatCannotBeReadIsReportedAndTheRestGoesOn) {
    for (bool form : kForms) {
        SCOPED_TRACE(form ? "folder" : "package");
        Open(FireAndSmoke(1), form);
        // Both new shapes are used; "lost.png" has no bytes on disk and "puff.png" is dropped.
        Disk next = FireAndSmoke(2);
        // The false leaves "lost.png" listed in the library text, but without bytes behind it.
        next.shapes = {{"spark.png", "spark bytes"}, {"lost.png", "lost bytes", false}, {"flame.png", "flame bytes"}};
        next.effects[0] = {"Fire", 2, {"Sparks"}, "lost.png"};
        next.effects[1] = {"Smoke", 2, {"Puffs"}, "flame.png"};
        // Saved before the capture starts, so the captured text comes from the refresh alone.
        Save(next, path, folder);
        testing::internal::CaptureStdout();
        const vyr_refresh_result_s result = RefreshOnly();
        const std::string printed = testing::internal::GetCapturedStdout();
        // One unread shape prints the message once, and the good shape prints nothing.
        EXPECT_EQ(printed, std::string(VYR_REFRESH_SHAPE_ERROR_MESSAGE) + "\n");
        EXPECT_EQ(result.flags & (VYR_REFRESH_SHAPE_NOT_LOADED | VYR_REFRESH_SHAPES_CHANGED | VYR_REFRESH_MERGED),
                  VYR_REFRESH_SHAPE_NOT_LOADED | VYR_REFRESH_SHAPES_CHANGED | VYR_REFRESH_MERGED);
        // One is "flame.png", which is still taken in after the failure; the one removed is
        // "puff.png".
        EXPECT_EQ(result.shapes_added, 1u);
        EXPECT_EQ(result.shapes_removed, 1u);
        EXPECT_FALSE(vyr__library_shape_exists(live, ShapeKey("lost bytes")));
        EXPECT_TRUE(vyr__library_shape_exists(live, ShapeKey("flame bytes")));
        // The emitter of the unread shape falls back to the first shape; none points at a moved record.
        EXPECT_EQ(Find("Fire/Sparks")->common.image, &live->particle_shapes.data.data[0]);
        ExpectConsistent();
        vyr_FreeLibrary(live);
        live = nullptr;
    }
}

TEST_F(RefreshTest, AShapeKeyThatNoLongerMatchesItsFileIsLoadedUnderTheRealKey) {
    Open(FireAndSmoke(1), true);
    Disk next = FireAndSmoke(2);
    next.shapes.push_back({"flame.png", "flame bytes"});
    next.effects[1] = {"Smoke", 2, {"Puffs"}, "flame.png"};
    Save(next, path, true);
    // The library text still lists the key of "flame bytes", while the file now has other contents
    // and therefore another key. The folder form is used because its shapes are files that can be
    // changed one by one.
    ASSERT_TRUE(WriteFile(path + "/shapes/flame.png", "changed flame")); // after the save
    const vyr_refresh_result_s result = RefreshOnly();
    EXPECT_EQ(result.shapes_added, 1u);
    EXPECT_FALSE(vyr__library_shape_exists(live, ShapeKey("flame bytes")));
    ASSERT_TRUE(vyr__library_shape_exists(live, ShapeKey("changed flame")));
    // The emitter was saved with the listed key, so it has to be moved to the real one as well;
    // otherwise it would name a shape the library does not have.
    EXPECT_EQ(vyr__get_shared_emitter_properties(Find("Smoke/Puffs"))->image_hash, ShapeKey("changed flame"));
    EXPECT_EQ(vyr__find_library_shape(live, "flame.png")->image_hash, ShapeKey("changed flame"));
}

TEST_F(RefreshTest, AShapeNameFromDiskNeverLeadsOutOfTheShapesFolder) {
    const std::string secret = "secret bytes outside the library";
    // This file lies beside the library folder. Seen from library/shapes, "../../secret.png" leads
    // to exactly this file.
    ASSERT_TRUE(WriteFile(temp.at("secret.png"), secret));
    // The names try parent steps, a subfolder, an absolute path, a symbolic link and a control
    // character.
    const char* names[] = {"../../secret.png", "..", "sub/secret.png", "/etc/hostname", "link.png", "tab\tname.png"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Open(FireAndSmoke(1), true);
        // The rounds share one temporary folder, so from the second round on the subfolder may
        // already be there.
        ASSERT_EQ(mkdir((path + "/shapes/sub").c_str(), 0755) == 0 || errno == EEXIST, true);
        ASSERT_TRUE(WriteFile(path + "/shapes/sub/secret.png", secret));
        // symlink fails when the name exists, so a link from the round before is removed. In the
        // first round there is nothing to remove and the result does not matter.
        unlink((path + "/shapes/link.png").c_str());
        // "link.png" is a plain name that passes a check of its characters, but it leads outside.
        // It has to be refused when the file is opened.
        ASSERT_EQ(symlink(temp.at("secret.png").c_str(), (path + "/shapes/link.png").c_str()), 0);
        Disk next = FireAndSmoke(2);
        // The shape is saved in the normal way first, so that the text holds a well-formed line
        // for the replacement below to find.
        next.shapes.push_back({"evil.png", "evil bytes"});
        Save(next, path, true);
        // The shape line is turned to name the file outside.
        std::string text = test_kit::ReadFile(path + "/effects.txt");
        // The line as written from the record Save fills: index 0, one frame, 8 by 8, the format
        // number and the key. The name added after it becomes the eighth piece, the file to read.
        const std::string line = "evil.png,0,1,8,8,5," + std::to_string(ShapeKey("evil bytes"));
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(), line + "," + name);
        ASSERT_TRUE(WriteFile(path + "/effects.txt", text));

        // Set before the refresh, so the host notices if these bytes are handed to it.
        host.refused_bytes = secret;
        testing::internal::CaptureStdout();
        const vyr_refresh_result_s result = RefreshOnly();
        // A message for the unread shape is expected here; it is taken out of the test output and
        // not compared.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.flags & VYR_REFRESH_SHAPE_NOT_LOADED, VYR_REFRESH_SHAPE_NOT_LOADED);
        EXPECT_EQ(result.shapes_added, 0u);
        // The bytes must not have reached the host, and the next check shows that they were not
        // stored under their own key either.
        EXPECT_FALSE(host.refused_seen);
        EXPECT_FALSE(vyr__library_shape_exists(live, ShapeKey(secret)));
        vyr_FreeLibrary(live);
        live = nullptr;
    }
}

// ------------------------------------------------------------------------------------------------
// Files that cannot be read change nothing
// ------------------------------------------------------------------------------------------------

// The package image with the u64 at `offset` of the data.txt inventory entry replaced.
std::string WithEntryField(std::string image, size_t field, uint64_t value) {
    // The header holds the offset of the inventory at byte 16. It is copied out with memcpy
    // because the bytes of a string need not be aligned for a 64-bit number.
    uint64_t inventory;
    memcpy(&inventory, image.data() + 16, sizeof(inventory));
    // 8 + 4 + 9 is 21 bytes from the start of the inventory to the fields, as sizeof counts the
    // terminator of the name. This holds while data.txt is the first entry.
    const size_t entry = (size_t)inventory + 8 + 4 + sizeof("data.txt"); // "INV!", count, name length, name
    // Field 0 is the entry's size and field 8 its start, as the two cases below use them. The
    // image came in by value, so the caller's copy stays whole.
    memcpy(&image[entry + field], &value, sizeof(value));
    return image;
}

TEST_F(RefreshTest, AnUnreadableLibraryChangesNothing) {
    Open(FireAndSmoke(1), false);
    // Live is version 1 and the file version 2, so an undamaged file would be merged. If nothing
    // happens, the damage is the reason and not an equal version.
    Save(FireAndSmoke(2), path, false); // damaged copies of a newer version
    const std::string good = test_kit::ReadFile(path);
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    std::string far_inventory = good;
    // A hundred bytes beyond the end of the file, written over the inventory offset at byte 16.
    const uint64_t past = good.size() + 100;
    memcpy(&far_inventory[16], &past, sizeof(past));
    const std::string no_text = test_kit::PackageImage("", {{"other.txt", "x"}}, 6, false);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an empty file", ""},
        {"a file shorter than the header", good.substr(0, 40)},
        {"no VYR!", bad_magic},
        {"an inventory past the end", far_inventory},
        {"a cut-off file", good.substr(0, good.size() / 2)},
        {"a text entry running past the entries", WithEntryField(good, 0, 1ull << 40)},
        {"a text entry starting past the entries", WithEntryField(good, 8, good.size())},
        {"no data.txt", no_text},
        {"an empty data.txt", test_kit::PackageImage("")},
    };
    vyr_effect_descriptor_s* fire = Find("Fire");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(path, c.bytes));
        const vyr_refresh_result_s result = RefreshOnly();
        // The unreadable flag stands alone: the merge must not have begun.
        EXPECT_EQ(result.flags, VYR_REFRESH_UNREADABLE);
        EXPECT_EQ(live->library_version, 1u);
        EXPECT_EQ(live->effects.size, 2u);
        EXPECT_EQ(Find("Fire"), fire);
        // A file that cannot be read must not be taken for an empty library, or all live effects
        // would be marked missing.
        EXPECT_EQ(fire->effect_flags & VYR_EFFECT_REFRESH_MISSING, 0u);
    }
    unlink(path.c_str());
    EXPECT_EQ(RefreshOnly().flags, VYR_REFRESH_UNREADABLE) << "a path that is gone";
    // The refresh takes its path from the live library, so the tests below steer it by changing
    // this text.
    live->file_path.SetText("");
    EXPECT_EQ(RefreshOnly().flags, VYR_REFRESH_UNREADABLE) << "no path";

    // A folder without a usable "effects.txt".
    const std::string folder_path = temp.at("folder");
    ASSERT_EQ(mkdir(folder_path.c_str(), 0755), 0);
    live->file_path.SetText(folder_path.c_str());
    EXPECT_EQ(RefreshOnly().flags, VYR_REFRESH_UNREADABLE);
    // A text with a version but no effects counts as unusable, even though its version is newer
    // than the live one.
    ASSERT_TRUE(WriteFile(folder_path + "/effects.txt", "version=2\n"));
    EXPECT_EQ(RefreshOnly().flags, VYR_REFRESH_UNREADABLE);
    EXPECT_EQ(live->effects.size, 2u);
}

// ------------------------------------------------------------------------------------------------
// Templates, settings records and stage states
// ------------------------------------------------------------------------------------------------

TEST_F(RefreshTest, TemplatesAreRebuiltWithTheirOverridesOrMarkedForDeletion) {
    Open(FireAndSmoke(1), false);
    // Both templates are made before the refresh, from effects that will meet different fates:
    // Fire is rebuilt and Smoke disappears.
    vyr_effect_template_s* fire_template = vyr_CreateEffectTemplate(live, "Fire");
    vyr_effect_template_s* smoke_template = vyr_CreateEffectTemplate(live, "Smoke");
    ASSERT_NE(fire_template, nullptr);
    ASSERT_NE(smoke_template, nullptr);
    vyr_SetEffectTemplateWarmupTime(fire_template, 5.0f);
    // Set by hand to show that a rebuild clears it; the comparison below expects the rebuilt flag
    // and nothing else.
    fire_template->flags |= VYR_TEMPLATE_REFUSED_NOTICE_PRINTED;

    Disk next = FireAndSmoke(2);
    next.effects = {{"Fire", 2, {"Sparks", "Embers"}, "spark.png"}};
    const vyr_refresh_result_s result = Refresh(next);
    EXPECT_EQ(result.effects_updated, 1u);
    EXPECT_EQ(result.effects_missing, 1u);

    EXPECT_EQ(fire_template->flags, VYR_TEMPLATE_REBUILT);
    // Fetched after the refresh, so the checks look at the effect the template holds now.
    vyr_effect_descriptor_s* copy = vyr_GetEffectFromTemplate(fire_template);
    EXPECT_EQ(copy->children.size, 2u);
    // The saved Fire knows nothing of the 5 seconds. They were set on the template and have to be
    // put onto the rebuilt copy.
    EXPECT_EQ(copy->warmup_time, 5.0f) << "the override applied again";
    EXPECT_NE(vyr_GetEmitterFromTemplate(fire_template, "Fire/Embers"), nullptr);
    EXPECT_EQ(copy->effect_flags & VYR_EFFECT_REFRESH_UPDATED, 0u);
    EXPECT_TRUE(vyr_EffectTemplateIsMarkedForDeletion(smoke_template));
    EXPECT_EQ(vyr_GetEffectFromTemplate(smoke_template)->effect_flags & VYR_EFFECT_REFRESH_MISSING, VYR_EFFECT_REFRESH_MISSING);

    // The source back on disk: the mark is cleared again.
    Refresh(FireAndSmoke(3));
    // Having its source back is enough to clear the mark; the template does not have to be created
    // again.
    EXPECT_FALSE(vyr_EffectTemplateIsMarkedForDeletion(smoke_template));
    EXPECT_EQ(vyr_GetEffectFromTemplate(smoke_template)->effect_flags & VYR_EFFECT_REFRESH_MISSING, 0u);
}

TEST_F(RefreshTest, SavedSettingsGoIntoTheGivenSlotsOrNewOnes) {
    Open(FireAndSmoke(1), false);
    vyr_effect_descriptor_s* fire = Find("Fire");
    vyr_effect_descriptor_s* smoke = Find("Smoke");
    // Smoke plays the part of the effect read from disk, with values that are easy to recognise
    // once they arrive at Fire.
    live->sprite_sheet_settings.data[smoke->sprite_sheet_settings].frames = 42;
    live->preview_camera_settings.data[smoke->preview_camera_settings].preview_effect_z_offset = 3.5f;
    const uint32_t sheets = live->sprite_sheet_settings.size;

    // New slots for every kind.
    vyr__adopt_disk_effect_settings(fire, smoke, VYR_NONE, VYR_NONE, VYR_NONE);
    // VYR_NONE asks for a new record. It is appended, so its index is the size the array had
    // before.
    EXPECT_EQ(fire->sprite_sheet_settings, sheets);
    EXPECT_EQ(live->sprite_sheet_settings.data[fire->sprite_sheet_settings].frames, 42u);
    EXPECT_EQ(live->preview_camera_settings.data[fire->preview_camera_settings].preview_effect_z_offset, 3.5f);

    // Over given slots; a slot past the array is not written to but replaced by a new one.
    vyr__adopt_disk_effect_settings(fire, smoke, 0, 0, 1u << 30);
    // The three slots are given in the order sheet, sprite data, camera. Slot 0 exists and is
    // written over, while the camera slot 1 << 30 is far past the array.
    EXPECT_EQ(fire->sprite_sheet_settings, 0u);
    EXPECT_EQ(live->sprite_sheet_settings.data[0].frames, 42u);
    // The replacement was appended, so it is the last record.
    EXPECT_EQ(fire->preview_camera_settings, live->preview_camera_settings.size - 1);

    // A saved effect without a record of a kind leaves the given value.
    smoke->sprite_data_settings = VYR_NONE;
    // With no sprite data record to copy, the given 7 is stored as it is.
    vyr__adopt_disk_effect_settings(fire, smoke, 1, 7, 1);
    EXPECT_EQ(fire->sprite_data_settings, 7u);
}

TEST_F(RefreshTest, AStageStateNeverKeepsAPointerToARemovedShape) {
    Open(FireAndSmoke(1), false);
    vyr_effect_descriptor_s* puffs = Find("Smoke/Puffs");
    // Stands for the copy of the image pointer that a stage keeps for an emitter; the refresh does
    // not know of this variable.
    vyr_image_data_s* cached = puffs->common.image;
    ASSERT_NE(cached, nullptr);

    Disk next = FireAndSmoke(2);
    // Smoke keeps version 1 and is not rebuilt, so its live emitter has to be moved off the
    // removed shape by the relinking alone.
    next.shapes = {{"spark.png", "spark bytes"}}; // "puff.png" leaves
    Refresh(next);
    // What a stage does with each emitter state's cached pointer once shapes changed.
    vyr__refresh_cached_shape(puffs, &cached, live);
    EXPECT_EQ(cached, vyr__find_library_shape(live, "spark.png")) << "the shape its emitter falls back to";
    // A key that no shape in the library has. The result must be null and not the pointer from
    // before.
    vyr__get_shared_emitter_properties(puffs)->image_hash = 12345;
    vyr__refresh_cached_shape(puffs, &cached, live);
    EXPECT_EQ(cached, nullptr) << "no shape of its key";
    vyr_effect_descriptor_s* sparks = Find("Fire/Sparks");
    // Points at something that is not a shape at all, so the function has to replace the pointer
    // without trusting what it refers to.
    vyr_image_data_s* stale = (vyr_image_data_s*)&host;
    vyr__refresh_cached_shape(sparks, &stale, live);
    EXPECT_EQ(stale, vyr__find_library_shape(live, "spark.png"));
    // Without a library there is no list a shape could come from, so the pointer is cleared.
    vyr__refresh_cached_shape(sparks, &stale, nullptr);
    EXPECT_EQ(stale, nullptr);
}

} // namespace
