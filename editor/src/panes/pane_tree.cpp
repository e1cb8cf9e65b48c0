// The pane tree's edits, look-ups and geometry (see pane_tree.h).
#include "panes/pane_tree.h"

#include <math.h>
#include <string.h>

#include "platform/file_paths.h"

namespace vyr_editor {

// PaneFittedName counts this text's bytes with strlen, so a longer mark leaves fewer bytes for the
// shown name.
constexpr const char* kPaneCutMark = "..."; // ends the shown part of a name cut to fit

namespace {

bool is_split(PaneNodeKind kind) { return kind == PaneNode_SplitX || kind == PaneNode_SplitY; }

bool is_area(const PaneTree* tree, int32_t node) {
    return node >= 0 && node < (int32_t)kMaxPaneNodes && tree->nodes[node].kind == PaneNode_Area;
}

bool is_split_node(const PaneTree* tree, int32_t node) {
    return node >= 0 && node < (int32_t)kMaxPaneNodes && is_split(tree->nodes[node].kind);
}

// Every ratio PaneSplitArea and PaneDragSplitter store passes through here, which keeps it inside
// the range PaneTreeIsValid accepts.
float clamp_ratio(float ratio) {
    if (!(ratio >= kPaneMinRatio)) return kPaneMinRatio; // NaN lands here too
    return ratio > kPaneMaxRatio ? kPaneMaxRatio : ratio;
}

// A split uses up two slots, one for the split node and one for the new area, so callers ask for
// at least 2 before they change anything.
int32_t free_node_count(const PaneTree* tree) {
    int32_t count = 0;
    for (const PaneNode& node : tree->nodes) count += node.kind == PaneNode_Free;
    return count;
}

// Zeroing sets the kind to PaneNode_Free but leaves the links at 0, which is a real node index;
// PaneTakeNode sets them to kPaneNone when the slot is used again.
void release_node(PaneTree* tree, int32_t node) { tree->nodes[node] = PaneNode{}; }

// Puts `replacement` where `node` hangs: in its parent's child slot, or at the root.
void replace_in_parent(PaneTree* tree, int32_t node, int32_t replacement) {
    // The node's own parent link is only read here, so a caller that keeps the node must relink it
    // afterwards.
    int32_t parent = tree->nodes[node].parent;
    if (replacement != kPaneNone) tree->nodes[replacement].parent = (int16_t)parent;
    if (parent == kPaneNone) {
        tree->root = replacement;
        return;
    }
    PaneNode& p = tree->nodes[parent];
    if (p.child[0] == node) p.child[0] = (int16_t)replacement;
    else p.child[1] = (int16_t)replacement;
}

// An empty area that is not the root goes; its sibling takes the parent split's place.
void collapse_empty_area(PaneTree* tree, int32_t area) {
    int32_t parent = tree->nodes[area].parent;
    // The root area stays even when empty, so a tree that has areas keeps at least one to drop
    // windows into.
    if (parent == kPaneNone || tree->nodes[area].tab_count > 0) return;
    PaneNode& split = tree->nodes[parent];
    int32_t sibling = split.child[0] == area ? split.child[1] : split.child[0];
    // This must come before the releases, because it reads the parent split's own parent link. The
    // sibling keeps its index, so the area fields of its windows stay right.
    replace_in_parent(tree, parent, sibling);
    release_node(tree, area);
    release_node(tree, parent);
}

// Takes tab `position` out of an area; the selection stays on the same tab where it can.
void remove_tab(PaneNode* area, int32_t position) {
    // Later tabs move down one place, which keeps their order; what remains past tab_count is no
    // longer read.
    for (int32_t i = position; i + 1 < area->tab_count; ++i) area->tabs[i] = area->tabs[i + 1];
    area->tab_count--;
    // With tabs A B C and C selected (2), removing A gives 1, still C. Removing C itself also
    // gives 1, now B. Removing a selected B leaves 1, which is now C.
    if (area->selected > position || area->selected >= area->tab_count) area->selected--;
    // Removing the only tab brings the selection to -1; an empty area must hold 0.
    if (area->selected < 0) area->selected = 0;
}

int32_t tab_position(const PaneNode& area, int32_t window) {
    for (int32_t i = 0; i < area.tab_count; ++i)
        if (area.tabs[i] == window) return i;
    return kPaneNone;
}

// The length a split divides and where its first child ends, as laid out.
float split_length(const PaneNode& split) { return split.kind == PaneNode_SplitX ? split.rect.w : split.rect.h; }

float first_length(float available, float ratio, float min_size) {
    if (available <= 0.0f) return 0.0f;
    // Two minimum sizes do not fit, so only the ratio counts: 30 pixels with a minimum of 20 and
    // ratio 0.5 give 15 each.
    if (available < 2.0f * min_size) return floorf(available * ratio);
    // Rounded to a whole pixel: 101 available at ratio 0.5 gives 51 to the first child and 50 to
    // the second.
    float first = floorf(available * ratio + 0.5f);
    if (first < min_size) first = min_size;
    if (first > available - min_size) first = available - min_size;
    return first;
}

// The width the windows of a node's areas need: an area's widest tab; side by side, both children's
// with the splitter between; one above the other, the wider child's.
float needed_width(const PaneTree* tree, int32_t index, float splitter, PaneWidthNeeds needs, int32_t depth) {
    // Without needs the result is 0, which makes fit_needs leave the ratio's split alone. The
    // depth limit ends the recursion even if the links form a loop.
    if (!needs.count || index < 0 || index >= (int32_t)kMaxPaneNodes || depth > (int32_t)kMaxPaneNodes) return 0.0f;
    const PaneNode& node = tree->nodes[index];
    if (node.kind == PaneNode_Area) {
        float width = 0.0f;
        for (int32_t t = 0; t < node.tab_count; ++t) {
            const int32_t window = node.tabs[t];
            if (window < 0 || window >= tree->window_count) continue;
            for (uint32_t n = 0; n < needs.count; ++n)
                if (PaneSameWindow(tree->windows[window].name.c_str(), needs.needs[n].window)) width = fmaxf(width, needs.needs[n].width);
        }
        return width;
    }
    if (!is_split(node.kind)) return 0.0f;
    const float first = needed_width(tree, node.child[0], splitter, needs, depth + 1);
    const float second = needed_width(tree, node.child[1], splitter, needs, depth + 1);
    // Children one above the other have the same width, so the larger need covers both.
    if (node.kind == PaneNode_SplitY) return fmaxf(first, second);
    // The splitter counts only when a child needs something: needs of 200 and 0 with a splitter of
    // 4 give 204, but 0 and 0 give 0, so a subtree without needs asks for nothing.
    return first > 0.0f || second > 0.0f ? first + splitter + second : 0.0f;
}

// A side-by-side split's first width held so that each child is as wide as its windows need: within
// [need of the first, available less the need of the second] where both fit, else in proportion.
float fit_needs(float first, float available, float first_need, float second_need) {
    // A need of 0 means no demand, so the length from the ratio and min_size stands.
    if (first_need <= 0.0f && second_need <= 0.0f) return first;
    // Needs of 300 and 100 in 200 pixels give the first child 150 and leave 50 for the second. The
    // sum is above zero here, since at least one need is.
    if (first_need + second_need > available) return floorf(available * first_need / (first_need + second_need));
    // Needs override min_size: with 200 available, a minimum of 40 and a first need of 180, the
    // first child grows from 100 to 180 and the second keeps 20.
    if (first < first_need) first = ceilf(first_need);
    if (first > available - second_need) first = floorf(available - second_need);
    return first;
}

// Works from the top down: each node stores the rectangle it is given, and a split cuts that
// rectangle for its children. Ratios are only read, so the result does not depend on earlier
// layouts.
void layout_node(PaneTree* tree, int32_t index, PaneRect rect, float splitter, float min_size, PaneWidthNeeds needs, int32_t depth) {
    if (index < 0 || index >= (int32_t)kMaxPaneNodes || depth > (int32_t)kMaxPaneNodes) return;
    PaneNode& node = tree->nodes[index];
    node.rect = rect;
    if (!is_split(node.kind)) return;
    bool across = node.kind == PaneNode_SplitX;
    float length = across ? rect.w : rect.h;
    // A split no longer than its splitter has nothing to share, and both children get length 0.
    float available = length > splitter ? length - splitter : 0.0f;
    float first = first_length(available, node.ratio, min_size);
    // Needs are widths, so only a side-by-side split is adjusted for them.
    if (across && available > 0.0f)
        first = fit_needs(first, available, needed_width(tree, node.child[0], splitter, needs, depth + 1),
                          needed_width(tree, node.child[1], splitter, needs, depth + 1));
    // The second child starts after the splitter and ends where the split ends; a split thinner
    // than its splitter leaves it empty at the far edge rather than outside the split.
    float start = across ? rect.x : rect.y;
    float end = start + length;
    // For a split 3 wide with a splitter of 4, the second child would start at 4; it is held at 3,
    // the far edge, with length 0.
    float second_start = fminf(start + first + splitter, end);
    // Start plus length can round to just past the end in float arithmetic, so the loop below
    // lowers the length by the smallest float steps until the sum stays within the split.
    float second = fmaxf(end - second_start, 0.0f);
    while (second > 0.0f && second_start + second > end) second = nextafterf(second, 0.0f);
    // Both copies keep the split's full extent on the other axis; only the divided axis is
    // changed.
    PaneRect a = rect, b = rect;
    if (across) {
        a.w = first;
        b.x = second_start;
        b.w = second;
    } else {
        a.h = first;
        b.y = second_start;
        b.h = second;
    }
    layout_node(tree, node.child[0], a, splitter, min_size, needs, depth + 1);
    layout_node(tree, node.child[1], b, splitter, min_size, needs, depth + 1);
}

} // namespace

// ---- Building and editing -------------------------------------------------------------------------

void PaneTreeClear(PaneTree* tree) {
    memset((void*)tree, 0, sizeof(*tree));
    // Zeroed memory would make node 0 the root, so the root must be set to kPaneNone after the
    // memset.
    tree->root = kPaneNone;
}

// Takes the lowest free slot. The caller has to link the node, since PaneTreeIsValid rejects a
// live node that cannot be reached from the root.
int32_t PaneTakeNode(PaneTree* tree, PaneNodeKind kind) {
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i) {
        if (tree->nodes[i].kind != PaneNode_Free) continue;
        PaneNode& node = tree->nodes[i];
        node = PaneNode{};
        node.kind = kind;
        node.parent = (int16_t)kPaneNone;
        node.child[0] = node.child[1] = (int16_t)kPaneNone;
        node.ratio = 0.5f;
        return i;
    }
    return kPaneNone;
}

int32_t PaneTreeReset(PaneTree* tree) {
    PaneTreeClear(tree);
    // All slots are free after the clear, so the root area is always node 0.
    tree->root = PaneTakeNode(tree, PaneNode_Area);
    return tree->root;
}

int32_t PaneSplitArea(PaneTree* tree, int32_t area, PaneNodeKind split, float ratio, bool new_first) {
    // Everything is checked before the first change, so a refused split leaves the tree as it was
    // and neither PaneTakeNode below can fail.
    if (!is_area(tree, area) || !is_split(split) || free_node_count(tree) < 2) return kPaneNone;
    int32_t split_index = PaneTakeNode(tree, split);
    int32_t added = PaneTakeNode(tree, PaneNode_Area);
    // Must run while the area still has its old parent link, which tells where the split is to
    // hang; the area's parent is overwritten further down.
    replace_in_parent(tree, area, split_index);
    PaneNode& node = tree->nodes[split_index];
    node.ratio = clamp_ratio(ratio);
    node.child[0] = (int16_t)(new_first ? added : area);
    node.child[1] = (int16_t)(new_first ? area : added);
    // The split takes over the area's last laid-out rectangle. The new area's rectangle stays
    // empty until PaneLayout runs, so no point falls in it before then.
    node.rect = tree->nodes[area].rect;
    tree->nodes[area].parent = (int16_t)split_index;
    tree->nodes[added].parent = (int16_t)split_index;
    return added;
}

bool PaneAddWindow(PaneTree* tree, int32_t area, const char* name) {
    if (!is_area(tree, area) || !name || !name[0]) return false;
    int32_t existing = PaneFindWindow(tree, name);
    // A window already in this area is only selected: its place in the tab order and its stored
    // name stay as they are.
    if (existing != kPaneNone && tree->windows[existing].area == area) {
        PaneNode& node = tree->nodes[area];
        node.selected = (int8_t)tab_position(node, existing);
        return true;
    }
    // Both limits are tested before the window leaves its old area, so a refused move does not
    // lose it. A moved window needs no extra table slot, hence the test for new windows only.
    if (tree->nodes[area].tab_count >= (int32_t)kMaxPaneTabs) return false;
    if (existing == kPaneNone && tree->window_count >= (int32_t)kMaxPaneWindows) return false;
    // Moving a window out of an area can remove that area, never this one (it holds tabs or is
    // another area than the one emptied).
    if (existing != kPaneNone) PaneRemoveWindow(tree, name);
    // Read after the removal, which may have shifted table entries; a moved window therefore can
    // get a new index.
    int32_t window = tree->window_count++;
    tree->windows[window].name = vyr_str_t<kPaneNameCapacity>(name);
    tree->windows[window].area = (int16_t)area;
    PaneNode& node = tree->nodes[area];
    node.tabs[node.tab_count] = (int8_t)window;
    // The count before the increment is the new tab's position, so the added window becomes the
    // selected one.
    node.selected = node.tab_count;
    node.tab_count++;
    return true;
}

bool PaneRemoveWindow(PaneTree* tree, const char* name) {
    int32_t window = PaneFindWindow(tree, name);
    if (window == kPaneNone) return false;
    // Read now because the window's table entry is overwritten or cleared below.
    int32_t area = tree->windows[window].area;
    PaneNode& node = tree->nodes[area];
    remove_tab(&node, tab_position(node, window));

    // The last window of the table takes the removed one's slot.
    int32_t last = --tree->window_count;
    // Keeps the table without gaps: removing window 1 of five moves window 4 into slot 1, and the
    // tab that said 4 must then say 1. Window indexes therefore do not survive a removal, unlike
    // node indexes.
    if (window != last) {
        tree->windows[window] = tree->windows[last];
        PaneNode& holder = tree->nodes[tree->windows[window].area];
        holder.tabs[tab_position(holder, last)] = (int8_t)window;
    }
    tree->windows[last] = PaneWindow{};
    // Frees the area and its parent split only if that was the last tab and the area is not the
    // root.
    collapse_empty_area(tree, area);
    return true;
}

bool PaneDockWindow(PaneTree* tree, const char* name, PaneDropTarget target) {
    if (!is_area(tree, target.area)) return false;
    int32_t window = PaneFindWindow(tree, name);
    int32_t source = window == kPaneNone ? kPaneNone : tree->windows[window].area;
    if (target.side == PaneDrop_Centre) {
        if (source == target.area) return false;
        return PaneAddWindow(tree, target.area, name);
    }
    // Splitting an area for its only tab would just empty one half, so this counts as no change.
    if (source == target.area && tree->nodes[source].tab_count == 1) return false;
    // Tested before the window is taken out, so a refusal changes nothing; slots that the removal
    // itself might free are not counted.
    if (free_node_count(tree) < 2) return false;
    if (window == kPaneNone && tree->window_count >= (int32_t)kMaxPaneWindows) return false;

    // The name may point into the window table, whose entries the removal shifts or clears, so a
    // copy is kept for the add below.
    vyr_str_t<kPaneNameCapacity> kept(name);
    // The target survives this: it is either another area, which keeps its index even when it
    // takes a removed split's place, or the source with other tabs left.
    if (window != kPaneNone) PaneRemoveWindow(tree, name);
    bool horizontal = target.side == PaneDrop_Left || target.side == PaneDrop_Right;
    bool new_first = target.side == PaneDrop_Left || target.side == PaneDrop_Top;
    int32_t added = PaneSplitArea(tree, target.area, horizontal ? PaneNode_SplitX : PaneNode_SplitY, 0.5f, new_first);
    return PaneAddWindow(tree, added, kept.c_str());
}

bool PaneSelectWindow(PaneTree* tree, const char* name) {
    int32_t window = PaneFindWindow(tree, name);
    if (window == kPaneNone) return false;
    PaneNode& node = tree->nodes[tree->windows[window].area];
    node.selected = (int8_t)tab_position(node, window);
    return true;
}

// ---- Looking up -----------------------------------------------------------------------------------

const char* PaneWindowIdentity(const char* name) {
    // The first "###" counts and belongs to the identity, so "Graphs" and "###Graphs" are
    // different windows.
    const char* marker = strstr(name, "###");
    return marker ? marker : name;
}

vyr_str_t<kPaneNameCapacity> PaneFittedName(const char* name) {
    vyr_str_t<kPaneNameCapacity> fitted;
    if (!name) return fitted;
    const size_t length = strlen(name);
    // The terminating NUL needs a byte too, so names of up to 63 bytes are kept whole.
    if (length < kPaneNameCapacity) return vyr_str_t<kPaneNameCapacity>(name);
    const char* identity = strstr(name, "###");
    // A long name without "###" is its own identity, and cutting it would name another window; the
    // full capacity makes the next test return it unset.
    const size_t kept = identity ? strlen(identity) + strlen(kPaneCutMark) : kPaneNameCapacity;
    if (kept >= kPaneNameCapacity) return fitted;
    // For "###graphs1" the identity takes 10 bytes and the mark 3, so at most 50 bytes are shown
    // and the total is 63 plus the NUL. The name is at least 64 bytes long here, so the cut cannot
    // reach into the identity.
    const size_t shown = Utf8FittingBytes(name, kPaneNameCapacity - 1 - kept);
    fitted.Setf("%.*s%s%s", (int)shown, name, kPaneCutMark, identity);
    return fitted;
}

bool PaneSameWindow(const char* a, const char* b) {
    // A null name matches nothing, not even another null.
    if (!a || !b) return false;
    return strcmp(PaneWindowIdentity(a), PaneWindowIdentity(b)) == 0;
}

int32_t PaneFindWindow(const PaneTree* tree, const char* name) {
    if (!name) return kPaneNone;
    for (int32_t i = 0; i < tree->window_count; ++i)
        if (PaneSameWindow(tree->windows[i].name.c_str(), name)) return i;
    return kPaneNone;
}

int32_t PaneSelectedWindow(const PaneTree* tree, int32_t area) {
    if (!is_area(tree, area)) return kPaneNone;
    const PaneNode& node = tree->nodes[area];
    // An empty area has selected 0, and its unused tab slot could read as a real window index, so
    // the count decides.
    return node.tab_count > 0 ? node.tabs[node.selected] : kPaneNone;
}

bool PaneTreeIsValid(const PaneTree* tree) {
    // Comes first because the count bounds the table accesses below.
    if (tree->window_count < 0 || tree->window_count > (int32_t)kMaxPaneWindows) return false;
    if (tree->root == kPaneNone) {
        // A tree without a root may hold neither live nodes nor windows.
        for (const PaneNode& node : tree->nodes)
            if (node.kind != PaneNode_Free) return false;
        return tree->window_count == 0;
    }
    if (tree->root < 0 || tree->root >= (int32_t)kMaxPaneNodes || tree->nodes[tree->root].parent != kPaneNone) return false;

    // Walk from the root; every node is met once, and only live nodes are met.
    bool seen[kMaxPaneNodes] = {};
    int32_t stack[kMaxPaneNodes];
    int32_t depth = 0;
    int32_t tabs_seen[kMaxPaneWindows] = {};
    stack[depth++] = tree->root;
    while (depth > 0) {
        int32_t index = stack[--depth];
        // Meeting a node a second time means a loop or a node with two parents.
        if (index < 0 || index >= (int32_t)kMaxPaneNodes || seen[index]) return false;
        seen[index] = true;
        const PaneNode& node = tree->nodes[index];
        if (is_split(node.kind)) {
            // Written as a negated range test so that a NaN ratio fails as well.
            if (!(node.ratio >= kPaneMinRatio && node.ratio <= kPaneMaxRatio)) return false;
            for (int16_t child : node.child) {
                // The child's range is tested before its parent link is read through it.
                if (child < 0 || child >= (int16_t)kMaxPaneNodes || tree->nodes[child].parent != index) return false;
                if (depth >= (int32_t)kMaxPaneNodes) return false;
                stack[depth++] = child;
            }
        } else if (node.kind == PaneNode_Area) {
            if (node.tab_count < 0 || node.tab_count > (int32_t)kMaxPaneTabs) return false;
            if (node.selected < 0 || (node.tab_count > 0 && node.selected >= node.tab_count) || (node.tab_count == 0 && node.selected != 0)) return false;
            for (int32_t t = 0; t < node.tab_count; ++t) {
                int32_t window = node.tabs[t];
                if (window < 0 || window >= tree->window_count || tree->windows[window].area != index) return false;
                tabs_seen[window]++;
            }
        } else {
            return false;
        }
    }
    // A live node the walk did not reach is cut off from the tree.
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i)
        if (!seen[i] && tree->nodes[i].kind != PaneNode_Free) return false;
    for (int32_t w = 0; w < tree->window_count; ++w) {
        const vyr_str_t<kPaneNameCapacity>& name = tree->windows[w].name;
        // A count of 0 is a window in no area, 2 or more a window in several tabs. The length
        // includes the NUL, so below 2 means an empty name.
        if (tabs_seen[w] != 1 || name.length < 2 || name.length > kPaneNameCapacity) return false;
        // The first NUL must be exactly where the length says, neither earlier nor missing.
        if (strnlen(name.text, kPaneNameCapacity) != name.length - 1) return false;
        for (int32_t other = 0; other < w; ++other)
            if (PaneSameWindow(tree->windows[other].name.c_str(), name.c_str())) return false;
    }
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------------

bool PaneRectContains(PaneRect rect, float x, float y) {
    // The left and top edges are inside, the right and bottom ones outside, so a point on a shared
    // edge belongs to one rectangle only and an empty rectangle contains none.
    return x >= rect.x && y >= rect.y && x < rect.x + rect.w && y < rect.y + rect.h;
}

void PaneLayout(PaneTree* tree, PaneRect host, float splitter, float min_size, PaneWidthNeeds needs) {
    // The negated tests also turn away NaN, and the rectangles of the last layout stay in place.
    if (!(host.w >= 1.0f) || !(host.h >= 1.0f)) return;
    layout_node(tree, tree->root, host, splitter, min_size, needs, 0);
}

PaneRect PaneSplitterRect(const PaneTree* tree, int32_t split, float splitter) {
    if (!is_split_node(tree, split)) return PaneRect{};
    const PaneNode& node = tree->nodes[split];
    // Uses the first child's rectangle from the last PaneLayout, so the strip follows the divider
    // as placed, not the bare ratio.
    PaneRect first = tree->nodes[node.child[0]].rect;
    PaneRect rect = node.rect;
    if (node.kind == PaneNode_SplitX) {
        rect.x = first.x + first.w;
        rect.w = splitter;
    } else {
        rect.y = first.y + first.h;
        rect.h = splitter;
    }
    return rect;
}

void PaneDragSplitter(PaneTree* tree, int32_t split, float delta, float splitter, float min_size, PaneWidthNeeds needs) {
    if (!is_split_node(tree, split)) return;
    PaneNode& node = tree->nodes[split];
    float length = split_length(node);
    float available = length > splitter ? length - splitter : 0.0f;
    if (available <= 0.0f) return;
    PaneRect first_rect = tree->nodes[node.child[0]].rect;
    // Starts from the length on screen, which min_size or the needs may have moved away from the
    // ratio, so the divider does not jump when a drag begins.
    float first = (node.kind == PaneNode_SplitX ? first_rect.w : first_rect.h) + delta;
    // Where two minimum sizes do not fit, the divider may go anywhere from 0 to the full length.
    float low = available >= 2.0f * min_size ? min_size : 0.0f;
    float high = available >= 2.0f * min_size ? available - min_size : available;
    if (first < low) first = low;
    if (first > high) first = high;
    if (node.kind == PaneNode_SplitX)
        first = fit_needs(first, available, needed_width(tree, node.child[0], splitter, needs, 0), needed_width(tree, node.child[1], splitter, needs, 0));
    // With 400 available, a first child of 200 dragged by 30 stores 0.575, which the next
    // PaneLayout turns back into 230. A drag right to the edge stores the nearest allowed ratio.
    node.ratio = clamp_ratio(first / available);
}

PaneDropTarget PaneFindDropTarget(const PaneTree* tree, float x, float y) {
    constexpr float kSideBand = 0.25f;
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i) {
        const PaneNode& node = tree->nodes[i];
        // A rectangle that contains the point has width and height above zero, so the divisions
        // below have a nonzero divisor.
        if (node.kind != PaneNode_Area || !PaneRectContains(node.rect, x, y)) continue;
        float fx = (x - node.rect.x) / node.rect.w;
        float fy = (y - node.rect.y) / node.rect.h;
        struct Side {
            float distance;
            PaneDropSide side;
        };
        const Side sides[] = {{fx, PaneDrop_Left}, {1.0f - fx, PaneDrop_Right}, {fy, PaneDrop_Top}, {1.0f - fy, PaneDrop_Bottom}};
        // A side wins only when strictly nearer than a quarter, so exactly 0.25 is still the
        // centre. At fx 0.1 and fy 0.05 the top wins; on a tie the side listed first does.
        Side nearest = {kSideBand, PaneDrop_Centre};
        for (const Side& side : sides)
            if (side.distance < nearest.distance) nearest = side;
        return {i, nearest.side};
    }
    // Reached for points outside the areas, such as those on a splitter.
    return {kPaneNone, PaneDrop_Centre};
}

} // namespace vyr_editor
