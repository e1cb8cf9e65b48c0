// Our Markdown renderer: draws the runs of a parsed document with Dear ImGui. Words wrap at the
// window's content width; headings, strong and emphasised text take the configured fonts; links are
// drawn in the link colour, underlined, and a click on any of their words reports the target;
// images come from the configuration's callback and are scaled down to the width; list items get a
// bullet or their number, indented by their nesting.
#include "help/markdown.h"

#include <imgui_internal.h>

#include <stdio.h>
#include <string.h>

namespace vyr_editor {

namespace {

constexpr float kIndentPerLevel = 18.0f;
constexpr uint32_t kDrawnNesting = 12; // deeper nesting draws at this indent

struct Layout {
    float left;        // window x of the block's first column
    float wrap;        // window x where lines wrap
    bool line_started; // something stands on the current line
};

ImFont* heading_font(const MarkdownConfig* config, uint32_t level) {
    if (level < 1) level = 1;
    if (level > 3) level = 3;
    return config->heading_fonts[level - 1];
}

// After an item the cursor already stands at the start of the next line: a new line only means
// not asking for the same line again.
void new_line(Layout* layout) { layout->line_started = false; }

// Places the next item on the current line, or at the block's left edge of a new one when `width`
// does not fit.
void place(Layout* layout, float width) {
    if (layout->line_started) {
        ImGui::SameLine(0.0f, 0.0f);
        if (ImGui::GetCursorPosX() + width > layout->wrap) {
            ImGui::NewLine();
            layout->line_started = false;
        }
    }
    if (!layout->line_started) ImGui::SetCursorPosX(layout->left);
    layout->line_started = true;
}

// Draws one word (with its trailing blanks); true when it was clicked.
bool draw_word(Layout* layout, const char* base, const char* start, const char* end, const MarkdownRun& run, const MarkdownConfig* config,
               bool* hovered) {
    const ImVec2 size = ImGui::CalcTextSize(start, end);
    place(layout, size.x);
    bool pressed = false;
    if (run.style & MarkdownStyle_Link) {
        // A link's word is a button of its own, labelled with the word, drawn as text.
        const char* word_end = end;
        while (word_end > start && word_end[-1] == ' ') --word_end;
        char label[96];
        snprintf(label, sizeof label, "%.*s##link%u", (int)(word_end - start < 64 ? word_end - start : 64), start, (uint32_t)(start - base));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        pressed = ImGui::InvisibleButton(label, ImVec2(size.x > 1.0f ? size.x : 1.0f, ImGui::GetTextLineHeight()));
        ImGui::RenderText(at, start, end, false);
    } else {
        ImGui::TextUnformatted(start, end);
    }
    if (!(run.style & (MarkdownStyle_Link | MarkdownStyle_Struck))) return false;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (run.style & MarkdownStyle_Struck) {
        const float y = (min.y + max.y) * 0.5f;
        draw->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), ImGui::GetColorU32(ImGuiCol_Text), 1.0f);
    }
    if (!(run.style & MarkdownStyle_Link)) return false;
    *hovered = ImGui::IsItemHovered();
    if (*hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw->AddLine(ImVec2(min.x, max.y - 1.0f), ImVec2(max.x, max.y - 1.0f), *hovered ? config->link_colour : ImGui::GetColorU32(ImGuiCol_Button), 1.0f);
    return pressed;
}

void draw_text_run(Layout* layout, const MarkdownDocument* document, const MarkdownRun& run, const MarkdownConfig* config, bool code_block) {
    if (run.text_length == 0 || run.text + run.text_length > document->text.size) return;
    const char* text = document->text.data + run.text;
    const char* end = text + run.text_length;
    if (code_block) { // lines as they stand
        const char* line = text;
        while (line < end) {
            const char* feed = (const char*)memchr(line, '\n', (size_t)(end - line));
            const char* stop = feed ? feed : end;
            if (stop > line) {
                place(layout, 0.0f);
                ImGui::TextUnformatted(line, stop);
            }
            if (feed) new_line(layout);
            line = feed ? feed + 1 : end;
        }
        return;
    }
    if (!(run.style & (MarkdownStyle_Link | MarkdownStyle_Struck))) {
        // Plain text: as much of it as fits on each line in one piece, broken between words.
        ImFont* font = ImGui::GetFont();
        const float scale = ImGui::GetFontSize() / font->FontSize;
        while (text < end) {
            if (!layout->line_started) {
                while (text < end && *text == ' ') ++text; // a line starts at its word
                if (text == end) break;
            }
            if (layout->line_started) ImGui::SameLine(0.0f, 0.0f);
            else ImGui::SetCursorPosX(layout->left);
            const float room = layout->wrap - ImGui::GetCursorPosX();
            const char* stop = room > 0.0f ? font->CalcWordWrapPositionA(scale, text, end, room) : text;
            // The wrap cuts a word anywhere when it is wider than the room it is given, which after
            // what stands on the line is only the rest of it: the line ends before that word, which
            // goes to the next line whole.
            if (stop > text && stop < end && *stop != ' ' && stop[-1] != ' ') {
                while (stop > text && stop[-1] != ' ') --stop;
            }
            if (stop == text) {
                if (layout->line_started) { // nothing fits after what stands: the next line
                    ImGui::NewLine();
                    layout->line_started = false;
                    continue;
                }
                stop = text; // a word wider than the whole line stands alone
                while (stop < end && *stop != ' ') ++stop;
                while (stop < end && *stop == ' ') ++stop;
            }
            layout->line_started = true;
            ImGui::TextUnformatted(text, stop);
            text = stop;
            if (text < end) {
                while (text < end && *text == ' ') ++text; // a wrapped line starts at its word
                new_line(layout);
            }
        }
        return;
    }
    bool clicked = false, hovered = false;
    for (const char* word = text; word < end;) {
        const char* stop = word;
        while (stop < end && *stop != ' ') ++stop;
        while (stop < end && *stop == ' ') ++stop;
        bool word_hovered = false;
        clicked |= draw_word(layout, document->text.data, word, stop, run, config, &word_hovered);
        hovered |= word_hovered;
        word = stop;
    }
    if (hovered && run.link_length) {
        const char* link = document->text.data + run.link;
        ImGui::SetTooltip("%.*s", (int)run.link_length, link);
    }
    if (clicked && config->link && run.link + run.link_length <= document->text.size)
        config->link(config->user, document->text.data + run.link, run.link_length);
}

void draw_image_run(Layout* layout, const MarkdownDocument* document, const MarkdownRun& run, const MarkdownConfig* config) {
    MarkdownImage image;
    if (config->image && run.link + run.link_length <= document->text.size)
        image = config->image(config->user, document->text.data + run.link, run.link_length);
    if (image.valid && image.size.x > 0.0f && image.size.y > 0.0f) {
        ImVec2 size = image.size;
        const float width = layout->wrap - layout->left;
        if (width > 0.0f && size.x > width) size = ImVec2(width, size.y * width / size.x);
        new_line(layout);
        place(layout, size.x);
        ImGui::Image(image.texture, size, image.uv0, image.uv1);
        new_line(layout);
        return;
    }
    if (run.text_length && run.text + run.text_length <= document->text.size) { // the alt text stands in for it
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        MarkdownRun alt = run;
        alt.kind = MarkdownRun_Text;
        alt.style = 0;
        draw_text_run(layout, document, alt, config, false);
        ImGui::PopStyleColor();
    }
}

// Pushes the font and colour of a text run; returns what to pop (bit 1 font, bit 2 colour).
uint32_t push_run_style(const MarkdownRun& run, const MarkdownConfig* config, ImFont* block_font) {
    uint32_t pushed = 0;
    ImFont* font = block_font;
    if ((run.style & MarkdownStyle_Strong) && config->strong_font) font = config->strong_font;
    else if ((run.style & MarkdownStyle_Emphasis) && config->emphasis_font) font = config->emphasis_font;
    if ((run.style & MarkdownStyle_Link) && config->strong_font) font = config->strong_font;
    if (font) {
        ImGui::PushFont(font);
        pushed |= 1;
    }
    ImU32 colour = 0;
    if (run.style & MarkdownStyle_Link) colour = config->link_colour;
    else if (run.style & MarkdownStyle_Code) colour = config->code_colour;
    else if (run.style & MarkdownStyle_Emphasis) colour = config->emphasis_colour;
    if (colour) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        pushed |= 2;
    }
    return pushed;
}

void pop_run_style(uint32_t pushed) {
    if (pushed & 2) ImGui::PopStyleColor();
    if (pushed & 1) ImGui::PopFont();
}

} // namespace

void DrawMarkdownDocument(const MarkdownDocument* document, const MarkdownConfig* config) {
    static const MarkdownConfig kDefaults;
    if (!config) config = &kDefaults;
    const float origin = ImGui::GetCursorPosX();
    Layout layout = {origin, origin + ImGui::GetContentRegionAvail().x, false};
    const float wrap_right = layout.wrap;
    const MarkdownRun* block = nullptr;
    ImFont* block_font = nullptr;
    bool first_block = true;
    ImGui::PushID(document);
    for (uint32_t i = 0; i < document->runs.size; ++i) {
        const MarkdownRun& run = document->runs[i];
        if (run.kind == MarkdownRun_Block) {
            // The block before ends: its line, and a level-1 heading's spacing.
            new_line(&layout);
            if (block && block->block == MarkdownBlock_Heading && block->level == 1) ImGui::Dummy(ImVec2(1.0f, config->heading_spacing));
            block = &run;
            const uint32_t depth = run.depth < kDrawnNesting ? run.depth : kDrawnNesting;
            layout.left = origin + kIndentPerLevel * (float)depth;
            layout.wrap = wrap_right;
            block_font = run.block == MarkdownBlock_Heading ? heading_font(config, run.level) : nullptr;
            const bool joins = run.block == MarkdownBlock_ListItem || run.block == MarkdownBlock_Continued;
            if (!first_block && !joins) ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight() * 0.35f));
            first_block = false;
            if (run.block == MarkdownBlock_Rule) {
                ImGui::Separator();
                continue;
            }
            if (run.block == MarkdownBlock_ListItem) {
                char marker[16];
                if (run.number) snprintf(marker, sizeof marker, "%u. ", run.number);
                place(&layout, 0.0f);
                if (run.number) {
                    ImGui::TextUnformatted(marker);
                } else {
                    const float size = ImGui::GetTextLineHeight();
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + size * 0.3f, at.y + size * 0.5f), size * 0.15f,
                                                                ImGui::GetColorU32(ImGuiCol_Text));
                    ImGui::Dummy(ImVec2(size * 0.8f, size));
                }
                // The item's text lines up after its marker, wrapped lines included.
                layout.left = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
            }
            continue;
        }
        if (!block) continue; // the parser starts a block before any text
        ImGui::PushID((int)i);
        if (run.kind == MarkdownRun_Break) {
            new_line(&layout);
        } else if (run.kind == MarkdownRun_Image) {
            draw_image_run(&layout, document, run, config);
        } else {
            const bool code_block = block->block == MarkdownBlock_Code;
            MarkdownRun styled = run;
            if (code_block) styled.style |= MarkdownStyle_Code;
            const uint32_t pushed = push_run_style(styled, config, block_font);
            draw_text_run(&layout, document, styled, config, code_block);
            pop_run_style(pushed);
        }
        ImGui::PopID();
    }
    new_line(&layout);
    if (block && block->block == MarkdownBlock_Heading && block->level == 1) ImGui::Dummy(ImVec2(1.0f, config->heading_spacing));
    ImGui::PopID();
}

void DrawMarkdown(const char* text, uint64_t size, const MarkdownConfig* config) {
    if (text && size && text[size - 1] == 0) --size;
    MarkdownDocument document;
    ParseMarkdown(text, size, &document);
    DrawMarkdownDocument(&document, config);
    FreeMarkdownDocument(&document);
}

} // namespace vyr_editor
