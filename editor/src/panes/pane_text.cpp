// The pane tree written as and read from settings lines (see pane_text.h).
#include "panes/pane_text.h"

#include <string.h>

namespace vyr_editor {

namespace {

constexpr const char* kSplitAcross = "Split=X,";
constexpr const char* kSplitDown = "Split=Y,";
constexpr const char* kArea = "Area=";
constexpr const char* kTab = "Tab=";
// Six digits keep the running value at 999999 or less, so read_number can't overflow an int32_t.
constexpr int32_t kMaxNumberDigits = 6;

bool starts_with(const char* line, const char* prefix) { return strncmp(line, prefix, strlen(prefix)) == 0; }

// A whole-line decimal number of at most six digits; -1 when the text is anything else.
int32_t read_number(const char* text) {
    int32_t value = 0, digits = 0;
    for (; *text; ++text, ++digits) {
        if (*text < '0' || *text > '9' || digits >= kMaxNumberDigits) return -1;
        value = value * 10 + (*text - '0');
    }
    return digits > 0 ? value : -1;
}

// Writes a node before its children, child[0] first, which is the order attach_node relies on to
// rebuild the tree without indices in the text. An index outside the node table writes nothing and
// still counts as success; false comes only from a failed AddLine. The depth limit bounds the
// recursion.
bool write_node(const PaneTree* tree, int32_t index, vyr_stream_s* out, int32_t depth) {
    if (index < 0 || index >= (int32_t)kMaxPaneNodes || depth > (int32_t)kMaxPaneNodes) return true;
    const PaneNode& node = tree->nodes[index];
    if (node.kind == PaneNode_Area) {
        if (!out->AddLine("%s%d", kArea, (int)node.selected)) return false;
        for (int32_t t = 0; t < node.tab_count; ++t)
            if (!out->AddLine("%s%s", kTab, tree->windows[node.tabs[t]].name.c_str())) return false;
        return true;
    }
    // Adding 0.5 rounds to the nearest step: a ratio of 0.25 gives 2500. The clamp to 1..9999
    // matters because read_split refuses 0 and 10000, so an extreme ratio would make the whole
    // section unreadable.
    int ratio = (int)(node.ratio * (float)kPaneRatioScale + 0.5f);
    if (ratio < 1) ratio = 1;
    if (ratio > kPaneRatioScale - 1) ratio = kPaneRatioScale - 1;
    if (!out->AddLine("%s%d", node.kind == PaneNode_SplitX ? kSplitAcross : kSplitDown, ratio)) return false;
    return write_node(tree, node.child[0], out, depth + 1) && write_node(tree, node.child[1], out, depth + 1);
}

// Hangs a new node where the text puts it: the root first, then the next open child slot.
int32_t attach_node(PaneTextReader* reader, PaneNodeKind kind) {
    PaneTree* tree = &reader->tree;
    bool is_root = tree->root == kPaneNone;
    if (!is_root && reader->slot_count == 0) return kPaneNone; // more nodes than the splits hold
    int32_t index = PaneTakeNode(tree, kind);
    if (index == kPaneNone) return kPaneNone;
    PaneNode& node = tree->nodes[index];
    if (is_root) {
        tree->root = index;
    } else {
        // A split's index is on the stack twice, once per child: the first pop fills child[0], the
        // second child[1]. For split A whose first child is split B, the stack goes A A, then A B
        // B, so the next two nodes go to B (if they are areas) and the one after them to A's
        // child[1].
        int32_t parent = reader->open_slots[--reader->slot_count];
        PaneNode& split = tree->nodes[parent];
        split.child[split.child[0] == kPaneNone ? 0 : 1] = (int16_t)index;
        node.parent = (int16_t)parent;
    }
    return index;
}

void read_split(PaneTextReader* reader, PaneNodeKind kind, const char* number) {
    int32_t ratio = read_number(number);
    // The number is checked first, so a bad ratio takes no node from the tree.
    int32_t index = ratio > 0 && ratio < kPaneRatioScale ? attach_node(reader, kind) : kPaneNone;
    if (index == kPaneNone || reader->slot_count + 2 > (int32_t)kMaxPaneNodes + 1) {
        reader->failed = true;
        return;
    }
    reader->tree.nodes[index].ratio = (float)ratio / (float)kPaneRatioScale;
    reader->open_slots[reader->slot_count++] = (int16_t)index;
    reader->open_slots[reader->slot_count++] = (int16_t)index;
    // With no current area, a Tab line directly after a Split line is refused instead of joining
    // an earlier area.
    reader->current_area = kPaneNone;
}

// The selected tab an Area line asks for is kept until its tabs are read, in `ratio`, which an
// area does not use; PaneTextEnd puts it in place.
void read_area(PaneTextReader* reader, const char* number) {
    // The number of tabs isn't known yet, so the position is only checked against kMaxPaneTabs
    // here; PaneTextEnd compares it with the real count.
    int32_t selected = read_number(number);
    int32_t index = selected >= 0 && selected < (int32_t)kMaxPaneTabs ? attach_node(reader, PaneNode_Area) : kPaneNone;
    if (index == kPaneNone) {
        reader->failed = true;
        return;
    }
    reader->tree.nodes[index].ratio = (float)selected;
    reader->current_area = index;
}

void read_tab(PaneTextReader* reader, const char* name) {
    size_t length = strlen(name);
    bool usable = reader->current_area != kPaneNone && length > 0 && length < kPaneNameCapacity;
    // Control characters are refused. The cast keeps bytes from 0x80 up, as in UTF-8 names, from
    // comparing as negative where char is signed.
    for (size_t i = 0; usable && i < length; ++i) usable = (unsigned char)name[i] >= 0x20;
    if (!usable || PaneFindWindow(&reader->tree, name) != kPaneNone) {
        reader->failed = true;
        return;
    }
    // PaneAddWindow selects what it adds; the Area line's choice is put back at the end.
    PaneNode& area = reader->tree.nodes[reader->current_area];
    // Saved across the call so that the selection parked in `ratio` survives whatever
    // PaneAddWindow does to the node.
    float wanted = area.ratio;
    if (!PaneAddWindow(&reader->tree, reader->current_area, name)) reader->failed = true;
    area.ratio = wanted;
}

} // namespace

bool PaneTreeWriteText(const PaneTree* tree, vyr_stream_s* out) {
    // PaneTextEnd refuses a section without nodes, so an empty tree doesn't come back as an empty
    // arrangement: the reader's caller keeps its own.
    if (tree->root == kPaneNone) return true;
    return write_node(tree, tree->root, out, 0);
}

void PaneTextBegin(PaneTextReader* reader) {
    PaneTreeClear(&reader->tree);
    reader->slot_count = 0;
    reader->current_area = kPaneNone;
    reader->started = true;
    reader->failed = false;
}

void PaneTextLine(PaneTextReader* reader, const char* line) {
    // Empty lines are skipped, and after the first failure the rest of the section is ignored
    // until PaneTextBegin resets the reader.
    if (!reader->started || reader->failed || !line || !line[0]) return;
    if (starts_with(line, kSplitAcross)) read_split(reader, PaneNode_SplitX, line + strlen(kSplitAcross));
    else if (starts_with(line, kSplitDown)) read_split(reader, PaneNode_SplitY, line + strlen(kSplitDown));
    else if (starts_with(line, kArea)) read_area(reader, line + strlen(kArea));
    else if (starts_with(line, kTab)) read_tab(reader, line + strlen(kTab));
    else reader->failed = true;
}

bool PaneTextEnd(PaneTextReader* reader, PaneTree* out) {
    // No open slots means every split got both children; the root check refuses a section with no
    // nodes.
    bool whole = reader->started && !reader->failed && reader->slot_count == 0 && reader->tree.root != kPaneNone;
    reader->started = false;
    if (!whole) return false;
    for (PaneNode& node : reader->tree.nodes) {
        if (node.kind != PaneNode_Area) continue;
        int32_t selected = (int32_t)node.ratio;
        // Area=0 is accepted even without tabs, while Area=2 with two tabs (positions 0 and 1) is
        // refused.
        if (selected > 0 && selected >= node.tab_count) return false;
        node.selected = (int8_t)selected;
        node.ratio = 0.0f;
    }
    // `out` is assigned only after this last check, which is what leaves it untouched on every
    // failure.
    if (!PaneTreeIsValid(&reader->tree)) return false;
    *out = reader->tree;
    return true;
}

bool PaneTreeReadText(const char* text, uint64_t length, PaneTree* out) {
    PaneTextReader state;
    PaneTextReader* reader = &state;
    PaneTextBegin(reader);
    // Room for the longest valid line: a prefix, a name of up to kPaneNameCapacity - 1 bytes and
    // the terminator.
    char line[kPaneNameCapacity + 16];
    uint64_t at = 0;
    while (at < length && !reader->failed) {
        uint64_t end = at;
        while (end < length && text[end] != '\n') ++end;
        uint64_t characters = end - at;
        // Accepts CRLF line ends. The count is tested first because on an empty line text[end - 1]
        // would lie before the line, or before the text itself.
        if (characters > 0 && text[end - 1] == '\r') --characters;
        if (characters >= sizeof(line)) {
            reader->failed = true;
            break;
        }
        memcpy(line, text + at, characters);
        line[characters] = 0;
        if (strlen(line) != characters) reader->failed = true; // a NUL inside the line
        else PaneTextLine(reader, line);
        // Steps over the newline; a last line without one puts `at` past `length` and ends the
        // loop.
        at = end + 1;
    }
    return PaneTextEnd(reader, out);
}

} // namespace vyr_editor
