// Markdown: md4c's events turned into runs (headings, emphasis, lists, links with blanks and colons,
// code, images, broken text), drawn without a crash, and the link handler's rules: help pages beat
// property keys, web addresses reach xdg-open as one argument, and anything else reaches nothing.
#include <string>
#include <vector>

#include <imgui.h>

#include "app/markdown_links.h"
#include "editor.h"
#include "paths/paths.h"
#include "help/help.h"
#include "help/markdown.h"
#include "insights/insights.h"
#include "platform/launcher.h"
#include "editor/rich_library_fixture.h"

namespace {

using namespace vyr_editor;

struct Parsed {
    MarkdownDocument document;
    explicit Parsed(const std::string& text) { ParseMarkdown(text.data(), text.size(), &document); }
    ~Parsed() { FreeMarkdownDocument(&document); }
    std::string Text(const MarkdownRun& run) const { return std::string(document.text.data + run.text, run.text_length); }
    std::string Link(const MarkdownRun& run) const { return std::string(document.text.data + run.link, run.link_length); }
    // A compact picture of the runs: B<block><level|depth|number>, T<style>:text, L>target, I>source, R for a break.
    std::string Picture() const {
        std::string out;
        for (const MarkdownRun& run : document.runs) {
            switch (run.kind) {
            case MarkdownRun_Block:
                out += "B" + std::to_string(run.block) + "." + std::to_string(run.level) + "." + std::to_string(run.depth) + "." + std::to_string(run.number) + " ";
                break;
            case MarkdownRun_Text:
                out += "T" + std::to_string(run.style) + ":" + Text(run);
                if (run.style & MarkdownStyle_Link) out += ">" + Link(run);
                out += " ";
                break;
            case MarkdownRun_Break: out += "R "; break;
            case MarkdownRun_Image: out += "I:" + Text(run) + ">" + Link(run) + " "; break;
            }
        }
        return out;
    }
};

using MarkdownTest = test_kit::EditorTest;

TEST_F(MarkdownTest, EventsBecomeRunsOfBlocksStylesLinksAndImages) {
    struct Case {
        const char* markdown;
        const char* picture;
    } kCases[] = {
        {"# Title", "B1.1.0.0 T0:Title "},
        {"### Deep\ntext", "B1.3.0.0 T0:Deep B0.0.0.0 T0:text "},
        {"*em* and **strong** `code`", "B0.0.0.0 T1:em T0: and  T2:strong T0:  T4:code "},
        {"  * a\n  * b\n    * c", "B2.0.1.0 T0:a B2.0.1.0 T0:b B2.0.2.0 T0:c "},
        {"1. one\n2. two", "B2.0.1.1 T0:one B2.0.1.2 T0:two "},
        {"[the help](<User Spawn Locations>)", "B0.0.0.0 T8:the help>User Spawn Locations "},
        {"[key](emitter_forces:2:force_strength)", "B0.0.0.0 T8:key>emitter_forces:2:force_strength "},
        {"![a picture](docs/images/a.png)", "B0.0.0.0 I:a picture>docs/images/a.png "},
        {"```\nx = 1\n```", "B3.0.0.0 T0:x = 1 T0:\n "},
        {"line one  \nline two", "B0.0.0.0 T0:line one R T0:line two "},
        {"---", "B4.0.0.0 "},
        {"[unclosed(link", "B0.0.0.0 T0:[unclosed(link "},
        {"<b>html</b>", "B0.0.0.0 T0:<b>html</b> "}, // raw HTML stays text
    };
    for (const Case& c : kCases) EXPECT_EQ(Parsed(c.markdown).Picture(), c.picture) << c.markdown;
}

TEST_F(MarkdownTest, BrokenOrHostileTextParsesAndDrawsWithoutACrash) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* pixels;
    int width, height;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    static const char kWithNuls[] = "[a](b\0c) \0 **x"; // NUL bytes inside the text
    const std::string texts[] = {
        std::string(kWithNuls, sizeof kWithNuls - 1), std::string(200, '['), std::string(300, '>') + "quote", std::string(100, '*') + "x",
        "* " + std::string(60, ' ') + "* * * * * * * * * * * * * * * deep", "![](x)![](y)[![](z)](w)", "| a | b |\n|---|---|\n| 1 | 2 |",
        std::string(5000, 'w'),
    };
    for (const std::string& text : texts) {
        ImGui::NewFrame();
        ImGui::Begin("Page");
        DrawMarkdown(text.data(), text.size(), nullptr);
        ImGui::End();
        ImGui::Render();
    }
    ImGui::DestroyContext(context);
}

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
