// The one handler of the editor's Markdown links: help pages beat property keys, every link of an
// emitter's insights leads somewhere, web addresses reach xdg-open as one argument, and anything
// else reaches nothing.
#include <string>
#include <vector>

#include <imgui.h>

#include "app/markdown_links.h"
#include "editor.h"
#include "help/help.h"
#include "insights/insights.h"
#include "paths/paths.h"
#include "platform/launcher.h"
#include "editor/rich_library_fixture.h"

namespace {

using namespace vyr_editor;

// The launcher the link handler reaches in these tests: it records each argument vector.
std::vector<std::vector<std::string>> g_launched;
bool RecordingLauncher(const char* const* argv) {
    std::vector<std::string> args;
    for (const char* const* a = argv; *a; ++a) args.push_back(*a);
    g_launched.push_back(args);
    return true;
}

// On the GUI driver: a highlighted row brings the Properties window forward.
class LinkRulesTest : public test_kit::RichLibraryGuiTest {
protected:
    void SetUp() override {
        RichLibraryGuiTest::SetUp();
        SetUpLibrary(true);
        // Two help pages of their own: one whose id is also a property key.
        HelpSection section = {};
        section.name = vyr_str_t<32>("Section");
        editor->help.sections.push_back(section);
        for (const char* id : {"help_history", "overtime_velocity"}) {
            HelpFile page = {};
            page.text.SetText("# Page");
            editor->help.pages.SetIndex(HelpPageKey(id), page);
            editor->help.sections[0].pages.push_back(HelpPageKey(id));
        }
        real_launcher = SetProgramLauncher(RecordingLauncher);
        g_launched.clear();
        // A link with an equals sign reads the context's key dictionary, filled on first use and kept
        // by the context, not the editor.
        const uint32_t before = vyrGetAllocator()->blocks_in_use;
        vyr__context_dictionary();
        blocks_before += vyrGetAllocator()->blocks_in_use - before;
    }
    void TearDown() override {
        SetProgramLauncher(real_launcher);
        RichLibraryGuiTest::TearDown();
    }
    LinkAction Classify(const std::string& link) {
        return ClassifyLink(&editor->help, &editor->properties, &editor->document, link.data(), (uint32_t)link.size());
    }

    ProgramLauncher real_launcher = nullptr;
};

// Every link of an emitter's insights, whichever way its particles are aligned, leads somewhere: a
// property, a help page or a library entry.
TEST_F(LinkRulesTest, EveryLinkOfAnEmittersInsightsLeadsSomewhere) {
    vyr_gpu_particle_properties_s* gpu = vyr__get_gpu_particle_properties(emitter);
    ASSERT_NE(gpu, nullptr);
    for (uint32_t option = 0; option < 4; ++option) {
        SCOPED_TRACE(option);
        gpu->flags = (gpu->flags & ~3u) | option;
        vyr_stream_s report = {};
        InsightInputs inputs = {};
        CreateInsights(&report, emitter, &inputs);
        ASSERT_NE(report.data, nullptr);
        MarkdownDocument document;
        ParseMarkdown(report.data, (uint32_t)strlen(report.data), &document);
        for (const MarkdownRun& run : document.runs) {
            if (!(run.style & MarkdownStyle_Link)) continue;
            const std::string target(document.text.data + run.link, run.link_length);
            EXPECT_NE(Classify(target), LinkAction_None) << "the link (" << target << ") leads nowhere";
        }
        FreeMarkdownDocument(&document);
        report.Free();
    }
}

TEST_F(LinkRulesTest, EachLinkFormGoesToItsRuleAndUnknownFormsToNone) {
    struct Case {
        std::string link;
        LinkAction action;
    } kCases[] = {
        {"help_history", LinkAction_HelpPage},
        {"overtime_velocity", LinkAction_HelpPage}, // a help id beats a property key
        {"overtime_blendfactor", LinkAction_Property},
        {"base_height", LinkAction_Property}, // a sub-property finds the row that edits it
        {"emitter_forces:0:force_strength", LinkAction_ForceField},
        {"Fire/E0", LinkAction_LibraryEntry},
        {"path_tools", LinkAction_PathTools},
        {"delay_spawning=250", LinkAction_LibraryLine},
        {"no_such_key=250", LinkAction_None},
        {"https://example.com/docs?a=1&b=2#x", LinkAction_WebAddress},
        {"HTTP://example.com", LinkAction_WebAddress},
        {"https://example.com/" + std::string(1500, 'a'), LinkAction_WebAddress},
        {"https://example.com/" + std::string(2500, 'a'), LinkAction_None},
        {"https://", LinkAction_None},
        {"https://example.com/a b", LinkAction_None},
        {"https://example.com/\"; rm -rf ~", LinkAction_None},
        {"https://example.com/'x'", LinkAction_None},
        {"https://example.com/\nnext", LinkAction_None},
        {"file:///etc/passwd", LinkAction_None},
        {"javascript:alert(1)", LinkAction_None},
        {"; rm -rf /", LinkAction_None},
        {"$(reboot)", LinkAction_None},
        {"-e", LinkAction_None},
        {"/usr/bin/xterm", LinkAction_None},
        {"Fire/NoSuchEmitter", LinkAction_None},
        {"", LinkAction_None},
        {std::string("help_history\0x", 14), LinkAction_None},
    };
    for (const Case& c : kCases) EXPECT_EQ(Classify(c.link), c.action) << c.link;
}

TEST_F(LinkRulesTest, OnlyAWebAddressReachesAProgramAndAsOneArgument) {
    const std::string hostile[] = {"; rm -rf /", "$(reboot)", "file:///etc/passwd", "https://a b", "`x`", "-e", "help_history", "overtime_blendfactor"};
    for (const std::string& link : hostile) OpenMarkdownLink(editor.get(), link.data(), (uint32_t)link.size());
    EXPECT_TRUE(g_launched.empty());
    const std::string address = "https://example.com/page?q=$(x)&r=;";
    EXPECT_EQ(OpenMarkdownLink(editor.get(), address.data(), (uint32_t)address.size()), LinkAction_WebAddress);
    ASSERT_EQ(g_launched.size(), 1u);
    EXPECT_EQ(g_launched[0], (std::vector<std::string>{"xdg-open", address}));
}

TEST_F(LinkRulesTest, AHelpLinkOpensItsPageAndSectionAndAPropertyLinkItsRow) {
    EXPECT_EQ(OpenMarkdownLink(editor.get(), "help_history", 12), LinkAction_HelpPage);
    HelpFile& page = editor->help.pages.data[editor->help.pages.GetIndex(HelpPageKey("help_history"))];
    EXPECT_TRUE(page.open && page.scroll_to && editor->help.sections[0].open);
    editor->selection.edited_effect = effect;
    editor->selection.edited_emitter = effect->children.data[0];
    EXPECT_EQ(OpenMarkdownLink(editor.get(), "overtime_blendfactor", 20), LinkAction_Property);
    EXPECT_TRUE(editor->properties.highlighted_property.active);
}

TEST_F(LinkRulesTest, APathToolsLinkPulsesTheToolsAndAKeyValueLinkSetsTheEditedEmitter) {
    editor->path_tools.path_tools_highlight_time = kPathToolsPulseLength + 1.0;
    EXPECT_EQ(OpenMarkdownLink(editor.get(), "path_tools", 10), LinkAction_PathTools);
    EXPECT_EQ(editor->path_tools.path_tools_highlight_time, 0.0);

    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    const std::string line = "delay_spawning=250";
    EXPECT_EQ(OpenMarkdownLink(editor.get(), line.data(), (uint32_t)line.size()), LinkAction_LibraryLine);
    EXPECT_EQ(emitter->common.delay_spawning, 0.0f) << "nothing without an edited emitter";
    editor->selection.edited_effect = effect;
    editor->selection.edited_emitter = emitter;
    OpenMarkdownLink(editor.get(), line.data(), (uint32_t)line.size());
    EXPECT_EQ(emitter->common.delay_spawning, 250.0f);
    EXPECT_TRUE(g_launched.empty()) << "a library line never reaches a program";
}

} // namespace
