// The curve editor's slots, one per graph type with the texts it shows for that type.
#include "curves/curves.h"

namespace vyr_editor {

// The texts of one slot. The plot id is two number signs and the graph name unless a row gives its
// own; ids stay as they always were, so a renamed graph keeps the plot's identity.
struct GraphSlotText {
    // Equals the row's position in kGraphSlotTexts. SetupGraphs picks a row by position, so the
    // number written here has to agree with where the row stands.
    uint32_t type;
    const char* name;
    // Goes to BeginPlot as the plot's label. ImGui labels do not display what follows two number
    // signs, so the title the user reads comes from the graph name in the window title instead.
    const char* plot_id;
    const char* x_caption;
    const char* y_caption;
};
// Joins adjacent string literals to build the plot id, so the name has to be a literal and cannot
// be a constant such as kTime. Row 0 with the name "Global Life" gets the id "##Global Life".
#define SLOT(type, name, x, y) {type, name, "##" name, x, y}
// For rows whose id differs from their name. Row 11 shows "Overall Scale" but has the id "##Overal
// Scale"; changing the spelling of the id would make it a different plot.
#define SLOT_ID(type, name, id, x, y) {type, name, id, x, y}

constexpr const char* kTime = "Time (ms)";
constexpr const char* kParticleLife = "Lifetime of Particle";
constexpr const char* kRibbonLife = "Lifetime of Ribbon";
constexpr const char* kRibbonLength = "Length of Ribbon";
constexpr const char* kSourceLife = "Lifetime of Source Particle/Ribbon";
constexpr const char* kPathPosition = "Position Along Path"; // slot 59's y caption for a path trajectory

// Row order is the lookup key: row n must hold the texts of type n, so a new type goes in at its
// own number and no number may be skipped. With fewer rows than kGraphSlotCount the remaining ones
// would be zero-filled and carry null texts; with more, the array would not compile. Rows 17 and
// 18 have the same name and therefore also the same plot id.
constexpr GraphSlotText kGraphSlotTexts[kGraphSlotCount] = {
    SLOT(0, "Global Life", kTime, "Life Multiplier %"),
    SLOT(1, "Global Amount", kTime, "Amount Multiplier %"),
    SLOT(2, "Global Velocity", kTime, "Velocity Multiplier %"),
    SLOT(3, "Global Noise", kTime, "Noise Multiplier %"),
    SLOT(4, "Global Width", kTime, "Width Multiplier %"),
    SLOT(5, "Global Height", kTime, "Height Multiplier %"),
    SLOT(6, "Global Weight", kTime, "Weight Multiplier %"),
    SLOT(7, "Global Roll Spin", kTime, "Spin Multiplier %"),
    SLOT(8, "Global Pitch Spin", kTime, "Spin Multiplier %"),
    SLOT(9, "Global Yaw Spin", kTime, "Spin Multiplier %"),
    SLOT(10, "Global Stretch", kTime, "Stretch Multiplier %"),
    SLOT_ID(11, "Overall Scale", "##Overal Scale", kTime, "Scale Multiplier %"),
    SLOT(12, "Global Intensity", kTime, "Intensity Multiplier %"),
    SLOT(13, "Global Splatter", kTime, "Splatter Multiplier %"),
    SLOT(14, "Global Emitter Width", kTime, "Emitter Width Multiplier %"),
    SLOT(15, "Global Emitter Height", kTime, "Emitter Height Multiplier %"),
    SLOT(16, "Global Emitter Depth", kTime, "Emitter Depth Multiplier %"),
    SLOT(17, "Emission Angle", kTime, "Emission Angle (radians)"),
    SLOT(18, "Emission Angle", kTime, "Emission Angle (radians)"), // shown together with pitch
    SLOT(19, "Emission Range", kTime, "Emission Range (radians)"),
    SLOT(20, "Splatter", kTime, "Splatter Radius"),
    SLOT(21, "Emitter Width", kTime, "Emitter Width"),
    SLOT(22, "Emitter Height", kTime, "Emitter Height"),
    SLOT(23, "Emitter Depth", kTime, "Emitter Depth"),
    SLOT(24, "Path Extrusion", kTime, "Path Extrusion Amount"),
    SLOT(25, "Arc Size", kTime, "Arc Size (radians)"),
    SLOT(26, "Arc Offset", kTime, "Arc Offset (radians)"),
    SLOT(27, "Base Life", kTime, "Life (Milliseconds)"),
    SLOT_ID(28, "Base Amount", "##BaseAmount", kTime, "Amount (per second)"),
    SLOT_ID(29, "Base Acceleration", "##Base Velocity", kTime, "Acceleration (units per second)"),
    SLOT(30, "Base Width", kTime, "Width (pixels)"),
    SLOT(31, "Base Height", kTime, "Height (pixels)"),
    SLOT_ID(32, "Base Weight", "##Weight Velocity", kTime, "Weight (units per second)"),
    SLOT(33, "Pitch Base Spin", kTime, "Pitch Spin (radians per second)"),
    SLOT(34, "Yaw Base Spin", kTime, "Yaw Spin (radians per second)"),
    SLOT(35, "Roll Base Spin", kTime, "Roll Spin (radians per second)"),
    SLOT(36, "Life Variation", kTime, "Life (milliseconds)"),
    SLOT(37, "Amount Variation", kTime, "Amount (per second)"),
    SLOT_ID(38, "Acceleration Variation", "##Velocity Variation", kTime, "Acceleration (units per second)"),
    SLOT(39, "Width Variation", kTime, "Width Variation (pixels)"),
    SLOT(40, "Height Variation", kTime, "Height Variation (pixels)"),
    SLOT(41, "Weight Variation", kTime, "Weight"),
    SLOT(42, "Path Scale Variation", "Millisecs", "% Variation Amount"),
    SLOT(43, "Pitch Spin Variation", kTime, "Pitch Spin (radians per second)"),
    SLOT(44, "Yaw Spin Variation", kTime, "Yaw Spin (radians per second)"),
    SLOT(45, "Roll Spin Variation", kTime, "Roll Spin (radians per second)"),
    SLOT(46, "Noise Resolution", kTime, "Size of noise area"),
    SLOT(47, "Motion Randomness Variation", kTime, "Amount of Randomness"),
    SLOT(48, "Red Overtime", kParticleLife, "Red"),      // colours are edited on the gradient bar
    SLOT(49, "Green Overtime", kParticleLife, "Green"),
    SLOT(50, "Blue Overtime", kParticleLife, "Blue"),
    SLOT(51, "Blendfactor Overtime", "Point on Gradient", "Blendfactor"),
    SLOT(52, "Heat Response Overtime", kParticleLife, "Color Multiplier"),
    SLOT(53, "Velocity Adjuster", kTime, "Velocity Multiplier"),
    SLOT(54, "Unused Overtime", kParticleLife, "Value"),   // no list holds this type
    SLOT(55, "Intensity Overtime", kParticleLife, "Intensity Multiplier"),
    SLOT(56, "Alpha Sharpness Overtime", kParticleLife, "Alpha Sharpness"),
    SLOT(57, "Curved Alpha Overtime", kParticleLife, "Curved Alpha"),
    SLOT(58, "Gradient Mapper Overtime", kParticleLife, "Point on Color Gradient"),
    SLOT_ID(59, "Acceleration", "##Velocity Overtime", kParticleLife, "Acceleration (units per second)"),
    SLOT(60, "Width Overtime", kParticleLife, "Width Multiplier"),
    SLOT(61, "Height Overtime", kParticleLife, "Height Multiplier"),
    SLOT(62, "Ribbon Scale Overtime", kRibbonLife, "Scale Multiplier"),
    SLOT(63, "Weight Overtime", kParticleLife, "Weight Multiplier"),
    SLOT(64, "Pitch Spin Overtime", kParticleLife, "Pitch Spin Multiplier"),
    SLOT(65, "Yaw Spin Overtime", kParticleLife, "Yaw Spin Multiplier"),
    SLOT(66, "Roll Spin Overtime", kParticleLife, "Roll Spin Multiplier"),
    SLOT(67, "Stretch Overtime", kParticleLife, "Stretch Multiplier"),
    SLOT_ID(68, "Velocity Turbulence Overtime", "##Velocity Turbulance Overtime", kParticleLife, "Turbulence Multiplier"),
    SLOT_ID(69, "Direction Turbulence Overtime", "##Direction Turbulance Overtime", kParticleLife, "Turbulence Multiplier"),
    SLOT(70, "Direction Overtime", kParticleLife, "Direction"),
    SLOT(71, "Noise Resolution Overtime", kParticleLife, "Noise Resolution Multiplier"),
    SLOT(72, "Motion Randomness Overtime", kParticleLife, "Motion Randomness Scale"),
    SLOT(73, "UV Offset Y", kRibbonLife, "UV Offset Amount"),
    SLOT(74, "UV Scale Y", kRibbonLife, "UV Scale Amount"),
    SLOT(75, "Overlength Clip Offset", kRibbonLife, "Clip Offset"),
    SLOT(76, "Overtime Clip Size", kRibbonLife, "Clip Size"),
    SLOT(77, "Overtime Morph Amount", kRibbonLife, "Morph Amount"),
    SLOT(78, "Overtime Noise Amount", kRibbonLife, "Noise Amount"),
    SLOT(79, "Overtime Noise Scroll", kRibbonLife, "Noise Scroll"),
    SLOT(80, "Overtime Lag Amount", kRibbonLife, "Lag Amount"),
    SLOT(81, "Intensity Over Length", kRibbonLength, "Intensity Multiplier"),
    SLOT(82, "Alpha Sharpness Over Length", kRibbonLength, "Alpha Sharpness"),
    SLOT(83, "Curved Alpha Over Length", kRibbonLength, "Curved Alpha"),
    SLOT(84, "Gradient Map Over Length", kRibbonLength, "Gradient Map"),
    SLOT(85, "Width Over Length", kRibbonLength, "Base Width Scale Factor"),
    SLOT(86, "Fixed Angle Overlength", kRibbonLength, "Radians"),
    SLOT(87, "Morph Bias Overlength", kRibbonLength, "Morph Bias"),
    SLOT(88, "Noise Envelope Overlength", kRibbonLength, "Noise Envelope"),
    SLOT(89, "Lag Profile Overlength", kRibbonLength, "Lag Profile"),
    SLOT(90, "Life Scale Factor", kSourceLife, "Base Life Scale Factor"),
    SLOT(91, "Size Scale Factor", kSourceLife, "Base Size Scale Factor"),
    SLOT(92, "Velocity Scale Factor", kSourceLife, "Base Velocity Scale Factor"),
    SLOT(93, "Intensity Scale Factor", kSourceLife, "Intensity Scale Factor"),
    SLOT(94, "Transform Roll", kTime, "Angle (radians)"),
    SLOT(95, "Transform Pitch", kTime, "Angle (radians)"),
    SLOT(96, "Transform Yaw", kTime, "Angle (radians)"),
    SLOT(97, "Translation X amount", kTime, "Translation amount"),
    SLOT(98, "Translation Y amount", kTime, "Translation amount"),
    SLOT(99, "Translation Z amount", kTime, "Translation amount"),
    SLOT(100, "Force Wave", "Length of Force", "Force Multiplier"),
};
#undef SLOT
#undef SLOT_ID

// Appends one slot per graph type in type order, so a list that starts empty ends with the slot of
// type n at index n. SetSlotRecord depends on this when it uses a graph type as an index into
// graph_slots. The list is not cleared here, so a second call on it would append another full set
// behind the first.
void SetupGraphs(vyr_vector_t<OpenGraph>* slots) {
    // Set only while the vector has no storage, because the alignment must be in place before the
    // first push_back allocates.
    if (slots->capacity == 0) slots->alignment = alignof(OpenGraph); // the working graphs are 16-byte aligned
    for (uint32_t type = 0; type < kGraphSlotCount; type++) {
        const GraphSlotText& text = kGraphSlotTexts[type];
        // Starts from an empty value, so the lines below only set fields that need something else.
        OpenGraph slot = {};
        // Until a graph is opened in the slot, its ids name no graph.
        for (vyr_graph_id_s& id : slot.graph_ids) id = {vyr_graph_none, 0, 0};
        // A count of one means no X/Y/Z choice: axis_buttons draws nothing for such a slot.
        slot.id_count = 1;
        slot.graph_type = type;
        // Minus one stands for "no node". Zero would not do, since PositionNode treats an id of
        // zero or more as a selected node.
        slot.selected_node = slot.left_handle_node = slot.right_handle_node = slot.context_node = -1;
        // The slot's own graphs are initialised before the slot goes into the list, so they are
        // ready for use from the start.
        for (vyr_graph_s& graph : slot.working_graphs) vyr_InitGraph(&graph, VYR_GRAPH_BUCKET_SIZE);
        // The slot stores plain pointers to string literals, which live as long as the program, so
        // nobody has to free or copy them.
        slot.graph_name = text.name;
        slot.plot_id = text.plot_id;
        slot.x_caption = text.x_caption;
        slot.y_caption = text.y_caption;
        // Only this type gets a second y caption. draw_plot uses it in place of y_caption when the
        // graph's range is a position along a path, and tests for null first, so the other slots
        // can leave it out.
        if (type == vyr_graph_overtime_velocity) slot.alternative_y_caption = kPathPosition;
        slots->push_back(slot);
    }
}

} // namespace vyr_editor
