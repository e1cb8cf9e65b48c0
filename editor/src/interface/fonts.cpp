// Building the interface's font atlas (see fonts.h).
#include "interface/fonts.h"

#include <string.h>

#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/icons.h"
#include "preview/preview.h"

namespace vyr_editor {

constexpr float kIconGlyphOffsetY = 1.0f; // icons sit on the text's middle, not its top

// The bar of IconDrawing_Bar, in pixels at the text size.
constexpr int kBarWidth = 2;
constexpr int kBarHeight = 14;
constexpr float kBarAdvance = 6.0f;
constexpr float kBarLeft = 2.0f;
constexpr float kBarTop = 3.0f;

// The code point of an icon's UTF-8 text.
static ImWchar code_point(const char* icon) {
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, icon, nullptr);
    return (ImWchar)c;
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

static bool read_font(const char* entry, vyr_stream_s* file) {
    file->Free();
    return ReadResourceStream(entry, nullptr, file);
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

bool BuildInterfaceFonts(InterfaceFonts* fonts) {
    if (!read_font(kTextFontEntry, &fonts->text_file) || !read_font(kBoldFontEntry, &fonts->bold_file) ||
        !read_font(kIconFontEntry, &fonts->icon_file))
        return false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.PixelSnapH = true;
    ImFont* text = atlas->AddFontFromMemoryTTF(fonts->text_file.data, (int)fonts->text_file.size, kTextFontSize, &config);
    ImFontConfig icons = config;
    icons.MergeMode = true;
    icons.GlyphOffset.y = kIconGlyphOffsetY;
    atlas->AddFontFromMemoryTTF(fonts->icon_file.data, (int)fonts->icon_file.size, kIconFontSize, &icons, icon_font_ranges());
    ImFont* bold = atlas->AddFontFromMemoryTTF(fonts->bold_file.data, (int)fonts->bold_file.size, kTextFontSize, &config);

    std::vector<int> drawn_rects;
    for (const IconGlyph& icon : kIconGlyphs) {
        if (icon.drawing == IconDrawing_FontGlyph) continue;
        drawn_rects.push_back(atlas->AddCustomRectFontGlyph(text, code_point(icon.icon), kBarWidth, kBarHeight, kBarAdvance,
                                                            ImVec2(kBarLeft, kBarTop)));
    }
    if (!text || !bold || !atlas->Build()) {
        atlas->Clear(); // the GUI's own font comes back at the next build
        return false;
    }
    size_t drawn = 0;
    for (const IconGlyph& icon : kIconGlyphs) {
        if (icon.drawing != IconDrawing_FontGlyph) draw_icon(atlas, *atlas->GetCustomRectByIndex(drawn_rects[drawn++]), icon.drawing);
    }
    const bool whole = copy_icon_glyphs(text);
    atlas->SetTexID(nullptr); // the renderer's GUI backend uploads the new atlas
    fonts->text = text;
    fonts->bold = bold;
    return whole;
}

void ReleaseInterfaceFonts(InterfaceFonts* fonts) {
    fonts->text_file.Free();
    fonts->bold_file.Free();
    fonts->icon_file.Free();
    fonts->text = nullptr;
    fonts->bold = nullptr;
}

} // namespace vyr_editor
