// The viewport's widget geometry: the three writers that fill the preview's widget buffers of the
// frame in flight (line instances, solid triangles, node instances), the records they write, and
// every widget built from them: the generic primitives, the emitter and emission indicators, the
// bounds and shape outlines, the transform gizmos with their ray picking, and the path lines.
//
// Everything here is a free function over a writer: it appends, never allocates, never fails, and
// drops silently what a full writer cannot take. All arithmetic is in 32-bit floats.
//
// Sections:
//   [SECTION] Records and writers          (render/widget_pass.h)
//   [SECTION] Primitives                   (widget_primitives.cpp)
//   [SECTION] Emitter and emission indicators (widget_indicators.cpp)
//   [SECTION] Bounds and shape outlines    (widget_outlines.cpp)
//   [SECTION] Transform gizmos and picking (transform_gizmo.cpp)
//   [SECTION] Path lines and nodes         (path_drawing.cpp)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/widget_pass.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// ---- [SECTION] Records and writers ------------------------------------------------------------------
// The records the writers fill and the writers themselves are the widget pass's (render/widget_pass.h).

// Widget colours (0xAABBGGRR) shared by several widgets.
constexpr uint32_t kWidgetColourX = 0xff3232e6;       // the X axis, red
constexpr uint32_t kWidgetColourY = 0xff32c832;       // the Y axis, green
constexpr uint32_t kWidgetColourZ = 0xffe66432;       // the Z axis, blue
constexpr uint32_t kWidgetColourActive = 0xff32dcff;  // a gizmo part being dragged
constexpr uint32_t kWidgetColourHovered = 0xff32b4ff; // a gizmo part under the mouse
constexpr uint32_t kWidgetColourOutline = 0x64ffffff; // area and shape outlines, the sprite-data box

// ---- [SECTION] Primitives ---------------------------------------------------------------------------
// Directions and normals are normalised first; one shorter than 1e-8 counts as (0, 1, 0). Segment
// counts of 0 or less draw no lines or triangles. A solid primitive is written only when all its
// vertices fit, so no triangle ever names a vertex that was not written; its triangles are then
// written while the index buffer has room for them.

// A unit vector at right angles to `direction` (crossed with X when it is nearly vertical, else Y).
vesk_vec3 GetPerpendicular(vesk_vec3 direction);
// One line from start to end.
void PushWidgetLineInstance(widget_line_context_t& lines, vesk_vec3 start, vesk_vec3 end, float width, uint32_t colour);
// The twelve edges of an axis-aligned box.
void PushWidgetWireBox(widget_line_context_t& lines, vesk_vec3 centre, vesk_vec3 half_extents, float width, uint32_t colour);
// A circle of `segments` lines around `normal`.
void PushWidgetWireCircle(widget_line_context_t& lines, vesk_vec3 centre, vesk_vec3 normal, float radius, float width, uint32_t colour,
                          int32_t segments);
// Three circles about X, Y and Z.
void PushWidgetWireSphere(widget_line_context_t& lines, vesk_vec3 centre, float radius, float width, uint32_t colour, int32_t segments);
// A ring of latitude at `polar_angle` from local +Y on a rotated ellipsoid; nothing near a pole.
void PushWidgetEllipsoidRing(widget_line_context_t& lines, vesk_vec3 centre, const vyr_quaternion_t* rotation, vesk_vec3 radii, float polar_angle,
                             float width, uint32_t colour, int32_t segments);
// Three lines along +X, +Y and +Z in the axis colours.
void PushWidgetAxisCross(widget_line_context_t& lines, vesk_vec3 centre, float length, float width);
// A solid cone from a base disc to its tip.
void PushWidgetSolidCone(widget_draw_context_t& draw, vesk_vec3 base_centre, vesk_vec3 tip, float radius, uint32_t colour, int32_t segments);
// A solid capped cylinder between two ends.
void PushWidgetSolidCylinder(widget_draw_context_t& draw, vesk_vec3 a, vesk_vec3 b, float radius, uint32_t colour, int32_t segments);
// A cylinder shaft with a cone head ending at `to`; all head when shorter than the head.
void PushWidgetArrow(widget_draw_context_t& draw, vesk_vec3 from, vesk_vec3 to, float shaft_radius, float head_radius, float head_length,
                     uint32_t colour, int32_t segments);
// A solid sphere with poles on Y (`rings` at least 2, `segments` at least 1, else nothing).
void PushWidgetSolidSphere(widget_draw_context_t& draw, vesk_vec3 centre, float radius, uint32_t colour, int32_t rings, int32_t segments);

// ---- [SECTION] Emitter and emission indicators ------------------------------------------------------

extern const uint32_t vyr_emission_range_color;      // the emission cone and fan
constexpr uint32_t kWidgetColourOffset = 0xc8ffffff;      // offset line and marker
constexpr uint32_t kWidgetColourEmission = 0xff28a0ff;    // the emission arrow
constexpr uint32_t kWidgetColourSampleArrow = 0xe628a0ff; // arrows at shape samples
constexpr uint32_t kWidgetColourStepLines = 0xd296e1ff;   // stepped emission directions

// Axis cross at the origin, a line to the offset point and a small sphere there.
void PushWidgetEffectOffsetIndicator(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 offset_point,
                                     float size, float width);
// The solid arrow of the emission direction.
void PushWidgetEmissionArrow(widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 direction, float length);
// The directions within half-angle `angle` of `direction` as wire lines on a sphere of `radius`.
void PushWidgetEmissionCone(widget_line_context_t& lines, vesk_vec3 origin, vesk_vec3 direction, float angle, float radius, float width,
                            bool rim_only, int32_t segments);
// An arc from -angle to +angle around `direction` in the plane across `plane_normal`.
void PushWidgetEmissionFanArc(widget_line_context_t& lines, vesk_vec3 origin, vesk_vec3 direction, vesk_vec3 plane_normal, float angle,
                              float radius, float width);
// A line arrow with a solid head and the cone of the emission range around it.
void PushWidgetEmissionSampleArrow(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 direction, float angle,
                                   float length, float width);
// One line along each of `count` directions.
void PushWidgetEmissionStepLines(widget_line_context_t& lines, vesk_vec3 origin, const vesk_vec3* directions, int32_t count, float length,
                                 float width);
// A line arrow with a solid head; nothing for a zero length or direction.
void PushWidgetForceArrow(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 origin, vesk_vec3 direction, float length,
                          float width, uint32_t colour);

// ---- [SECTION] Bounds and shape outlines ------------------------------------------------------------
// `scale` is the caller's widget size s: edges are 0.005 s wide, corner ticks 0.012 s.

// A box between two corners with corner ticks in its own colour, fading when the box is small.
void PushWidgetAABB(widget_line_context_t& lines, vesk_vec3 a, vesk_vec3 b, float scale, uint32_t colour);
// Ticks at the corners of a rotated box (the first four corners only when flat).
void PushWidgetCornerAccents(widget_line_context_t& lines, vesk_vec3 half_extents, float tick_length, float width, uint32_t colour, bool flat,
                             vesk_vec3 position, const vyr_quaternion_t* rotation);
// An area emitter's outline: a rotated box, or a rectangle when flat, with white corner ticks.
void PushWidgetAreaScaleBox(widget_line_context_t& lines, vesk_vec3 half_extents, bool flat, float scale, vesk_vec3 position,
                            const vyr_quaternion_t* rotation);
// A rotated wire ellipsoid between two polar angles measured from local +Y.
void PushWidgetWireEllipsoid(widget_line_context_t& lines, vesk_vec3 position, const vyr_quaternion_t* rotation, vesk_vec3 radii,
                             float start_angle, float end_angle, float width, uint32_t colour);
// A rotated wire cylinder about local Y (size: x radius, half height, z radius) over an arc, with
// lines to the axis when `pie` is set.
void PushWidgetWireCylinder(widget_line_context_t& lines, vesk_vec3 position, const vyr_quaternion_t* rotation, vesk_vec3 size, float start_angle,
                            float arc, bool pie, float width, uint32_t colour);

// ---- [SECTION] Transform gizmos and picking ---------------------------------------------------------

// A gizmo part: an axis arrow or stem, or the ring about an axis.
enum vesk_widget_part_index : int32_t {
    vesk_widget_part_x = 3,
    vesk_widget_part_y = 4,
    vesk_widget_part_z = 5,
    vesk_widget_part_none = 6,
};

// Three solid arrows along X, Y and Z, coloured by hover and drag.
void PushWidgetTranslationGizmo(widget_draw_context_t& draw, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                                vesk_widget_part_index active);
// Three solid stems ending in wire cubes.
void PushWidgetScaleGizmo(widget_line_context_t& lines, widget_draw_context_t& draw, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                          vesk_widget_part_index active);
// Three rings of radius `size` about the three given axes.
void PushWidgetRotationGizmo(widget_line_context_t& lines, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                             vesk_widget_part_index active, const vesk_vec3* axes);
// Three rings about the world axes.
void PushWidgetRotationGizmo(widget_line_context_t& lines, vesk_vec3 centre, float size, vesk_widget_part_index hovered,
                             vesk_widget_part_index active);
// The arrow or stem nearest the ray within `threshold`, or none.
vesk_widget_part_index HitTestAxisGizmo(vesk_vec3 ray_origin, vesk_vec3 ray_direction, vesk_vec3 centre, float size, float threshold);
// The ring (about axes[0..2]) nearest the ray within `threshold`, or none.
vesk_widget_part_index HitTestRotationGizmo(vesk_vec3 ray_origin, vesk_vec3 ray_direction, vesk_vec3 centre, float radius, float threshold,
                                            const vesk_vec3* axes);
// The same about the world axes.
vesk_widget_part_index HitTestRotationGizmo(vesk_vec3 ray_origin, vesk_vec3 ray_direction, vesk_vec3 centre, float radius, float threshold);
// Where along the axis line (in axis-direction lengths) the point nearest the ray lies; 0 when parallel.
float ProjectRayOntoAxis(vesk_vec3 ray_origin, vesk_vec3 ray_direction, vesk_vec3 axis_origin, vesk_vec3 axis_direction);
// The angle about the plane normal, in -pi..pi, where the ray meets the plane; 0 when parallel.
float ProjectRayOntoPlane(vesk_vec3 ray_origin, vesk_vec3 ray_direction, vesk_vec3 plane_point, vesk_vec3 plane_normal);

// ---- [SECTION] Path lines and nodes -----------------------------------------------------------------

// What node picking reads of the path editing state: the selected range (both ends included, -1
// none) and whether a generator preview shows the working copy for the selected nodes.
struct path_pick_state_t {
    int32_t selection_start;
    int32_t selection_end;
    bool generator_preview;
};
// The node nearest the ray (whose direction must be of unit length) within `threshold`, skipping
// `skip_index` and nodes behind the eye; -1 for none. Counts past the arrays' capacity are cut to it.
int32_t HitTestPathNodes(vesk_vec3 ray_origin, vesk_vec3 ray_direction, const PathPreviewNodes* nodes, const path_pick_state_t& state,
                         int32_t node_count, vesk_vec3 offset, float threshold, int32_t skip_index);

// A Catmull-Rom line strip through nodes first_node..last_node (-1: the end of the path).
void PushWidgetPathSpline(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, vesk_vec3 offset,
                          float width, uint32_t colour, int32_t segments, int32_t first_node, int32_t last_node);
// Arcs about the path's local Y axis where arc-extruded particles can spawn.
void PushWidgetPathArcExtrusion(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, float arc_size,
                                float arc_offset, vyr_vec3_t scale, vyr_vec3_t position, const vyr_quaternion_t* path_rotation,
                                const vyr_quaternion_t* emitter_rotation, bool transform, vesk_vec3 offset, float width, uint32_t colour,
                                int32_t arc_segments, int32_t samples);
// The two edges of a ribbon extruded along local X by `amount`.
void PushWidgetPathLinearExtrusion(widget_line_context_t& lines, const float* x, const float* y, const float* z, int32_t node_count, float amount,
                                   vyr_vec3_t scale, vyr_vec3_t position, const vyr_quaternion_t* path_rotation,
                                   const vyr_quaternion_t* emitter_rotation, bool transform, vesk_vec3 offset, float width, uint32_t colour,
                                   int32_t segments);
// One node sphere of size `size` on every axis.
void PushWidgetNodeInstance(widget_mesh_context_t& nodes, vesk_vec3 position, float size, uint32_t colour);

// Copies the path's built nodes, in the order the preview lists them, into `out`, at most its
// 2,048; with `transform` each goes to emitter_rotation x (path_rotation x (node * scale) + position).
void TransformPathNodesIntoPreview(const vyr_emitter_path_s* path, widget_path_nodes_t* out, bool transform, vyr_vec3_t scale,
                                   vyr_vec3_t position, vyr_quaternion_t path_rotation, vyr_quaternion_t emitter_rotation);

// The path transform gizmo's modes and the types of each (the Transform section's combos).
enum path_transform_mode : int32_t { path_transform_translate = 0, path_transform_rotate = 1, path_transform_scale = 2 };
enum path_translate_type : int32_t { path_translate_weighted = 0, path_translate_chain = 1 };
enum path_rotate_type : int32_t { path_rotate_whole = 0, path_rotate_weighted = 1, path_rotate_split = 2 };
enum path_scale_type : int32_t { path_scale_whole = 0, path_scale_weighted = 1 };

// Everything the path overlay of one frame is drawn from: the edited path and its morph path, how
// they are placed in the world, and the path editing state (selection, hover, the transform gizmo).
struct path_draw_input_t {
    const vyr_emitter_path_s* path;       // the edited path (built)
    const vyr_emitter_path_s* morph_path; // the emitter's other path, or null
    bool draw_outlines;                   // path lines and extrusion
    bool editing;                         // a path edit mode is on
    bool transform_open;                  // the Transform section of the Edit Path window is open
    bool generator_preview;               // a path generator's result shows in the working copy
    bool extrusion_shown;                 // an emitter or ribbon is edited, so its extrusion is drawn
    int32_t selection_start, selection_end, hovered_node, context_node; // -1 none
    int32_t transform_mode;  // a path_transform_mode
    int32_t translate_type;  // a path_translate_type
    int32_t rotate_type;     // a path_rotate_type
    int32_t scale_type;      // a path_scale_type
    int32_t falloff_count;   // nodes the weighted falloff reaches, 1 to 1,024
    vesk_vec3 gizmo_world_position;
    vesk_widget_part_index gizmo_hovered, gizmo_active;
    vesk_vec3 rotate_axes[3]; // the path's frame at the rotation gizmo
    vesk_vec3 rotate_tangent; // the path's tangent there
    // The drawing transform.
    bool transform;
    vyr_vec3_t scale, position;
    vyr_quaternion_t path_rotation, morph_path_rotation, emitter_rotation;
    vesk_vec3 offset; // added to every position drawn (the effect's place in the preview)
    // The extrusion settings (first values of the emitter's graphs).
    float arc_size, arc_offset, extrusion_amount;
};

// Path overlay colours (0xAABBGGRR).
constexpr uint32_t kPathColourLine = 0xc8ffc864;
constexpr uint32_t kPathColourDimmedSelection = 0x64ffc864;
constexpr uint32_t kPathColourGeneratorPreview = 0xc8ffffff;
constexpr uint32_t kPathColourMorphLine = 0x50ffc864;
constexpr uint32_t kPathColourExtrusion = 0x3cffc864;
constexpr uint32_t kPathColourNode = 0xffffc864;
constexpr uint32_t kPathColourEndNode = 0xffffffff;
constexpr uint32_t kPathColourSelectedNode = 0xff32b4ff;
constexpr uint32_t kPathColourHoveredNode = 0xff50dcff;

// Draws the path overlay of one frame (lines, extrusion, nodes, the transform gizmo) and rewrites
// the preview node arrays; a path of 3 nodes or fewer draws nothing and leaves the arrays as they were.
void DrawPathSpline(const path_draw_input_t& input, PathPreviewNodes* nodes, widget_line_context_t& lines, widget_draw_context_t& triangles,
                    widget_mesh_context_t& node_writer, vesk_vec3 camera_position);

} // namespace vyr_editor

namespace vyr_editor {

// ---- [SECTION] Force widgets (force_widgets.cpp) ----------------------------------------------------

// Where the edited emitter's force is placed this frame, and what it reads of the running emitter.
struct widget_force_input_t {
    const vyr_force_s* force;
    vyr_quaternion_t effect_rotation, emitter_rotation;
    vesk_vec3 effect_position, emitter_position;
    float scale;  // the effect's overall scale
    float age_ms; // the emitter's age
    // The force's profile graph by age at a fraction of its radius; null reads 0.
    float (*profile)(const void* user, float fraction);
    const void* profile_user;
    vyr_vortex_fluctuation_s fluctuation; // the vortex's fluctuation now, when its amount is above 0
};
// Force widget colours (0xAABBGGRR): strong and faint, dimmed while the force waits for its delay.
constexpr uint32_t kForceColourStrong = 0xe6c8dc3c;
constexpr uint32_t kForceColourFaint = 0x64c8dc3c;
constexpr uint32_t kForceColourWaitingStrong = 0x5ac8dc3c;
constexpr uint32_t kForceColourWaitingFaint = 0x28c8dc3c;
constexpr uint32_t kForceColourShockFront = 0xdcf0ff96;

// Draws one force: wind as a grid of arrows, attract and shockwave as spheres with arrows, a vortex
// as a cylinder with turning arrows, noise as its sphere of reach.
void PushForceWidget(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_force_input_t& input, vesk_vec3 camera_position);

} // namespace vyr_editor

namespace vyr_editor {

// ---- [SECTION] Emission direction widgets (emission_widgets.cpp) ------------------------------------

constexpr uint32_t kMaxEmissionStepLines = 64;  // stepped directions drawn at most
constexpr uint32_t kEmissionPathSamples = 8;    // sample arrows along a path emitter

// The edited particle emitter's placement and emission settings for one frame.
struct widget_emission_input_t {
    uint32_t emission_type;      // a vyr_emission_type
    uint32_t emission_direction; // a vyr_emission_direction
    bool edge_traversal, path_as_trajectory, orient_to_camera;
    vyr_quaternion_t rotation; // the emitter's rotation in the preview
    vesk_vec3 position;        // where the emitter's frame sits
    vesk_vec3 local_offset;    // the emitter's offset inside it
    float width, height, depth; // the emission area
    float scale;                // the effect's overall scale
    float pitch, yaw, range, arc_offset; // radians
    vyr_angle_steps_s steps;             // the emission steps
    // Sample points on the emission shape in emitter space (up to 32), for the shape types.
    const vyr_vec3_t* shape_samples;
    uint32_t shape_sample_count;
    // The emitter's path with its pitch-and-yaw rotation, for the path type; null without one.
    const vyr_emitter_path_s* path;
    vyr_quaternion_t path_rotation;
};

// Which form the emission widgets take for an emitter.
enum emission_widget_form : int32_t { emission_widget_none = 0, emission_widget_single_arrow = 1, emission_widget_sample_arrows = 2 };
// The form for the emitter's emission type and direction.
emission_widget_form EmissionWidgetForm(const widget_emission_input_t& input);
// Draws the emission direction widgets: one arrow with its cone, fan or rim and the stepped
// directions, or arrows at points spread over the emission shape or path.
void PushEmissionWidgets(widget_line_context_t& lines, widget_draw_context_t& draw, const widget_emission_input_t& input, vesk_vec3 camera_position);

} // namespace vyr_editor

namespace vyr_editor {

// ---- [SECTION] Per-frame widget geometry (widget_frame.cpp) -----------------------------------------

// How the edited emitter's shape is placed: a point p of it goes to rotation x (p x scale) + base.
struct widget_emitter_frame_t {
    vyr_quaternion_t rotation;
    vesk_vec3 local_position;
    vesk_vec3 base;
    float scale;
};
// The playing sprite-data recording's box: per recorded frame a bounding box, and where the first
// playing instance stands in its animation.
struct widget_sprite_box_input_t {
    float current_time, animation_length; // ms
    uint32_t instance_frame_count;        // frames of the playing instance
    const vyr_vec3_t* frame_minimum;      // per recorded frame
    const vyr_vec3_t* frame_maximum;
    uint32_t recorded_frame_count;
    vesk_vec3 instance_position;
    uint32_t frame_stride; // bytes from one frame's corner to the next; 0 for packed arrays of corners
};
// What the widgets of one frame are built from, as the editor's state and the preview give it.
struct widget_frame_input_t {
    bool preview_drawn; // the preview's effect or playback tab was drawn in the last interface frame
    bool effect_edited;
    vesk_vec3 camera_position;
    vesk_vec3 effect_position; // where the edited effect sits in the preview
    bool view_2d;              // the preview camera's "2D Flat" view
    bool draw_outlines;        // the "draw_outlines" setting
    bool show_effect_offset;   // the property editor asks for the effect offset
    vesk_vec3 effect_handle;   // the edited effect's handle position
    bool emitter_edited;       // a particle or ribbon emitter is edited
    bool show_emitter_gizmo;   // the widget toolbar's emitter gizmo toggle
    bool handle_auto_center;   // the emitter's "emitter_handle_auto_center" flag
    vesk_vec3 emitter_handle;  // the emitter's handle position
    vesk_widget_part_index gizmo_hovered, gizmo_active; // the emitter position gizmo
    bool show_area;            // the property editor asks for the emission area
    uint32_t emission_type;    // a vyr_emission_type
    bool ribbon;               // the edited emitter is a ribbon emitter
    bool fill_area;            // the "fill_area" flag
    vesk_vec3 area;            // emission area width, height, depth
    float arc_size, arc_offset;
    widget_emitter_frame_t emitter_frame;
    bool emitter_live;         // the frame is the running instance's in the preview stage
    const widget_force_input_t* force;       // the force asked for, or null
    const widget_emission_input_t* emission; // the emission widgets asked for, or null
    const path_draw_input_t* path;           // the edited path's overlay, or null
    PathPreviewNodes* path_nodes;
    const widget_sprite_box_input_t* sprite_box; // sprite-data playback shows its box, or null
};
// Rebuilds every widget of one frame into the writers (whose counts it starts from 0) and returns
// the counts to draw; all 0 when the preview was not drawn.
widget_geometry_counts_t BuildWidgetGeometry(const widget_frame_input_t& input, widget_line_context_t& lines, widget_draw_context_t& triangles,
                                             widget_mesh_context_t& nodes);
// The sprite-data box of this moment of the recording; false (no box) for a recording without
// frames or length.
bool SpriteDataBox(const widget_sprite_box_input_t& input, vesk_vec3* minimum, vesk_vec3* maximum);

} // namespace vyr_editor
