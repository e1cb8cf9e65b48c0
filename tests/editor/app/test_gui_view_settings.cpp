// The interface's look and the view settings, in a GUI context of the test driver:
// - the font atlas built from the resource package holds every glyph the interface draws (the text's
//   characters in every font, every icon in the default font) at the fonts' fixed pixel sizes;
// - a font missing from the package is skipped with a log line and its fonts fall back to the
//   default font, whichever file it is (never a crash);
// - the interface scale: 1.5, then 1.0, then 1.5 again gives the very style values of 1.5, every size
//   scaled from the colour style's own; the scale survives the settings file and the "Font Scale"
//   item of 130% stays ticked after that round trip;
// - trail mode, the zoom steps and pause: kept in the settings and read back, once per key chord; the
//   pause notice only over an empty preview, and once while it is listed.
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "app/composition.h"
#include "app/view_settings.h"
#include "interface/icons.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;
using test_kit::EditorGuiTest;
using test_kit::temporary_folder;

constexpr uint32_t kFirstLatin1 = 0xA0, kLastLatin1 = 0xFF;

class ViewSettingsTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        RegisterSettings();
        kept_package_path = GetResourcePackagePath();
        CloseResourcePackage();
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    }
    void TearDown() override {
        CloseResourcePackage();
        SetResourcePackagePath(kept_package_path.c_str());
        EditorGuiTest::TearDown();
    }
    std::string kept_package_path; // the path before the test, given back after it
    InterfaceFonts& Fonts() { return editor->ui.fonts; }
    // Every font of the interface with its name and pixel size.
    struct NamedFont {
        const char* name;
        ImFont* font;
        float size;
    };
    std::vector<NamedFont> AllFonts() {
        InterfaceFonts& f = Fonts();
        return {{"text", f.text, kTextFontSize},         {"small A", f.small_a, kSmallFontSize},
                {"small B", f.small_b, kSmallFontSize},  {"bold", f.bold, kTextFontSize},
                {"italic", f.italic, kTextFontSize},     {"heading 1", f.heading1, kHeading1FontSize},
                {"heading 2", f.heading2, kHeading2FontSize}, {"black 20", f.black20, kBlack20FontSize}};
    }
    // Icons of kIconGlyphs the default font has no glyph for.
    std::vector<uint32_t> IconsWithoutGlyph() {
        std::vector<uint32_t> missing;
        for (const IconGlyph& icon : kIconGlyphs)
            if (!FontHasGlyph(Fonts().text, IconCodePoint(icon.icon))) missing.push_back(IconCodePoint(icon.icon));
        return missing;
    }
};

TEST_F(ViewSettingsTest, TheAtlasHoldsEveryGlyphTheInterfaceDrawsInEveryFont) {
    ASSERT_TRUE(ResizeFonts(ViewContextOf(editor.get())));
    EXPECT_EQ(Fonts().missing_files, 0u);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_TRUE(atlas->IsBuilt());
    // Nine font sources, the icons merged into the first: eight fonts.
    EXPECT_EQ(atlas->Fonts.Size, 8) << "regular 18, two regular 14, black 18, italic 18, black 28, 23 and 20";
    EXPECT_EQ(atlas->ConfigData.Size, 9);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], Fonts().text) << "the default font is the regular text font";
    EXPECT_EQ(editor->ui.bold_font, Fonts().bold);
    for (const NamedFont& named : AllFonts()) {
        SCOPED_TRACE(named.name);
        ASSERT_NE(named.font, nullptr);
        EXPECT_EQ(named.font->FontSize, named.size);
        for (uint32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(FontHasGlyph(named.font, c)) << "character " << c;
        for (uint32_t c = kFirstLatin1 + 1; c <= kLastLatin1; ++c) EXPECT_TRUE(FontHasGlyph(named.font, c)) << "character " << c;
    }
    // Each face and size is a font of its own; the two small fonts are two fonts.
    EXPECT_NE(Fonts().small_a, Fonts().small_b);
    EXPECT_NE(Fonts().bold, Fonts().text);
    EXPECT_NE(Fonts().italic, Fonts().text);
    EXPECT_NE(Fonts().heading1, Fonts().heading2);
    EXPECT_TRUE(IconsWithoutGlyph().empty()) << IconsWithoutGlyph().size() << " icons without a glyph";
    // Icons sharing a Font Awesome glyph, or drawn, still draw something: a glyph with a width.
    for (const IconGlyph& icon : kIconGlyphs) {
        const ImFontGlyph* glyph = Fonts().text->FindGlyphNoFallback((ImWchar)IconCodePoint(icon.icon));
        ASSERT_NE(glyph, nullptr);
        EXPECT_GT(glyph->X1 - glyph->X0, 0.0f) << IconCodePoint(icon.icon);
        EXPECT_GT(glyph->AdvanceX, 0.0f);
    }
    // The Markdown headings: levels 1 and 2 the heading fonts, level 3 bold, no separator lines.
    EXPECT_EQ(Fonts().headings[0].font, Fonts().heading1);
    EXPECT_EQ(Fonts().headings[1].font, Fonts().heading2);
    EXPECT_EQ(Fonts().headings[2].font, Fonts().bold);
    for (const MarkdownHeadingFormat& heading : Fonts().headings) EXPECT_FALSE(heading.separator);
    // The interface draws with them.
    draw = [this] {
        ImGui::Begin("Fonts");
        ImGui::Text("Effects %s", kIconFolder);
        ImGui::PushFont(Fonts().heading1);
        ImGui::Text("About");
        ImGui::PopFont();
        ImGui::End();
    };
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Fonts", "About"));
}

// Writes the resource package's font entries but `left_out` into a package of their own.
static std::string package_without(const temporary_folder& folder, uint32_t left_out) {
    const std::string path = folder.at("fonts.pkg");
    vyr_package_s* package = vyr__create_package(path.c_str());
    if (!package) return std::string();
    for (uint32_t file = 0; file < FontFile_Count; ++file) {
        if (left_out & (1u << file)) continue;
        vyr_stream_s bytes = {};
        if (vyr__load_file_from_package(VYR_RESOURCE_PACKAGE_FILE, kFontEntries[file], &bytes) == 0 && bytes.size > 0)
            vyr__add_package_bytes(package, kFontEntries[file], bytes.data, bytes.size);
        bytes.Free();
    }
    const bool saved = vyr__save_package_disk(package);
    vyr__free_package(package);
    return saved ? path : std::string();
}

TEST_F(ViewSettingsTest, AMissingFontIsSkippedWithALogLineAndItsFontsFallBackToTheDefault) {
    struct Case {
        const char* name;
        uint32_t missing; // bits of FontFile
    };
    const Case cases[] = {
        {"italic", 1u << FontFile_Italic},
        {"black", 1u << FontFile_Black},
        {"icons", 1u << FontFile_Icons},
        {"regular", 1u << FontFile_Regular},
        {"every font", (1u << FontFile_Count) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        temporary_folder folder;
        const std::string package = package_without(folder, c.missing);
        ASSERT_FALSE(package.empty());
        CloseResourcePackage();
        SetResourcePackagePath(package.c_str());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ResizeFonts(ViewContextOf(editor.get()))) << "a missing font is reported";
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Fonts().missing_files, c.missing);
        for (uint32_t file = 0; file < FontFile_Count; ++file) {
            const bool logged = log.find(std::string("The font \"") + kFontEntries[file] + "\" is missing") != std::string::npos;
            EXPECT_EQ(logged, (c.missing & (1u << file)) != 0) << kFontEntries[file] << ": " << log;
        }
        ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
        for (const NamedFont& named : AllFonts()) {
            ASSERT_NE(named.font, nullptr) << named.name;
            EXPECT_TRUE(FontHasGlyph(named.font, 'A')) << named.name;
        }
        if (c.missing & (1u << FontFile_Italic)) { EXPECT_EQ(Fonts().italic, Fonts().text); }
        if (c.missing & (1u << FontFile_Black)) {
            EXPECT_EQ(Fonts().bold, Fonts().text);
            EXPECT_EQ(Fonts().heading1, Fonts().text);
        }
        if (!(c.missing & (1u << FontFile_Icons))) { EXPECT_TRUE(IconsWithoutGlyph().empty()); }
        // The interface goes on drawing with what it has.
        draw = [this] {
            ImGui::Begin("Fallback");
            ImGui::Text("Still here %s", kIconSave);
            ImGui::End();
        };
        Step(2);
        EXPECT_TRUE(gui_driver_text_shown(driver, "Fallback", "Still here"));
        draw = nullptr;
        CloseResourcePackage();
    }
}

// The style sizes the scale multiplies, DarkStyle2's and the library's others alike.
static std::vector<float> style_sizes() {
    const ImGuiStyle& s = ImGui::GetStyle();
    const ImVec2 pairs[] = {s.WindowPadding, s.WindowMinSize, s.FramePadding, s.ItemSpacing, s.ItemInnerSpacing, s.CellPadding,
                            s.TouchExtraPadding, s.DisplayWindowPadding, s.DisplaySafeAreaPadding};
    std::vector<float> sizes = {s.WindowRounding, s.ChildRounding, s.PopupRounding, s.FrameRounding, s.IndentSpacing,
                                s.ColumnsMinSpacing, s.ScrollbarSize, s.ScrollbarRounding, s.GrabMinSize, s.GrabRounding,
                                s.LogSliderDeadzone, s.TabRounding, s.TabMinWidthForCloseButton, s.MouseCursorScale,
                                s.ChildBorderSize, s.FrameBorderSize, ImGui::GetIO().FontGlobalScale};
    for (const ImVec2& pair : pairs) sizes.push_back(pair.x), sizes.push_back(pair.y);
    return sizes;
}

TEST_F(ViewSettingsTest, ScaleRoundTripGivesTheSameStyleAndTheScaleSurvivesTheSettingsFile) {
    vyr__add_data_value_float(&editor->settings.config, "dpi_factor", 1.5f);
    ASSERT_TRUE(ResizeFonts(ViewContextOf(editor.get())));
    EXPECT_EQ(editor->ui.ui_scale, 1.5f);
    const std::vector<float> at_start = style_sizes();
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 15.0f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.5f);

    editor->ui.menu_bar_height = 19.0f;
    MenuDPI(&editor->settings, &editor->ui.view, 1.0f);
    EXPECT_EQ(editor->ui.ui_scale, 1.5f) << "the scale is applied after the frame";
    ApplyRequestedUIScale(ViewContextOf(editor.get()));
    EXPECT_FALSE(editor->ui.view.ui_scale_change_requested);
    EXPECT_EQ(editor->ui.menu_bar_height, 0.0f) << "measured again by the next menu bar";
    EXPECT_EQ(editor->ui.ui_scale, 1.0f);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 10.0f);
    EXPECT_EQ(ImGui::GetStyle().ScrollbarSize, 14.0f);
    EXPECT_EQ(ImGui::GetStyle().LogSliderDeadzone, ImGuiStyle().LogSliderDeadzone) << "an unset size is the library's own";
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_ButtonActive].x, 0.86f) << "the colour style is applied";

    MenuDPI(&editor->settings, &editor->ui.view, 1.5f);
    ApplyRequestedUIScale(ViewContextOf(editor.get()));
    EXPECT_EQ(style_sizes(), at_start);
    // Back and forth many times: nothing compounds.
    for (int i = 0; i < 5; ++i) {
        MenuDPI(&editor->settings, &editor->ui.view, 2.0f), ApplyRequestedUIScale(ViewContextOf(editor.get()));
        MenuDPI(&editor->settings, &editor->ui.view, 1.5f), ApplyRequestedUIScale(ViewContextOf(editor.get()));
    }
    EXPECT_EQ(style_sizes(), at_start);

    // A scale the GUI cannot draw at is brought into range.
    MenuDPI(&editor->settings, &editor->ui.view, 0.0f);
    EXPECT_GT(SettingFloat(editor->settings, "dpi_factor"), 0.0f);

    // Kept in the settings file and read back; the "Font Scale" menu's 130% stays ticked.
    temporary_folder folder;
    MenuDPI(&editor->settings, &editor->ui.view, FontScaleStep(3));
    editor->settings.config_file_path = folder.at("config.cfg");
    ASSERT_TRUE(SaveConfig(&editor->settings));
    Settings read_back;
    InitConfig(&read_back, "");
    vyr__initialise_dictionary(&read_back.data_types);
    AddCustomDataTypes(&read_back);
    read_back.config_file_path = folder.at("config.cfg");
    ASSERT_TRUE(LoadConfig(&read_back));
    std::swap(read_back.config, editor->settings.config);
    EXPECT_FLOAT_EQ(SettingFloat(editor->settings, "dpi_factor"), 1.3f);
    for (uint32_t step = 0; step < kFontScaleStepCount; ++step) EXPECT_EQ(FontScaleStepTicked(editor->settings, step), step == 3) << step;
    EXPECT_EQ(FontScaleStep(0), 1.0f);
    EXPECT_EQ(FontScaleStep(10), 2.0f);
    LoadViewSettings(ViewContextOf(editor.get()));
    EXPECT_FLOAT_EQ(editor->ui.ui_scale, 1.3f);
    std::swap(read_back.config, editor->settings.config);
    ReleaseSettings(&read_back);
}

TEST_F(ViewSettingsTest, TrailModeAndZoomAreKeptInTheSettingsOncePerKeyChord) {
    auto clear_guard = [this] { editor->library_pane.menu_command_done = false; };
    clear_guard();
    TrailMode(ViewContextOf(editor.get()));
    EXPECT_TRUE(SettingBool(editor->settings, "preview_trail_mode"));
    EXPECT_TRUE(editor->preview.preview_trail_mode);
    TrailMode(ViewContextOf(editor.get())); // the chord is still held
    EXPECT_TRUE(SettingBool(editor->settings, "preview_trail_mode"));
    clear_guard();
    TrailMode(ViewContextOf(editor.get()));
    EXPECT_FALSE(SettingBool(editor->settings, "preview_trail_mode"));
    EXPECT_FALSE(editor->preview.preview_trail_mode);

    void (*const commands[])(const ViewContext&) = {MenuZoom25,  MenuZoom50,  MenuZoom75,  MenuZoom100, MenuZoom150,
                                                     MenuZoom200, MenuZoom300, MenuZoom400, MenuZoom500};
    static_assert(sizeof commands / sizeof commands[0] == kZoomStepCount);
    const float zooms[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (uint32_t i = 0; i < kZoomStepCount; ++i) {
        clear_guard();
        commands[i](ViewContextOf(editor.get()));
        EXPECT_EQ(SettingFloat(editor->settings, "preview_zoom"), zooms[i]) << i;
        EXPECT_EQ(editor->ui.view.preview_zoom, zooms[i]) << i;
    }
    MenuZoom75(ViewContextOf(editor.get())); // held: F5's 5.0 stays
    EXPECT_EQ(SettingFloat(editor->settings, "preview_zoom"), 5.0f);

    // Read back from the settings text, as the next start does.
    clear_guard();
    MenuZoom75(ViewContextOf(editor.get()));
    clear_guard();
    TrailMode(ViewContextOf(editor.get()));
    temporary_folder folder;
    editor->settings.config_file_path = folder.at("config.cfg");
    ASSERT_TRUE(SaveConfig(&editor->settings));
    const std::string text = test_kit::read_text_file(folder.at("config.cfg"));
    EXPECT_NE(text.find("preview_zoom=0.75"), std::string::npos) << text;
    EXPECT_NE(text.find("preview_trail_mode=1"), std::string::npos) << text;
    editor->ui.view.preview_zoom = 1.0f;
    editor->preview.preview_trail_mode = false;
    InitConfig(&editor->settings, "");
    ReadConfigText(&editor->settings, text.data(), text.size());
    LoadViewSettings(ViewContextOf(editor.get()));
    EXPECT_EQ(editor->ui.view.preview_zoom, 0.75f);
    EXPECT_TRUE(editor->preview.preview_trail_mode);

    // The tooltip switch of the Settings menu.
    EXPECT_TRUE(SettingBool(editor->settings, "show_tool_tips"));
    ToggleToolTips(&editor->settings);
    EXPECT_FALSE(SettingBool(editor->settings, "show_tool_tips"));
    ToggleToolTips(&editor->settings);
    EXPECT_TRUE(SettingBool(editor->settings, "show_tool_tips"));
}

class PauseTest : public ViewSettingsTest {
protected:
    void SetUp() override {
        ViewSettingsTest::SetUp();
        ASSERT_TRUE(fountain.Make());
        handle = vyr_AddEffectTemplateToStage(fountain.stage, fountain.effect_template);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        editor->preview.preview_stage = fountain.stage;
    }
    void TearDown() override {
        editor->preview.preview_stage = nullptr;
        fountain.Free();
        ViewSettingsTest::TearDown();
    }
    void Pause() {
        editor->library_pane.menu_command_done = false;
        MenuPause(ViewContextOf(editor.get()));
    }
    uint32_t Notices() { return editor->notifications.notifications.size; }
    test_kit::FountainStage fountain;
    uint32_t handle = VYR_INVALID_EFFECT_HANDLE;
};

TEST_F(PauseTest, PausingAnEmptyPreviewSaysHowToGoOnOnceAndPausingParticlesSaysNothing) {
    // Empty: the notice, once while it is listed.
    Pause();
    EXPECT_TRUE(editor->preview.paused);
    ASSERT_EQ(Notices(), 1u);
    EXPECT_STREQ(editor->notifications.notifications.data[0].title.c_str(), kPauseNoticeTitle);
    MenuPause(ViewContextOf(editor.get())); // the P key still held: nothing
    EXPECT_TRUE(editor->preview.paused);
    Pause();
    EXPECT_FALSE(editor->preview.paused);
    Pause();
    EXPECT_TRUE(editor->preview.paused);
    EXPECT_EQ(Notices(), 1u) << "the listed notice is not shown twice";
    Pause();
    ReleaseNotifications(&editor->notifications);

    // With particles on screen: no notice.
    for (int i = 0; i < 5; ++i) {
        vyr_UpdateStage(fountain.stage, 20.0);
        vyr_CompleteStageWork(fountain.stage);
    }
    ASSERT_GT(vyr_GetParticleCount(fountain.stage), 0u);
    Pause();
    EXPECT_TRUE(editor->preview.paused);
    EXPECT_EQ(Notices(), 0u);
}

} // namespace
