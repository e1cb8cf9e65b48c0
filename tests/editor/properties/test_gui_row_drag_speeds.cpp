// A row's value dragged in the Properties window of the editor's whole interface frame (the GUI
// test driver standing in for the window and its pointer): the value moves by the row's speed for
// every pixel the pointer travelled from the press, however many pixels each frame brings, the
// pixels within the GUI's drag threshold counted too.
#include <math.h>

#include "app/interface_frame.h"
#include "editor/row_test_fixture.h"
#include "panes/dock_host.h"
#include "properties/row_widgets.h"
#include "settings/window_layouts.h"

namespace {

using namespace vyr_editor;

class RowDragSpeeds : public test_kit::RowTest {
protected:
    void SetUp() override {
        draw_runs_frame = true; // the interface frame runs NewFrame and Render itself
        RowTest::SetUp();
        RegisterSettings();
        editor->settings.config_file_path = folder.at("config.cfg");
        editor->window_layouts.imgui_ini_path = folder.at("imgui.ini");
        vyr_AddDataBool(&editor->settings.config, "show_help_window", false); // the Help window would cover the Properties
        editor->jobs.recovery_enabled = false; // no recovery file in the working folder
        InstallPaneSettings(&editor->panes);
        // The shipped layout puts the Properties window where the editor shows it.
        const std::string layouts = test_kit::read_text_file(VYR_WINDOW_LAYOUTS_FILE);
        ASSERT_TRUE(ReadLayoutsPackage(layouts.data(), layouts.size(), &editor->window_layouts.layouts));
        editor->window_layouts.pending_layout = vyr_str_t<64>("Modern");
        draw = [this] { DrawUI(editor.get()); };
    }
    void TearDown() override {
        ReleaseWindowLayouts(&editor->window_layouts);
        vyr__free_graph_lookups(); // the preview's graph lookups, kept by the context
        RowTest::TearDown();
    }
    float First(uint32_t type) {
        vyr_graph_s* graph = FindDescriptorGraph(&editor->properties, emitter, type);
        return graph ? *vyr__link_graph_first_value(graph) : NAN;
    }
    // Presses on the drag `label` of the Properties window, moves the pointer `pixels` along x,
    // `per_frame` pixels a frame, and lets go.
    void DragBy(const char* label, int pixels, int per_frame) {
        gui_driver_item item;
        ASSERT_TRUE(gui_driver_find(driver, {"Properties", label}, &item)) << gui_driver_last_error(driver);
        const ImVec2 at = item.hit_rect.GetCenter();
        // Longer than a double click's time after the last press there: a double click types instead.
        gui_driver_queue_mouse_move(driver, at, 30);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
        const int sign = pixels < 0 ? -1 : 1;
        for (int moved = 0; moved != pixels;) {
            const int step = abs(pixels - moved) < per_frame ? pixels - moved : sign * per_frame;
            moved += step;
            gui_driver_queue_mouse_move(driver, ImVec2(at.x + (float)moved, at.y), 1);
        }
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
        gui_driver_run_queued(driver);
        Step(2);
    }
    test_kit::temporary_folder folder;
};

TEST_F(RowDragSpeeds, AValueMovesByItsRowsSpeedForEveryPixelWhateverThePixelsAFrame) {
    struct Row {
        const char* label;
        uint32_t graph_type;
        float speed;
        int decimals; // of the row's format: a drag moves in its steps
    };
    const Row rows[] = {
        {"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, 2},
        {"Size Overtime##overtime", vyr_graph_overtime_width, 0.01f, 2},
        {"Base Size##base", vyr_graph_base_width, 0.001f, 3},
    };
    const int kPixelsPerFrame[] = {1, 2, 3, 5, 8, 13, 30};
    NewEffect("Drags", [this] { emitter->common.property_flags |= VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE; });
    Show("overtime_stretch", emitter);
    row = nullptr; // the Properties window draws the rows, not the row window
    FocusPaneWindow(&editor->panes, "Properties");
    Step(3);
    Click("Properties", "Particle Behaviour Overtime");
    Step(2);
    Click("Properties", "Particle Size##treenode");
    Step(2);
    for (const Row& r : rows) {
        for (int pixels : {30, -12}) {
            for (int per_frame : kPixelsPerFrame) {
                SCOPED_TRACE(std::string(r.label) + ", " + std::to_string(pixels) + " px at " + std::to_string(per_frame) + " px a frame");
                const float before = First(r.graph_type);
                DragBy(r.label, pixels, per_frame);
                const float step = powf(10.0f, (float)-r.decimals);
                EXPECT_NEAR(First(r.graph_type), before + r.speed * (float)pixels, 0.5f * step);
            }
        }
    }
}

} // namespace
