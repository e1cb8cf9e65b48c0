// A document of the caller's own with the edit door over it: the records the door works on (the
// document, the selection, the history and the queue, the graph tables) and a listener table of the
// caller's own, without the editor above them. The tests of editor/src/document/ and the door's fuzz
// target build it and link the document layer alone (vyr_editor_document).
//
// The listeners stand where the editor's preview, curve editor and path tools stand: they record
// what the door tells them (DoorCalls) and, given a stage of the caller's own, do the stage's part as
// the preview does (wait for its update thread before a write, clear it before its records go). The
// frame's drain is the caller's too: Drain keeps the queued events and empties the queue.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/edit_door.h"
#include "document/edit_listeners.h"
#include "document/graph_tables.h"
#include "document/history.h"

namespace test_kit {

// What the door told its listeners, call by call.
struct DoorCalls {
    uint32_t stage_waits = 0;
    uint32_t stage_let_goes = 0;
    std::vector<const vyr_effect_descriptor_s*> forgotten; // each `forget`'s top (null: the whole library)
    uint32_t selected = 0;
    std::vector<const vyr_effect_descriptor_s*> shown;     // each `shown`'s emitter, else its effect
    uint32_t revisions_moved = 0;
    vyr_editor::RevisionGraph revision_graph = vyr_editor::RevisionGraph_Keep; // the last `revision_moved`'s
    uint32_t revision_graph_type = vyr_graph_none;                             // the graph type of that revision
    const vyr_effect_descriptor_s* revision_descriptor = nullptr;              // what that revision changed
    std::vector<const vyr_effect_descriptor_s*> lives_derived;
    std::vector<float> restarts; // each `restart`'s time
    uint32_t running_memory_freed = 0;
    uint32_t libraries_drawn = 0;
    uint32_t libraries_opened = 0;
    std::map<uint32_t, std::string> graph_titles; // what `graph_title` answers by graph type; any other: null (the type's own name)
    vyr_stage_s* stage = nullptr; // a stage of the caller's own the door waits for and clears; null: none
};

// A listener table that records each call into `calls`, and waits for, clears and lets go of the
// stage `calls` names as the preview does with its own.
inline vyr_editor::EditListeners DoorListenersOf(DoorCalls* calls) {
    using vyr_editor::RevisionGraph;
    vyr_editor::EditListeners listeners;
    listeners.user = calls;
    listeners.stage_wait = [](void* user) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->stage_waits++;
        if (c->stage) vyr_CompleteStageWork(c->stage);
    };
    listeners.stage_let_go = [](void* user) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->stage_let_goes++;
        if (!c->stage) return;
        vyr_CompleteStageWork(c->stage);
        vyr_ClearStage(c->stage, false);
    };
    // The stage stops running anything before the descriptors go (more than the preview, which
    // stops only an effect that holds them or that they hold).
    listeners.forget = [](void* user, vyr_effect_descriptor_s* top) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->forgotten.push_back(top);
        if (!c->stage) return false;
        vyr_CompleteStageWork(c->stage);
        if (top) vyr_FreeParticleListsMemory(c->stage, top);
        const bool ran = vyr_GetEffectCount(c->stage) > 0;
        vyr_ClearStage(c->stage, false);
        return ran;
    };
    listeners.selected = [](void* user, const vyr_effect_descriptor_s*, vyr_effect_descriptor_s*) { static_cast<DoorCalls*>(user)->selected++; };
    listeners.shown = [](void* user, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s*) {
        static_cast<DoorCalls*>(user)->shown.push_back(emitter ? emitter : effect);
    };
    listeners.revision_moved = [](void* user, const vyr_editor::vyr_effect_change_t* revision, RevisionGraph graph) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->revisions_moved++;
        c->revision_graph = graph;
        c->revision_graph_type = revision ? revision->graph_type : (uint32_t)vyr_graph_none;
        c->revision_descriptor = revision ? revision->descriptor : nullptr;
    };
    // As the preview's: every emitter's maximum life derived again, into the stage's running copies too.
    listeners.lives_derived = [](void* user, vyr_effect_descriptor_s* effect) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->lives_derived.push_back(effect);
        vyr_RefreshRunningMaxLife(c->stage, effect);
    };
    listeners.restart = [](void* user, float time_ms) { static_cast<DoorCalls*>(user)->restarts.push_back(time_ms); };
    listeners.graph_title = [](void* user, uint32_t graph_type) -> const char* {
        const DoorCalls* c = static_cast<const DoorCalls*>(user);
        const auto title = c->graph_titles.find(graph_type);
        return title == c->graph_titles.end() ? nullptr : title->second.c_str();
    };
    listeners.running_memory_freed = [](void* user, vyr_effect_descriptor_s* descriptor, bool effect) {
        DoorCalls* c = static_cast<DoorCalls*>(user);
        c->running_memory_freed++;
        if (!c->stage || !descriptor) return;
        if (effect) vyr_FreeEffectListsMemory(c->stage, descriptor);
        else vyr_FreeParticleListsMemory(c->stage, descriptor);
    };
    listeners.library_drawn = [](void* user, vyr_library_s*) { static_cast<DoorCalls*>(user)->libraries_drawn++; };
    listeners.library_opened = [](void* user, vyr_editor::Shapes*, vyr_library_s*, bool, uint64_t) { static_cast<DoorCalls*>(user)->libraries_opened++; };
    return listeners;
}

// The door's records of one document, with the listeners above. The library is the caller's: it
// puts it in `document.library` and frees it after ReleaseDoorDocument.
struct DoorDocument {
    vyr_editor::Document document;
    vyr_editor::Selection selection;
    vyr_editor::History history;
    vyr_editor::EditQueue edits;
    vyr_editor::GraphTables graph_tables;
    DoorCalls calls;
    vyr_editor::EditListeners listeners = DoorListenersOf(&calls);
    std::vector<vyr_editor::EditEvent> drained; // the events every Drain took, oldest first

    DoorDocument() = default;
    DoorDocument(const DoorDocument&) = delete; // the listeners point at `calls`
    DoorDocument& operator=(const DoorDocument&) = delete;

    // The door's context over these records.
    vyr_editor::EditContext Door() { return vyr_editor::EditContext{&document, &selection, &history, &edits, &graph_tables, &listeners}; }
    // The frame's end: this frame's events are kept in `drained` and the queue emptied.
    void Drain() {
        for (const vyr_editor::EditEvent& event : edits.events) drained.push_back(event);
        edits.events.size = 0;
    }
};

// Gives back every record the door keeps for the open library, then what the records hold; the
// library and the stage are the caller's.
inline void ReleaseDoorDocument(DoorDocument* records) {
    vyr_editor::ReleaseLibraryUserData(records->Door());
    vyr_editor::ReleaseHistory(&records->history);
    vyr_editor::ReleaseEditQueue(&records->edits);
    vyr_editor::ReleaseTreeEdits(&records->document.tree_edits);
    records->selection.edited_emitter_data = nullptr; // its record went with the history
    vyr_editor::ReleaseGraphTables(&records->graph_tables);
    records->document.import_notes.clear();
}

} // namespace test_kit
