// What the help windows (the Help window, the About window, the author notes) and the Insights window
// reach: the edit door's context (the document, the selection, the history and the queue), the
// help's own record, the few records of other panes they read or set, and the editor's Markdown
// configuration, whose links the one link handler (OpenMarkdownLink) follows into every pane. The
// composition root (app/composition.h) makes it for the interface frame, which draws each window with
// it; the windows take it instead of the whole editor.
#pragma once

#include "document/edit_door.h"
#include "help/markdown.h"

namespace vyr_editor {

struct Help;
struct Interface;
struct Notifications;
struct PaneLayer;
struct Settings;
struct UpdateRate;

struct HelpContext {
    EditContext edit;        // the notes' change handed to the door; its selection names the selected descriptor, its history the notes and reports
    Help* help;              // the help pages, their history and the windows' flags
    const Interface* ui;     // the interface scale and the fonts
    Settings* settings;      // "show_about_at_start"
    PaneLayer* panes;        // the areas the About window is placed over
    const Notifications* notifications; // where the notifications stand: the windows the editor places leave them room
    const UpdateRate* update_rate; // the update interval the Insights report reads
    MarkdownConfig markdown; // the editor's Markdown configuration (EditorMarkdownConfig)
};

} // namespace vyr_editor
