// The pane tree as settings text, the lines of the "[Panes][Layout]" section that the GUI's
// settings file and every window layout carry. The tree is written in pre-order, one node a line:
//
//   Split=X,2500        a split, children side by side; the first child's share in ten-thousandths
//   Split=Y,7000        a split, children one above the other
//   Area=1              an area; the number is the selected tab's position
//   Tab=Preview         a tab of the area above, in tab order
//
// Numbers are plain decimal integers, so the text reads the same under every locale. A section
// that is malformed in any way (an unknown line, a bad number, a missing child, a tab before any
// area, too many nodes, tabs or windows, a window twice) is refused whole: the reader reports it,
// and the caller keeps the arrangement it had.
#pragma once

#include <stdint.h>

#include "panes/pane_tree.h"

namespace vyr_editor {

constexpr const char* kPaneSettingsType = "Panes";   // the section's type in the settings text
constexpr const char* kPaneSettingsName = "Layout";  // its one entry
constexpr int32_t kPaneRatioScale = 10000;            // ratios are written in ten-thousandths

// Reads one section line by line.
struct PaneTextReader {
    PaneTree tree;
    int16_t open_slots[kMaxPaneNodes + 1]; // nodes waiting for a child, the next one on top
    int32_t slot_count;
    int32_t current_area;                  // the area Tab lines go to
    bool started;                          // a section is being read
    bool failed;                           // something in it was malformed
};

// Appends the tree's lines (no section header) to the stream; false when memory ran out. An empty
// tree writes nothing.
bool PaneTreeWriteText(const PaneTree* tree, vyr_stream_s* out);
// Starts reading a section.
void PaneTextBegin(PaneTextReader* reader);
// Reads one line of the section (without its line end).
void PaneTextLine(PaneTextReader* reader, const char* line);
// Ends the section: true, with the tree in `out`, when it was whole and well-formed; false (out
// untouched) when not.
bool PaneTextEnd(PaneTextReader* reader, PaneTree* out);
// Reads a whole section's lines from text in one go (a convenience over the three above).
bool PaneTreeReadText(const char* text, uint64_t length, PaneTree* out);

} // namespace vyr_editor
