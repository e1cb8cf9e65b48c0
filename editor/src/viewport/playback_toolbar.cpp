// The scrubber, the bookmarks and the seed of the Preview window's playback tool bar. Bookmark
// edits change the library (the edit door marks it unsaved) but are not undo steps; what only moves
// the playback restarts the preview through the door's queue.
#include "viewport/playback_toolbar.h"

#include <imgui.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "document/edit_door.h"
#include "preview/preview.h"
#include "interface/icons.h"
#include "interface/widgets.h"

namespace vyr_editor {

namespace {

// Passed to both the slider and ScrubberTrackOf. The slider's item rectangle also covers its
// label, so its width can't stand in for the frame's.
constexpr float kScrubberWidth = 500.0f;
constexpr float kScrubberEndGap = 2.0f;           // pixels between the frame and the track at each end
constexpr float kDefaultScrubberMaximumMs = 5000.0f;
// Used for the triangle and for its hit test, so both must change together.
constexpr float kMarkerHalfWidth = 5.0f;
// preview_window.cpp reserves kBookmarkRowHeight (10 pixels) under the tool bar, so the bottom has
// to stay within that.
constexpr float kMarkerTop = 1.0f, kMarkerBottom = 9.0f; // below the slider
// Pixels on either axis; a press that stays within this counts as a click.
constexpr float kBookmarkDragThreshold = 2.0f;
constexpr ImU32 kMarkerColour = 0xFFC8C8C8;
constexpr ImU32 kMarkerHighlight = 0xFF50C8FF;
const ImVec4 kSameNameColour = {1.0f, 0.6f, 0.2f, 1.0f};

// Sets the play flags a moved bookmark carried on its new slot (each flag stays on one bookmark).
void keep_play_flags(vyr_effect_descriptor_s* effect, uint32_t slot, uint32_t flags) {
    if (flags & VYR_BOOKMARK_PLAY_START) vyr_SetBookmarkFlag(effect, slot, VYR_BOOKMARK_PLAY_START, true);
    if (flags & VYR_BOOKMARK_PLAY_END) vyr_SetBookmarkFlag(effect, slot, VYR_BOOKMARK_PLAY_END, true);
}

// Moves a bookmark to a new time, keeping the slots in time order; returns its new slot.
int32_t retime_bookmark(const EditContext& edit, vyr_effect_descriptor_s* effect, int32_t slot, float time_ms) {
    // Read before the sort, after which this slot may hold another bookmark.
    const uint32_t flags = effect->bookmarks[slot].flags;
    effect->bookmarks[slot].time = time_ms;
    // With bookmarks at 100, 200 and 300 ms, moving slot 0 to 250 ms puts it in slot 1. Callers
    // must go on with the returned slot.
    const uint32_t moved = vyr_SortBookmarks(effect, (uint32_t)slot);
    keep_play_flags(effect, moved, flags);
    ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
    return (int32_t)moved;
}

// The popup of the bookmark in the context slot: rename, retime, play flags, delete.
void bookmark_popup(Preview* preview, const EditContext& edit, vyr_effect_descriptor_s* effect, float maximum) {
    // bookmark_markers opens this popup under the same id, so both have to run in the same window.
    // EndPopup is due on every path once BeginPopup has returned true.
    if (!ImGui::BeginPopup("##bookmark_context")) return;
    const int32_t count = (int32_t)vyr_GetBookmarkCount(effect);
    const int32_t slot = preview->canvas.context_bookmark;
    // The popup can outlive its bookmark: the slot is -1 after a delete, and the edited effect may
    // now have fewer bookmarks.
    if (slot < 0 || slot >= count) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    vyr_bookmark_s& bookmark = effect->bookmarks[slot];
    ImGui::Text("Bookmark slot %i", slot);
    // The field edits a copy of 64 bytes, so a longer name shows cut to 63. The stored name
    // changes only when the field is edited.
    char name[64];
    snprintf(name, sizeof name, "%s", bookmark.name.c_str());
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::InputText("Name##bookmark", name, sizeof name)) {
        vyr_SetBookmarkName(&bookmark, name);
        ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
    }
    // Unnamed bookmarks are not reported as duplicates of each other.
    if (bookmark.name.c_str()[0]) {
        for (int32_t other = 0; other < count; ++other) {
            if (other == slot || strcmp(effect->bookmarks[other].name.c_str(), bookmark.name.c_str()) != 0) continue;
            ImGui::TextColored(kSameNameColour, "%s Slot %i has the same name", kIconWarning, other);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("vyr_GetBookmarkIndex returns the earliest bookmark with a matching name");
            break;
        }
    }
    float time = bookmark.time;
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::DragFloat("Time##bookmark", &time, 1.0f, 1.0f, maximum, "%.0f", ImGuiSliderFlags_AlwaysClamp)) {
        // The popup follows the bookmark to its new slot; otherwise the next field would act on
        // whichever bookmark took the old one.
        preview->canvas.context_bookmark = retime_bookmark(edit, effect, slot, time);
    }
    // Looked up again because retiming may have reordered the slots, leaving `bookmark` referring
    // to a different one.
    vyr_bookmark_s& held = effect->bookmarks[preview->canvas.context_bookmark];
    bool start = (held.flags & VYR_BOOKMARK_PLAY_START) != 0, end = (held.flags & VYR_BOOKMARK_PLAY_END) != 0;
    if (ImGui::Checkbox("Set as Start Time##bookmark", &start)) {
        vyr_SetBookmarkFlag(effect, (uint32_t)preview->canvas.context_bookmark, VYR_BOOKMARK_PLAY_START, start);
        ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
    }
    if (ImGui::Checkbox("Set as End Time##bookmark", &end)) {
        vyr_SetBookmarkFlag(effect, (uint32_t)preview->canvas.context_bookmark, VYR_BOOKMARK_PLAY_END, end);
        ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
    }
    // Delete stays last in the popup, since `held` and the context slot no longer name this
    // bookmark afterwards.
    if (ImGui::MenuItem("Delete##bookmark")) {
        ImGui::CloseCurrentPopup();
        vyr_RemoveBookmark(effect, (uint32_t)preview->canvas.context_bookmark);
        preview->canvas.context_bookmark = -1;
        ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
    }
    ImGui::EndPopup();
}

// A held bookmark: moved with the mouse once dragged past the threshold, a jump to its time when
// released without moving.
void drag_bookmark(Preview* preview, const EditContext& edit, vyr_effect_descriptor_s* effect, const ScrubberTrack& track) {
    const int32_t count = (int32_t)vyr_GetBookmarkCount(effect);
    // A slot beyond the count, for instance after a change to an effect with fewer bookmarks, ends
    // the drag before it can index the array.
    if (preview->canvas.dragged_bookmark >= count) {
        preview->canvas.dragged_bookmark = -1;
        preview->canvas.bookmark_moved = false;
    }
    if (preview->canvas.dragged_bookmark < 0) return;
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // The zero threshold replaces ImGui's own drag threshold, leaving the decision to
        // kBookmarkDragThreshold.
        const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
        // Stays set until release, so a drag that comes back to its starting point is still a move
        // and not a click.
        if (fabsf(delta.x) > kBookmarkDragThreshold || fabsf(delta.y) > kBookmarkDragThreshold) preview->canvas.bookmark_moved = true;
        if (preview->canvas.bookmark_moved) {
            const float time = roundf(ScrubberTimeAt(track, ImGui::GetIO().MousePos.x));
            // Runs each frame of the drag. The bookmark can pass others on the way, so the held
            // slot is updated every time.
            preview->canvas.dragged_bookmark = retime_bookmark(edit, effect, preview->canvas.dragged_bookmark, time);
            ImGui::SetTooltip("%.0f ms", time);
        }
        return;
    }
    if (!preview->canvas.bookmark_moved) {
        // While paused, DrawScrubber does not copy the playback time into the slider, so the
        // target is set here as well.
        preview->canvas.scrub_time_ms = effect->bookmarks[preview->canvas.dragged_bookmark].time;
        QueueRestart(edit, preview->canvas.scrub_time_ms);
    }
    preview->canvas.dragged_bookmark = -1;
    preview->canvas.bookmark_moved = false;
}

// The markers under the slider, whose bottom edge is `bottom`.
void bookmark_markers(Preview* preview, vyr_effect_descriptor_s* effect, const ScrubberTrack& track, float bottom) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Markers still react behind an open popup, so a right click can go straight to another
    // bookmark, but not while an item such as the slider is held.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByPopup) && !ImGui::IsAnyItemActive();
    const int32_t count = (int32_t)vyr_GetBookmarkCount(effect);
    for (int32_t i = 0; i < count; ++i) {
        const vyr_bookmark_s& bookmark = effect->bookmarks[i];
        const float x = ScrubberXOf(track, bookmark.time);
        bool highlight = false;
        // A marker at x 100 under a slider ending at y 50 reacts between x 95 and 105, from y 51
        // up to but not including 59. The loop goes on after a hit, so where markers overlap the
        // later slot takes the press.
        if (hovered && mouse.x > x - kMarkerHalfWidth && mouse.x < x + kMarkerHalfWidth && mouse.y >= bottom + kMarkerTop &&
            mouse.y < bottom + kMarkerBottom) {
            highlight = true;
            ImGui::SetTooltip("[%i] %s\n%.0f ms", i, bookmark.name.c_str(), bookmark.time);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                // drag_bookmark has already run this frame, so it first sees this press in the
                // next one.
                preview->canvas.dragged_bookmark = i;
                preview->canvas.bookmark_moved = false;
            }
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                preview->canvas.context_bookmark = i;
                ImGui::OpenPopup("##bookmark_context");
            }
        } else {
            // Keeps the held marker lit when the pointer leaves its small hit area.
            highlight = ImGui::IsMouseDown(ImGuiMouseButton_Left) && preview->canvas.dragged_bookmark == i;
        }
        draw->AddTriangleFilled(ImVec2(x, bottom + kMarkerTop), ImVec2(x - kMarkerHalfWidth, bottom + kMarkerBottom),
                                ImVec2(x + kMarkerHalfWidth, bottom + kMarkerBottom), highlight ? kMarkerHighlight : kMarkerColour);
    }
}

} // namespace

// A lifetime of 0 gives way to the autoplay period: 3 seconds make 3000 ms. If the chosen value is
// not positive, the default applies, so the result is always above zero.
float ScrubberMaximum(float lifetime_ms, int32_t autoplay_seconds) {
    const float maximum = lifetime_ms != 0.0f ? lifetime_ms : (float)autoplay_seconds * 1000.0f;
    return maximum > 0.0f ? maximum : kDefaultScrubberMaximumMs;
}

// The track is where the centre of the slider's grab can travel, hence the half grab at each end.
// With left 100, width 500 and a grab of 12, it starts at 108 and is 484 long.
ScrubberTrack ScrubberTrackOf(float left, float width, float grab_min_size, float maximum) {
    const float start = left + kScrubberEndGap + grab_min_size * 0.5f;
    const float end = left + width - kScrubberEndGap - grab_min_size * 0.5f;
    return {start, end - start, maximum};
}

// On a track from 108 with length 484 and a maximum of 5000, x 350 is halfway and gives 2500.5 ms.
// A track without length gives 1 ms.
float ScrubberTimeAt(const ScrubberTrack& track, float x) {
    const float t = track.length > 0.0f ? std::clamp((x - track.start) / track.length, 0.0f, 1.0f) : 0.0f;
    return (track.maximum - 1.0f) * t + 1.0f;
}

// The inverse of ScrubberTimeAt: 2500.5 ms goes back to x 350. Bookmarks later than the maximum
// gather at the right end, and a maximum of 1 or less would divide by zero, so it maps to the
// start.
float ScrubberXOf(const ScrubberTrack& track, float time_ms) {
    const float t = track.maximum > 1.0f ? std::clamp((time_ms - 1.0f) / (track.maximum - 1.0f), 0.0f, 1.0f) : 0.0f;
    return track.start + track.length * t;
}

void DrawScrubber(Preview* preview, const EditContext& edit) {
    vyr_effect_descriptor_s* effect = edit.selection->edited_effect;
    if (!effect || !RunningPreviewEffect(preview)) return;
    const float current = (float)PreviewTimeMilliseconds(preview);
    // While paused the slider keeps the value the user, a step or a bookmark jump gave it.
    if (!preview->paused) preview->canvas.scrub_time_ms = current;
    const float maximum = ScrubberMaximum(edit.selection->preview_effect_lifetime, preview->autoplay_effect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kScrubberWidth);
    const bool edited = ImGui::SliderFloat("Time (ms)", &preview->canvas.scrub_time_ms, 1.0f, maximum, "%.0f");
    ImGui::KeepCursorVisibleForItem(); // a slider follows the pointer where it is: it is never put back
    const ImVec2 frame_min = ImGui::GetItemRectMin();
    const float bottom = ImGui::GetItemRectMax().y;
    const ScrubberTrack track = ScrubberTrackOf(frame_min.x, kScrubberWidth, ImGui::GetStyle().GrabMinSize, maximum);
    if (edited) {
        preview->paused = true;
        // Forward scrubbing advances the running effect by the difference: from 1000 to 1500 ms it
        // adds 500. Going back needs a restart, which waits for the release below.
        if (preview->canvas.scrub_time_ms > current) {
            vyr_AdvanceEffectTime(preview->preview_stage, preview->preview_effect, preview->canvas.scrub_time_ms - current);
            preview->canvas.scrub_advanced = true;
            preview->refresh_requested = true; // the paused stage warms up to the new time
        } else {
            preview->canvas.scrub_advanced = false;
        }
    }
    // Restarts once on release instead of on every frame of a backward drag: from 1000 ms back to
    // 400, the effect restarts at 400. A forward scrub has already advanced the effect, and a
    // requested step is left to run.
    if (ImGui::IsItemDeactivatedAfterEdit() && !preview->step_requested && !preview->canvas.scrub_advanced && preview->canvas.scrub_time_ms < current) {
        QueueRestart(edit, preview->canvas.scrub_time_ms);
    }
    // Kept from the moment of the click, because the pointer moves away to reach the menu item.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) preview->canvas.clicked_time_ms = ScrubberTimeAt(track, ImGui::GetIO().MousePos.x);
    if (ImGui::BeginPopupContextItem("##scrubber_context")) {
        const bool room = vyr_GetBookmarkCount(effect) < VYR_MAX_BOOKMARKS;
        if (ImGui::MenuItem("Insert bookmark", nullptr, false, room)) {
            char name[64];
            snprintf(name, sizeof name, "%.0f ms", preview->canvas.clicked_time_ms);
            vyr_AddBookmark(effect, preview->canvas.clicked_time_ms, name);
            ApplyLibraryEdit(edit, LibraryEdit(EditShow_None));
        }
        ImGui::EndPopup();
    }
    // The order matters: the drag re-sorts the slots before the markers are drawn, and the popup
    // comes last so that one opened by a marker appears in the same frame.
    drag_bookmark(preview, edit, effect, track);
    bookmark_markers(preview, effect, track, bottom);
    bookmark_popup(preview, edit, effect, maximum);
}

void DrawPreviewSeed(Preview* preview, const EditContext& edit) {
    vyr_effect_descriptor_s* effect = edit.selection->edited_effect;
    if (!effect) return;
    // Refreshed from the preview's seed every frame, so the field also shows a seed set elsewhere;
    // only the low 32 bits fit.
    preview->canvas.seed_field = (uint32_t)preview->preview_seed;
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::InputScalar("Seed##previewseed", ImGuiDataType_U32, &preview->canvas.seed_field)) preview->preview_seed = preview->canvas.seed_field;
    // Typing updates the seed at once, but the restart waits until the field is left, so
    // half-typed numbers do not restart the effect.
    if (!ImGui::IsItemDeactivatedAfterEdit()) return;
    // The seed is the preview's own: nothing of the library derives from it (the door keeps the
    // emitters' states current with every edit). The new seed takes effect with a restart: paused,
    // where the running effect had got to; else at the effect's play start.
    const vyr_effect_state_s* state = RunningPreviewEffect(preview);
    ApplyLibraryEdit(edit, LibraryEdit(EditShow_Restart, preview->paused && state ? (float)state->age : vyr_GetPlayStartTime(effect)));
}

} // namespace vyr_editor
