// Markdown: md4c's events turned into runs (headings, emphasis, lists, links with blanks and colons,
// code, images, broken text), drawn without a crash (the link handler's rules: app/test_gui_markdown_links.cpp);
// a word that does not fit after what stands on a line goes to the next line whole, at every width.
#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "help/markdown.h"
#include "support/editor/editor_fixture.h"
#include "support/gui/item_probe.h"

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

// A Dear ImGui context of a display size, its font atlas built, to draw pages in; gone with it.
struct PageContext {
    ImGuiContext* context = ImGui::CreateContext();
    explicit PageContext(ImVec2 display) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        unsigned char* pixels;
        int width, height;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~PageContext() { ImGui::DestroyContext(context); }
};

TEST_F(MarkdownTest, BrokenOrHostileTextParsesAndDrawsWithoutACrash) {
    PageContext gui(ImVec2(400, 300));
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
}

// A paragraph written over two lines (a soft break, as the help pages and the About page wrap their
// source): its second line is a run of its own that starts on the line where the first ends. Drawn
// in windows of many widths, wherever a line ends every word is drawn whole (never "f" on one line
// and "ollowingword" on the next), on the line where it fits, and no line starts with a blank.
TEST_F(MarkdownTest, AWordThatDoesNotFitAfterWhatStandsGoesWholeToTheNextLine) {
    PageContext gui(ImVec2(1000, 600));
    const std::string text = "ab cd ef gh ij kl mn op\nfollowingwordthatislong and then some more words to wrap";
    const std::vector<std::string> words = {"followingwordthatislong", "and", "then", "some", "more", "words", "to", "wrap"};
    ImGui::NewFrame(); // the font is the frame's
    const float long_word = ImGui::CalcTextSize(words[0].c_str()).x;
    ImGui::EndFrame();
    gui_probe_frame frame;
    for (float content = long_word + 2.0f; content < 3.0f * long_word; content += 3.0f) {
        SCOPED_TRACE(content);
        gui_probe_clear(&frame);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(content + 2.0f * ImGui::GetStyle().WindowPadding.x, 500));
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoScrollbar);
        gui_probe_record_into(&frame);
        DrawMarkdown(text.data(), text.size(), nullptr);
        gui_probe_record_into(nullptr);
        ImGui::End();
        ImGui::Render();
        // The drawn pieces' words, in order: the plain text's words each whole.
        std::vector<std::string> drawn;
        for (const gui_probe_text& piece : frame.texts) {
            std::string current;
            for (const char* c = gui_probe_string(&frame, piece.offset); ; ++c) {
                if (*c && *c != ' ') {
                    current += *c;
                    continue;
                }
                if (!current.empty()) drawn.push_back(current);
                current.clear();
                if (!*c) break;
            }
        }
        for (const std::string& word : words)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), word), drawn.end()) << "\"" << word << "\" is not drawn whole";
        // And no line starts with the blank between the source's two lines.
        const float left = ImGui::GetStyle().WindowPadding.x;
        for (const gui_probe_text& piece : frame.texts)
            EXPECT_FALSE(piece.left < left + 0.5f && gui_probe_string(&frame, piece.offset)[0] == ' ') << "a line starts with a blank";
    }
}

} // namespace
