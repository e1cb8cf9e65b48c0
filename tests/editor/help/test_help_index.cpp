// The help index: pages registered from a package of our own (a missing or empty entry skipped),
// the pages shipped in the editor's resource package, the back and forward history, opening a page
// by link and the keyword search.
#include <string>

#include "help/help.h"
#include "preview/preview.h"
#include "support/editor/editor_fixture.h"
#include "support/temporary_folder.h"

namespace {

using namespace vyr_editor;
using test_kit::temporary_folder;

class HelpIndexTest : public test_kit::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        kept_package_path = GetResourcePackagePath();
        CloseResourcePackage();
    }
    void TearDown() override {
        ReleaseHelp(&help);
        CloseResourcePackage();
        SetResourcePackagePath(kept_package_path.c_str());
        EditorTest::TearDown();
    }
    // A package holding `entries` (name, text) pairs; an empty text makes an empty entry.
    std::string Package(std::initializer_list<std::pair<const char*, const char*>> entries) {
        const std::string path = folder.at("help.pkg");
        vyr_package_s* package = vyr__create_package(path.c_str());
        for (const auto& entry : entries) vyr__add_package_bytes(package, entry.first, entry.second, strlen(entry.second));
        EXPECT_TRUE(vyr__save_package_disk(package));
        vyr__free_package(package);
        return path;
    }
    HelpFile* Page(const char* id) {
        const uint32_t index = help.pages.GetIndex(HelpPageKey(id));
        return index == VYR_NONE ? nullptr : &help.pages.data[index];
    }

    temporary_folder folder;
    Help help;
    std::string kept_package_path; // the path before the test, given back after it
};

TEST_F(HelpIndexTest, PagesComeFromTheirEntriesAndMissingOrEmptyOnesAreSkipped) {
    SetResourcePackagePath(Package({{"docs/getting_started.md", "# Intro"},
                                    {"docs/history.md", "# History"},
                                    {"docs/spawn_rate.md", "# Particles"},
                                    {"docs/ribbon_spawn_rate.md", "# Ribbons"},
                                    {"docs/forces.md", ""},
                                    {"docs/about.md", "About text"}})
                               .c_str());
    LoadHelpFiles(&help);
    LoadAboutPage(&help);
    ASSERT_EQ(help.sections.size, 13u);
    EXPECT_STREQ(help.sections[0].name.c_str(), "Getting Started");
    EXPECT_STREQ(help.sections[10].name.c_str(), "History and Undo");
    EXPECT_EQ(help.sections[0].pages.size, 1u);
    EXPECT_EQ(help.sections[10].pages.size, 1u);
    EXPECT_EQ(help.pages.size(), 5u); // four pages and the About page; the empty entry is skipped
    EXPECT_EQ(Page("help_forces"), nullptr);
    ASSERT_NE(Page("About"), nullptr);
    EXPECT_EQ(Page("About")->section, 0u);
    for (const HelpSection& section : help.sections)
        for (uint64_t key : section.pages) EXPECT_NE(key, HelpPageKey("About")); // listed in no section
    // Two pages of one title: their own ids and sections.
    ASSERT_NE(Page("help_spawn_rate"), nullptr);
    ASSERT_NE(Page("help_ribbon_spawn_rate"), nullptr);
    EXPECT_STREQ(Page("help_spawn_rate")->title.c_str(), Page("help_ribbon_spawn_rate")->title.c_str());
    EXPECT_EQ(Page("help_spawn_rate")->section, 6u);
    EXPECT_EQ(Page("help_ribbon_spawn_rate")->section, 7u);
}

TEST_F(HelpIndexTest, TheShippedPackageHoldsThePagesWrittenForThisEditor) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    LoadHelpFiles(&help);
    LoadAboutPage(&help);
    for (const char* id : {"help_introduction", "help_library_window", "help_preview_window", "help_effect_properties", "help_graphs_overview",
                           "help_shapes", "help_history", "help_animation_overview", "help_sprite_data_overview", "About"}) {
        const HelpFile* page = Page(id);
        ASSERT_NE(page, nullptr) << id;
        EXPECT_GT(page->text.size, 100u) << id;
    }
    const std::string introduction(Page("help_introduction")->text.data, Page("help_introduction")->text.size);
    EXPECT_NE(introduction.find("## Making your first effect"), std::string::npos);
    EXPECT_NE(introduction.find("## Shortcuts"), std::string::npos);
}

TEST_F(HelpIndexTest, EveryIdOfTheIndexHasAShippedPageThatParsesAndLinksOnlyToPagesThatExist) {
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    LoadHelpFiles(&help);
    const uint32_t kPagesPerSection[] = {6, 2, 2, 2, 8, 9, 10, 10, 5, 3, 1, 3, 4};
    ASSERT_EQ(help.sections.size, 13u);
    uint32_t listed = 0;
    for (uint32_t i = 0; i < help.sections.size; ++i) {
        EXPECT_EQ(help.sections[i].pages.size, kPagesPerSection[i]) << help.sections[i].name.c_str();
        listed += help.sections[i].pages.size;
    }
    EXPECT_EQ(listed, 65u);
    EXPECT_EQ(help.pages.size(), 65u);
    for (const HelpSection& section : help.sections) {
        for (uint64_t key : section.pages) {
            const HelpFile& page = help.pages.data[help.pages.GetIndex(key)];
            MarkdownDocument document;
            ParseMarkdown(page.text.data, page.text.size, &document);
            // A page opens with its title as a level-1 heading and says something under it.
            ASSERT_GE(document.runs.size, 3u) << page.title.c_str();
            EXPECT_EQ(document.runs[0].kind, MarkdownRun_Block) << page.title.c_str();
            EXPECT_EQ(document.runs[0].block, MarkdownBlock_Heading) << page.title.c_str();
            EXPECT_EQ(document.runs[0].level, 1u) << page.title.c_str();
            EXPECT_GT(page.text.size, 300u) << page.title.c_str();
            // Every link to a help page names a page of the index.
            for (const MarkdownRun& run : document.runs) {
                if (run.kind != MarkdownRun_Text || !(run.style & MarkdownStyle_Link)) continue;
                const std::string target(document.text.data + run.link, run.link_length);
                const bool names_a_page = target.rfind("help_", 0) == 0 || (target.size() > 5 && target.compare(target.size() - 5, 5, "_help") == 0);
                if (names_a_page) { EXPECT_NE(Page(target.c_str()), nullptr) << page.title.c_str() << " links to " << target; }
            }
            FreeMarkdownDocument(&document);
        }
    }
}

TEST_F(HelpIndexTest, OpeningByLinkRecordsHistoryOnceAndANewPageDropsTheForwardEntries) {
    SetResourcePackagePath(Package({{"docs/getting_started.md", "# Intro"}, {"docs/history.md", "# History"}, {"docs/shapes.md", "# Shapes"}}).c_str());
    LoadHelpFiles(&help);
    EXPECT_FALSE(OpenHelpLink(&help, "no_such_page"));
    EXPECT_EQ(help.history.size, 0u);
    ASSERT_TRUE(OpenHelpLink(&help, "help_history"));
    EXPECT_TRUE(help.sections[10].open && Page("help_history")->open && Page("help_history")->scroll_to);
    ASSERT_EQ(help.history.size, 2u);
    EXPECT_EQ(help.history[0], 0u);
    EXPECT_EQ(help.history[1], HelpPageKey("help_history"));
    EXPECT_EQ(help.history_position, 1u);
    OpenHelpLink(&help, "help_history"); // the same page twice in a row: once
    EXPECT_EQ(help.history.size, 2u);
    OpenHelpLink(&help, "help_shapes");
    EXPECT_EQ(help.history.size, 3u);
    // Back to the first page, then a new page: the entry ahead is gone.
    OpenHelpHistoryEntry(&help, 1);
    EXPECT_EQ(help.history_position, 1u);
    OpenHelpLink(&help, "help_introduction");
    ASSERT_EQ(help.history.size, 3u);
    EXPECT_EQ(help.history[2], HelpPageKey("help_introduction"));
    // Entry 0 closes every section and page.
    OpenHelpHistoryEntry(&help, 0);
    for (const HelpSection& section : help.sections) EXPECT_FALSE(section.open);
    EXPECT_FALSE(Page("help_history")->open);
}

TEST_F(HelpIndexTest, TheSearchMatchesKeywordsOfThreeLettersOrMoreInAnyCase) {
    SetResourcePackagePath(Package({{"docs/history.md", "# History"}}).c_str());
    LoadHelpFiles(&help);
    const HelpFile* page = Page("help_history");
    ASSERT_NE(page, nullptr); // keywords "history undo revisions revert"
    EXPECT_TRUE(HelpPageMatches(page, "UNDO"));
    EXPECT_TRUE(HelpPageMatches(page, "revis"));
    EXPECT_FALSE(HelpPageMatches(page, "un"));
    EXPECT_FALSE(HelpPageMatches(page, "redo"));
}

} // namespace
