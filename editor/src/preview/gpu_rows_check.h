// The checked mode's preview side (document/edit_check.h): what the preview took to its render set
// of the open library's rows (the particle-property rows with their ramp and image words, the colour
// ramps, the shape rows with their image indices) is kept, and at the end of each drain of the edit
// queue compared with what a fresh upload of the library would take: the particle-property row of
// each emitter that can be drawn, the ramp row each one's colour list names, and every shape row. A
// row the frame's edits changed without the GPU bit that takes it fails there, naming the frame's
// events and the first row and field that differ. The graph lookups need no such copy: their uploader compares the whole table
// with each frame in flight's copy before every frame, and the document's check compares the table
// with one derived afresh.
#pragma once

#include <stdint.h>

#include <vector>

#include "vyrelight_editing.h"

namespace vyr_editor {

struct Preview;
struct PreviewListenerContext;
struct EditEvent;

// The open library's rows as the preview last took each kind of them to its render set (kept only in
// the checked mode).
struct PreviewGpuRows {
    const vyr_library_s* library = nullptr; // whose rows these are; null before the first
    std::vector<uint8_t> properties;        // the particle-property rows, 32 bytes each
    std::vector<uint8_t> ramps;             // the colour-ramp bitmaps' pixels, one bitmap after another
    uint32_t ramp_rows = 0;                 // the ramp rows the library had handed out when they were taken
    std::vector<uint8_t> shapes;            // the GPU shape rows, 48 bytes each
};

// The preview took the EditGpu bits `gpu` of `library`'s rows to its render set (the open library's):
// in the checked mode their copy is kept. Particle properties taken while the library's ramps hold
// another row count take the ramps along, as their upload does.
void NoteGpuRowsTaken(Preview* preview, vyr_library_s* library, uint32_t gpu);

// At the end of a drain of `events` (`count` of them), in the checked mode: the rows the preview
// took, against those a fresh upload of the open library would take (the rows the drawn emitters
// read). The first difference is reported (ReportEditCheckFailure); true when none. A library the
// preview has taken nothing of yet is taken whole first.
bool CheckGpuRows(const PreviewListenerContext& context, const EditEvent* events, uint32_t count);

} // namespace vyr_editor
