// The cursor lock's rules through the GUI test driver, with the window operations recorded instead
// of done:
// - a change of the captured window disables the new one's cursor, gives the old one its cursor back
//   and arms three frames in which the first non-zero mouse delta is swallowed (a zero delta uses up
//   a frame, not the swallow); the same window again changes nothing;
// - a mouse drag of a drag widget past half the drag threshold starts a drag lock, releasing the
//   button ends it in the same frame; a keyboard-activated drag and a drag in text entry never lock;
// - a drag reads the pointer where it is, and a pointer that reaches
//   the window's edge is put back where the lock began, once for a pointer that then moves on from
//   there, never again for one that comes back where it was (it reports positions); either way the
//   drag counts every pixel the pointer travelled;
// - the put-back is a move the platform carries out in its turn: a motion made after the frame read
//   the pointer at the edge counts once, whether it reached the platform before the move or after.
#include <gtest/gtest.h>

#include <vector>

#include "preview/cursor_lock.h"
#include "support/gui/gui_driver.h"

using namespace vyr_editor;

namespace {

// What the seam was asked to do.
struct Call {
    void* window;
    bool disabled;
};
std::vector<Call> calls;
void record_disabled(void* window, bool disabled) { calls.push_back({window, disabled}); }
// A move of the pointer the lock asked for: by an offset from wherever the pointer is when the
// platform carries it out, or to a position.
struct PutBack {
    bool relative;
    ImVec2 by_or_to;
};
std::vector<PutBack> put_back;
void record_move_by(void*, float dx, float dy) { put_back.push_back({true, ImVec2(dx, dy)}); }
// Where the pointer is once the platform carried the move out, from where it was then.
ImVec2 carried_out(const PutBack& move, ImVec2 pointer) {
    return move.relative ? ImVec2(pointer.x + move.by_or_to.x, pointer.y + move.by_or_to.y) : move.by_or_to;
}

int window_a = 0, window_b = 0; // stand-ins for two platform windows

class CursorLockRules : public testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        put_back.clear();
        lock.set_cursor_disabled = record_disabled;
        lock.move_cursor_by = record_move_by;
        gui_driver_desc desc;
        desc.draw = [](void* user) { ((CursorLockRules*)user)->Frame(); };
        desc.user = this;
        driver = gui_driver_create(&desc);
    }
    void TearDown() override { gui_driver_destroy(driver); }
    // A frame as the interface frame runs it: the swallow after the new frame, a window with one
    // drag, the drag lock after (here: at the end of) the frame.
    void Frame() {
        SwallowCursorWarp(&lock);
        TakeDragMotion(&lock);
        deltas.push_back(ImGui::GetIO().MouseDelta);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Drags");
        ImGui::DragFloat("Speed", &value, 1.0f, 0.0f, 0.0f, "%.0f");
        ImGui::End();
        UpdateDragCursorLock(&lock, &window_a);
    }
    CursorLock lock;
    gui_driver* driver = nullptr;
    float value = 0.0f;
    std::vector<ImVec2> deltas;
};

TEST_F(CursorLockRules, EachChangeOfTheCapturedWindowArmsOneSwallowWithinThreeFrames) {
    CaptureCursorWindow(&lock, &window_a);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, &window_a);
    EXPECT_TRUE(calls[0].disabled);
    EXPECT_EQ(lock.warp_swallow_count, kCursorWarpFrames);
    CaptureCursorWindow(&lock, &window_a); // the same window: nothing, not re-armed
    EXPECT_EQ(calls.size(), 1u);

    struct Case {
        const char* name;
        std::vector<ImVec2> moves; // one mouse move per frame, relative
        std::vector<bool> swallowed;
    };
    const Case cases[] = {
        {"the first frame's jump", {{30, 10}, {5, 0}, {5, 0}}, {true, false, false}},
        {"a still frame waits, the jump comes on the second", {{0, 0}, {-40, 0}, {5, 0}}, {false, true, false}},
        {"three still frames use the swallow up", {{0, 0}, {0, 0}, {0, 0}, {7, 0}}, {false, false, false, false}},
    };
    ImVec2 at(200, 100);
    gui_driver_queue_mouse_move(driver, at, 2);
    gui_driver_run_queued(driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Releasing and capturing again are both changes: each arms the swallow.
        CaptureCursorWindow(&lock, lock.captured_window == &window_a ? (void*)&window_b : (void*)&window_a);
        deltas.clear();
        for (const ImVec2& move : c.moves) {
            at = ImVec2(at.x + move.x, at.y + move.y);
            gui_driver_queue_mouse_move(driver, at, 1);
        }
        gui_driver_run_queued(driver);
        ASSERT_GE(deltas.size(), c.moves.size());
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const bool still = c.moves[i].x == 0 && c.moves[i].y == 0;
            const bool zero = deltas[i].x == 0 && deltas[i].y == 0;
            EXPECT_EQ(zero && !still, (bool)c.swallowed[i]) << "frame " << i;
        }
    }
    // The old window got its cursor back at each change.
    EXPECT_FALSE(calls[1].disabled);
    EXPECT_EQ(calls[1].window, &window_a);
}

TEST_F(CursorLockRules, AMouseDragOfADragWidgetLocksUntilTheButtonIsUp) {
    gui_driver_step(driver, 2);
    gui_driver_item item;
    ASSERT_TRUE(gui_driver_find(driver, {"Drags", "Speed"}, &item)) << gui_driver_last_error(driver);
    const ImVec2 centre = item.hit_rect.GetCenter();
    gui_driver_queue_mouse_move(driver, centre, 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
    gui_driver_queue_mouse_move(driver, ImVec2(centre.x + 1.0f, centre.y), 1); // under half the threshold
    gui_driver_run_queued(driver);
    EXPECT_EQ(lock.drag_lock_item, 0u);
    gui_driver_queue_mouse_move(driver, ImVec2(centre.x + 20.0f, centre.y), 1);
    gui_driver_run_queued(driver);
    EXPECT_EQ(lock.drag_lock_item, item.id);
    EXPECT_EQ(lock.drag_lock_window, &window_a);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 1);
    gui_driver_step(driver, 1);
    gui_driver_run_queued(driver);
    EXPECT_EQ(lock.drag_lock_item, 0u);
    EXPECT_EQ(lock.drag_lock_window, nullptr);

    // A double click puts the drag into text entry: typing there never locks the cursor.
    ASSERT_TRUE(gui_driver_double_click(driver, {"Drags", "Speed"})) << gui_driver_last_error(driver);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
    gui_driver_queue_mouse_move(driver, ImVec2(centre.x + 40.0f, centre.y), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 1);
    gui_driver_run_queued(driver);
    EXPECT_EQ(lock.drag_lock_item, 0u);
}

// A drag to the window's right edge, the pointer put back where the lock began and then moved on
// from there (a mouse) or back where it was (a pointer that reports positions): the drag counts every
// pixel the pointer travelled.
TEST_F(CursorLockRules, ADragPastTheWindowsEdgeGoesOnAndCountsEveryPixel) {
    gui_driver_step(driver, 2);
    gui_driver_item item;
    ASSERT_TRUE(gui_driver_find(driver, {"Drags", "Speed"}, &item)) << gui_driver_last_error(driver);
    const ImVec2 press = item.hit_rect.GetCenter();
    const float edge = ImGui::GetIO().DisplaySize.x - 4.0f; // within the margin
    for (bool reports_positions : {false, true}) {
        SCOPED_TRACE(reports_positions ? "a pointer that reports positions" : "a mouse");
        value = 0.0f;
        put_back.clear();
        gui_driver_queue_mouse_move(driver, press, 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
        gui_driver_queue_mouse_move(driver, ImVec2(press.x + 20.0f, press.y), 1); // the lock begins here
        gui_driver_queue_mouse_move(driver, ImVec2(press.x + 300.0f, press.y), 1);
        gui_driver_queue_mouse_move(driver, ImVec2(edge, press.y), 1);
        gui_driver_run_queued(driver);
        EXPECT_EQ(lock.drag_lock_item, item.id);
        ASSERT_EQ(put_back.size(), 1u) << "put back at the edge";
        const ImVec2 home = carried_out(put_back[0], ImVec2(edge, press.y));
        EXPECT_EQ(home.x, press.x + 20.0f);
        float travelled = edge - press.x;
        // The platform put it there: the next frame reads it there, and that is no motion.
        gui_driver_queue_mouse_move(driver, home, 1);
        gui_driver_run_queued(driver);
        EXPECT_EQ(value, travelled);
        if (reports_positions) {
            // It reports where it is: back by the edge, 15 pixels left, then at the edge again.
            gui_driver_queue_mouse_move(driver, ImVec2(edge - 15.0f, press.y), 1);
            gui_driver_queue_mouse_move(driver, ImVec2(edge + 1.0f, press.y), 1);
            gui_driver_run_queued(driver);
            travelled += 1.0f;
            EXPECT_EQ(put_back.size(), 1u) << "never put back again";
        } else {
            gui_driver_queue_mouse_move(driver, ImVec2(home.x + 40.0f, press.y), 1);
            gui_driver_run_queued(driver);
            travelled += 40.0f;
        }
        EXPECT_EQ(value, travelled);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(lock.drag_lock_item, 0u);
    }
}

// The frame reads the pointer at the window's edge and the lock asks the platform to put it back; the
// pointer moves on meanwhile, and that motion (or a position the pointer reports) reaches the platform
// before the put-back or after it (a busy editor's frame is long, the mouse does not wait for it). The
// drag counts each pixel once, and a pointer that reports positions is put back no more.
TEST_F(CursorLockRules, AMotionAroundThePutBackCountsOnceWhicheverComesFirst) {
    struct Case {
        const char* name;
        bool reports_positions; // its moves are positions from the edge, else motions
        float before;           // its move before the platform carried out the put-back
        std::vector<float> after; // and after it, a frame each
    };
    const Case cases[] = {
        {"a motion after the put-back", false, 0.0f, {5.0f, 40.0f}},
        {"a motion before the put-back", false, 5.0f, {40.0f}},
        {"back before it, on after it", false, -3.0f, {7.0f, 40.0f}},
        {"positions after the put-back", true, 0.0f, {-15.0f, 1.0f}},
        {"a position before the put-back, one after", true, -15.0f, {1.0f}},
    };
    gui_driver_step(driver, 2);
    gui_driver_item item;
    ASSERT_TRUE(gui_driver_find(driver, {"Drags", "Speed"}, &item)) << gui_driver_last_error(driver);
    const ImVec2 press = item.hit_rect.GetCenter();
    const float edge = ImGui::GetIO().DisplaySize.x - 6.0f; // within the margin, room to move on
    const int kPastDoubleClickFrames = (int)(ImGui::GetIO().MouseDoubleClickTime / ImGui::GetIO().DeltaTime) + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        value = 0.0f;
        put_back.clear();
        gui_driver_queue_mouse_move(driver, press, kPastDoubleClickFrames); // each press a click of its own
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true, 1);
        gui_driver_queue_mouse_move(driver, ImVec2(press.x + 20.0f, press.y), 1); // the lock begins here
        gui_driver_queue_mouse_move(driver, ImVec2(press.x + 300.0f, press.y), 1);
        gui_driver_queue_mouse_move(driver, ImVec2(edge, press.y), 1);
        gui_driver_run_queued(driver);
        ASSERT_EQ(put_back.size(), 1u) << "put back at the edge";
        // Where the pointer is, and where it would be had it not been put back: the travel is the latter's.
        float unmoved = edge + c.before;
        ImVec2 pointer = carried_out(put_back[0], ImVec2(unmoved, press.y));
        gui_driver_queue_mouse_move(driver, pointer, 1);
        for (float move : c.after) {
            pointer.x = c.reports_positions ? edge + move : pointer.x + move;
            unmoved = c.reports_positions ? edge + move : unmoved + move;
            gui_driver_queue_mouse_move(driver, pointer, 1);
        }
        gui_driver_run_queued(driver);
        EXPECT_EQ(value, unmoved - press.x);
        EXPECT_EQ(put_back.size(), 1u);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(lock.drag_lock_item, 0u);
    }
}

} // namespace
