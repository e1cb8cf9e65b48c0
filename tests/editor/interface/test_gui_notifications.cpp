// Notifications drawn through the GUI test driver with a clock the test sets: lifetimes and the OK
// button of each form, unique posts, stacking, leaving, the ini text, and posts from another thread.
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "interface/crash_notice.h"
#include "platform/launcher.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using test_kit::EditorGuiTest;
using test_kit::kDisplayHeight;
using test_kit::kDisplayWidth;

// Time stands still unless a test moves it, so a test can step many frames without a notification
// expiring. SetUp puts it back, as tests that move it share this one variable.
uint32_t g_now_ms = 1000000;
uint32_t test_clock() { return g_now_ms; }

const char* kIcon = "!";

std::string Bytes(size_t n) { return std::string(n, 'x'); }

class NotificationTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        g_now_ms = 1000000;
        editor->notifications.clock_ms = test_clock;
        // The fixture's frame draws only the notifications. Tests that need more in the frame
        // replace this function.
        draw = [this] {
            DrawNotifications(&editor->notifications, editor->ui, editor->crash, vyr_editor::PropertyNotificationActions(&editor->properties));
        };
    }
    // Takes a position in the list, not an id. The two agree only until a notification leaves:
    // after id 1 goes, position 1 holds id 2.
    vyr_editor::Notification& At(uint32_t i) { return editor->notifications.notifications[i]; }
    // Window names are built from the id, so a window keeps its name when others leave the list
    // and its position changes.
    std::string WindowName(uint32_t id) { return "notification##" + std::to_string(id); }
    gui_driver_window Window(uint32_t id) {
        gui_driver_window window = {};
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. If the
        // window is not found, the test goes on with a zeroed one.
        EXPECT_TRUE(gui_driver_find_window(driver, WindowName(id).c_str(), &window));
        return window;
    }
    // Steps until the list is empty or `limit` frames ran; returns the frames run.
    int StepUntilEmpty(int limit) {
        // A result equal to `limit` may mean the list never emptied, which is why callers check
        // that it is below the limit.
        int frames = 0;
        while (!editor->notifications.notifications.empty() && frames < limit) {
            Step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(NotificationTest, LifetimeAndOkButtonByForm) {
    struct Case {
        const char* form;
        uint32_t extra;
        size_t length;
        uint32_t lifetime;
        bool ok;
    };
    // The lifetime is 1000 ms plus 50 for each byte plus any extra: 80 bytes give 5000, 81 give
    // 5050. The plain form raises it to at least 2500, the unique form does not. OK appears only
    // above a threshold, 5000 here or 3000 for the timed form, so each threshold has a case
    // exactly on it and one just above.
    const Case cases[] = {
        {"plain", 0, 20, 2500, false},           // 1000 + 1000 is below the minimum
        {"plain", 0, 80, 5000, false},
        {"plain", 0, 81, 5050, true},
        {"plain", 0, 0, 2500, false},
        {"timed", 3600000, 0, 3601000, true},
        {"timed", 1000, 20, 3000, false},        // the timed form's threshold is 3000
        {"timed", 1000, 21, 3050, true},
        {"unique", 0, 0, 1000, false},           // no minimum
        {"unique", 0, 81, 5050, true},
        {"property", 0, 80, 5000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.extra) + " " + std::to_string(c.length));
        std::string text = Bytes(c.length);
        std::string form = c.form;
        // The counter holds the id that the next post will take, so it is read before posting.
        uint32_t id = editor->notifications.notification_counter;
        if (form == "plain") AddNotification(&editor->notifications, kIcon, "Title", "%s", text.c_str());
        if (form == "timed") AddNotification(&editor->notifications, c.extra, kIcon, "Title", "%s", text.c_str());
        if (form == "unique") {
            EXPECT_EQ(AddUniqueNotification(&editor->notifications, kIcon, vyr_editor::kNoNotification, "Title", "%s", text.c_str()), id);
        }
        if (form == "property") {
            // The property "missing" is not in the index map, so the post acts as an ordinary one,
            // without the related property button, as the last check of the loop confirms.
            EXPECT_EQ(AddUniqueNotificationWithProperty(&editor->notifications, &editor->properties, kIcon, vyr_editor::kNoNotification, "missing", "Title",
                                                                "%s", text.c_str()),
                      id);
        }
        // The list is not cleared between cases and the clock does not move, so earlier
        // notifications are still there and the new one is the last.
        const vyr_editor::Notification& n = editor->notifications.notifications[editor->notifications.notifications.size - 1];
        EXPECT_EQ(n.id, id);
        EXPECT_EQ(n.expiry_ms - g_now_ms, c.lifetime);
        EXPECT_EQ(n.show_ok_button, c.ok);
        // An empty text is stored as a null pointer, so code that reads the message must allow for
        // null.
        EXPECT_EQ(n.message.data == nullptr, c.length == 0);
        Step(3);
        EXPECT_EQ(gui_driver_item_exists(driver, {WindowName(id).c_str(), "OK"}), c.ok);
        EXPECT_FALSE(gui_driver_item_exists(driver, {WindowName(id).c_str(), "Show Related Property"}));
    }
}

TEST_F(NotificationTest, UniqueFormsReturnTheListedIdUntilItLeaves) {
    // The caller keeps the returned id and passes it in again. While that id is listed, the call
    // returns it and posts nothing.
    uint32_t key = vyr_editor::kNoNotification;
    key = AddUniqueNotification(&editor->notifications, kIcon, key, "Paused", "The preview is paused");
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(AddUniqueNotification(&editor->notifications, kIcon, key, "Paused", "again"), key);
    EXPECT_EQ(editor->notifications.notifications.size, 1u);

    Step(3);            // it rises into view: its time runs from then
    g_now_ms += 10000;  // expired: it slides out and leaves
    EXPECT_LT(StepUntilEmpty(200), 200);
    // The key still holds 0, but that notification has left, so the call posts afresh under the
    // next id.
    uint32_t next = AddUniqueNotification(&editor->notifications, kIcon, key, "Paused", "again");
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(editor->notifications.notifications.size, 1u);
}

TEST_F(NotificationTest, RelatedPropertyButtonHighlightsTheRowAndEndsIt) {
    // The third number is the row, and the highlight is expected to carry it over as row 4.
    editor->properties.property_index_map.Insert("emitter_life", {2, 3, 4, 0, 0});
    // 100 bytes last 6000 ms, over the 5000 from which OK would be shown, so its absence below is
    // due to the property button.
    uint32_t id = AddUniqueNotificationWithProperty(&editor->notifications, &editor->properties, kIcon, vyr_editor::kNoNotification, "emitter_life", "Life",
                                                            "%s", Bytes(100).c_str());
    ASSERT_TRUE(At(0).has_related_property);
    // Lets the window rise into view before it is clicked. The clock stands still, so it cannot
    // expire meanwhile.
    Step(60);
    EXPECT_FALSE(gui_driver_item_exists(driver, {WindowName(id).c_str(), "OK"}));  // never both
    Click(WindowName(id).c_str(), "Show Related Property");
    EXPECT_TRUE(editor->properties.highlighted_property.active);
    EXPECT_EQ(editor->properties.highlighted_property.index.row, 4u);
    EXPECT_STREQ(editor->properties.highlighted_property.key.text, "emitter_life");
    // The button ends the notification by setting its expiry to the present; it leaves once the
    // clock has moved on.
    EXPECT_EQ(At(0).expiry_ms, g_now_ms);
}

TEST_F(NotificationTest, WindowsStackAboveTheBottomEdgeNewestLowest) {
    AddNotification(&editor->notifications, kIcon, "First", "short");
    AddNotification(&editor->notifications, kIcon, "Second", "%s", Bytes(200).c_str());  // wraps to several lines
    AddNotification(&editor->notifications, kIcon, "Third", "short");
    Step(5);
    float h[3];
    // Ids start at 0 and nothing has left, so here `i` serves as both id and position.
    for (uint32_t i = 0; i < 3; ++i) h[i] = Window(i).size.y;
    EXPECT_GT(h[1], h[0]);
    // Targets are the top edges of the windows. The newest ends 75 above the bottom, and each
    // older one sits directly on the next: with heights of 80, 140 and 80 from oldest to newest,
    // the tops are 155, 295 and 375 above the bottom edge.
    float newest = kDisplayHeight - (75.0f + h[2]);
    EXPECT_FLOAT_EQ(At(2).target_y, newest);
    EXPECT_FLOAT_EQ(At(1).target_y, newest - h[1]);
    EXPECT_FLOAT_EQ(At(0).target_y, newest - h[1] - h[0]);
    // The left edge is 500 in from the right of the display and the window is 450 wide, which
    // leaves a margin of 50.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(At(i).target_x, kDisplayWidth - 500.0f);

    Step(150);  // eased into place
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(Window(i).pos.y, At(i).target_y, 0.5f);
        EXPECT_NEAR(Window(i).pos.x, kDisplayWidth - 500.0f, 0.5f);
        EXPECT_FLOAT_EQ(Window(i).size.x, 450.0f);
    }
}

TEST_F(NotificationTest, ANewNotificationIsMeasuredBelowTheEdgeForTwoFrames) {
    AddNotification(&editor->notifications, kIcon, "Title", "text");
    // The height decides where the window and those above it go, and it is known only once the
    // window has been laid out. The first two frames therefore draw it out of sight, and the third
    // starts the rise.
    Step(2);
    EXPECT_FLOAT_EQ(Window(0).pos.y, kDisplayHeight + 50.0f);
    EXPECT_EQ(At(0).frames_drawn, 2);
    Step(1);
    EXPECT_LT(At(0).y, kDisplayHeight + 50.0f);
}

// A notice posted while no frame could show it (a slow start-up, a long operation) keeps its whole
// time: the time runs from when it begins to rise into view.
TEST_F(NotificationTest, ItsTimeRunsFromWhenItRisesIntoView) {
    AddNotification(&editor->notifications, 12000, kIcon, "Sample library", "%s", Bytes(100).c_str()); // 18000 ms
    // Taken before the clock moves, to compare with the time left once the notice has begun to
    // rise.
    const uint32_t lifetime = At(0).expiry_ms - g_now_ms;
    g_now_ms += 20000; // no frame for longer than the notice's time
    // Two frames measure the window and the third starts its rise, at which point the expiry is
    // set again from the current time.
    Step(3);
    ASSERT_EQ(editor->notifications.notifications.size, 1u);
    EXPECT_EQ(At(0).expiry_ms - g_now_ms, lifetime);
    // One millisecond short of the expiry; the 2 added further down take the clock one past it.
    g_now_ms += lifetime - 1;
    Step(30);
    EXPECT_FLOAT_EQ(At(0).exit_speed, 1.0f); // not leaving yet
    g_now_ms += 2;
    EXPECT_LT(StepUntilEmpty(300), 300);
}

// A notification is drawn over the windows that appeared after it or were brought forward since.
TEST_F(NotificationTest, ItIsDrawnOverEveryWindow) {
    AddNotification(&editor->notifications, kIcon, "Title", "text");
    draw = [this] {
        DrawNotifications(&editor->notifications, editor->ui, editor->crash, vyr_editor::PropertyNotificationActions(&editor->properties));
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kDisplayWidth, kDisplayHeight));
        ImGui::Begin("Help"); // a later window over the whole display, the notification's place included
        ImGui::End();
    };
    Step(30);
    ImGuiWindow* notice = ImGui::FindWindowByName(WindowName(0).c_str());
    ImGuiWindow* help = ImGui::FindWindowByName("Help");
    ASSERT_TRUE(notice && help);
    // Focusing brings a window to the front, so the next frame has to raise the notification above
    // it again.
    ImGui::FocusWindow(help); // as a click on it does
    Step(1);
    const ImVector<ImGuiWindow*>& order = GImGui->Windows; // back to front
    EXPECT_GT(order.index_from_ptr(order.find(notice)), order.index_from_ptr(order.find(help)));
    draw = nullptr;
}

TEST_F(NotificationTest, TheOldestLeavesFirstWhenTwoExpireTogether) {
    AddNotification(&editor->notifications, kIcon, "Old", "text");
    AddNotification(&editor->notifications, kIcon, "New", "text");
    Step(30);
    // The text is short, so both have the minimum of 2500 ms and both are past it now.
    g_now_ms += 3000;
    uint32_t removed_first = vyr_editor::kNoNotification;
    // Stops at the first frame in which the list shrinks. Finding exactly one left then shows that
    // the two did not go in the same frame.
    for (int frame = 0; frame < 200 && editor->notifications.notifications.size == 2; ++frame) Step();
    ASSERT_EQ(editor->notifications.notifications.size, 1u);
    // If id 1 is the one left, id 0 was the one removed.
    removed_first = At(0).id == 1 ? 0 : 1;
    EXPECT_EQ(removed_first, 0u);
    Step();
    EXPECT_TRUE(editor->notifications.notifications.empty());  // the newer one, also past the edge, the next frame
}

TEST_F(NotificationTest, OkSlidesTheNotificationOutAndTheOthersMoveDown) {
    AddNotification(&editor->notifications, kIcon, "Below", "text");
    // At 100 bytes it lasts 6000 ms, long enough to have an OK button; the two short ones have
    // none.
    AddNotification(&editor->notifications, kIcon, "Long", "%s", Bytes(100).c_str());
    AddNotification(&editor->notifications, kIcon, "Newest", "text");
    Step(120);
    // Read before the click, as the target changes once the window below has gone.
    float above_before = At(0).target_y;
    float x_before = Window(1).pos.x;
    Click(WindowName(1).c_str(), "OK");
    g_now_ms += 1;  // the clock moves past the expiry OK set
    Step(3);
    EXPECT_GT(Window(1).pos.x, x_before);  // sliding right
    for (int frame = 0; frame < 200 && editor->notifications.notifications.size == 3; ++frame) Step();
    ASSERT_EQ(editor->notifications.notifications.size, 2u);
    // The list closes up in its old order, so id 2 has moved to position 1.
    EXPECT_EQ(At(0).id, 0u);
    EXPECT_EQ(At(1).id, 2u);
    Step(3);
    EXPECT_GT(At(0).target_y, above_before);  // restacked lower
}

TEST_F(NotificationTest, RescaleMovesToTheNewOffsetAndRemeasures) {
    AddNotification(&editor->notifications, kIcon, "Title", "text");
    Step(60);
    float y = At(0).y;
    // At twice the scale the 500 offset becomes 1000 and the 450 width becomes 900.
    editor->ui.ui_scale = 2.0f;
    UpdateNotificaitonDPI(&editor->notifications, editor->ui.ui_scale);
    EXPECT_FLOAT_EQ(At(0).target_x, kDisplayWidth - 1000.0f);
    // Back to zero so that the window is measured again, since its height at the old scale would
    // stack the others wrongly.
    EXPECT_EQ(At(0).frames_drawn, 0);
    EXPECT_FLOAT_EQ(At(0).y, y);  // the current place stays; it eases over
    Step(200);
    EXPECT_NEAR(Window(0).pos.x, kDisplayWidth - 1000.0f, 0.5f);
    EXPECT_FLOAT_EQ(Window(0).size.x, 900.0f);
}

// A notification posted in a wide main window stays inside it when the window is made narrower
// (here narrower than the notification itself) and lower, as after a restart the editor fits itself
// to a smaller screen.
TEST_F(NotificationTest, NotificationsStayInsideTheMainWindowWhenItShrinks) {
    ImVec2 display(kDisplayWidth, kDisplayHeight);
    draw = [&] {
        // Set before the notifications are drawn, so that they are placed by this frame's size and
        // not the last one's.
        ImGui::GetIO().DisplaySize = display;
        DrawNotifications(&editor->notifications, editor->ui, editor->crash, vyr_editor::PropertyNotificationActions(&editor->properties));
    };
    AddNotification(&editor->notifications, 3600000, kIcon, "Recovery file has been loaded", "%s", Bytes(120).c_str());
    Step(150);
    // At 400 wide the usual offset of 500 would put the left edge at -100, and the 450 width would
    // not fit, so both position and width have to give way.
    for (ImVec2 size : {ImVec2(800, 600), ImVec2(400, 500)}) {
        SCOPED_TRACE(size.x);
        display = size;
        Step(150);
        const gui_driver_window window = Window(0);
        EXPECT_GE(window.pos.x, 0.0f);
        EXPECT_LE(window.pos.x + window.size.x, size.x + 0.5f);
        EXPECT_LE(window.pos.y + window.size.y, size.y);
        EXPECT_GE(window.pos.y, 0.0f);
    }
    draw = nullptr; // `display` ends with the test
}

TEST_F(NotificationTest, WindowsAreNeverWrittenIntoTheIniText) {
    for (int i = 0; i < 4; ++i) AddNotification(&editor->notifications, kIcon, "Title", "text %d", i);
    // The windows must have been drawn for the check to mean anything, as ImGui saves settings
    // only for windows it has seen.
    Step(10);
    const char* ini = gui_driver_ini_text(driver);
    EXPECT_EQ(strstr(ini, "notification##"), nullptr) << ini;
}

TEST_F(NotificationTest, APostJustBeforeTheClockWrapsStaysItsTime) {
    // 256 ms before the wrap, so an expiry 2500 ms away comes out as 2244, a smaller number than
    // the present time. Comparing the two directly would expire the notice at once; only their
    // wrapped difference gives the right order.
    g_now_ms = 0xFFFFFF00u;  // the expiry wraps past zero
    AddNotification(&editor->notifications, kIcon, "Title", "text");
    Step(60);
    ASSERT_EQ(editor->notifications.notifications.size, 1u);
    EXPECT_FLOAT_EQ(At(0).exit_speed, 1.0f);  // not leaving
    // Takes the clock past zero to 2344, which is 100 ms after the expiry.
    g_now_ms += 2600;
    EXPECT_LT(StepUntilEmpty(200), 200);
}

TEST_F(NotificationTest, ALongTitleIsCutAtItsCapacity) {
    AddNotification(&editor->notifications, kIcon, Bytes(300).c_str(), "text");
    // The 300 characters are cut to 255 and the post still succeeds.
    EXPECT_EQ(At(0).title.characters(), 255u);
}

TEST_F(NotificationTest, PostsFromAnotherThreadWhileFramesAreDrawn) {
    constexpr int kPosts = 200;
    // Atomic because the posting thread writes it while the frame loop reads it. It is set after
    // the last post.
    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) AddNotification(&editor->notifications, kIcon, "Loader", "Shape %d edited on disk", i);
        done = true;
    });
    int frames = 0;
    // Runs at least five frames even if all the posts are finished before the first.
    while (!done || frames < 5) {
        Step();
        ++frames;
    }
    // The counts are read only after the thread has ended. The clock has not moved, so nothing has
    // expired and the list must hold each of the 200 posts.
    poster.join();
    EXPECT_EQ(editor->notifications.notification_counter, (uint32_t)kPosts);
    EXPECT_EQ(editor->notifications.notifications.size, (uint32_t)kPosts);
}

TEST_F(NotificationTest, TheCrashNoticeButtonOpensTheReportsFolderAndStays) {
    // Static so that the lambda can use it without a capture, and cleared because a static keeps
    // its contents if the test is run again in the same process.
    static std::vector<std::string> launched;
    launched.clear();
    // Stands in for the real launcher: it records the arguments up to the closing null pointer and
    // reports success, so no file manager is started.
    vyr_editor::ProgramLauncher real = vyr_editor::SetProgramLauncher([](const char* const* argv) {
        for (const char* const* argument = argv; *argument; ++argument) launched.push_back(*argument);
        return true;
    });
    editor->crash.crash_notice_pending = true;
    editor->crash.crash_report_zipped = true;
    // The folder to open is this path without its file name, "./crashes".
    editor->crash.crash_report_path = "./crashes/x.zip";
    editor->crash.crash_report_name = "x.zip";
    ASSERT_TRUE(AnnounceCrashReport(&editor->crash, &editor->notifications, vyr_editor::crash_notice_last_run, editor->jobs.file_op_pending));
    Step(60);  // risen into place
    Click(WindowName(0).c_str(), "Open Crash Report Folder");
    EXPECT_EQ(launched, (std::vector<std::string>{"xdg-open", "./crashes"}));
    EXPECT_TRUE(gui_driver_item_exists(driver, {WindowName(0).c_str(), "OK"})) << "an hour-long notice has OK too";
    Step(3);
    EXPECT_EQ(editor->notifications.notifications.size, 1u) << "the button does not end the notice";
    // Puts back the launcher that SetProgramLauncher returned, so that later tests do not record
    // into this list.
    vyr_editor::SetProgramLauncher(real);
}

} // namespace
