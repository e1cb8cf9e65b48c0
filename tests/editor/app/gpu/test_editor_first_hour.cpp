// The editor as a new designer meets it in a first hour: run whole through the scenario driver (a
// story of real X events in, screenshots out) on an Xvfb display of the suite's own, the validation
// layer on and silent, its window 1600 x 1000 and, where a laptop's window may differ, 1280 x 720 and
// 1920 x 1080 as well:
// - the first frame a restart presents already shows the interface: the menu bar's words are in the
//   first screenshot;
// - the first start's notice saying where the sample library was copied rises at the lower right,
//   where the About and Help windows lie: it is drawn over them (the picture changes where it lies
//   when it goes), and they leave it its room, so that it covers no text of theirs nor of any other
//   window, at each window size;
// - over a copy of the sample library: before an emitter is chosen the Properties panel asks to
//   "edit its properties"; with each of the library's emitters selected and every section and group
//   of the panel open, scrolled from top to bottom, no label, value or heading of the panel is drawn
//   cut and every button of it is in sight, at each window size; a value typed into the "Base Size"
//   row (real key and pointer events) lists a History row that names the graph as the row does;
//   after a save, a sprite sheet exported through the Export window's buttons (real pointer events)
//   leaves the library saved: File > New then asks nothing.
// The tests over the sample library share one run of the editor for each window size.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/composition.h"
#include "editor.h"
#include "app/program.h"
#include "export/sprite_export.h"
#include "panes/dock_host.h"
#include "properties/row_widgets.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;

// The window sizes the panel's labels and the first start's notice are checked at: a laptop's, the
// default one and a full HD screen's.
struct WindowSize {
    int width, height;
};
const WindowSize kWindowSizes[] = {{1280, 720}, {kWindowWidth, kWindowHeight}, {1920, 1080}};
std::string size_name(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}
constexpr int kSettleFrames = 4;       // frames for a selection or an opened section to take effect
constexpr int kSettledFrames = kSettleFrames + 1; // and the frame then looked at
constexpr int kScrolledFrames = 2;     // a scroll is drawn in the frame after it is asked for; the next is looked at
constexpr int kWaitFrames = 600;       // a library opens, a notice rises, a save or an export ends within this

// The settings of a window of the size (1600 x 1000 unless given) at the screen's corner, and `more`.
std::string window_settings(const std::string& more, WindowSize size = {kWindowWidth, kWindowHeight}) {
    return "window_maximised=0\nwindow_width=" + std::to_string(size.width) + "\nwindow_height=" + std::to_string(size.height) +
           "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n" + more;
}

int channel(uint32_t rgb, int shift) { return (int)(rgb >> shift & 0xFF); }

// The lines of a text, each a text the interface drew.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class EditorFirstHour : public test_kit::DisplaySuite {
protected:
    // Plays the story in the folder with the settings (the library, when given, opened as the
    // program's argument); the editor must shut down cleanly with the validation layer silent.
    static scenario_result Play(const temporary_folder& folder, const std::string& settings, const std::function<void(scenario*)>& story,
                                const std::string& library = std::string()) {
        scenario_desc desc;
        desc.folder = folder.path;
        desc.display = display->name;
        desc.library = library;
        return scenario_play(desc, settings, story);
    }
};

// Saves a library of one fountain as `name` in the folder; its path, empty on failure.
std::string save_fountain_library(const temporary_folder& folder, const char* name) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    vyr_library_s* library = vyr_CreateLibrary();
    std::string path = folder.at(name);
    if (library) test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
    if (!library || !vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr)) path.clear();
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return path;
}

// A restart that opens the last library: the very first frame it presents shows the menu bar's
// words (light text on the bar), not an empty frame of the window's background.
TEST_F(EditorFirstHour, TheFirstFrameOfARestartShowsTheInterface) {
    temporary_folder folder;
    const std::string library = save_fountain_library(folder, "Fountain.vyr");
    ASSERT_FALSE(library.empty());
    test_kit::screenshot first;
    float menu_bar_height = 0.0f;
    Play(folder, window_settings("first_run=0\nload_last_file=1\nload_last_file_path=" + library + "\nshow_about_at_start=1\n"),
         [&](scenario* s) {
             // The story's first turn is the first frame's end.
             EXPECT_EQ(scenario_frame_count(s), 1);
             EXPECT_TRUE(scenario_shoot(s, &first));
             menu_bar_height = vyr_editor::editor.ui.menu_bar_height;
         });
    ASSERT_GE(first.width, (uint32_t)kWindowWidth);
    ASSERT_GT(menu_bar_height, 10.0f);
    size_t words = 0; // light pixels of the menu's words
    for (uint32_t y = 0; y < (uint32_t)menu_bar_height; ++y)
        for (uint32_t x = 0; x < 400; ++x)
            if (channel(first.at(x, y), 0) > 160 && channel(first.at(x, y), 8) > 160 && channel(first.at(x, y), 16) > 160) words++;
    EXPECT_GT(words, 100u) << "the first frame shows no menu bar";
}

// The suite at each window size.
class EditorFirstHourAtSize : public EditorFirstHour, public testing::WithParamInterface<WindowSize> {};

// A new designer's first start: the notice saying where the sample library was copied rises at the
// lower right, where the About and Help windows of the first start lie. It is drawn over them (where
// it lies, the screen changes when it goes), and they leave it its room: once it stands in its place,
// no text of theirs, nor of any other window, shows where it is.
TEST_P(EditorFirstHourAtSize, TheFirstStartsNoticeCoversNoText) {
    const WindowSize size = GetParam();
    temporary_folder folder;
    test_kit::screenshot with_notice, without_notice;
    ImRect notice, about, help;
    std::string title;
    std::vector<scenario_text_box> covered;
    Play(folder, window_settings("first_run=1\n", size), [&](scenario* s) {
        vyr_editor::Notifications& notifications = vyr_editor::editor.notifications;
        scenario_frame_clock(s); // the notice stays as many frames as it takes to rise
        const auto standing = [&] {
            std::lock_guard<std::mutex> lock(notifications.notifications_lock);
            // Risen into its place, and the library's load modal gone.
            if (notifications.notifications.empty() || !GImGui->OpenPopupStack.empty()) return false;
            const vyr_editor::Notification& first = notifications.notifications[0];
            return first.frames_drawn >= 30 && fabsf(first.y - first.target_y) < 1.0f;
        };
        ASSERT_TRUE(scenario_until(s, kWaitFrames, standing, "the first start's notice in its place"));
        std::string name;
        {
            std::lock_guard<std::mutex> lock(notifications.notifications_lock);
            const vyr_editor::Notification& first = notifications.notifications[0];
            title = first.title.c_str();
            name = "notification##" + std::to_string(first.id);
        }
        notice = scenario_window_rect(s, name.c_str());
        covered = scenario_texts_inside(s, notice, name.c_str());
        about = scenario_window_rect(s, "About Vyrelight");
        help = scenario_window_rect(s, "Help");
        EXPECT_TRUE(scenario_shoot(s, &with_notice));
        scenario_on_main(s, [&] {
            std::lock_guard<std::mutex> lock(notifications.notifications_lock);
            for (vyr_editor::Notification& n : notifications.notifications) n.message.Free();
            notifications.notifications.clear();
        });
        scenario_frames(s, kSettleFrames);
        EXPECT_TRUE(scenario_shoot(s, &without_notice));
    });
    EXPECT_EQ(title, "Sample library");
    EXPECT_GT(about.GetArea(), 0.0f) << "the About window is shown";
    EXPECT_GT(help.GetArea(), 0.0f) << "the Help window is shown";
    ASSERT_GT(notice.GetArea(), 10000.0f);
    EXPECT_LE(notice.Max.x, (float)size.width);
    EXPECT_LE(notice.Max.y, (float)size.height);
    for (const scenario_text_box& text : covered)
        ADD_FAILURE() << "the notice covers \"" << text.text << "\" of " << text.window << " at (" << text.box.Min.x << ", " << text.box.Min.y
                      << ") - (" << text.box.Max.x << ", " << text.box.Max.y << ")";
    ASSERT_GE(with_notice.width, (uint32_t)size.width);
    ASSERT_GE(without_notice.width, (uint32_t)size.width);
    const size_t changed = scenario_pixels_changed(scenario_crop(with_notice, notice), scenario_crop(without_notice, notice), 40);
    EXPECT_GT(changed, (size_t)(notice.GetArea() / 50)) << "of " << notice.GetArea() << ": the notice is hidden behind a window";
}

// ---- The sample library, as a designer goes through it ----------------------------------------------

// Marks every section of the Properties window and every group in them open (with `open` false,
// closed), as clicks on their headers would.
void open_every_section(bool open) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    if (!window) return;
    const vyr_vector_t<vyr_editor::vyr_property_section_t>& sections = vyr_editor::editor.properties.sections;
    for (uint32_t s = 0; s < sections.size; ++s) {
        const int id = (int)s;
        const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
        window->StateStorage.SetInt(ImHashStr(sections.data[s].name.c_str(), 0, scope), open ? 1 : 0);
        for (const vyr_editor::vyr_property_group_t& group : sections.data[s].groups) window->StateStorage.SetInt(ImHashStr(group.name.c_str(), 0, scope), open ? 1 : 0);
    }
}

// A text the Properties panel drew cut, as the probe measured it.
struct CutText {
    std::string emitter;
    std::string text;
    float width, room;
};

// What the run over the sample library saw.
struct SamplesResults {
    bool ran = false;
    scenario_result run;
    std::vector<std::string> prompts;         // the Properties panel's texts before an emitter is chosen
    size_t emitters = 0;                      // the library's particle and ribbon emitters
    std::vector<std::string> emitters_seen;   // the emitters whose panel was scrolled through
    std::vector<CutText> cut;                 // texts of the panel drawn cut
    std::vector<CutText> out_of_sight;        // items of the panel beyond its right edge (width: how far)
    std::vector<std::string> history;         // the History window's texts after the typed value
    float size_before = 0.0f, size_after = 0.0f; // the typed row's value
    bool exported = false;                    // the sheet's file was written
    bool unsaved_after_export = true;
    bool asked_after_export = true;           // File > New asked about unsaved changes
};

bool library_idle(const vyr_editor::Editor& editor) {
    return editor.document.library && !editor.jobs.file_op_pending && editor.jobs.request_code.load() == 0 &&
           !EditorWorkPending(editor.jobs);
}

// Makes the emitter the edited one, as a click in the library tree does, and brings the Properties
// window forward (on the main thread).
void select_emitter(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::SetCurrentEffect(EditContextOf(&editor), effect);
    vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
    vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
}

void scroll_properties_to(float y) {
    if (ImGuiWindow* window = ImGui::FindWindowByName("Properties")) ImGui::SetScrollY(window, y);
}

// Notes the texts the Properties panel drew cut in the last interface frame, and its items (buttons,
// fields, boxes) on the rows in view that reach past its right edge, once each.
void note_cut_texts(scenario* s, const std::string& emitter, SamplesResults* results) {
    const auto note = [&](std::vector<CutText>* list, const std::string& text, float width, float room) {
        const bool known = std::any_of(list->begin(), list->end(), [&](const CutText& seen) { return seen.emitter == emitter && seen.text == text; });
        if (!known) list->push_back({emitter, text, width, room});
    };
    for (const scenario_cut_text& cut : scenario_cut_texts(s, "Properties")) note(&results->cut, cut.text, cut.width, cut.room);
    const ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    if (!window) return;
    const ImRect view = window->InnerClipRect;
    for (const scenario_item& item : scenario_items(s, "Properties")) {
        const bool on_a_row_in_view = item.rect.Max.y > view.Min.y && item.rect.Min.y < view.Max.y && item.rect.GetWidth() > 0.0f;
        if (on_a_row_in_view && item.rect.Max.x > view.Max.x + 0.5f) note(&results->out_of_sight, item.label, item.rect.Max.x - view.Max.x, view.Max.x);
    }
}

// The designer's way through the sample library: the panel's prompt, every emitter's panel scrolled
// through, then (`whole_day`) a value typed into Base Size, the History, a save and an exported sheet.
void samples_story(scenario* s, SamplesResults* results, const std::string& sheet_path, bool whole_day) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    ASSERT_TRUE(scenario_until(s, kWaitFrames, [&] {
        vyr_library_s* library = editor.document.library;
        return library && library->has_file && library->effects.size >= 4 && library_idle(editor);
    }, "the sample library"));
    std::vector<std::pair<vyr_effect_descriptor_s*, vyr_effect_descriptor_s*>> emitters; // (effect, emitter)
    for (vyr_effect_descriptor_s* effect : editor.document.library->effects)
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_emitter || child->type == vyr_type_ribbon_emitter) emitters.push_back({effect, child});
    results->emitters = emitters.size();
    scenario_on_main(s, [&] { vyr_editor::FocusPaneWindow(&editor.panes, "Properties"); });
    scenario_frames(s, 1);
    results->prompts = lines_of(scenario_texts(s, "Properties"));

    // Every emitter's panel, every section and group open, from the top down.
    for (const auto& [effect, emitter] : emitters) {
        scenario_on_main(s, [&] {
            select_emitter(effect, emitter);
            open_every_section(true);
            scroll_properties_to(0.0f);
        });
        scenario_frames(s, kSettledFrames);
        const ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        ASSERT_NE(window, nullptr);
        for (float scroll = 0.0f;;) {
            note_cut_texts(s, emitter->name.c_str(), results);
            if (scroll >= window->ScrollMax.y) break;
            scroll = std::min(window->ScrollMax.y, scroll + window->Size.y * 0.75f);
            scenario_on_main(s, [&] { scroll_properties_to(scroll); });
            scenario_frames(s, kScrolledFrames);
        }
        results->emitters_seen.push_back(emitter->name.c_str());
    }
    if (!whole_day) return;

    // Flames, its "Particle Size" group alone open, at the top; its Base Size typed: Ctrl held over
    // a click on the row opens its field, "2" and Enter set it.
    vyr_effect_descriptor_s* flames = emitters[0].second;
    scenario_on_main(s, [&] {
        select_emitter(emitters[0].first, flames);
        open_every_section(false);
        ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        const int id = 10; // "Particle Behaviour Overtime"
        const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
        window->StateStorage.SetInt(ImHashStr(editor.properties.sections.data[10].name.c_str(), 0, scope), 1);
        window->StateStorage.SetInt(ImHashStr("Particle Size##treenode", 0, scope), 1);
        ImGui::SetScrollY(window, 0.0f);
    });
    scenario_frames(s, kSettledFrames);
    vyr_graph_s* width = vyr_editor::FindDescriptorGraph(&editor.graph_tables, flames, vyr_graph_base_width);
    ASSERT_NE(width, nullptr);
    scenario_item row;
    ASSERT_TRUE(scenario_wait_item(s, {"Properties", "Base Size##base"}, &row)) << scenario_last_error(s) << "the Base Size row is not shown";
    results->size_before = vyr_GraphNode(width, 0)->value;
    scenario_hold_key(s, "Control_L", true);
    scenario_click_at(s, ImFloor(row.hit_rect.GetCenter()));
    scenario_hold_key(s, "Control_L", false);
    scenario_type(s, "2");
    scenario_key(s, "Return");
    results->size_after = vyr_GraphNode(width, 0)->value;
    scenario_on_main(s, [&] { vyr_editor::FocusPaneWindow(&editor.panes, "History"); });
    scenario_frames(s, kSettledFrames);
    results->history = lines_of(scenario_texts(s, "History"));

    // Saved, for the export to start from a saved library.
    scenario_on_main(s, [&] { vyr_editor::MenuSave(vyr_editor::LibraryFilesContextOf(&editor)); });
    ASSERT_TRUE(scenario_until(s, kWaitFrames, [&] { return library_idle(editor) && !editor.document.library->unsaved_changes; }, "the save"));

    // The Fire effect in the Export window: its Save button, then the popup's Export Animation; the
    // file dialog answers the sheet's path.
    scenario_on_main(s, [&] {
        vyr_editor::SetCurrentEffect(EditContextOf(&editor), emitters[0].first);
        vyr_editor::FocusPaneWindow(&editor.panes, "Export");
    });
    scenario_move(s, ImVec2(10.0f, 10.0f));
    scenario_frames(s, 2 * kSettleFrames);
    scenario_answer_dialog(s, sheet_path);
    ASSERT_TRUE(scenario_click(s, {"Export", "Save##save_animation"})) << scenario_last_error(s) << scenario_labels(s, "Export");
    ASSERT_TRUE(scenario_click(s, {nullptr, "Export Animation"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, kWaitFrames, [&] {
        const vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(vyr_editor::ExportedEffect(&editor.sprite_export));
        return sheet && sheet->export_state != vyr_editor::SheetExport_Requested && sheet->export_state != vyr_editor::SheetExport_Idle;
    }, "the sheet's export"));
    results->exported = std::filesystem::exists(sheet_path);
    results->unsaved_after_export = editor.document.library->unsaved_changes != 0;
    scenario_on_main(s, [&] {
        vyr_editor::AskNewLibrary(vyr_editor::LibraryFilesContextOf(&editor));
        results->asked_after_export = editor.ui.confirm_save_requested;
        editor.ui.confirm_save_requested = false;
    });
}

// The run over a copy of the sample library in a window of the size, played by the first test that
// asks; at the default size the whole day, at the others the panel scrolled through.
const SamplesResults& SamplesRun(const std::string& display, WindowSize size = {kWindowWidth, kWindowHeight}) {
    static SamplesResults runs[std::size(kWindowSizes)];
    size_t at = 0;
    while (at + 1 < std::size(kWindowSizes) && (kWindowSizes[at].width != size.width || kWindowSizes[at].height != size.height)) at++;
    SamplesResults& results = runs[at];
    const bool whole_day = size.width == kWindowWidth && size.height == kWindowHeight;
    if (results.ran) return results;
    results.ran = true;
    temporary_folder folder;
    const std::string library = folder.at("Sample Effects");
    std::error_code error;
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", library, std::filesystem::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    const std::string sheet_path = folder.at("fire_sheet.png");
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display;
    desc.library = library;
    results.run = scenario_play(desc, window_settings("first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\n", size),
                                [&](scenario* s) { samples_story(s, &results, sheet_path, whole_day); });
    return results;
}

// Before an emitter is chosen, the Properties panel asks for one in words spelled correctly.
TEST_F(EditorFirstHour, ThePropertiesPanelAsksInWordsSpelledCorrectly) {
    const SamplesResults& results = SamplesRun(display->name);
    scenario_expect_clean(results.run);
    const std::vector<std::string> expected = {"Select an effect in the effects list to edit its properties here",
                                               "Select a particle or ribbon emitter in the effects list to edit its properties here"};
    for (const std::string& prompt : expected)
        EXPECT_NE(std::find(results.prompts.begin(), results.prompts.end(), prompt), results.prompts.end()) << prompt;
}
// At each window size in the default layout, every label, value and heading the Properties panel
// draws for each of the sample library's emitters, every section and group open, is drawn whole, and
// every button, field and box of its rows is in sight (none reaches past the panel's right edge).
TEST_P(EditorFirstHourAtSize, ThePropertiesPanelDrawsEveryLabelWholeAndEveryButtonInSight) {
    const SamplesResults& results = SamplesRun(display->name, GetParam());
    scenario_expect_clean(results.run);
    EXPECT_GE(results.emitters, 4u);
    EXPECT_EQ(results.emitters_seen.size(), results.emitters);
    for (const CutText& cut : results.cut)
        ADD_FAILURE() << cut.emitter << ": \"" << cut.text << "\" needs " << cut.width << " px and has " << cut.room;
    for (const CutText& item : results.out_of_sight)
        ADD_FAILURE() << item.emitter << ": \"" << item.text << "\" reaches " << item.width << " px past the panel's edge at " << item.room;
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, EditorFirstHourAtSize, testing::ValuesIn(kWindowSizes), size_name);

// A value typed into the "Base Size" row lists a History row naming the graph as the row shows it.
TEST_F(EditorFirstHour, AHistoryRowNamesTheGraphAsItsRowDoes) {
    const SamplesResults& results = SamplesRun(display->name);
    scenario_expect_clean(results.run);
    EXPECT_NE(results.size_after, results.size_before) << "the typed value did not reach the row";
    const auto named = std::find_if(results.history.begin(), results.history.end(),
                                    [](const std::string& row) { return row.find("graph node changed") != std::string::npos; });
    ASSERT_NE(named, results.history.end());
    EXPECT_EQ(named->rfind("Flames (particle emitter): Base Size graph node changed to ", 0), 0u) << *named;
}

// A sprite sheet exported through the Export window's buttons leaves the saved library saved.
TEST_F(EditorFirstHour, AnExportLeavesTheLibrarySaved) {
    const SamplesResults& results = SamplesRun(display->name);
    scenario_expect_clean(results.run);
    EXPECT_TRUE(results.exported);
    EXPECT_FALSE(results.unsaved_after_export);
    EXPECT_FALSE(results.asked_after_export) << "File > New asked about unsaved changes";
}

}  // namespace
