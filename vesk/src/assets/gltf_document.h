// A glTF 2.0 document held in plain records: what the model loaders read meshes, materials and
// images from. A document opens from a path or from memory (.gltf text with external or data-URI
// buffers, or a .glb), with every buffer loaded; tinygltf parses the JSON, and this layer adds what
// the loaders need of it: node world matrices from a parent map, an accessor reader (normalised
// integers, strides, sparse substitution, u32 indexes), per-primitive vertices with the attribute
// defaults, base-colour materials with their images, and freeing.
//
// The bytes are untrusted. Opening checks everything the file says before anything is read through
// it: every buffer view lies inside its buffer, every accessor (with its stride) and every sparse
// block inside its buffer view, sparse indexes rise strictly and stay below the accessor's count,
// every reference (mesh, accessor, material, texture, image, child node) names something that
// exists, the nodes form a forest (one parent at most, no cycles), and an accessor without a buffer
// view describes no more elements than the document has bytes. A bad file is refused with a status
// and a message; once a document is open, its reads need no further checks and cannot run out of
// range.
//
// Matrices are the renderer's (`vesk_matrix4`): column-major, multiplying column vectors, so a
// world matrix is parent world x local.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vesk/vesk.h"

// An index field that names nothing (a primitive without material or indexes, a root node).
constexpr uint32_t vesk__gltf_none = 0xFFFFFFFF;

// Limits of what opening takes; past them a document is refused before it is parsed.
constexpr uint64_t vesk__gltf_max_file_bytes = 1ull << 30;   // a .gltf, .glb or external buffer file
constexpr uint32_t vesk__gltf_max_json_depth = 128;          // nested arrays and objects in the JSON
constexpr uint64_t vesk__gltf_max_image_pixels = 1ull << 26; // decoded width x height (256 MiB as RGBA8)

// The binary container: a 12-byte header ("glTF", version 2, total length), then chunks of an
// 8-byte header (length, type) and their data: JSON first, then an optional BIN chunk.
constexpr uint32_t vesk__gltf_glb_magic = 0x46546C67;      // "glTF"
constexpr uint32_t vesk__gltf_glb_version = 2;
constexpr uint32_t vesk__gltf_glb_chunk_json = 0x4E4F534A; // "JSON"
constexpr uint32_t vesk__gltf_glb_chunk_bin = 0x004E4942;  // "BIN\0"
constexpr uint32_t vesk__gltf_glb_header_bytes = 12;
constexpr uint32_t vesk__gltf_glb_chunk_header_bytes = 8;

// Why opening failed.
enum vesk__gltf_status : uint32_t {
    vesk__gltf_ok = 0,
    vesk__gltf_file_error,    // the file cannot be opened or read
    vesk__gltf_too_large,     // the file (or an external buffer) is past vesk__gltf_max_file_bytes
    vesk__gltf_bad_container, // a .glb whose header or chunks do not fit its bytes
    vesk__gltf_too_deep,      // JSON nested deeper than vesk__gltf_max_json_depth
    vesk__gltf_parse_failed,  // tinygltf refused the JSON or could not load a buffer
    vesk__gltf_invalid,       // a size, offset, count or reference does not hold
    vesk__gltf_out_of_memory,
};

// The status of an open and, on failure, a one-line reason.
struct vesk__gltf_error_t {
    vesk__gltf_status status;
    char message[256];
};

// Accessor component types, by their glTF numbers.
enum vesk__gltf_component : uint32_t {
    vesk__gltf_component_byte = 5120,
    vesk__gltf_component_unsigned_byte = 5121,
    vesk__gltf_component_short = 5122,
    vesk__gltf_component_unsigned_short = 5123,
    vesk__gltf_component_unsigned_int = 5125,
    vesk__gltf_component_float = 5126,
};

// What a primitive attribute means, from its name (the set number is kept apart).
enum vesk__gltf_attribute_kind : uint32_t {
    vesk__gltf_attribute_other = 0,    // a name this layer does not read ("_CUSTOM", say)
    vesk__gltf_attribute_position = 1, // "POSITION"
    vesk__gltf_attribute_normal = 2,   // "NORMAL"
    vesk__gltf_attribute_tangent = 3,  // "TANGENT"
    vesk__gltf_attribute_texcoord = 4, // "TEXCOORD_n"
    vesk__gltf_attribute_color = 5,    // "COLOR_n"
    vesk__gltf_attribute_joints = 6,   // "JOINTS_n"
    vesk__gltf_attribute_weights = 7,  // "WEIGHTS_n"
};

// Primitive topology, by its glTF number.
enum vesk__gltf_mode : uint32_t {
    vesk__gltf_mode_points = 0,
    vesk__gltf_mode_lines = 1,
    vesk__gltf_mode_line_loop = 2,
    vesk__gltf_mode_line_strip = 3,
    vesk__gltf_mode_triangles = 4,
    vesk__gltf_mode_triangle_strip = 5,
    vesk__gltf_mode_triangle_fan = 6,
};

struct vesk__gltf_buffer_t {
    const uint8_t* data; // owned by the document
    uint64_t size;
};

struct vesk__gltf_buffer_view_t {
    uint32_t buffer;
    uint32_t stride; // bytes between elements as the file gives it; 0: tightly packed
    uint64_t offset; // into the buffer
    uint64_t size;
};

struct vesk__gltf_accessor_t {
    uint32_t view;           // vesk__gltf_none: every element is zero (before sparse substitution)
    uint32_t component;      // vesk__gltf_component
    uint32_t columns;        // 1 for scalars and vectors; 2, 3 or 4 for matrices
    uint32_t rows;           // components per column: 1 (SCALAR) to 4 (VEC4, MAT4)
    uint64_t offset;         // into the buffer view
    uint64_t count;          // elements
    uint32_t stride;         // bytes from one element to the next (the view's stride, or the element size)
    uint32_t element_bytes;  // one element, with the column padding of small-component matrices
    bool normalized;         // integer components map to 0..1 (unsigned) or -1..1 (signed)
    uint32_t sparse_count;   // substituted elements; 0 when not sparse
    uint32_t sparse_index_view;
    uint32_t sparse_index_component; // unsigned byte, short or int
    uint64_t sparse_index_offset;    // into its view
    uint32_t sparse_value_view;      // values tightly packed, of the accessor's type
    uint64_t sparse_value_offset;    // into its view
};

struct vesk__gltf_attribute_t {
    uint32_t kind;     // vesk__gltf_attribute_kind
    uint32_t set;      // the n of TEXCOORD_n, COLOR_n, ...; 0 for the others
    uint32_t accessor;
};

struct vesk__gltf_primitive_t {
    uint32_t first_attribute; // into the document's attributes
    uint32_t attribute_count;
    uint32_t indices;         // accessor, or vesk__gltf_none
    uint32_t material;        // or vesk__gltf_none
    uint32_t mode;            // vesk__gltf_mode
};

struct vesk__gltf_mesh_t {
    uint32_t first_primitive; // into the document's primitives
    uint32_t primitive_count;
};

struct vesk__gltf_node_t {
    vesk_matrix4 local;   // from the node's matrix, or translation x rotation x scale
    vesk_matrix4 world;   // parent's world x local, root nodes: local
    uint32_t mesh;        // or vesk__gltf_none
    uint32_t parent;      // or vesk__gltf_none
    uint32_t first_child; // into the document's children
    uint32_t child_count;
};

struct vesk__gltf_material_t {
    vesk_vec4 base_color_factor;    // linear RGBA; (1, 1, 1, 1) when the file gives none
    uint32_t base_color_texture;    // texture, or vesk__gltf_none
    uint32_t base_color_texcoord;   // the TEXCOORD set the base-colour texture samples
    uint32_t base_color_image;      // the texture's image, or vesk__gltf_none
};

struct vesk__gltf_image_t {
    const uint8_t* bytes; // encoded (PNG, JPEG, ...): inside a buffer, or the decoded data URI; null for an external image
    uint64_t size;
    uint32_t view;        // buffer view holding the bytes, or vesk__gltf_none
    const char* uri;      // an external image's URI as the file gives it, else null
    const char* mime_type; // as the file gives it ("" when absent)
    bool owns_bytes;      // the bytes are the document's own copy (a data URI), not inside a buffer
};

// An open document. Every array is owned by it; counts are of elements.
struct vesk__gltf_document_t {
    vesk__gltf_buffer_t* buffers;
    vesk__gltf_buffer_view_t* views;
    vesk__gltf_accessor_t* accessors;
    vesk__gltf_attribute_t* attributes;
    vesk__gltf_primitive_t* primitives;
    vesk__gltf_mesh_t* meshes;
    vesk__gltf_node_t* nodes;
    uint32_t* children;       // child node indexes, by node
    vesk__gltf_material_t* materials;
    uint32_t* texture_images; // each texture's source image, or vesk__gltf_none
    vesk__gltf_image_t* images;
    uint32_t buffer_count, view_count, accessor_count, attribute_count, primitive_count, mesh_count;
    uint32_t node_count, child_count, material_count, texture_count, image_count;
    uint64_t source_bytes;    // bytes of the file and its external files, bounding view-less accessors
};

// One vertex of a primitive, as the loaders build it, before packing.
struct vesk__gltf_vertex_t {
    vesk_vec3 position; // world space, times the scene scale
    vesk_vec3 normal;   // world space, unit length; (0, 0, 1) without NORMAL
    vesk_vec2 uv;       // (0, 0) without TEXCOORD
    vesk_vec4 tangent;  // world-space xyz, unit length, and w as given; zero without TANGENT
    vesk_vec4 color;    // COLOR, else the material's base-colour factor, else (1, 1, 1, 1)
};

//-------------------------------------------------------------------------------------------------
// Opening and freeing
//-------------------------------------------------------------------------------------------------

// Opens a .gltf or .glb file (told apart by its first bytes); external buffers resolve relative to
// its folder. Null on failure, with the reason in `error` when given.
vesk__gltf_document_t* vesk__gltf_open_file(const char* path, vesk__gltf_error_t* error);
// Opens a document held in memory (the bytes are copied as needed). External buffers resolve
// relative to `base_dir`; with a null base_dir only data-URI and GLB buffers load.
vesk__gltf_document_t* vesk__gltf_open_memory(const void* data, size_t size, const char* base_dir,
                                              vesk__gltf_error_t* error);
// Frees the document and everything it owns; null is ignored.
void vesk__gltf_free(vesk__gltf_document_t* document);

// The JSON and BIN chunks of a .glb, checked to lie inside its bytes and its stated length.
struct vesk__gltf_glb_chunks_t {
    uint32_t length;      // the container's stated total length (no larger than its bytes)
    uint32_t json_offset, json_size;
    uint32_t bin_offset, bin_size; // 0, 0 without a BIN chunk
};
// True when the bytes start with the .glb magic.
bool vesk__gltf_is_glb(const void* data, size_t size);
// Reads and checks the container's header and chunks; false (with a message) when they do not fit.
bool vesk__gltf_read_glb_chunks(const void* data, size_t size, vesk__gltf_glb_chunks_t* chunks, vesk__gltf_error_t* error);
// The deepest nesting of arrays and objects in JSON text (brackets inside strings do not count),
// stopping early once past `limit`.
uint32_t vesk__gltf_json_depth(const char* text, size_t size, uint32_t limit);

//-------------------------------------------------------------------------------------------------
// Accessor reads
//-------------------------------------------------------------------------------------------------

// Components of one element of the accessor (rows x columns).
uint32_t vesk__gltf_accessor_components(const vesk__gltf_accessor_t* accessor);
// Element `index` as floats, sparse substitution applied: normalised integers map to 0..1 or -1..1,
// other integers convert as they are. Writes min(out_count, components) floats and leaves the rest
// of `out` as it was. False when the accessor or index is out of range.
bool vesk__gltf_read_float(const vesk__gltf_document_t* document, uint32_t accessor, uint64_t index, float* out,
                           uint32_t out_count);
// Element `index` of an unsigned-integer scalar accessor (an index list), sparse substitution
// applied. False when the accessor is not such, or the index is out of range.
bool vesk__gltf_read_index(const vesk__gltf_document_t* document, uint32_t accessor, uint64_t index, uint32_t* out);
// Every element as floats into out[count x out_components], as vesk__gltf_read_float would give
// them element by element (components past the accessor's left as they were).
bool vesk__gltf_unpack_floats(const vesk__gltf_document_t* document, uint32_t accessor, float* out,
                              uint32_t out_components);
// Every element of an unsigned-integer scalar accessor into out[count].
bool vesk__gltf_unpack_indexes(const vesk__gltf_document_t* document, uint32_t accessor, uint32_t* out);

//-------------------------------------------------------------------------------------------------
// Nodes, primitives and materials
//-------------------------------------------------------------------------------------------------

// The local matrix of a node's translation (3), rotation (a unit quaternion x, y, z, w) and scale (3):
// T x R x S.
vesk_matrix4 vesk__gltf_trs_matrix(const double translation[3], const double rotation[4], const double scale[3]);
// m applied to a point (with translation), then times `scale`.
vesk_vec3 vesk__gltf_transform_point(const vesk_matrix4* m, vesk_vec3 p, float scale);
// A normal under m: by the inverse transpose of m's upper 3 x 3 (so non-uniform scales keep normals
// perpendicular to their surface), normalised when longer than 1e-8.
vesk_vec3 vesk__gltf_transform_normal(const vesk_matrix4* m, vesk_vec3 n);
// A direction along the surface (a tangent) under m's upper 3 x 3, normalised when longer than 1e-8.
vesk_vec3 vesk__gltf_transform_direction(const vesk_matrix4* m, vesk_vec3 d);

// The attribute of a kind in a primitive: the given set when the primitive has it, else the
// highest-numbered set of that kind; vesk__gltf_none when it has none.
uint32_t vesk__gltf_find_attribute(const vesk__gltf_document_t* document, uint32_t primitive, uint32_t kind,
                                   uint32_t set);
// Vertices of a primitive: its POSITION count, 0 when it has no POSITION (a loader skips it).
uint64_t vesk__gltf_primitive_vertex_count(const vesk__gltf_document_t* document, uint32_t primitive);
// Builds every vertex of a primitive under a node's world matrix into out[vertex count]: positions
// transformed and times `scale`, the other attributes read or defaulted as vesk__gltf_vertex_t says.
// UVs come from the set the material's base-colour texture samples (else the highest set). False
// for a primitive without POSITION.
bool vesk__gltf_read_primitive_vertices(const vesk__gltf_document_t* document, uint32_t primitive,
                                        const vesk_matrix4* world, float scale, vesk__gltf_vertex_t* out);
// Indexes of a primitive: its index accessor's count, 0 without one.
uint64_t vesk__gltf_primitive_index_count(const vesk__gltf_document_t* document, uint32_t primitive);
// Every index plus `base` into out[index count]. False, with `out` partly written, when an index
// names no vertex of the primitive or base + index passes u32: the loader skips such a primitive.
bool vesk__gltf_read_primitive_indexes(const vesk__gltf_document_t* document, uint32_t primitive, uint32_t base,
                                       uint32_t* out);
// Mesh slots a loader that gathers primitives by material needs: one per material, plus one for
// primitives without material when the file has materials; 1 when it has none.
uint32_t vesk__gltf_material_slot_count(const vesk__gltf_document_t* document);
// The slot of a primitive: its material's index; the extra last slot when it has no material (0 in
// a file without materials).
uint32_t vesk__gltf_material_slot(const vesk__gltf_document_t* document, uint32_t primitive);

// Decodes an image's bytes with stb_image to RGBA8 (every image gets four channels). Null for an
// external image, bytes stb_image cannot decode, or more than vesk__gltf_max_image_pixels pixels.
// Free the pixels with vesk__gltf_free_pixels.
uint8_t* vesk__gltf_decode_image(const vesk__gltf_document_t* document, uint32_t image, uint32_t* width,
                                 uint32_t* height);
// Frees pixels from vesk__gltf_decode_image; null is ignored.
void vesk__gltf_free_pixels(uint8_t* pixels);
