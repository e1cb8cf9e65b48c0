// The crash report's notice: posted once, with its text, icon, lifetime and button for each of the
// two places that announce it, and the interface frame's wait while a file operation is pending.
#include <string>

#include <gtest/gtest.h>

#include "interface/crash_notice.h"
#include "interface/notifications.h"
#include "platform/crash_reports.h"
#include "support/editor/editor_fixture.h"

namespace {

using test_kit::EditorTest;

// Nothing in this file moves this clock, so a notification's expiry less 5000 is its exact
// lifetime, with no allowance for real time passing.
uint32_t g_now_ms = 5000;
uint32_t test_clock() { return g_now_ms; }

class CrashNoticeTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Set before a test posts anything, so that expiries are counted from g_now_ms and not
        // from real time.
        editor->notifications.clock_ms = test_clock;
    }
    // Frees each message by hand, then empties the list. The loop over the cases relies on it:
    // each round expects exactly one notification, at index 0.
    void ClearNotifications() {
        for (vyr_editor::Notification& n : editor->notifications.notifications) n.message.Free();
        editor->notifications.notifications.clear();
    }
};

// Starts with a space because it directly follows a full stop, and it is added only when the
// report is not zipped.
constexpr const char* kSendCompanion = " Send the .txt file next to it as well.";
constexpr const char* kContents = "- x.dmp: the dump\n- x.txt: the report"; // the files the report is made of
// Repeats the two lines of kContents under a heading, so a change to one must be made in the
// other.
constexpr const char* kFilesToSend = "\n\nThe files to send, which you can look at first:\n- x.dmp: the dump\n- x.txt: the report";

// The brackets round the choice are needed, since ?: binds more loosely than + and would otherwise
// take the whole joined string as its condition.
std::string LastRunMessage(const std::string& name, bool zipped) {
    return "Sorry about that. A crash report was saved that would really help track down what went wrong.\n\n"
           "Please email " + name + " to support@vyrelight.com along with a note about what you were doing at the time." +
           (zipped ? "" : kSendCompanion) + kFilesToSend + "\n\nThanks for testing!";
}

// Unlike LastRunMessage, this text puts the report's name in brackets, and the list of files ends
// it with no closing thanks.
std::string RecoveredMessage(const std::string& name, bool zipped) {
    return "The last open file has been reloaded from its most recent auto save point. Use Save As from the file menu "
           "to resave it - don't leave it as a vyr_r file, or you risk losing changes.\n\nA crash report (" + name +
           ") was also saved. Please email it to support@vyrelight.com with a note about what you were doing - it's "
           "the only way this can be tracked down." + (zipped ? "" : kSendCompanion) + kFilesToSend;
}

TEST_F(CrashNoticeTest, TheNoticeIsPostedOnceWithItsTextIconLifetimeAndButton) {
    struct Case {
        vyr_editor::CrashNotice notice;
        bool zipped;
        const char* name;
        const char* icon;
        const char* title;
    };
    // Both notices, each zipped and not. The name "100%s.dmp" checks that a percent sign in a file
    // name reaches the message as plain text and is not taken as a format directive.
    const Case cases[] = {
        {vyr_editor::crash_notice_last_run, true, "x.zip", "\xEF\x90\xBE", "VYREditor crashed last time it ran"},
        {vyr_editor::crash_notice_last_run, false, "x.dmp", "\xEF\x90\xBE", "VYREditor crashed last time it ran"},
        {vyr_editor::crash_notice_recovered, true, "x.zip", "\xEF\x94\xAD",
         "VYREditor crashed - your work has been recovered"},
        {vyr_editor::crash_notice_recovered, false, "100%s.dmp", "\xEF\x94\xAD",
         "VYREditor crashed - your work has been recovered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.name);
        ClearNotifications();
        // Set again in each round, because a successful announcement clears it and the next case
        // would then post nothing.
        editor->crash.crash_notice_pending = true;
        editor->crash.crash_report_zipped = c.zipped;
        editor->crash.crash_report_name = c.name;
        editor->crash.crash_report_contents = kContents;
        // An ASSERT, as the checks below read notification 0, which exists only if this call
        // posted.
        ASSERT_TRUE(AnnounceCrashReport(&editor->crash, &editor->notifications, c.notice, editor->jobs.file_op_pending));
        EXPECT_FALSE(editor->crash.crash_notice_pending);
        ASSERT_EQ(editor->notifications.notifications.size, 1u);
        const vyr_editor::Notification& n = editor->notifications.notifications[0];
        std::string expected = c.notice == vyr_editor::crash_notice_last_run ? LastRunMessage(c.name, c.zipped)
                                                                             : RecoveredMessage(c.name, c.zipped);
        EXPECT_EQ(std::string(n.message.data), expected);
        EXPECT_STREQ(n.title.text, c.title);
        EXPECT_STREQ(n.icon, c.icon);
        EXPECT_TRUE(n.show_crash_report_button);
        // The lifetime is an hour, plus a second, plus 50 ms for each byte of the message: 600
        // bytes would give 3600000 + 1000 + 30000 = 3631000 ms.
        EXPECT_EQ(n.expiry_ms - g_now_ms, 3600000u + 1000u + 50u * (uint32_t)expected.size());
        // Shown once: a second call posts nothing.
        EXPECT_FALSE(AnnounceCrashReport(&editor->crash, &editor->notifications, c.notice, editor->jobs.file_op_pending));
        EXPECT_EQ(editor->notifications.notifications.size, 1u);
    }
}

TEST_F(CrashNoticeTest, TheInterfaceFrameWaitsWhileAFileOperationIsPending) {
    editor->crash.crash_notice_pending = true;
    editor->jobs.file_op_pending = true;
    // A refusal must leave the pending flag set and the list empty; if it cleared the flag, the
    // recovery's announcement below would have nothing to post.
    EXPECT_FALSE(AnnounceCrashReport(&editor->crash, &editor->notifications, vyr_editor::crash_notice_last_run, editor->jobs.file_op_pending));
    EXPECT_TRUE(editor->crash.crash_notice_pending);
    EXPECT_TRUE(editor->notifications.notifications.empty());
    // The recovery's outcome announces it instead; nothing is left for the frame.
    EXPECT_TRUE(AnnounceCrashReport(&editor->crash, &editor->notifications, vyr_editor::crash_notice_recovered, editor->jobs.file_op_pending));
    // With the operation over, the refusal below can only come from the flag that the recovered
    // notice cleared.
    editor->jobs.file_op_pending = false;
    EXPECT_FALSE(AnnounceCrashReport(&editor->crash, &editor->notifications, vyr_editor::crash_notice_last_run, editor->jobs.file_op_pending));
    EXPECT_EQ(editor->notifications.notifications.size, 1u);
}

} // namespace
