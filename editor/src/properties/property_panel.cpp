// The Properties window: the search over every row, the sections of the edited descriptor with
// their groups and rows, the drag of a section or group onto the library tree, the flashing of a
// row that a link asked for, and the scroll position kept per descriptor.
//
// [SECTION] Rows the panel draws itself
// [SECTION] Highlighting
// [SECTION] Search
// [SECTION] Sections, groups and rows
// [SECTION] The window
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "curves/curves.h"
#include "document/history.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "interface/widget_edits.h"
#include "interface/widgets.h"
#include "panes/dock_host.h"
#include "panes/pane_tree.h"
#include "platform/update_rate.h"
#include "properties/properties.h"
#include "properties/property_context.h"
#include "properties/property_rows.h"
#include "properties/row_widgets.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

static constexpr ImGuiTreeNodeFlags kGroupNodeFlags = ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
static constexpr float kValueWidth = 150.0f;       // the width of a numeric field
static constexpr double kOpenAfterUs = 1000000.0;  // a closed section or group flashes this long before it opens
static constexpr double kRowFlashUs = 2000000.0;   // a row flashes at least this long
static const char* const kSearchResultSuffix = "##search";

// The descriptor a row edits: the effect for effect rows, else the edited emitter or ribbon.
static vyr_effect_descriptor_s* edited_descriptor(const vyr_property_t* row, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    return row->target == PropertyTarget_Effect ? effect : second;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Rows the panel draws itself
//-------------------------------------------------------------------------------------------------

static ImRect last_item_rect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

ImRect PropertyGroupOpen(vyr_property_t*, PropertyContext& context, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*) {
    ImGui::BeginGroup();
    context.properties->open_sub_panels++;
    return ImRect();
}

ImRect PropertyGroupClose(vyr_property_t*, PropertyContext& context, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*) {
    if (context.properties->open_sub_panels == 0) return ImRect(); // its opener was hidden
    context.properties->open_sub_panels--;
    ImGui::EndGroup();
    ImRect frame = last_item_rect();
    frame.Expand(2.0f);
    ImGui::GetWindowDrawList()->AddRect(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_Border), 3.0f);
    return ImRect();
}

ImRect PropertySeparator(vyr_property_t*, PropertyContext&, vyr_effect_descriptor_s*, vyr_effect_descriptor_s*, vyr_emitter_path_s*) {
    ImGui::Dummy(ImVec2(0, 5));
    return ImRect();
}

ImRect DrawPropertyValue(vyr_property_t* row, PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second,
                         vyr_emitter_path_s*) {
    vyr_effect_descriptor_s* descriptor = edited_descriptor(row, effect, second);
    char value[256] = "";
    if (descriptor && row->graph_type != vyr_graph_none) {
        const vyr_graph_s* graph = FindDescriptorGraph(context.edit.tables, descriptor, row->graph_type);
        if (graph && vyr_GraphNodeCount(graph)) snprintf(value, sizeof value, "%.3f", vyr_GraphNode(graph, 0)->value);
    } else if (descriptor) {
        const vyr_str_t<256> key(row->key.c_str());
        snprintf(value, sizeof value, "%.*s", (int)sizeof value - 1, vyr_GetPropertyText(descriptor, &key).c_str());
    }
    char label[128];
    snprintf(label, sizeof label, "%s%s", row->label ? row->label : row->key.c_str(), row->drawn_as_search_result ? kSearchResultSuffix : "");
    ImGui::SetNextItemWidth(kValueWidth * context.properties->ui_scale);
    ImGui::InputText(label, value, sizeof value, ImGuiInputTextFlags_ReadOnly);
    return last_item_rect();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Highlighting
//-------------------------------------------------------------------------------------------------

// Each kind of refusal has its own space of notification keys, so a refused section does not hide a
// later refusal of a row whose place happens to have the same number.
enum RefusalKind : uint32_t { Refusal_Section = 1, Refusal_Group = 2, Refusal_Row = 3 };
static uint32_t refusal_key(RefusalKind kind, uint64_t key_hash) { return (uint32_t)(key_hash >> 32) ^ ((uint32_t)key_hash * 3u) ^ (kind << 29); }

void StartPropertyHighlight(Properties* properties, const PropertyIndexEntry& entry, const char* key) {
    HighlightedProperty& highlight = properties->highlighted_property;
    highlight = HighlightedProperty();
    highlight.index = entry;
    highlight.key = vyr_str_t<256>(key);
    highlight.active = true;
    highlight.scroll_pending = true;
}

uint32_t AddUniqueNotificationWithProperty(Notifications* notifications, Properties* properties, const char* icon, uint32_t key,
                                           const char* property_key, const char* title, const char* format, ...) {
    const char* known = FindPropertyIndex(properties, property_key) ? property_key : nullptr;
    va_list args;
    va_start(args, format);
    const uint32_t id = AddUniqueNotificationV(notifications, icon, key, known, title, format, args);
    va_end(args);
    return id;
}

// The "Show Related Property" button: the row the key names flashes.
static void show_property(void* user, const char* key) {
    Properties* properties = (Properties*)user;
    if (const PropertyIndexEntry* entry = FindPropertyIndex(properties, key)) StartPropertyHighlight(properties, *entry, key);
}

NotificationActions PropertyNotificationActions(Properties* properties) {
    NotificationActions actions;
    actions.show_property = show_property;
    actions.user = properties;
    return actions;
}

void HighlightProperty(const PropertyContext& context, const char* key) {
    Properties* properties = context.properties;
    const PropertyIndexEntry* found = FindPropertyIndex(properties, key);
    if (!found) return;
    const PropertyIndexEntry entry = *found;
    if (entry.section >= properties->sections.size) return;
    vyr_property_section_t& section = properties->sections.data[entry.section];
    const uint32_t group_index = entry.group & 0xFFFFu;
    if (group_index >= section.groups.size || entry.row >= section.groups.data[group_index].rows.size) return;
    vyr_property_group_t& group = section.groups.data[group_index];
    vyr_property_t& row = group.rows.data[entry.row];

    vyr_effect_descriptor_s* effect = EffectIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_effect : nullptr;
    vyr_effect_descriptor_s* second = EmitterIsBeingEdited(context.edit.selection)  ? context.edit.selection->edited_emitter
                                      : RibbonIsBeingEdited(context.edit.selection) ? context.edit.selection->edited_ribbon
                                                                                : nullptr;
    FocusPaneWindow(context.panes, "Properties");
    static const char* const kTitle = "Unable to Open Property";
    if (section.condition && !section.condition(context.edit.selection, effect, second, nullptr)) {
        AddUniqueNotification(context.notifications, kIconUnavailable, refusal_key(Refusal_Section, entry.key_hash), kTitle,
                              "Cannot open the section containing that property because %s", ConditionMessage(context.properties, section.condition_type));
        return;
    }
    if (group.condition && !group.condition(context.edit.selection, effect, second, nullptr)) {
        AddUniqueNotification(context.notifications, kIconUnavailable, refusal_key(Refusal_Group, entry.key_hash), kTitle,
                              "Cannot open the group containing that property because %s", ConditionMessage(context.properties, group.condition_type));
        return;
    }
    if (row.condition && !row.condition(context.edit.selection, effect, second, nullptr)) {
        AddUniqueNotificationWithProperty(context.notifications, properties, kIconUnavailable, refusal_key(Refusal_Row, entry.key_hash),
                                          ConditionRelatedKey(context.properties, row.condition_type), kTitle,
                                          "Cannot highlight the property because %s", ConditionMessage(context.properties, row.condition_type));
        return;
    }
    StartPropertyHighlight(properties, entry, key);
}

// Draws the pulsing frame round `rect`, advancing `timer`; scrolls the window to it once. Returns
// the pulse, 0 to 1.
static float draw_flash(PropertyContext& context, ImRect rect, double* timer, bool* scrolled) {
    const float s = context.properties->ui_scale;
    rect.Expand(ImVec2(10 * s, 4 * s));
    const float interval_us = context.update_rate->update_interval_us;
    const float tick = interval_us > 0 ? interval_us : ImGui::GetIO().DeltaTime * 1e6f;
    *timer += tick;
    const float pulse = (sinf((float)*timer * 0.00001f) + 1.0f) * 0.5f;
    ImGui::GetForegroundDrawList()->AddRect(rect.Min, rect.Max, IM_COL32(255, 100, 0, (int)(pulse * 255.0f)), 4 * s,
                                             ImDrawFlags_RoundCornersAll, 2 * s);
    if (!*scrolled) {
        ImGui::ScrollToRect(ImGui::GetCurrentWindow(), rect, ImGuiScrollFlags_AlwaysCenterY);
        *scrolled = true;
    }
    return pulse;
}

static void flash_row(PropertyContext& context, const ImRect& rect) {
    HighlightedProperty& highlight = context.properties->highlighted_property;
    highlight.index.section = VYR_NONE;
    highlight.index.group = VYR_NONE;
    bool scrolled = !highlight.scroll_pending;
    const float pulse = draw_flash(context, rect, &highlight.row_timer, &scrolled);
    highlight.scroll_pending = !scrolled;
    if (highlight.row_timer > kRowFlashUs && pulse < 0.1f) {
        highlight.active = false;
        highlight.index.key_hash = 0;
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Search
//-------------------------------------------------------------------------------------------------

// Whether `text` occurs in `keywords`, ignoring ASCII case.
static bool keywords_match(const vyr_str_t<256>& keywords, const char* text) {
    char lower_keywords[256];
    char lower_text[256];
    size_t n = 0;
    for (; text[n] && n < sizeof lower_text - 1; n++) lower_text[n] = (char)tolower((unsigned char)text[n]);
    lower_text[n] = 0;
    const size_t m = keywords.characters();
    for (size_t i = 0; i < m; i++) lower_keywords[i] = (char)tolower((unsigned char)keywords.text[i]);
    lower_keywords[m] = 0;
    return n <= m && strstr(lower_keywords, lower_text) != nullptr;
}

// Whether a section is searched for what is edited.
static bool section_searched(const vyr_property_section_t& section, const vyr_effect_descriptor_s* second) {
    if (section.target == PropertyTarget_Effect) return true;
    if (!second) return false;
    if (section.target == PropertyTarget_Emitter) return second->type == vyr_type_emitter;
    if (section.target == PropertyTarget_Ribbon) return second->type == vyr_type_ribbon_emitter;
    return false;
}

void RunPropertySearch(Properties* properties, vyr_effect_descriptor_s* second) {
    properties->search_results.map.clear();
    properties->search_results.data.clear();
    const char* text = properties->search_text;
    if (strlen(text) < 3) return;
    for (vyr_property_section_t& section : properties->sections) {
        if (!section_searched(section, second)) continue;
        for (vyr_property_group_t& group : section.groups) {
            for (vyr_property_t& row : group.rows) {
                row.matches_search = keywords_match(row.keywords, text);
                // The forces row also answers for the settings of its forces, by their fields' keywords.
                if (!row.matches_search && row.draw == &EmitterForces) row.matches_search = ForceFieldsMatchFilter(properties, text) != 0;
                if (row.matches_search) properties->search_results.SetIndex(row.key_hash, row);
            }
        }
    }
}

// A row whose label still runs past the panel's right edge (a panel too narrow for even the
// narrowest widgets and the label): its last line ends in an ellipsis at the edge, and the whole
// label shows while the row is hovered.
static void shorten_cut_row(const vyr_property_t& row, const ImRect& rect, float right) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* dots = "...";
    const float dots_width = ImGui::CalcTextSize(dots).x;
    const float line_top = rect.Max.y - ImGui::GetFrameHeight();
    // Over the rest of the line up to where the window clips it, opaque (the window's background
    // may be a little translucent, and the text under it must not show through).
    ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    background.w = 1.0f;
    list->AddRectFilled(ImVec2(right - dots_width - style.ItemInnerSpacing.x, line_top), ImVec2(list->GetClipRectMax().x, rect.Max.y),
                        ImGui::ColorConvertFloat4ToU32(background));
    list->AddText(ImVec2(right - dots_width, line_top + style.FramePadding.y), ImGui::GetColorU32(ImGuiCol_Text), dots);
    if (row.label && ImGui::IsMouseHoveringRect(rect.Min, rect.Max) && ImGui::IsWindowHovered()) ImGui::SetTooltip("%s", row.label);
}

// Notes how far a row just drawn reached past the right edge of the panel's content (negative:
// the room it left); the widest row of the frame decides the row widgets' width. A row still cut
// off is shortened visibly.
static void note_row_reach(Properties* properties, const vyr_property_t& row, const ImRect& rect) {
    if (rect.Max.x <= rect.Min.x) return; // the row drew nothing it measured
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const float reach = rect.Max.x - right;
    properties->row_overflow = properties->rows_measured ? std::max(properties->row_overflow, reach) : reach;
    properties->rows_measured = true;
    if (reach > 0.5f) shorten_cut_row(row, rect, right);
}

// The search header, the box and the clear button; the results when there are some.
static void draw_search(PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    Properties* properties = context.properties;
    const bool open = ImGui::CollapsingHeaderNoArrow("Search All Properties", 0, kIconSearch);
    // A new selection is searched again and brings back its own scroll position.
    if (second != properties->searched_second || effect != properties->searched_effect) {
        properties->searched_second = second;
        properties->searched_effect = effect;
        properties->search_refresh = true;
        properties->restore_scroll = true;
    }
    if (!open) {
        properties->search_focus_given = false;
        return;
    }
    if (!properties->search_focus_given) {
        ImGui::SetKeyboardFocusHere(0);
        properties->search_focus_given = true;
    }
    ImGui::InputTextWithHint("##Filter Properties", "Search keywords", properties->search_text, sizeof properties->search_text);
    if (ImGui::IsItemEdited() || properties->search_refresh) {
        properties->search_refresh = false;
        RunPropertySearch(properties, second);
    }
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
    char clear_label[32];
    snprintf(clear_label, sizeof clear_label, "%s##clear_search", kIconFailed);
    if (ImGui::Button(clear_label)) {
        memset(properties->search_text, 0, sizeof properties->search_text);
        properties->search_results.map.clear();
        properties->search_results.data.clear();
    }
    ImGui::PopStyleVar(1);
    ImGui::PopStyleColor(3);
    if (!properties->search_results.size()) return;

    ImGui::BeginGroupPanel2(ImVec2(-1, -1));
    bool effect_title = false;
    bool emitter_title = false;
    for (vyr_property_t& row : properties->search_results.data) {
        if (!effect_title && row.target == PropertyTarget_Effect) {
            ImGui::Text("Effect Properties (%s)", effect->name.c_str());
            ImGui::Separator();
            effect_title = true;
        }
        const bool emitter_row = row.target == PropertyTarget_Emitter || row.target == PropertyTarget_Ribbon || row.target == PropertyTarget_Path;
        if (emitter_row && !second) continue;
        if (!emitter_title && emitter_row) {
            if (effect_title) ImGui::Dummy(ImVec2(1, 10 * properties->ui_scale));
            ImGui::Text(second->type == vyr_type_emitter ? "Emitter Properties (%s)" : "Ribbon Properties (%s)", second->name.c_str());
            ImGui::Separator();
            emitter_title = true;
        }
        row.drawn_as_search_result = true;
        if (!row.condition || row.condition(context.edit.selection, effect, second, nullptr))
            note_row_reach(properties, row, row.draw(&row, context, effect, second, nullptr));
        row.drawn_as_search_result = false;
    }
    if (!second) {
        ImGui::Separator();
        ImGui::TextUnformatted("More properties may show if you select an emitter");
    }
    ImGui::Dummy(ImVec2(10, 1));
    ImGui::EndGroupPanel2();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Sections, groups and rows
//-------------------------------------------------------------------------------------------------

// Offers a section (group null) or a group as the source of a drag onto the library tree.
static void offer_drag(PropertyContext& context, vyr_property_section_t* section, vyr_property_group_t* group) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) return;
    ImGui::Text("%s %s Graphs", kIconDragGroup, group ? group->name.c_str() : section->name.c_str());
    BeginPropertyGroupDrag(context, section, group);
    PropertyGroupPayload* payload = &context.properties->drag_payload;
    ImGui::SetDragDropPayload("dragging_property_group", payload, sizeof *payload, 0);
    ImGui::EndDragDropSource();
}

static void draw_rows(PropertyContext& context, vyr_property_group_t& group, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    HighlightedProperty& highlight = context.properties->highlighted_property;
    for (vyr_property_t& row : group.rows) {
        if (row.condition && !row.condition(context.edit.selection, effect, second, nullptr)) continue;
        const ImRect rect = row.draw(&row, context, effect, second, nullptr);
        note_row_reach(context.properties, row, rect);
        if (!highlight.active || highlight.index.key_hash != row.key_hash) continue;
        ForceRows& forces = context.properties->force_rows;
        if (!forces.highlight_field_hash) {
            flash_row(context, rect);
        } else if (forces.highlight_stored) {
            // A force field named by a link: its control flashes, not the whole forces row; the force's
            // closed header flashes from inside the row until it opens.
            flash_row(context, forces.highlight_rect);
            if (!highlight.active) forces.highlight_field_hash = 0;
        }
    }
}

void DrawHighlightedForceRow(PropertyContext& context, ImRect& rect) {
    bool scrolled = true;
    const ImRect drawn = rect;
    draw_flash(context, drawn, &context.properties->force_rows.highlight_timer_us, &scrolled);
    rect.Expand(ImVec2(10 * context.properties->ui_scale, 4 * context.properties->ui_scale));
}

static void draw_groups(PropertyContext& context, uint32_t s, vyr_property_section_t& section, vyr_effect_descriptor_s* effect,
                        vyr_effect_descriptor_s* second) {
    HighlightedProperty& highlight = context.properties->highlighted_property;
    for (uint32_t g = 0; g < section.groups.size; g++) {
        vyr_property_group_t& group = section.groups.data[g];
        if (group.condition && !group.condition(context.edit.selection, effect, second, nullptr)) continue;
        const uint32_t key = s * 65536u + g;
        const bool highlighted = highlight.active && highlight.index.group == key;
        if (section.groups.size > 1 && group.tree_node) {
            if (highlighted && highlight.group_timer > kOpenAfterUs) {
                ImGui::SetNextItemOpen(true, 0);
                highlight.index.group = VYR_NONE;
            }
            const bool open = ImGui::TreeNodeEx(group.name.c_str(), kGroupNodeFlags);
            if (group.copy) offer_drag(context, &section, &group);
            if (open) {
                draw_rows(context, group, effect, second);
                ImGui::TreePop();
            } else if (highlighted) {
                draw_flash(context, last_item_rect(), &highlight.group_timer, &highlight.group_scrolled);
            }
        } else {
            draw_rows(context, group, effect, second);
        }
    }
}

static void draw_sections(PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    Properties* properties = context.properties;
    HighlightedProperty& highlight = properties->highlighted_property;
    for (uint32_t s = 0; s < properties->sections.size; s++) {
        vyr_property_section_t& section = properties->sections.data[s];
        if (!section.condition || section.condition(context.edit.selection, effect, second, nullptr)) {
            const bool highlighted = highlight.active && highlight.index.section == s;
            if (highlighted && highlight.section_timer > kOpenAfterUs) {
                ImGui::SetNextItemOpen(true, 0);
                highlight.index.section = VYR_NONE;
            }
            ImGui::PushID((int)s);
            const bool open = ImGui::CollapsingHeaderNoArrow(section.name.c_str(), 0, section.icon.c_str());
            if (!open && highlighted) draw_flash(context, last_item_rect(), &highlight.section_timer, &highlight.section_scrolled);
            if (section.copy) offer_drag(context, &section, nullptr);
            if (open) {
                ImGui::BeginGroupPanel2(ImVec2(-1, -1));
                properties->open_sub_panels = 0;
                draw_groups(context, s, section, effect, second);
                while (properties->open_sub_panels) PropertyGroupClose(nullptr, context, effect, second, nullptr);
                ImGui::EndGroupPanel2();
            }
            ImGui::PopID();
        }
    }
}

//-------------------------------------------------------------------------------------------------
// [SECTION] The window
//-------------------------------------------------------------------------------------------------

// A framed note in place of the properties, the panel's caption an icon.
static void draw_prompt(const char* text) {
    ImGui::BeginGroupPanel(ImVec2(-1, 0), "%s", kIconUnavailable);
    ImGui::Dummy(ImVec2(0, 1));
    ImGui::TextWrapped("%s", text);
    ImGui::Dummy(ImVec2(0, 1));
    ImGui::EndGroupPanel();
}

// After the panel is drawn: the row widgets are narrowed by as much as the widest row reached past
// the panel's right edge (its label cut off), and widened again, a quarter of the room left at a
// time (a row of several widgets grows by several times the step), while every row has room.
static void fit_rows_to_panel(Properties* properties) {
    constexpr float kRoomKept = 2.0f;        // pixels of room the widest row keeps before the widgets widen
    constexpr float kLargestCut = 1000.0f;   // a panel too narrow for any label stops cutting here
    if (!properties->rows_measured) return;
    const float reach = properties->row_overflow;
    if (reach > 0.5f) properties->row_width_cut = std::min(kLargestCut, properties->row_width_cut + ceilf(reach));
    else if (reach < -kRoomKept && properties->row_width_cut > 0.0f)
        properties->row_width_cut = std::max(0.0f, properties->row_width_cut - floorf((-reach - kRoomKept) * 0.25f + 0.5f));
}

// Restores (when asked) and then keeps the window's scroll in the record of the descriptor shown.
static void keep_scroll(PropertyContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* second) {
    vyr_effect_descriptor_s* kept = second ? second : effect;
    EmitterData* data = kept ? GetEmitterData(context.edit.history, kept) : nullptr;
    if (!data) return;
    Properties* properties = context.properties;
    if (properties->restore_scroll) {
        ImGui::SetScrollX(data->properties_scroll[0]);
        ImGui::SetScrollY(data->properties_scroll[1]);
        properties->restore_scroll = false;
        return; // the new scroll takes effect next frame
    }
    data->properties_scroll[0] = ImGui::GetScrollX();
    data->properties_scroll[1] = ImGui::GetScrollY();
}

bool DrawPropertyList(PropertyContext& context) {
    Properties* properties = context.properties;
    properties->ui_scale = context.ui->ui_scale > 0 ? context.ui->ui_scale : 1.0f;
    const bool shown = BeginPaneWindow(context.panes, "Properties", nullptr, 0);
    if (shown) {
        vyr_effect_descriptor_s* effect = nullptr;
        vyr_effect_descriptor_s* second = nullptr;
        if (!EffectIsBeingEdited(context.edit.selection)) {
            draw_prompt("Select an effect in the effects list to edit its properties here");
        } else {
            effect = context.edit.selection->edited_effect;
            if (EmitterIsBeingEdited(context.edit.selection)) second = context.edit.selection->edited_emitter;
            else if (RibbonIsBeingEdited(context.edit.selection)) second = context.edit.selection->edited_ribbon;
            properties->rows_measured = false;
            draw_search(context, effect, second);
            draw_sections(context, effect, second);
            fit_rows_to_panel(properties);
        }
        if (!second) {
            ImGui::Dummy(ImVec2(1, 10 * properties->ui_scale));
            draw_prompt("Select a particle or ribbon emitter in the effects list to edit its properties here");
        }
        keep_scroll(context, effect, second);
    }
    ImGui::End();
    return shown;
}

} // namespace vyr_editor
