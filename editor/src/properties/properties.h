// The property editor: the Properties panel with its rows, groups and sections, their conditions
// and copies, the search, the index of where each property sits, the property it brings into view
// and highlights, its tooltips.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

#include "curves/curves.h"
#include "document/graph_tables.h"
#include "interface/notifications.h"
#include "properties/property_rows.h"

namespace vyr_editor {

struct vyr_effect_change_t;

// Where a property sits in the Properties panel.
struct PropertyIndexEntry {
    uint32_t section;
    uint32_t group;    // section * 65536 + the group's place in the section
    uint32_t row;
    uint32_t flags;    // the force row to flash inside the forces row; 0 in the index
    uint64_t key_hash; // the row's key hash
};

// A property the Properties panel brings into view and highlights.
struct HighlightedProperty {
    PropertyIndexEntry index;   // section and group become VYR_NONE once opened
    vyr_str_t<256> key;
    bool active;
    bool scroll_pending;
    double section_timer;       // microseconds each part has flashed
    double group_timer;
    double row_timer;
    bool section_scrolled;
    bool group_scrolled;
};

constexpr uint32_t kForceFieldCount = 26; // the settings of a force that searches and links name

// One setting of a force: its key, its search words and the force types (bits 1 << type) that have it.
struct vyr_force_field_t {
    vyr_str_t<64> key;
    vyr_str_t<256> keywords;
    uint32_t force_types;
    uint64_t key_hash; // XXH64 (seed 0) of the key
};

// The forces row's own state: the force-field index, the force clipboard and a force field a link
// asked to bring into view.
struct ForceRows {
    vyr_force_field_t fields[kForceFieldCount] = {};
    uint32_t field_count = 0;
    // The clipboard: one whole force (no wave list of its own), its wave graph, and with a noise force
    // the emitter's noise settings and five noise graphs (owned copies).
    bool clipboard_holds = false;
    vyr_force_s clipboard_force = {};
    bool clipboard_has_wave = false;
    vyr_graph_s clipboard_wave = {};
    bool clipboard_has_noise = false;
    vyr_vec3_t clipboard_noise_step = {};
    float clipboard_noise_offset_variation = 0.0f;
    float clipboard_noise_speed_bias = 0.0f;
    vyr_graph_s clipboard_noise_graphs[5] = {};
    // The highlighted force field: its force, the hash of its key (0 for none), how long the force's
    // header has flashed, whether the header was opened, and the field's rectangle once drawn.
    uint32_t highlight_force = 0;
    uint64_t highlight_field_hash = 0;
    double highlight_timer_us = 0.0;
    bool highlight_opened = false;
    ImRect highlight_rect = {};
    bool highlight_stored = false;
};

struct Properties {
    vyr_storage_map_t<PropertyIndexEntry> property_index_map = {}; // a property's place in the panel, by its key
    vyr_storage_map_t<PropertyIndexEntry> property_alias_map = {}; // the place of the row that edits a sub-property, by its name
    HighlightedProperty highlighted_property = {};
    vyr_vector_t<vyr_property_section_t> sections = {};            // the panel's 17 sections in drawing order
    vyr_vector_t<vyr_property_condition_t> condition_types = {};   // why a condition fails, by condition type
    // The panel's search.
    char search_text[16] = {};
    vyr_storage_map_t<vyr_property_t> search_results = {};         // copies of the matching rows by key hash
    bool search_focus_given = false;                               // the box took the keyboard since the header opened
    bool search_refresh = false;                                   // the selection changed: search again
    bool restore_scroll = false;                                   // restore the selected descriptor's scroll
    PropertyGroupPayload drag_payload = {};                        // the dragged section or group
    vyr_vector_t<EditCopyItem> drop_items = {};                    // what a drop's row copies queue for the door to copy, in order
    vyr_effect_descriptor_s* searched_effect = nullptr;            // what the search last ran for
    vyr_effect_descriptor_s* searched_second = nullptr;
    uint32_t open_sub_panels = 0;                                  // path sub-panels begun and not yet ended this section
    float ui_scale = 1.0f;                                         // multiplies the panel's fixed spacings
    float row_width_cut = 0.0f;                                    // pixels taken off each row widget so the longest label fits
    float row_overflow = 0.0f;                                     // this frame: how far the widest row reached past the panel's right edge
    bool rows_measured = false;                                    // this frame drew a row whose reach was measured
    // The rows' own state.
    bool image_handle_dragging = false;                            // the mouse drags the image handle on the shape's thumbnail
    bool image_handle_changed = false;                             // the handle moved and the move is not recorded yet
    bool effect_offset_active = false;                             // the effect offset drag is held (the viewport reads it)
    ForceRows force_rows;
    // Which of the width, height and depth graphs an area-size drag has changed, from its first
    // edited frame to the frame it ends in.
    bool size_graph_changed[3] = {};
};

// Starts flashing the row at `entry`: the panel opens its section and group and scrolls to it.
void StartPropertyHighlight(Properties* properties, const PropertyIndexEntry& entry, const char* key);
// As AddUniqueNotification, with a button that brings the property `property_key` into view; a
// property the panel does not know gives a notification without the button.
uint32_t AddUniqueNotificationWithProperty(Notifications* notifications, Properties* properties, const char* icon,
                                           uint32_t key, const char* property_key, const char* title, const char* format, ...);
// The notifications' actions over the Properties panel: "Show Related Property" highlights the row
// the key names (nothing for a key the panel does not know).
NotificationActions PropertyNotificationActions(Properties* properties);
// Gives back the sections with their groups and rows, the messages, the search and the payload.
void ReleasePropertyTables(Properties* properties);
// Gives back everything the property editor holds.
void ReleaseProperties(Properties* properties);

} // namespace vyr_editor
