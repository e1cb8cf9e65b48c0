// The file dialogs of a story: the editor's dialog table replaced by functions that take the
// answers the story queued (from whichever thread asks), and note message boxes instead of showing them.
#include <gtest/gtest.h>

#include "editor.h"
#include "support/editor/scenario.h"
#include "support/editor/scenario_state.h"

namespace {

// The next answer for a dialog titled `title` asked to start at `start` (a folder chooser when
// `folder`); false (noted as cancelled) when none was queued.
bool next_answer(const char* title, const char* start, std::string* out, bool folder = false) {
    scenario* s = g_scenario;
    if (!s) return false;
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    const std::string name = title ? title : "";
    s->starts.push_back(start ? start : "");
    if (folder) s->folders_asked.push_back(name);
    if (s->answers.empty()) {
        s->asked.push_back(name + " (cancelled)");
        return false;
    }
    *out = s->answers.front();
    s->answers.pop_front();
    s->asked.push_back(name);
    return true;
}

bool open_file(const char* title, const char* start, vyr_editor::FilePatterns, std::string* out) { return next_answer(title, start, out); }
bool save_file(const char* title, const char* start, vyr_editor::FilePatterns, std::string* out) { return next_answer(title, start, out); }
bool select_folder(const char* title, const char* start, std::string* out) { return next_answer(title, start, out, true); }

// The index of the next queued question answer among `answers`; -1 (unanswered) when none was
// queued or it is not one of them.
int choose(const char* title, const char* text, const char* const* answers, int count) {
    scenario* s = g_scenario;
    if (!s) return -1;
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    s->questions.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
    if (s->question_answers.empty()) return -1;
    const std::string answer = s->question_answers.front();
    s->question_answers.pop_front();
    for (int i = 0; i < count; i++)
        if (answer == answers[i]) return i;
    return -1;
}

void message_box(const char* title, const char* text) {
    scenario* s = g_scenario;
    if (!s) return;
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    s->message_boxes.push_back(std::string(title ? title : "") + ": " + (text ? text : ""));
}

} // namespace

void scenario__install_dialogs(scenario*) { vyr_editor::editor.app.dialogs = {open_file, save_file, select_folder, message_box, choose}; }

void scenario_answer_dialog(scenario* s, const std::string& path) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    s->answers.push_back(path);
}

std::vector<std::string> scenario_dialogs_asked(scenario* s) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    return s->asked;
}

std::vector<std::string> scenario_dialog_starts(scenario* s) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    return s->starts;
}

void scenario_answer_question(scenario* s, const std::string& answer) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    s->question_answers.push_back(answer);
}

std::vector<std::string> scenario_questions_asked(scenario* s) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    return s->questions;
}

std::vector<std::string> scenario_folder_dialogs_asked(scenario* s) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    return s->folders_asked;
}

std::vector<std::string> scenario_message_boxes(scenario* s) {
    std::lock_guard<std::mutex> lock(s->dialog_lock);
    return s->message_boxes;
}
