// Markdown: md4c's events turned into runs (headings, emphasis, lists, links with blanks and colons,
// code, images, broken text), drawn without a crash (the link handler's rules: app/test_gui_markdown_links.cpp).
#include <string>
#include <vector>

#include <imgui.h>

#include "help/markdown.h"
#include "support/editor/editor_fixture.h"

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

} // namespace
