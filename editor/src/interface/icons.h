// The icon glyphs the interface draws, one name per meaning. Texts embed them as UTF-8 at the
// private-use code points of the editor's icon font; every glyph drawn anywhere in the editor is
// named here and nowhere else, and kIconGlyphs says what draws each one (fonts.cpp puts them into
// the font atlas).
#pragma once

#include <stdint.h>

namespace vyr_editor {

// ---- Commands of the tool bar ----------------------------------------------------------------
constexpr const char* kIconNew = "\xEF\x95\x95";        // U+F555, a new library
constexpr const char* kIconOpen = "\xEF\x94\xA3";       // U+F523, open a library
constexpr const char* kIconSave = "\xEF\x8F\x84";       // U+F3C4, save; also "saved" in notices
constexpr const char* kIconCopy = "\xEF\x93\x8C";       // U+F4CC, copy
constexpr const char* kIconCut = "\xEF\x93\x94";        // U+F4D4, cut
constexpr const char* kIconPaste = "\xEF\x9A\x87";      // U+F687, paste
constexpr const char* kIconMoveUp = "\xEF\x94\xAE";     // U+F52E, move up in the order
constexpr const char* kIconMoveDown = "\xEF\x8E\xB8";   // U+F3B8, move down in the order
constexpr const char* kIconSeparator = "\xEF\x8F\xB0";  // U+F3F0, the thin bar between groups of a bar

// ---- Notices and states -------------------------------------------------------------------------
constexpr const char* kIconDone = "\xEF\x83\xA0";        // U+F0E0, done or passed
constexpr const char* kIconWarning = "\xEF\x90\xBE";     // U+F43E, needs attention
constexpr const char* kIconFailed = "\xEF\x94\xBE";      // U+F53E, failed; also "clear" on a small button
constexpr const char* kIconInformation = "\xEF\x84\xA9"; // U+F129, information
constexpr const char* kIconNote = "\xEF\x8E\x88";        // U+F388, a note to read
constexpr const char* kIconExportError = "\xEF\x8A\xA5"; // U+F2A5, an export that found nothing to write
constexpr const char* kIconShapesChanged = "\xEF\x88\x86"; // U+F206, shape files changed on disk
constexpr const char* kIconFileNotice = "\xEF\x94\xAD";  // U+F52D, news of the open file: recovered, or of an older format

// ---- Things of the library -----------------------------------------------------------------------
constexpr const char* kIconFolder = "\xEF\x90\x82";     // U+F402, a folder of the library tree
constexpr const char* kIconDragItem = "\xEF\x89\xAE";   // U+F26E, a dragged library item
constexpr const char* kIconShape = "\xEF\x98\x9F";      // U+F61F, a particle shape

// ---- The preview -----------------------------------------------------------------------------------
constexpr const char* kIconCamera = "\xEF\x91\xB5";      // U+F475, the camera settings
constexpr const char* kIconPostProcessing = "\xEF\x92\x99"; // U+F499, the post-processing settings
constexpr const char* kIconRestart = "\xEF\x87\xA8";     // U+F1E8, restart the effect
constexpr const char* kIconPlay = "\xEF\x8F\xA5";        // U+F3E5, play
constexpr const char* kIconPause = "\xEF\x84\xBD";       // U+F13D, pause
constexpr const char* kIconStop = "\xEF\x93\x95";        // U+F4D5, stop: pause at the start
constexpr const char* kIconStep = "\xEF\x8E\x93";        // U+F393, one update forward while paused
constexpr const char* kIconRenderSelected = "\xEF\x92\x9A"; // U+F49A, draw only the selected emitter
constexpr const char* kIconGizmo = "\xEF\x89\xBF";          // U+F27F, the transform gizmo
constexpr const char* kIconOutlines = "\xEF\x84\x81";       // U+F101, the emitters' outlines
constexpr const char* kIconRotateNodes = "\xEF\x89\x8E";   // U+F24E, turn the selected path nodes
constexpr const char* kIconScaleNodes = "\xEF\x90\x88";    // U+F408, scale the selected path nodes
constexpr const char* kIconFlatten = "\xEF\x81\x8E";       // U+F04E, flatten path nodes onto an axis
// ---- The Properties panel ------------------------------------------------------------------------
constexpr const char* kIconEffectProperties = "\xEF\x8A\xAF"; // U+F2AF, an effect's own settings
constexpr const char* kIconOvertime = "\xEF\x80\xB6"; // U+F036, settings that change over time
constexpr const char* kIconEmission = "\xEF\x90\x89"; // U+F409, how an emitter emits
constexpr const char* kIconPath = "\xEF\x91\x9E"; // U+F45E, an emitter path
constexpr const char* kIconRotation = "\xEF\x82\x91"; // U+F091, rotation and alignment
constexpr const char* kIconOptions = "\xEF\x97\x96"; // U+F5D6, options
constexpr const char* kIconSpawn = "\xEF\x98\x8B"; // U+F60B, spawning
constexpr const char* kIconImage = "\xEF\x80\xB9"; // U+F039, a particle or ribbon image
constexpr const char* kIconForces = "\xEF\x93\x87"; // U+F4C7, forces
constexpr const char* kIconSearch = "\xEF\x95\x8B"; // U+F54B, search
constexpr const char* kIconDragGroup = "\xEF\x94\x8B"; // U+F50B, a dragged group of settings
constexpr const char* kIconUnavailable = "\xEF\x88\x86"; // U+F206, something that cannot be shown now
constexpr const char* kIconChooseEmitter = "\xEF\x8F\x9F"; // U+F3DF, pick an emitter, a ribbon emitter or a shape
constexpr const char* kIconAmountNote = "\xEF\x8F\x86"; // U+F3C6, a setting elsewhere changes this amount
constexpr const char* kIconCenterPath = "\xEF\x99\x82"; // U+F642, centre a path on the origin
constexpr const char* kIconCenterHandle = "\xEF\x99\xAE"; // U+F66E, put an image handle in the middle
constexpr const char* kIconGraph = kIconChooseEmitter;    // U+F3DF, open a property's graph (the same code point)
constexpr const char* kIconGraphOpen = "\xEF\x86\x81";     // U+F181, the property's graph is the one open
constexpr const char* kIconUniformLocked = "\xEF\x84\xAA"; // U+F12A, width and height are one uniform size
constexpr const char* kIconUniformUnlocked = "\xEF\x83\xB7"; // U+F0F7, width and height are separate
constexpr const char* kIconMute = "\xEF\x93\x82";         // U+F4C2, a force that acts: press to mute it
constexpr const char* kIconMuted = "\xEF\x93\x93";        // U+F4D3, a muted force: press to let it act
constexpr const char* kIconDelete = "\xEF\x8E\x94";       // U+F394, delete
constexpr const char* kIconAdd = "\xEF\x90\xA9";           // U+F429, add (kIconAddStop's code point)

// ---- The gradient editor -----------------------------------------------------------------------
constexpr const char* kIconSwatches = "\xEF\x98\x95";      // U+F615, the colour swatches
constexpr const char* kIconPresetGradients = "\xEF\x90\x96"; // U+F416, the preset gradients
constexpr const char* kIconResetGradient = "\xEF\x83\xBC";   // U+F0FC, reset a gradient to one white stop
constexpr const char* kIconAddStop = "\xEF\x90\xA9";         // U+F429, add a colour stop
constexpr const char* kIconFlipGradient = "\xEF\x8B\xA5";    // U+F2E5, flip a gradient in time

// ---- The curve editor's tool bar ----------------------------------------------------------------
constexpr const char* kIconResetGraph = "\xEF\x93\x95";  // U+F4D5 (the stop glyph), a graph back to its default nodes
constexpr const char* kIconOscillator = "\xEF\x99\x8F";  // U+F64F, the oscillator popup
constexpr const char* kIconSnap = "\xEF\x97\xB5";        // U+F5F5, snapping values to the grid

// ---- The History window -------------------------------------------------------------------------
constexpr const char* kIconPreviewRevision = "\xEF\x95\x8B"; // U+F54B, preview a revision (the search glyph)
constexpr const char* kIconNewFromRevision = "\xEF\x90\xA9"; // U+F429, a new effect from a revision
constexpr const char* kIconSelectChanged = "\xEF\x83\x84";   // U+F0C4, select what a revision changed
constexpr const char* kIconDropMove = "\xEF\x8B\xB6";   // U+F2F6, a dragged item moves here
constexpr const char* kIconDropCopy = "\xEF\x94\x90";   // U+F510, a dragged item is copied here
constexpr const char* kIconImportAll = "\xEF\x92\x95";  // U+F495, import every effect of the import library
constexpr const char* kIconImportShapes = "\xEF\x99\xBE"; // U+F67E, the import library's shapes
constexpr const char* kIconEditPath = "\xEF\x8A\xB4"; // U+F2B4, edit a path slot (the toolbar's A and B)
constexpr const char* kIconPathEditing = "\xEF\x91\xAF"; // U+F46F, the Edit Path window
constexpr const char* kIconNewPath = "\xEF\x80\x9A"; // U+F01A, a new path from a preset
constexpr const char* kIconUndoPath = "\xEF\x96\x81"; // U+F581, undo a path change
constexpr const char* kIconRedoPath = "\xEF\x83\x87"; // U+F0C7, redo a path change
constexpr const char* kIconCopyPathNodes = "\xEF\x93\x8C"; // U+F4CC, copy the path's nodes
constexpr const char* kIconPastePathNodes = "\xEF\x9A\x87"; // U+F687, paste nodes into the path
constexpr const char* kIconExportPath = "\xEF\x80\x95"; // U+F015, copy the path out as source text
constexpr const char* kIconImportPath = "\xEF\x87\x82"; // U+F1C2, paste a path in as text

// The Help window, the insights and the author notes.
constexpr const char* kIconHelpBack = "\xEF\x93\x98";    // U+F4D8, the page opened before
constexpr const char* kIconHelpForward = "\xEF\x93\x99"; // U+F4D9, the page opened after
constexpr const char* kIconHelpClose = "\xEF\x8A\x89";   // U+F289, close every page
constexpr const char* kIconEditText = "\xEF\x85\x8B";    // U+F14B, show or edit the Markdown text
constexpr const char* kIconRenderedText = "\xEF\x87\x80"; // U+F1C0, back to the rendered text

// What an icon looks like when the icon font has no glyph of its meaning.
enum IconDrawing : uint8_t {
    IconDrawing_FontGlyph = 0, // the icon font's glyph
    IconDrawing_Bar = 1,       // a thin upright bar
};

// What draws one icon.
struct IconGlyph {
    const char* icon;         // the icon as texts embed it
    uint16_t font_awesome;    // the glyph of the same meaning in Font Awesome 4.7; 0 when drawn
    IconDrawing drawing;
};

// Every icon of the interface and what draws it.
inline constexpr IconGlyph kIconGlyphs[] = {
    {kIconNew, 0xF016, IconDrawing_FontGlyph},         // file-o
    {kIconOpen, 0xF07C, IconDrawing_FontGlyph},        // folder-open
    {kIconSave, 0xF0C7, IconDrawing_FontGlyph},        // floppy-o
    {kIconCopy, 0xF0C5, IconDrawing_FontGlyph},        // files-o
    {kIconOscillator, 0xF201, IconDrawing_FontGlyph},  // line-chart
    {kIconSnap, 0xF076, IconDrawing_FontGlyph},        // magnet
    {kIconCut, 0xF0C4, IconDrawing_FontGlyph},         // scissors
    {kIconPaste, 0xF0EA, IconDrawing_FontGlyph},       // clipboard
    {kIconMoveUp, 0xF062, IconDrawing_FontGlyph},      // arrow-up
    {kIconMoveDown, 0xF063, IconDrawing_FontGlyph},    // arrow-down
    {kIconSeparator, 0, IconDrawing_Bar},              // Font Awesome has no plain bar
    {kIconDone, 0xF00C, IconDrawing_FontGlyph},        // check
    {kIconWarning, 0xF071, IconDrawing_FontGlyph},     // exclamation-triangle
    {kIconFailed, 0xF00D, IconDrawing_FontGlyph},      // times
    {kIconInformation, 0xF05A, IconDrawing_FontGlyph}, // info-circle
    {kIconNote, 0xF24A, IconDrawing_FontGlyph},        // sticky-note-o
    {kIconExportError, 0xF057, IconDrawing_FontGlyph}, // times-circle
    {kIconFileNotice, 0xF0F6, IconDrawing_FontGlyph},  // file-text-o
    {kIconFolder, 0xF07B, IconDrawing_FontGlyph},      // folder
    {kIconDragItem, 0xF047, IconDrawing_FontGlyph},    // arrows
    {kIconShape, 0xF03E, IconDrawing_FontGlyph},       // picture-o
    {kIconCamera, 0xF030, IconDrawing_FontGlyph},      // camera
    {kIconPostProcessing, 0xF1DE, IconDrawing_FontGlyph}, // sliders
    {kIconRestart, 0xF01E, IconDrawing_FontGlyph},     // repeat
    {kIconPlay, 0xF04B, IconDrawing_FontGlyph},        // play
    {kIconPause, 0xF04C, IconDrawing_FontGlyph},       // pause
    {kIconStop, 0xF04D, IconDrawing_FontGlyph},        // stop
    {kIconStep, 0xF051, IconDrawing_FontGlyph},        // step-forward
    {kIconRenderSelected, 0xF06E, IconDrawing_FontGlyph}, // eye
    {kIconGizmo, 0xF047, IconDrawing_FontGlyph},          // arrows
    {kIconOutlines, 0xF096, IconDrawing_FontGlyph},       // square-o
    {kIconRotateNodes, 0xF021, IconDrawing_FontGlyph},    // refresh
    {kIconScaleNodes, 0xF065, IconDrawing_FontGlyph},     // expand
    {kIconFlatten, 0xF066, IconDrawing_FontGlyph},        // compress
    {kIconEffectProperties, 0xF0D0, IconDrawing_FontGlyph}, // magic
    {kIconOvertime, 0xF201, IconDrawing_FontGlyph}, // line-chart
    {kIconEmission, 0xF140, IconDrawing_FontGlyph}, // bullseye
    {kIconPath, 0xF018, IconDrawing_FontGlyph}, // road
    {kIconRotation, 0xF01E, IconDrawing_FontGlyph}, // repeat
    {kIconOptions, 0xF1DE, IconDrawing_FontGlyph}, // sliders
    {kIconSpawn, 0xF069, IconDrawing_FontGlyph}, // asterisk
    {kIconImage, 0xF03E, IconDrawing_FontGlyph}, // picture-o
    {kIconForces, 0xF076, IconDrawing_FontGlyph}, // magnet
    {kIconSearch, 0xF002, IconDrawing_FontGlyph}, // search
    {kIconDragGroup, 0xF047, IconDrawing_FontGlyph}, // arrows
    {kIconUnavailable, 0xF05E, IconDrawing_FontGlyph}, // ban; also kIconShapesChanged, of the same code point
    {kIconChooseEmitter, 0xF25A, IconDrawing_FontGlyph}, // hand-pointer-o
    {kIconAmountNote, 0xF06A, IconDrawing_FontGlyph}, // exclamation-circle
    {kIconCenterPath, 0xF05B, IconDrawing_FontGlyph}, // crosshairs
    {kIconGraphOpen, 0xF080, IconDrawing_FontGlyph}, // bar-chart
    {kIconUniformLocked, 0xF023, IconDrawing_FontGlyph}, // lock
    {kIconUniformUnlocked, 0xF09C, IconDrawing_FontGlyph}, // unlock
    {kIconMute, 0xF028, IconDrawing_FontGlyph}, // volume-up
    {kIconMuted, 0xF026, IconDrawing_FontGlyph}, // volume-off
    {kIconDelete, 0xF1F8, IconDrawing_FontGlyph}, // trash
    {kIconCenterHandle, 0xF192, IconDrawing_FontGlyph}, // dot-circle-o
    {kIconSwatches, 0xF1FC, IconDrawing_FontGlyph},    // paint-brush
    {kIconPresetGradients, 0xF1DE, IconDrawing_FontGlyph}, // sliders
    {kIconResetGradient, 0xF0E2, IconDrawing_FontGlyph}, // undo
    {kIconAddStop, 0xF067, IconDrawing_FontGlyph},     // plus
    {kIconFlipGradient, 0xF0EC, IconDrawing_FontGlyph}, // exchange
    // kIconNewFromRevision is kIconAddStop's glyph and kIconPreviewRevision kIconSearch's
    {kIconSelectChanged, 0xF245, IconDrawing_FontGlyph},   // mouse-pointer
    {kIconDropMove, 0xF0B2, IconDrawing_FontGlyph},   // arrows-alt
    {kIconDropCopy, 0xF0C5, IconDrawing_FontGlyph},   // files-o
    {kIconImportAll, 0xF019, IconDrawing_FontGlyph},  // download
    {kIconImportShapes, 0xF03E, IconDrawing_FontGlyph}, // picture-o
    {kIconEditPath, 0xF040, IconDrawing_FontGlyph}, // pencil
    {kIconPathEditing, 0xF1DE, IconDrawing_FontGlyph}, // sliders
    {kIconNewPath, 0xF067, IconDrawing_FontGlyph}, // plus
    {kIconUndoPath, 0xF0E2, IconDrawing_FontGlyph}, // undo
    {kIconRedoPath, 0xF01E, IconDrawing_FontGlyph}, // repeat
    {kIconCopyPathNodes, 0xF0C5, IconDrawing_FontGlyph}, // files-o
    {kIconPastePathNodes, 0xF0EA, IconDrawing_FontGlyph}, // clipboard
    {kIconExportPath, 0xF121, IconDrawing_FontGlyph}, // code
    {kIconImportPath, 0xF019, IconDrawing_FontGlyph}, // download
    {kIconHelpBack, 0xF060, IconDrawing_FontGlyph}, // arrow-left
    {kIconHelpForward, 0xF061, IconDrawing_FontGlyph}, // arrow-right
    {kIconHelpClose, 0xF00D, IconDrawing_FontGlyph}, // times
    {kIconEditText, 0xF044, IconDrawing_FontGlyph}, // pencil-square-o
    {kIconRenderedText, 0xF06E, IconDrawing_FontGlyph}, // eye
};

} // namespace vyr_editor
