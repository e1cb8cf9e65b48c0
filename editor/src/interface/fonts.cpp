// Building the interface's font atlas (see fonts.h).
#include "interface/fonts.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/icons.h"
#include "platform/resource_package.h"

namespace vyr_editor {

constexpr float kIconGlyphOffsetY = 1.0f; // icons sit on the text's middle, not its top

// The bar of IconDrawing_Bar, in pixels at the text size.
constexpr int kBarWidth = 2;
constexpr int kIconBarHeight = 14;
constexpr float kBarAdvance = 6.0f;
constexpr float kBarLeft = 2.0f;
constexpr float kBarTop = 3.0f;

uint32_t IconCodePoint(const char* icon) {
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, icon, nullptr);
    return c;
}

static ImWchar code_point(const char* icon) { return (ImWchar)IconCodePoint(icon); }

bool FontHasGlyph(const ImFont* font, uint32_t code_point) {
    if (!font || code_point > IM_UNICODE_CODEPOINT_MAX) return false;
    const ImFontGlyph* glyph = const_cast<ImFont*>(font)->FindGlyphNoFallback((ImWchar)code_point);
    return glyph && (glyph != font->FallbackGlyph || code_point == font->FallbackChar); // the fallback is "?" itself
}

// The Font Awesome glyphs the icons take, as glyph ranges (pairs, then a 0).
static const ImWchar* icon_font_ranges() {
    static std::vector<ImWchar> ranges;
    if (ranges.empty()) {
        for (const IconGlyph& glyph : kIconGlyphs) {
            if (glyph.drawing != IconDrawing_FontGlyph) continue;
            ranges.push_back(glyph.font_awesome);
            ranges.push_back(glyph.font_awesome);
        }
        ranges.push_back(0);
    }
    return ranges.data();
}

// Reads one font file; a missing one is logged and left empty.
static bool read_font(const char* entry, vyr_stream_s* file) {
    file->Free();
    if (ReadResourceStream(entry, nullptr, file) && file->size > 0) return true;
    file->Free();
    printf("The font \"%s\" is missing from the resource package \"%s\"; the interface's default font stands in for it.\n", entry,
           GetResourcePackagePath());
    return false;
}

// Sets the alpha of one atlas pixel, in whichever form the atlas holds its pixels now.
static void set_atlas_alpha(ImFontAtlas* atlas, int x, int y, unsigned char alpha) {
    if (atlas->TexPixelsAlpha8) atlas->TexPixelsAlpha8[y * atlas->TexWidth + x] = alpha;
    if (atlas->TexPixelsRGBA32) atlas->TexPixelsRGBA32[y * atlas->TexWidth + x] = IM_COL32(255, 255, 255, alpha);
}

// Fills a drawn icon's rectangle of the built atlas.
static void draw_icon(ImFontAtlas* atlas, const ImFontAtlasCustomRect& rect, IconDrawing drawing) {
    for (int y = 0; y < rect.Height; ++y)
        for (int x = 0; x < rect.Width; ++x) set_atlas_alpha(atlas, rect.X + x, rect.Y + y, drawing == IconDrawing_Bar ? 255 : 0);
}

// Gives each Font Awesome icon its glyph at the icon's own code point; false when one is missing.
static bool copy_icon_glyphs(ImFont* font) {
    bool whole = true;
    for (const IconGlyph& icon : kIconGlyphs) {
        if (icon.drawing != IconDrawing_FontGlyph) continue;
        const ImFontGlyph* found = font->FindGlyphNoFallback(icon.font_awesome);
        if (!found) {
            whole = false;
            continue;
        }
        const ImFontGlyph source = *found; // adding a glyph may move the glyph array
        font->AddGlyph(nullptr, code_point(icon.icon), source.X0, source.Y0, source.X1, source.Y1, source.U0, source.V0,
                       source.U1, source.V1, source.AdvanceX);
    }
    font->BuildLookupTable();
    return whole;
}

// Adds a font of a file at a size; null when the file was missing.
static ImFont* add_font(InterfaceFonts* fonts, FontFile file, float size, const ImFontConfig& config,
                        const ImWchar* ranges = nullptr) {
    vyr_stream_s& data = fonts->files[file];
    if (!data.data || data.size == 0) return nullptr;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data.data, (int)data.size, size, &config, ranges);
}

// The fonts of the atlas in their order: the default font with the icons merged, then the sizes and
// faces the windows push. A font whose file is missing is the default font.
static void add_fonts(InterfaceFonts* fonts) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.PixelSnapH = true;
    ImFont* text = add_font(fonts, FontFile_Regular, kTextFontSize, config);
    if (!text) text = atlas->AddFontDefault();
    ImFontConfig icons = config;
    icons.MergeMode = true;
    icons.GlyphOffset.y = kIconGlyphOffsetY;
    add_font(fonts, FontFile_Icons, kIconFontSize, icons, icon_font_ranges());
    auto or_text = [text](ImFont* font) { return font ? font : text; };
    fonts->text = text;
    fonts->small_a = or_text(add_font(fonts, FontFile_Regular, kSmallFontSize, config));
    fonts->small_b = or_text(add_font(fonts, FontFile_Regular, kSmallFontSize, config));
    fonts->bold = or_text(add_font(fonts, FontFile_Black, kTextFontSize, config));
    fonts->italic = or_text(add_font(fonts, FontFile_Italic, kTextFontSize, config));
    fonts->heading1 = or_text(add_font(fonts, FontFile_Black, kHeading1FontSize, config));
    fonts->heading2 = or_text(add_font(fonts, FontFile_Black, kHeading2FontSize, config));
    fonts->black20 = or_text(add_font(fonts, FontFile_Black, kBlack20FontSize, config));
    fonts->headings[0] = {fonts->heading1, false};
    fonts->headings[1] = {fonts->heading2, false};
    fonts->headings[2] = {fonts->bold, false};
}

static void clear_font_pointers(InterfaceFonts* fonts) {
    fonts->text = fonts->small_a = fonts->small_b = fonts->bold = fonts->italic = nullptr;
    fonts->heading1 = fonts->heading2 = fonts->black20 = nullptr;
    for (MarkdownHeadingFormat& heading : fonts->headings) heading = {};
}

bool BuildInterfaceFonts(InterfaceFonts* fonts) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    fonts->missing_files = 0;
    for (uint32_t file = 0; file < FontFile_Count; ++file) {
        if (!read_font(kFontEntries[file], &fonts->files[file])) fonts->missing_files |= 1u << file;
    }
    add_fonts(fonts);
    std::vector<int> drawn_rects;
    for (const IconGlyph& icon : kIconGlyphs) {
        if (icon.drawing == IconDrawing_FontGlyph) continue;
        drawn_rects.push_back(atlas->AddCustomRectFontGlyph(fonts->text, code_point(icon.icon), kBarWidth, kIconBarHeight, kBarAdvance,
                                                            ImVec2(kBarLeft, kBarTop)));
    }
    if (!atlas->Build()) {
        atlas->Clear(); // the GUI's own font comes back at the next build
        clear_font_pointers(fonts);
        return false;
    }
    size_t drawn = 0;
    for (const IconGlyph& icon : kIconGlyphs) {
        if (icon.drawing != IconDrawing_FontGlyph) draw_icon(atlas, *atlas->GetCustomRectByIndex(drawn_rects[drawn++]), icon.drawing);
    }
    const bool whole = copy_icon_glyphs(fonts->text);
    atlas->SetTexID(nullptr); // the renderer's GUI backend uploads the new atlas
    return whole && fonts->missing_files == 0;
}

void ReleaseInterfaceFonts(InterfaceFonts* fonts) {
    for (vyr_stream_s& file : fonts->files) file.Free();
    clear_font_pointers(fonts);
}

} // namespace vyr_editor
