// Damaged sprite-data packages through the loader: each kind of damage a load must tell (a shape
// entry's name with a flipped bit, shape lines naming paths, cut or declaring sizes and counts past
// their files, records declaring rows past the package's, cut text and rows), then hundreds of seeded
// random damages, each copy loading as far as it can with every record, emitter row and shape it has
// fewer of than the whole sample named in its report. Neither loader reads anything but a regular
// file: a pipe, a device or a folder named like a package fails at once. Under the sanitizer build
// the same loads run with every check on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "support/temporary_folder.h"
#include "support/vyr/file_support.h"
#include "support/vyr/library_fixture.h"
#include "support/vyr/sprite_data_damage.h"

#include "vyrelight.h"

namespace {

using test_kit::temporary_folder;

int g_made_image = 0;

void MakeShape(const char*, vyr_image_data_s* image, const void*, uint64_t, void*) { image->image = &g_made_image; }

class SpriteDataDamage : public test_kit::LibraryTest {
protected:
    void TearDown() override {
        if (manager) vyr_FreeAnimationManager(manager);
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        vyr__free_dictionary(&vyrCurrentContext->data_types); // the loader fills it on first use
        test_kit::LibraryTest::TearDown();
    }
    uint32_t Load(const std::string& image) {
        if (!manager) manager = vyr_CreateAnimationManager(4, 16);
        return vyr_LoadSpriteDataFromMemory(image.data(), image.size(), manager, MakeShape, nullptr);
    }
    std::string Told() const {
        std::string text(vyr_DescribeSpriteDataLoad(manager, nullptr, 0), '\0');
        EXPECT_EQ(vyr_DescribeSpriteDataLoad(manager, text.data(), (uint32_t)text.size() + 1), text.size());
        EXPECT_EQ(strlen(text.c_str()), text.size());
        return text;
    }
    vyr_animation_manager_s* manager = nullptr;
};

TEST_F(SpriteDataDamage, TheWholeSampleLoadsWithoutAFlag) {
    EXPECT_EQ(Load(test_kit::SpriteDataPackage(test_kit::SampleSpriteDataEntries())), 0u);
    EXPECT_EQ(manager->sprite_data.size(), test_kit::kSampleSpriteRecords);
    EXPECT_EQ(manager->emitter_properties.size, test_kit::kSampleSpriteEmitterRows);
    EXPECT_EQ(manager->shapes.size(), test_kit::kSampleSpriteShapes);
    EXPECT_EQ(Told(), "");
}

// Each kind of damage: its flags, what it keeps, and the line of its description that names what it
// left out. With VYR_WRITE_SPRITE_DATA_SEEDS set, each copy is written into that folder as well (the
// fuzz target's seeds).
TEST_F(SpriteDataDamage, EachKindOfDamageIsLeftOutAndNamed) {
    const char* seeds = getenv("VYR_WRITE_SPRITE_DATA_SEEDS");
    for (const test_kit::SpriteDataDamage& damage : test_kit::NamedSpriteDataDamage()) {
        SCOPED_TRACE(damage.what);
        if (seeds) {
            EXPECT_TRUE(test_kit::WriteFile(std::string(seeds) + "/" + damage.name, damage.image));
        }
        EXPECT_EQ(Load(damage.image), damage.flags);
        const std::string told = Told();
        if (damage.flags & VYR_SPRITE_DATA_SOME_NOT_LOADED) {
            EXPECT_EQ(manager->sprite_data.size(), damage.records);
            EXPECT_EQ(manager->shapes.size(), damage.shapes);
            EXPECT_NE(told.find(damage.told), std::string::npos) << told;
        } else {
            EXPECT_EQ(told, "") << "a load refused as a whole names nothing: its flags say why";
        }
    }
}

// What a library holds against what the whole sample holds, and what the report names.
struct Counts {
    uint32_t records = 0, emitter_rows = 0, shapes = 0;
};

TEST_F(SpriteDataDamage, EverythingARandomlyDamagedCopyLeavesOutIsNamed) {
    std::mt19937 random(101);
    uint32_t told = 0;
    for (int copy = 0; copy < 500; copy++) {
        const test_kit::SpriteDataDamage damage = test_kit::RandomSpriteDataDamage(&random);
        SCOPED_TRACE(damage.what);
        const uint32_t flags = Load(damage.image);
        EXPECT_EQ(flags & ~(2u | 16u | 64u | 128u | 256u | 512u | 1024u | VYR_SPRITE_DATA_SHAPE_NOT_MADE | VYR_SPRITE_DATA_CONTENT_NOT_LOADED), 0u);
        const std::string description = Told();
        if (flags & VYR_SPRITE_DATA_SOME_NOT_LOADED) {
            told++;
            EXPECT_FALSE(description.empty()) << flags;
        }
        EXPECT_EQ((flags & VYR_SPRITE_DATA_CONTENT_NOT_LOADED) != 0, manager->load_report.item_count > 0);
        // A package refused as a whole keeps the manager as it was: nothing was read to name.
        if (flags & ~(VYR_SPRITE_DATA_SOME_NOT_LOADED | VYR_SPRITE_DATA_CONTENT_NOT_LOADED | VYR_SPRITE_DATA_SHAPE_NOT_MADE)) continue;
        if (manager->load_report.cut_short) continue; // what a cut took was never in the file
        Counts held, named;
        held.records = manager->sprite_data.size();
        held.emitter_rows = manager->emitter_properties.size;
        held.shapes = manager->shapes.size();
        const vyr_load_report_s& report = manager->load_report;
        for (const vyr_unloaded_item_s& item : report.items) {
            if (item.kind == vyr_unloaded_effect) named.records++;
            if (item.kind == vyr_unloaded_emitter) named.emitter_rows++;
            if (item.kind == vyr_unloaded_shape || (item.kind == vyr_unloaded_entry && item.reason == vyr_unloaded_not_named)) named.shapes++;
        }
        EXPECT_GE(named.records + held.records, test_kit::kSampleSpriteRecords) << description;
        EXPECT_GE(named.emitter_rows + held.emitter_rows, test_kit::kSampleSpriteEmitterRows) << description;
        EXPECT_GE(named.shapes + held.shapes, test_kit::kSampleSpriteShapes) << description;
    }
    EXPECT_GT(told, 200u) << "most damage is told";
}

// Runs `load` on a thread of its own; when it has not returned within the time a read of a small file
// takes, a writer opens the pipe at `fifo` and closes it again, so a reader waiting there is let go
// with no bytes, and the test fails: the loader waited on a pipe.
void LoadWithinSeconds(const std::string& fifo, const std::function<void()>& load) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread([&] {
        load();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
            ADD_FAILURE() << "the load waited on the pipe";
            lock.unlock();
            while (!done) {
                const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) close(writer);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                std::lock_guard<std::mutex> again(mutex);
                if (done) break;
            }
        }
    }
    thread.join();
}

// A pipe, a device, a folder and a link to a pipe, each named as a package: every reader of packages
// says the file cannot be read, at once, and reads nothing.
TEST_F(SpriteDataDamage, NeitherLoaderReadsAnythingButARegularFile) {
    temporary_folder folder;
    const std::string fifo = folder.at("pipe.vyrsd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.at("link.vyr");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    const std::string subfolder = folder.at("folder.vyrsd");
    ASSERT_EQ(mkdir(subfolder.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {{"a pipe", fifo}, {"a link to a pipe", link}, {"a device", "/dev/zero"}, {"a folder", subfolder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager = manager ? manager : vyr_CreateAnimationManager(4, 16);
        LoadWithinSeconds(fifo, [&] { EXPECT_EQ(vyr_LoadSpriteData(c.path.c_str(), manager, MakeShape, nullptr), VYR_PACKAGE_CANNOT_READ); });
        if (c.path != subfolder) { // a folder is a library folder to the library loader
            LoadWithinSeconds(fifo, [&] {
                vyr_library_s* library = vyr_LoadEffectLibrary(c.path.c_str(), nullptr, nullptr, nullptr);
                EXPECT_EQ(vyr_GetLibraryErrorStatus(library), VYR_LOAD_CANNOT_READ);
                vyr_FreeLibrary(library);
            });
            LoadWithinSeconds(fifo, [&] { EXPECT_EQ(vyr_ValidateEffectPackage(c.path.c_str()), VYR_LOAD_CANNOT_READ); });
        }
        LoadWithinSeconds(fifo, [&] {
            vyr_stream_s entry = {};
            EXPECT_EQ(vyr__load_file_from_package(c.path.c_str(), "data.txt", &entry), VYR_PACKAGE_CANNOT_OPEN);
            entry.Free();
            uint32_t version = 7;
            EXPECT_EQ(vyr__read_package_library_version(c.path.c_str(), &version), VYR_PACKAGE_CANNOT_OPEN);
            EXPECT_EQ(version, 0u);
            vyr_package_s* package = vyr__create_package("");
            EXPECT_EQ(vyr__load_package_file(c.path.c_str(), package), VYR_PACKAGE_CANNOT_READ);
            vyr__free_package(package);
        });
    }
}

} // namespace
