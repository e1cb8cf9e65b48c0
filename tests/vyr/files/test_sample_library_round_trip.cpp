// The sample library as a designer's library holds it: its four effects repeated to forty under new
// names (sample_library.h). Saved once (a load links the ribbons that name no shape to the first
// shape, which the save writes), loaded again and saved again, it gives back that file byte for byte,
// as a folder's "effects.txt" and as the "data.txt" of a package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vyr/file_support.h"
#include "support/vyr/library_text_support.h"
#include "support/vyr/sample_library.h"

#include "vyrelight.h"

namespace {

class SampleLibraryRoundTrip : public test_kit::LibraryTextTest {
protected:
    void SetUp() override {
        test_kit::LibraryTextTest::SetUp();
        for (const auto& file : test_kit::SampleShapeFiles()) contents.push_back(file.second);
        for (const std::string& content : contents) {
            vyr_hasher_s hasher;
            shapes.push_back({vyr_Hash(&hasher, content.data(), content.size(), 0), content.data(), content.size()});
        }
        info.shapes = shapes.data();
        info.shape_count = (uint32_t)shapes.size();
    }
    void TearDown() override {
        vyr__free_graph_lookups();
        test_kit::LibraryTextTest::TearDown();
    }
    // Loads the folder library at `from` and saves it as a folder library at `to`; its text.
    std::string LoadAndSave(const std::string& from, const std::string& to) {
        vyr_library_s* library = vyr_LoadEffectLibrary(from.c_str(), nullptr, nullptr, nullptr);
        EXPECT_EQ(vyr_GetLibraryErrorStatus(library) & ~VYR_LOAD_SHAPE_NOT_SUPPLIED, 0u);
        EXPECT_EQ(library->effects.size, 40u);
        vyr_save_error_t error = {};
        EXPECT_TRUE(vyr_SaveEffectLibraryFolder(library, to.c_str(), &info, &error)) << error.text;
        vyr_FreeLibrary(library);
        return test_kit::ReadFile(to + "/effects.txt");
    }
    std::vector<std::string> contents; // the sample's shape files
    std::vector<vyr_shape_bytes_s> shapes;
    vyr_library_save_info_s info = {};
};

TEST_F(SampleLibraryRoundTrip, ASavedLibraryLoadedAndSavedAgainIsTheSameFile) {
    test_kit::temporary_folder folder;
    test_kit::WriteSampleLibraryFolder(folder.path + "/Samples", 40);
    const std::string first = LoadAndSave(folder.path + "/Samples", folder.path + "/First");
    const std::string second = LoadAndSave(folder.path + "/First", folder.path + "/Second");
    ASSERT_GT(first.size(), 1000000u);
    EXPECT_TRUE(second == first) << "the folder's text saved again differs";

    vyr_library_s* library = vyr_LoadEffectLibrary((folder.path + "/First").c_str(), nullptr, nullptr, nullptr);
    vyr_stream_s* package = vyr_BuildEffectLibraryPackage(library, &info);
    ASSERT_NE(package, nullptr);
    vyr_library_s* reopened = vyr_LoadEffectLibraryFromMemory(package->data, (uint32_t)package->size, nullptr, nullptr, nullptr);
    vyr__free_stream(package);
    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_MakePackageEntryNames(reopened, &info, &names);
    vyr_stream_s* text = vyr_StreamLibraryData(reopened, names.data, names.size, &info);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::string(text->data, text->size - 1) == first) << "the package's text differs";
    vyr__free_stream(text);
    names.free();
    vyr_FreeLibrary(reopened);
    vyr_FreeLibrary(library);
}

} // namespace
