// The glTF document layer: opening (container and nesting checks before tinygltf sees the bytes),
// the checks of everything the file says, node world matrices, accessor reads, primitive vertices
// and indexes, material slots and image decoding.
//
// Index:
//   [SECTION] Errors and limits
//   [SECTION] Opening and freeing
//   [SECTION] Document checks
//   [SECTION] Node matrices
//   [SECTION] Accessor reads
//   [SECTION] Primitives and materials
//   [SECTION] Images

#include "assets/gltf_document.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <stb/stb_image.h>

#include "assets/gltf_import.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Errors and limits
//-------------------------------------------------------------------------------------------------

namespace {

// A null error is allowed and simply drops the message, so callers interested in nothing but the
// result can pass none. vsnprintf cuts a text that is longer than the message array and still ends
// it with a zero.
void set_error_message(vesk__gltf_error_t* error, vesk__gltf_status status, const char* format, va_list args) {
    if (!error) return;
    error->status = status;
    vsnprintf(error->message, sizeof(error->message), format, args);
}

} // namespace

// Hands the status back unchanged, even when error is null, so a failing function can record the
// error and return its status in one statement.
vesk__gltf_status vesk__gltf_set_error(vesk__gltf_error_t* error, vesk__gltf_status status, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_error_message(error, status, format, args);
    va_end(args);
    return status;
}

namespace {

// Bytes of one component; 0 for a component type glTF does not allow in accessors.
uint32_t component_bytes(uint32_t component) {
    // The 0 doubles as a validity test: check_accessors refuses any accessor whose component
    // yields it, so the readers further down can multiply by this size without testing it again.
    switch (component) {
        case vesk__gltf_component_byte:
        case vesk__gltf_component_unsigned_byte: return 1;
        case vesk__gltf_component_short:
        case vesk__gltf_component_unsigned_short: return 2;
        case vesk__gltf_component_unsigned_int:
        case vesk__gltf_component_float: return 4;
        default: return 0;
    }
}

// Index accessors and the index lists of sparse accessors are both held to these three types. That
// is what lets read_unsigned treat whatever is not one or two bytes wide as four bytes.
bool is_unsigned_integer(uint32_t component) {
    return component == vesk__gltf_component_unsigned_byte || component == vesk__gltf_component_unsigned_short ||
           component == vesk__gltf_component_unsigned_int;
}

// Bytes from one matrix column to the next: columns start on 4-byte boundaries.
uint32_t column_stride(const vesk__gltf_accessor_t* accessor) {
    // A single column is left unpadded, so a vector of three bytes takes 3 bytes. In a matrix the
    // same column is rounded up: 3 bytes become (3 + 3) & ~3 = 4, and three shorts go from 6 to 8.
    const uint32_t column = accessor->rows * component_bytes(accessor->component);
    return accessor->columns == 1 ? column : (column + 3) & ~3u;
}

// `bytes` bytes from `offset` lie inside `size` bytes, without overflow.
bool fits(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

// `count` elements `stride` apart, the last `element` bytes long, from `offset` inside `size` bytes.
bool elements_fit(uint64_t offset, uint64_t count, uint64_t stride, uint64_t element, uint64_t size) {
    // With no elements nothing is read, so an offset equal to the size is still accepted. This
    // must come first, because count - 1 below would wrap around for zero.
    if (count == 0) return offset <= size;
    if (!fits(offset, element, size)) return false;
    // Dividing the room left after the first element avoids the overflow that count * stride could
    // cause. The last element needs no padding behind it: offset 4, stride 16, element 12 and size
    // 48 leave 32 / 16 = 2 further steps, so 3 elements fit and end exactly at byte 48.
    return count - 1 <= (size - offset - element) / stride;
}

// Neither the view index nor its buffer index is tested here. The caller must have checked the
// index, and check_views must have passed, before this pointer means anything.
const uint8_t* view_data(const vesk__gltf_document_t* document, uint32_t view) {
    const vesk__gltf_buffer_view_t& v = document->views[view];
    return document->buffers[v.buffer].data + v.offset;
}

// The values go through memcpy because nothing in the document checks requires an offset to be
// aligned for its component type. Any component other than the two short ones reads four bytes, so
// the type has to be checked beforehand.
uint32_t read_unsigned(const uint8_t* p, uint32_t component) {
    switch (component) {
        case vesk__gltf_component_unsigned_byte: return p[0];
        case vesk__gltf_component_unsigned_short: {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
    }
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Opening and freeing
//-------------------------------------------------------------------------------------------------

bool vesk__gltf_is_glb(const void* data, size_t size) {
    // Copying the four bytes instead of casting the pointer keeps this valid for data at any
    // alignment. Anything shorter than the magic counts as not being a .glb and is then handled as
    // JSON text.
    uint32_t magic = 0;
    if (size < 4) return false;
    memcpy(&magic, data, 4);
    return magic == vesk__gltf_glb_magic;
}

// Validates the container from the front and reports where its chunks lie, without copying them.
// Offsets count from the start of data. A missing BIN chunk is a success that leaves bin_offset
// and bin_size at 0, and bytes after the BIN chunk are not looked at.
bool vesk__gltf_read_glb_chunks(const void* data, size_t size, vesk__gltf_glb_chunks_t* chunks, vesk__gltf_error_t* error) {
    const uint8_t* bytes = (const uint8_t*)data;
    uint32_t header[3], json_chunk[2];
    // The file header and the first chunk header are copied together below, so both must be
    // present before either is read.
    if (size < vesk__gltf_glb_header_bytes + vesk__gltf_glb_chunk_header_bytes) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "a .glb of %zu bytes", size);
        return false;
    }
    memcpy(header, bytes, sizeof(header));
    memcpy(json_chunk, bytes + vesk__gltf_glb_header_bytes, sizeof(json_chunk));
    const uint64_t length = header[2];
    const uint64_t json_offset = vesk__gltf_glb_header_bytes + vesk__gltf_glb_chunk_header_bytes;
    if (header[0] != vesk__gltf_glb_magic || header[1] != vesk__gltf_glb_version) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "not a version 2 .glb");
        return false;
    }
    // A stated length shorter than the data is accepted, and the surplus bytes are ignored. From
    // here on the chunks are measured against the stated length and not against size, and since
    // length came from 32 bits the narrowing casts below lose nothing.
    if (length > size || length < json_offset) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "stated length %llu of %zu bytes", (unsigned long long)length, size);
        return false;
    }
    if (json_chunk[1] != vesk__gltf_glb_chunk_json || json_chunk[0] == 0 || !fits(json_offset, json_chunk[0], length)) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "JSON chunk of %u bytes", json_chunk[0]);
        return false;
    }
    *chunks = {};
    chunks->length = (uint32_t)length;
    chunks->json_offset = (uint32_t)json_offset;
    chunks->json_size = json_chunk[0];
    // The next chunk header starts right behind the JSON. With a 12-byte file header and an 8-byte
    // chunk header, 100 bytes of JSON start at 20 and end at 120: a length of 120 means there is
    // no second chunk, otherwise the BIN data starts at 128.
    const uint64_t bin_header = json_offset + json_chunk[0];
    if (bin_header == length) return true;
    uint32_t bin_chunk[2];
    if (!fits(bin_header, vesk__gltf_glb_chunk_header_bytes, length)) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "a cut chunk header after the JSON");
        return false;
    }
    memcpy(bin_chunk, bytes + bin_header, sizeof(bin_chunk));
    const uint64_t bin_offset = bin_header + vesk__gltf_glb_chunk_header_bytes;
    if (bin_chunk[1] != vesk__gltf_glb_chunk_bin) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "a second chunk that is not BIN");
        return false;
    }
    if (!fits(bin_offset, bin_chunk[0], length)) {
        vesk__gltf_set_error(error, vesk__gltf_bad_container, "BIN chunk of %u bytes past the container", bin_chunk[0]);
        return false;
    }
    chunks->bin_offset = (uint32_t)bin_offset;
    chunks->bin_size = bin_chunk[0];
    return true;
}

// Scans the text once without parsing it, counting open brackets and braces. For {"a":[1,{"b":2}]}
// the result is 3. It does not tell whether the JSON is well formed: closers without an opener are
// skipped so that depth cannot wrap below zero.
uint32_t vesk__gltf_json_depth(const char* text, size_t size, uint32_t limit) {
    uint32_t depth = 0, deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < size; i++) {
        const char c = text[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string. Brackets inside strings do not count, so ["[["] has depth 1.
            if (c == '\\') i++;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            // Depth rises by one at a time, so the scan stops with exactly limit + 1. Callers can
            // therefore test the result against the limit but must not take it as the true depth
            // of a refused text.
            if (deepest > limit) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            depth--;
        }
    }
    return deepest;
}

namespace {
bool check_document(vesk__gltf_document_t* document, vesk__gltf_error_t* error);
}

// Returns a document that has passed check_document, or null with nothing left to free. The caller
// releases it with vesk__gltf_free. Size, container and nesting are tested before anything is
// allocated, and the error is cleared first so that no earlier message survives a success.
vesk__gltf_document_t* vesk__gltf_open_memory(const void* data, size_t size, const char* base_dir, vesk__gltf_error_t* error) {
    if (error) *error = {};
    if (!data || size == 0) {
        vesk__gltf_set_error(error, vesk__gltf_parse_failed, "no bytes");
        return nullptr;
    }
    if (size > vesk__gltf_max_file_bytes) {
        vesk__gltf_set_error(error, vesk__gltf_too_large, "%zu bytes, past the limit of %llu", size,
                             (unsigned long long)vesk__gltf_max_file_bytes);
        return nullptr;
    }
    const bool glb = vesk__gltf_is_glb(data, size);
    const char* json = (const char*)data;
    size_t json_size = size, parsed_size = size;
    if (glb) {
        vesk__gltf_glb_chunks_t chunks;
        if (!vesk__gltf_read_glb_chunks(data, size, &chunks, error)) return nullptr;
        json += chunks.json_offset;
        json_size = chunks.json_size;
        parsed_size = chunks.length; // tinygltf reads no byte past the stated length
    }
    if (vesk__gltf_json_depth(json, json_size, vesk__gltf_max_json_depth) > vesk__gltf_max_json_depth) {
        vesk__gltf_set_error(error, vesk__gltf_too_deep, "JSON nested deeper than %u", vesk__gltf_max_json_depth);
        return nullptr;
    }
    // Zeroed memory matters for the failure path: vesk__gltf_free has to cope with a document
    // whose import stopped halfway, and it tells the arrays that were never made by their null
    // pointers.
    vesk__gltf_document_t* document = (vesk__gltf_document_t*)calloc(1, sizeof(vesk__gltf_document_t));
    if (!document) {
        vesk__gltf_set_error(error, vesk__gltf_out_of_memory, "out of memory");
        return nullptr;
    }
    if (vesk__gltf_import(data, parsed_size, glb, base_dir, document, error) != vesk__gltf_ok) {
        vesk__gltf_free(document);
        return nullptr;
    }
    // Has to be added before check_document runs, because check_accessors uses source_bytes as the
    // upper limit for accessors that have no buffer view. It is added to whatever the import has
    // already counted.
    document->source_bytes += size;
    if (!check_document(document, error)) {
        vesk__gltf_free(document);
        return nullptr;
    }
    return document;
}

// Reads the whole file into memory and passes it to vesk__gltf_open_memory. The temporary bytes
// and folder name are released on every path, so the returned document is the one thing the caller
// owns.
vesk__gltf_document_t* vesk__gltf_open_file(const char* path, vesk__gltf_error_t* error) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        vesk__gltf_set_error(error, vesk__gltf_file_error, "cannot open %s", path ? path : "(null)");
        return nullptr;
    }
    struct stat info;
    // On common platforms fopen can succeed on a directory, and a pipe has no meaningful size, so
    // the open handle is asked for its type before st_size is relied on.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(file);
        vesk__gltf_set_error(error, vesk__gltf_file_error, "%s is not a file", path);
        return nullptr;
    }
    if ((uint64_t)info.st_size > vesk__gltf_max_file_bytes) {
        fclose(file);
        vesk__gltf_set_error(error, vesk__gltf_too_large, "%s: %lld bytes, past the limit of %llu", path, (long long)info.st_size,
                             (unsigned long long)vesk__gltf_max_file_bytes);
        return nullptr;
    }
    const size_t size = (size_t)info.st_size;
    // malloc(0) may return null, which would look like memory running out. Asking for at least one
    // byte lets an empty file through to vesk__gltf_open_memory, which refuses it with "no bytes".
    uint8_t* bytes = (uint8_t*)malloc(size ? size : 1);
    const bool read = bytes && fread(bytes, 1, size, file) == size;
    fclose(file);
    if (!read) {
        free(bytes);
        vesk__gltf_set_error(error, bytes ? vesk__gltf_file_error : vesk__gltf_out_of_memory, "cannot read %s", path);
        return nullptr;
    }
    // External files resolve in the file's own folder.
    const char* slash = strrchr(path, '/');
    char* folder = nullptr;
    if (slash) {
        // A slash in first place means the file lies in the root, where the folder is "/" itself
        // and not an empty name. For "models/a.gltf" the size is 6 and the folder "models", while
        // a path without any slash uses "." further down.
        const size_t folder_size = slash == path ? 1 : (size_t)(slash - path);
        folder = (char*)malloc(folder_size + 1);
        if (folder) {
            memcpy(folder, path, folder_size);
            folder[folder_size] = 0;
        }
    }
    vesk__gltf_document_t* document = nullptr;
    if (slash && !folder) vesk__gltf_set_error(error, vesk__gltf_out_of_memory, "out of memory");
    else document = vesk__gltf_open_memory(bytes, size, folder ? folder : ".", error);
    free(folder);
    // The file bytes go away while the document lives on, so nothing the import stores in the
    // document may point into them.
    free(bytes);
    return document;
}

// Accepts null and documents that were filled only in part, which is how the failure paths of
// vesk__gltf_open_memory use it. Pixels from vesk__gltf_decode_image are not covered, as they
// belong to whoever asked for them.
void vesk__gltf_free(vesk__gltf_document_t* document) {
    if (!document) return;
    // The array is tested along with the index because a count may be set while its array is still
    // null. Each buffer's data is released on its own, so two buffers must never share one
    // allocation.
    for (uint32_t i = 0; document->buffers && i < document->buffer_count; i++) free((void*)document->buffers[i].data);
    for (uint32_t i = 0; document->images && i < document->image_count; i++) {
        vesk__gltf_image_t& image = document->images[i];
        // An image stored in a buffer view points into that buffer's data, which the loop above
        // has already released. Such an image must keep owns_bytes at zero, or the same memory
        // would be given back wrongly.
        if (image.owns_bytes) free((void*)image.bytes);
        free((void*)image.uri);
        free((void*)image.mime_type);
    }
    void* arrays[] = {document->buffers,    document->views,     document->accessors, document->attributes,
                      document->primitives, document->meshes,    document->nodes,     document->children,
                      document->materials,  document->texture_images, document->images};
    // The remaining arrays hold plain records without further allocations of their own, and free
    // accepts null for the ones that were never made.
    for (void* array : arrays) free(array);
    free(document);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Document checks
//-------------------------------------------------------------------------------------------------

namespace {

bool invalid(vesk__gltf_error_t* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Refuses the document as invalid, saying why; returns false.
bool invalid(vesk__gltf_error_t* error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_error_message(error, vesk__gltf_invalid, format, args);
    va_end(args);
    return false;
}

// Runs before the other checks because they reach the file's bytes through view_data, which
// follows the view to its buffer without testing either. Once this passes, each view lies wholly
// inside an existing buffer.
bool check_views(const vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    for (uint32_t i = 0; i < document->view_count; i++) {
        const vesk__gltf_buffer_view_t& view = document->views[i];
        if (view.buffer >= document->buffer_count) return invalid(error, "buffer view %u: no buffer %u", i, view.buffer);
        if (view.size == 0 || !fits(view.offset, view.size, document->buffers[view.buffer].size)) {
            return invalid(error, "buffer view %u: %llu bytes at %llu past its buffer of %llu", i, (unsigned long long)view.size,
                           (unsigned long long)view.offset, (unsigned long long)document->buffers[view.buffer].size);
        }
        // A stride of 0 means tightly packed elements and is resolved in check_accessors. Any
        // other value must be a multiple of 4 from 4 to 252, as glTF requires.
        if (view.stride != 0 && (view.stride < 4 || view.stride > 252 || view.stride % 4 != 0)) {
            return invalid(error, "buffer view %u: stride %u", i, view.stride);
        }
    }
    return true;
}

// The sparse block of an accessor: both lists inside their views, indexes rising strictly below
// the accessor's count.
bool check_sparse(const vesk__gltf_document_t* document, uint32_t i, const vesk__gltf_accessor_t& accessor,
                  vesk__gltf_error_t* error) {
    if (accessor.sparse_count > accessor.count) {
        return invalid(error, "accessor %u: %u sparse elements of %llu", i, accessor.sparse_count, (unsigned long long)accessor.count);
    }
    const uint32_t index_bytes = component_bytes(accessor.sparse_index_component);
    if (!is_unsigned_integer(accessor.sparse_index_component)) {
        return invalid(error, "accessor %u: sparse index component %u", i, accessor.sparse_index_component);
    }
    if (accessor.sparse_index_view >= document->view_count || accessor.sparse_value_view >= document->view_count) {
        return invalid(error, "accessor %u: sparse buffer views %u and %u", i, accessor.sparse_index_view, accessor.sparse_value_view);
    }
    // The 32-bit count is widened first so that the products with the index and element sizes are
    // formed in 64 bits and cannot wrap. Both lists are taken as tightly packed; a stride on their
    // views plays no part.
    const uint64_t count = accessor.sparse_count;
    if (!fits(accessor.sparse_index_offset, count * index_bytes, document->views[accessor.sparse_index_view].size) ||
        !fits(accessor.sparse_value_offset, count * accessor.element_bytes, document->views[accessor.sparse_value_view].size)) {
        return invalid(error, "accessor %u: sparse lists past their buffer views", i);
    }
    const uint8_t* indexes = view_data(document, accessor.sparse_index_view) + accessor.sparse_index_offset;
    uint64_t previous = 0;
    for (uint64_t s = 0; s < count; s++) {
        const uint32_t index = read_unsigned(indexes + s * index_bytes, accessor.sparse_index_component);
        // Strictly rising order also rules out duplicates, and find_sparse depends on it for its
        // binary search. The bound against accessor.count keeps the unpacking functions from
        // writing past the caller's array. The first entry has no predecessor, hence the s > 0.
        if (index >= accessor.count || (s > 0 && index <= previous)) {
            return invalid(error, "accessor %u: sparse index %u out of range or order", i, index);
        }
        previous = index;
    }
    return true;
}

// Besides checking, this fills in element_bytes and stride, which the readers use without working
// them out again. No accessor may be read before this has run over it.
bool check_accessors(vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    for (uint32_t i = 0; i < document->accessor_count; i++) {
        vesk__gltf_accessor_t& accessor = document->accessors[i];
        const uint32_t bytes = component_bytes(accessor.component);
        if (bytes == 0) return invalid(error, "accessor %u: component type %u", i, accessor.component);
        // Padded columns count towards the size: a 3 x 3 matrix of bytes takes 4 * 3 = 12 bytes,
        // while a vector of three bytes takes 3 * 1 = 3.
        accessor.element_bytes = column_stride(&accessor) * accessor.columns;
        if (accessor.view == vesk__gltf_none) {
            // All zeros: nothing in the file backs the elements, so their number is held to the
            // document's size, as a loader allocates by it.
            accessor.stride = accessor.element_bytes;
            if (accessor.count > document->source_bytes) {
                return invalid(error, "accessor %u: %llu elements without a buffer view", i, (unsigned long long)accessor.count);
            }
        } else {
            if (accessor.view >= document->view_count) return invalid(error, "accessor %u: no buffer view %u", i, accessor.view);
            const vesk__gltf_buffer_view_t& view = document->views[accessor.view];
            // A smaller stride would make neighbouring elements overlap. A stride of 0 passes here
            // and is replaced by the element size just below.
            if (view.stride != 0 && view.stride < accessor.element_bytes) {
                return invalid(error, "accessor %u: stride %u under its %u-byte elements", i, view.stride, accessor.element_bytes);
            }
            accessor.stride = view.stride ? view.stride : accessor.element_bytes;
            if (!elements_fit(accessor.offset, accessor.count, accessor.stride, accessor.element_bytes, view.size)) {
                return invalid(error, "accessor %u: %llu elements at %llu past its buffer view of %llu bytes", i,
                               (unsigned long long)accessor.count, (unsigned long long)accessor.offset,
                               (unsigned long long)view.size);
            }
        }
        // Comes last because check_sparse measures the value list with element_bytes, which is set
        // above. It applies with and without a buffer view, since sparse values can also replace
        // elements that are otherwise zero.
        if (accessor.sparse_count && !check_sparse(document, i, accessor, error)) return false;
    }
    return true;
}

// Settles the references from meshes to primitives and from primitives to attributes, accessors
// and materials, so that the primitive readers can index these arrays directly. Primitives are
// walked on their own, which also covers any that no mesh refers to.
bool check_meshes(const vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    for (uint32_t m = 0; m < document->mesh_count; m++) {
        const vesk__gltf_mesh_t& mesh = document->meshes[m];
        if (!fits(mesh.first_primitive, mesh.primitive_count, document->primitive_count)) {
            return invalid(error, "mesh %u: primitives out of range", m);
        }
    }
    for (uint32_t p = 0; p < document->primitive_count; p++) {
        const vesk__gltf_primitive_t& primitive = document->primitives[p];
        if (!fits(primitive.first_attribute, primitive.attribute_count, document->attribute_count)) {
            return invalid(error, "primitive %u: attributes out of range", p);
        }
        if (primitive.material != vesk__gltf_none && primitive.material >= document->material_count) {
            return invalid(error, "primitive %u: no material %u", p, primitive.material);
        }
        if (primitive.mode > vesk__gltf_mode_triangle_fan) return invalid(error, "primitive %u: mode %u", p, primitive.mode);
        if (primitive.indices != vesk__gltf_none) {
            if (primitive.indices >= document->accessor_count) return invalid(error, "primitive %u: no accessor %u", p, primitive.indices);
            const vesk__gltf_accessor_t& indices = document->accessors[primitive.indices];
            if (indices.rows != 1 || indices.columns != 1 || !is_unsigned_integer(indices.component)) {
                return invalid(error, "primitive %u: indexes are not unsigned integer scalars", p);
            }
        }
        // Every attribute holds one element per vertex.
        uint64_t vertex_count = 0;
        for (uint32_t a = 0; a < primitive.attribute_count; a++) {
            const uint32_t accessor = document->attributes[primitive.first_attribute + a].accessor;
            if (accessor >= document->accessor_count) return invalid(error, "primitive %u: no accessor %u", p, accessor);
            const uint64_t count = document->accessors[accessor].count;
            // The first attribute sets the count and the others must match it.
            // vesk__gltf_read_primitive_vertices relies on this: it sizes its work by the
            // positions, yet unpacks each of the other accessors in full into the same array.
            if (a > 0 && count != vertex_count) return invalid(error, "primitive %u: attributes of %llu and %llu elements", p,
                                                                (unsigned long long)vertex_count, (unsigned long long)count);
            vertex_count = count;
        }
    }
    return true;
}

// Node references, one parent at most, and the world matrices: a walk from every root down its
// children, parents first. A node the walk does not reach is on a cycle.
bool check_nodes(vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    const uint32_t node_count = document->node_count;
    for (uint32_t n = 0; n < node_count; n++) {
        vesk__gltf_node_t& node = document->nodes[n];
        if (node.mesh != vesk__gltf_none && node.mesh >= document->mesh_count) return invalid(error, "node %u: no mesh %u", n, node.mesh);
        if (!fits(node.first_child, node.child_count, document->child_count)) return invalid(error, "node %u: children out of range", n);
        for (uint32_t c = 0; c < node.child_count; c++) {
            const uint32_t child = document->children[node.first_child + c];
            if (child >= node_count) return invalid(error, "node %u: no child node %u", n, child);
            // The import must leave parent at vesk__gltf_none, since that is how a first parent is
            // told from a second. A child listed twice under the same node is refused here as
            // well.
            if (document->nodes[child].parent != vesk__gltf_none) return invalid(error, "node %u has two parents", child);
            document->nodes[child].parent = n;
        }
    }
    // One slot per node is enough. A node has at most one parent and is listed at most once, so it
    // is pushed at most once during the whole walk. An explicit stack also keeps a very long chain
    // of nodes from using up the call stack.
    uint32_t* stack = (uint32_t*)malloc((node_count ? node_count : 1) * sizeof(uint32_t));
    if (!stack) {
        vesk__gltf_set_error(error, vesk__gltf_out_of_memory, "out of memory");
        return false;
    }
    uint32_t reached = 0;
    for (uint32_t root = 0; root < node_count; root++) {
        if (document->nodes[root].parent != vesk__gltf_none) continue;
        uint32_t depth = 0;
        stack[depth++] = root;
        document->nodes[root].world = document->nodes[root].local;
        while (depth > 0) {
            const vesk__gltf_node_t& node = document->nodes[stack[--depth]];
            reached++;
            for (uint32_t c = 0; c < node.child_count; c++) {
                vesk__gltf_node_t& child = document->nodes[document->children[node.first_child + c]];
                // The child's world matrix is computed as it is pushed, so it is already final
                // when the child is popped and passed on to its own children. Siblings may be
                // visited in any order.
                child.world = vesk_MatrixTransform(&node.world, &child.local);
                stack[depth++] = document->children[node.first_child + c];
            }
        }
    }
    free(stack);
    // Nodes on a cycle all have a parent, so no root leads to them. If node 0 is a root and nodes
    // 1 and 2 are each other's child, reached ends at 1 of 3. A node that lists itself as its
    // child is caught in the same way.
    if (reached != node_count) return invalid(error, "the node hierarchy has a cycle");
    return true;
}

// Resolves references once, so that later code need not follow them: an image in a buffer view
// gets its bytes and size, and a material gets the image behind its base colour texture. It uses
// view_data and therefore needs check_views to have passed.
bool check_materials(vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    for (uint32_t i = 0; i < document->image_count; i++) {
        vesk__gltf_image_t& image = document->images[i];
        if (image.view == vesk__gltf_none) continue;
        if (image.view >= document->view_count) return invalid(error, "image %u: no buffer view %u", i, image.view);
        image.bytes = view_data(document, image.view);
        image.size = document->views[image.view].size;
    }
    for (uint32_t t = 0; t < document->texture_count; t++) {
        const uint32_t image = document->texture_images[t];
        if (image != vesk__gltf_none && image >= document->image_count) return invalid(error, "texture %u: no image %u", t, image);
    }
    for (uint32_t m = 0; m < document->material_count; m++) {
        vesk__gltf_material_t& material = document->materials[m];
        if (material.base_color_texture == vesk__gltf_none) continue;
        if (material.base_color_texture >= document->texture_count) {
            return invalid(error, "material %u: no texture %u", m, material.base_color_texture);
        }
        // A texture may have no image, so the result can still be vesk__gltf_none even though the
        // material names a texture.
        material.base_color_image = document->texture_images[material.base_color_texture];
    }
    return true;
}

// The order matters: views are settled before accessors and images read through them, and
// accessors before meshes compare their counts. The chain stops at the first failure, so the error
// describes that one and is not overwritten by a later check.
bool check_document(vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    return check_views(document, error) && check_accessors(document, error) && check_meshes(document, error) &&
           check_nodes(document, error) && check_materials(document, error);
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Node matrices
//-------------------------------------------------------------------------------------------------

vesk_matrix4 vesk__gltf_trs_matrix(const double translation[3], const double rotation[4], const double scale[3]) {
    // The quaternion comes as x, y, z, w and is used as given, so it has to be of unit length for
    // a pure rotation. With z = w = 0.7071, a quarter turn about z, column 0 becomes about (0, 1,
    // 0): the x axis turns into the y axis.
    const double x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
    const double r[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)}, // column 0
        {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)}, // column 1
        {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}, // column 2
    };
    vesk_matrix4 m;
    for (int c = 0; c < 3; c++) {
        // Each whole column is multiplied by its own axis scale, which means scaling happens
        // first, then the rotation, then the translation held in the fourth column. The arithmetic
        // stays in double until the final casts.
        m.v[c] = {(float)(r[c][0] * scale[c]), (float)(r[c][1] * scale[c]), (float)(r[c][2] * scale[c]), 0.0f};
    }
    m.v[3] = {(float)translation[0], (float)translation[1], (float)translation[2], 1.0f};
    return m;
}

namespace {

vesk_vec3 column3(const vesk_matrix4* m, int c) { return {m->v[c].x, m->v[c].y, m->v[c].z}; }

// A vector of nearly zero length is returned as it is, since dividing by that length would give
// infinities or NaN. Callers can therefore receive a result that is not of unit length.
vesk_vec3 normalise_if_long(vesk_vec3 v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-8f ? vesk_Vec3Set(v.x / length, v.y / length, v.z / length) : v;
}

} // namespace

// The 1 in w makes the translation count. The extra scale is applied after the matrix and so also
// stretches the translation; the resulting w is dropped, which suits matrices without a
// projection.
vesk_vec3 vesk__gltf_transform_point(const vesk_matrix4* m, vesk_vec3 p, float scale) {
    const vesk_vec4 q = vesk_MatrixTransformVector(m, vesk_Vec4Set(p.x, p.y, p.z, 1.0f));
    return vesk_Vec3Set(q.x * scale, q.y * scale, q.z * scale);
}

// With w at 0 the translation has no effect. The result is brought to unit length, so any scaling
// in the matrix changes its direction at most.
vesk_vec3 vesk__gltf_transform_direction(const vesk_matrix4* m, vesk_vec3 d) {
    const vesk_vec4 q = vesk_MatrixTransformVector(m, vesk_Vec4Set(d.x, d.y, d.z, 0.0f));
    return normalise_if_long(vesk_Vec3Set(q.x, q.y, q.z));
}

namespace {

// The matrix normals transform by: the cofactor matrix of m's upper 3 x 3 A (columns a1 x a2,
// a2 x a0, a0 x a1) is det(A) times A's inverse transpose, and it stays defined for a flattening
// (singular) matrix. Times the determinant's sign, so a mirroring matrix keeps normals facing out.
struct normal_matrix_t {
    vesk_vec3 c0, c1, c2;
};

normal_matrix_t normal_matrix(const vesk_matrix4* m) {
    const vesk_vec3 a0 = column3(m, 0), a1 = column3(m, 1), a2 = column3(m, 2);
    normal_matrix_t nm = {vesk_CrossProduct(a1, a2), vesk_CrossProduct(a2, a0), vesk_CrossProduct(a0, a1)};
    // a0 . (a1 x a2) is the determinant. For a scale of (2, 1, 1) the columns are (1, 0, 0), (0,
    // 2, 0) and (0, 0, 2), so a normal along (1, 1, 0) turns towards (1, 2, 0), still
    // perpendicular to the stretched surface. A mirror in x has determinant -1 and gets all three
    // columns flipped.
    if (vesk_DotProduct3(a0, nm.c0) < 0.0f) nm = {vesk_FlipVec3(nm.c0), vesk_FlipVec3(nm.c1), vesk_FlipVec3(nm.c2)};
    return nm;
}

vesk_vec3 apply_normal_matrix(const normal_matrix_t& nm, vesk_vec3 n) {
    return normalise_if_long({nm.c0.x * n.x + nm.c1.x * n.y + nm.c2.x * n.z, nm.c0.y * n.x + nm.c1.y * n.y + nm.c2.y * n.z,
                              nm.c0.z * n.x + nm.c1.z * n.y + nm.c2.z * n.z});
}

} // namespace

// Builds the normal matrix anew on each call. For many normals under one matrix, build it once and
// use apply_normal_matrix, as the vertex reader does.
vesk_vec3 vesk__gltf_transform_normal(const vesk_matrix4* m, vesk_vec3 n) { return apply_normal_matrix(normal_matrix(m), n); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Accessor reads
//-------------------------------------------------------------------------------------------------

namespace {

// One component as a float: normalised integers to 0..1 or -1..1 (the signed ones clamped at -1, as
// glTF maps them), other integers as they are.
template <uint32_t Component>
inline float component_float(const uint8_t* p, bool normalized) {
    if constexpr (Component == vesk__gltf_component_float) {
        float v;
        memcpy(&v, p, 4);
        return v;
    } else if constexpr (Component == vesk__gltf_component_unsigned_byte) {
        return normalized ? p[0] / 255.0f : (float)p[0];
    } else if constexpr (Component == vesk__gltf_component_byte) {
        const int8_t v = (int8_t)p[0];
        // The signed range has one more value below zero than above: -128 / 127 is about -1.008
        // and is clamped to -1, while 127 gives exactly 1. Shorts behave likewise with -32768 /
        // 32767.
        return normalized ? fmaxf(v / 127.0f, -1.0f) : (float)v;
    } else if constexpr (Component == vesk__gltf_component_unsigned_short) {
        uint16_t v;
        memcpy(&v, p, 2);
        return normalized ? v / 65535.0f : (float)v;
    } else if constexpr (Component == vesk__gltf_component_short) {
        int16_t v;
        memcpy(&v, p, 2);
        return normalized ? fmaxf(v / 32767.0f, -1.0f) : (float)v;
    } else {
        uint32_t v;
        memcpy(&v, p, 4);
        // 32-bit values are converted without looking at the normalised flag. A float holds whole
        // numbers exactly up to 2^24, so larger ones may be rounded; index lists are read as
        // integers elsewhere for that reason among others.
        return (float)v;
    }
}

// The first `n` components of the element at `p` (matrices column by column); zeros for a null p.
template <uint32_t Component>
inline void decode_element(const vesk__gltf_accessor_t* accessor, const uint8_t* p, float* out, uint32_t n) {
    if (!p) {
        for (uint32_t k = 0; k < n; k++) out[k] = 0.0f;
        return;
    }
    constexpr uint32_t bytes = Component == vesk__gltf_component_byte || Component == vesk__gltf_component_unsigned_byte ? 1
                               : Component == vesk__gltf_component_short || Component == vesk__gltf_component_unsigned_short ? 2
                                                                                                                            : 4;
    // Vectors and scalars are packed without padding, so they can skip the division and remainder
    // that the matrix path needs for each component.
    if (accessor->columns == 1) {
        for (uint32_t k = 0; k < n; k++) out[k] = component_float<Component>(p + k * bytes, accessor->normalized);
        return;
    }
    const uint32_t stride = column_stride(accessor);
    for (uint32_t k = 0; k < n; k++) {
        // k / rows picks the column and k % rows the row in it. In a 3 x 3 matrix of bytes with
        // columns 4 bytes apart, k = 4 is column 1, row 1 and sits at byte 1 * 4 + 1 = 5. The
        // output has no such gaps.
        out[k] = component_float<Component>(p + (k / accessor->rows) * stride + (k % accessor->rows) * bytes, accessor->normalized);
    }
}

// The sparse position that substitutes element `index`, or vesk__gltf_none.
uint32_t find_sparse(const vesk__gltf_document_t* document, const vesk__gltf_accessor_t* accessor, uint64_t index) {
    const uint8_t* indexes = view_data(document, accessor->sparse_index_view) + accessor->sparse_index_offset;
    const uint32_t bytes = component_bytes(accessor->sparse_index_component);
    uint32_t low = 0, high = accessor->sparse_count;
    // A binary search over the range from low up to but not including high, valid because
    // check_sparse demands strictly rising indexes. In 2, 5, 9 a search for 5 hits position 1 at
    // once; a search for 4 narrows to nothing and reports vesk__gltf_none.
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const uint32_t value = read_unsigned(indexes + (uint64_t)middle * bytes, accessor->sparse_index_component);
        if (value == index) return middle;
        if (value < index) low = middle + 1;
        else high = middle;
    }
    return vesk__gltf_none;
}

const uint8_t* sparse_values(const vesk__gltf_document_t* document, const vesk__gltf_accessor_t* accessor) {
    return view_data(document, accessor->sparse_value_view) + accessor->sparse_value_offset;
}

// Where element `index` is read from after sparse substitution; null for a zero element.
const uint8_t* element_source(const vesk__gltf_document_t* document, const vesk__gltf_accessor_t* accessor, uint64_t index) {
    // Sparse values take precedence over the buffer view, so they are looked up first. Each lookup
    // is a search, so reading a whole sparse accessor goes through the unpack functions, which
    // walk the list once instead.
    if (accessor->sparse_count) {
        const uint32_t s = find_sparse(document, accessor, index);
        if (s != vesk__gltf_none) return sparse_values(document, accessor) + (uint64_t)s * accessor->element_bytes;
    }
    if (accessor->view == vesk__gltf_none) return nullptr;
    // The index is not tested here; the public readers compare it with the accessor's count before
    // calling.
    return view_data(document, accessor->view) + accessor->offset + index * accessor->stride;
}

// Every element into out, `out_stride` floats apart, `n` components each; sparse values afterwards.
template <uint32_t Component>
void unpack_typed(const vesk__gltf_document_t* document, const vesk__gltf_accessor_t* accessor, float* out, uint32_t out_stride,
                  uint32_t n) {
    const uint8_t* dense = accessor->view == vesk__gltf_none ? nullptr : view_data(document, accessor->view) + accessor->offset;
    // Elements that have a sparse replacement are first written with their dense value, or zeros
    // without a view, and then overwritten below. The order of the two passes must stay as it is.
    for (uint64_t i = 0; i < accessor->count; i++) {
        decode_element<Component>(accessor, dense ? dense + i * accessor->stride : nullptr, out + i * out_stride, n);
    }
    if (!accessor->sparse_count) return;
    const uint8_t* indexes = view_data(document, accessor->sparse_index_view) + accessor->sparse_index_offset;
    const uint32_t index_bytes = component_bytes(accessor->sparse_index_component);
    const uint8_t* values = sparse_values(document, accessor);
    for (uint64_t s = 0; s < accessor->sparse_count; s++) {
        const uint32_t index = read_unsigned(indexes + s * index_bytes, accessor->sparse_index_component);
        decode_element<Component>(accessor, values + s * accessor->element_bytes, out + (uint64_t)index * out_stride, n);
    }
}

void unpack_strided(const vesk__gltf_document_t* document, const vesk__gltf_accessor_t* accessor, float* out, uint32_t out_stride,
                    uint32_t max_components) {
    // The smaller of the two counts is written and the rest of each output element is left alone.
    // Reading a three-component colour into four floats thus keeps whatever the caller put in the
    // fourth.
    const uint32_t n = vesk__gltf_accessor_components(accessor) < max_components ? vesk__gltf_accessor_components(accessor)
                                                                                 : max_components;
    // The component type is chosen once per accessor, so the loops inside unpack_typed are
    // compiled for one type and carry no switch per component.
    switch (accessor->component) {
        case vesk__gltf_component_float: unpack_typed<vesk__gltf_component_float>(document, accessor, out, out_stride, n); break;
        case vesk__gltf_component_unsigned_byte: unpack_typed<vesk__gltf_component_unsigned_byte>(document, accessor, out, out_stride, n); break;
        case vesk__gltf_component_byte: unpack_typed<vesk__gltf_component_byte>(document, accessor, out, out_stride, n); break;
        case vesk__gltf_component_unsigned_short: unpack_typed<vesk__gltf_component_unsigned_short>(document, accessor, out, out_stride, n); break;
        case vesk__gltf_component_short: unpack_typed<vesk__gltf_component_short>(document, accessor, out, out_stride, n); break;
        default: unpack_typed<vesk__gltf_component_unsigned_int>(document, accessor, out, out_stride, n); break;
    }
}

bool is_index_list(const vesk__gltf_accessor_t* accessor) {
    return accessor->rows == 1 && accessor->columns == 1 && is_unsigned_integer(accessor->component);
}

} // namespace

uint32_t vesk__gltf_accessor_components(const vesk__gltf_accessor_t* accessor) { return accessor->rows * accessor->columns; }

bool vesk__gltf_read_float(const vesk__gltf_document_t* document, uint32_t accessor_index, uint64_t index, float* out,
                           uint32_t out_count) {
    // Both indexes are checked here and a bad one returns false without touching out. When the
    // accessor has fewer components than out_count, the remaining floats are also left untouched,
    // though the result is true.
    if (accessor_index >= document->accessor_count) return false;
    const vesk__gltf_accessor_t* accessor = &document->accessors[accessor_index];
    if (index >= accessor->count) return false;
    const uint32_t n = vesk__gltf_accessor_components(accessor) < out_count ? vesk__gltf_accessor_components(accessor) : out_count;
    const uint8_t* p = element_source(document, accessor, index);
    switch (accessor->component) {
        case vesk__gltf_component_float: decode_element<vesk__gltf_component_float>(accessor, p, out, n); break;
        case vesk__gltf_component_unsigned_byte: decode_element<vesk__gltf_component_unsigned_byte>(accessor, p, out, n); break;
        case vesk__gltf_component_byte: decode_element<vesk__gltf_component_byte>(accessor, p, out, n); break;
        case vesk__gltf_component_unsigned_short: decode_element<vesk__gltf_component_unsigned_short>(accessor, p, out, n); break;
        case vesk__gltf_component_short: decode_element<vesk__gltf_component_short>(accessor, p, out, n); break;
        default: decode_element<vesk__gltf_component_unsigned_int>(accessor, p, out, n); break;
    }
    return true;
}

bool vesk__gltf_read_index(const vesk__gltf_document_t* document, uint32_t accessor_index, uint64_t index, uint32_t* out) {
    if (accessor_index >= document->accessor_count) return false;
    const vesk__gltf_accessor_t* accessor = &document->accessors[accessor_index];
    if (!is_index_list(accessor) || index >= accessor->count) return false;
    // The source is null for an element with neither a sparse value nor a buffer view, and it then
    // reads as index 0, in line with the zeros of the float reader.
    const uint8_t* p = element_source(document, accessor, index);
    *out = p ? read_unsigned(p, accessor->component) : 0;
    return true;
}

// Writes elements out_components floats apart, so out needs room for count * out_components
// floats. Components the accessor lacks are not filled in, and an accessor without elements
// succeeds without touching out.
bool vesk__gltf_unpack_floats(const vesk__gltf_document_t* document, uint32_t accessor, float* out, uint32_t out_components) {
    if (accessor >= document->accessor_count || out_components == 0) return false;
    if (document->accessors[accessor].count == 0) return true;
    unpack_strided(document, &document->accessors[accessor], out, out_components, out_components);
    return true;
}

bool vesk__gltf_unpack_indexes(const vesk__gltf_document_t* document, uint32_t accessor_index, uint32_t* out) {
    if (accessor_index >= document->accessor_count) return false;
    const vesk__gltf_accessor_t* accessor = &document->accessors[accessor_index];
    if (!is_index_list(accessor)) return false;
    if (accessor->count == 0) return true;
    const uint8_t* dense = accessor->view == vesk__gltf_none ? nullptr : view_data(document, accessor->view) + accessor->offset;
    const uint32_t component = accessor->component;
    if (!dense) {
        // Without a buffer view the base values are zeros, which the sparse pass below may then
        // replace. The count is bounded by the document's size in check_accessors.
        memset(out, 0, accessor->count * sizeof(uint32_t));
    } else if (component == vesk__gltf_component_unsigned_short) {
        // The type is fixed outside the loop, and passing it as a constant lets read_unsigned
        // shrink to a single load once inlined. The last branch can only be unsigned bytes, as
        // is_index_list has ruled out everything else.
        for (uint64_t i = 0; i < accessor->count; i++) out[i] = read_unsigned(dense + i * accessor->stride, vesk__gltf_component_unsigned_short);
    } else if (component == vesk__gltf_component_unsigned_int) {
        for (uint64_t i = 0; i < accessor->count; i++) out[i] = read_unsigned(dense + i * accessor->stride, vesk__gltf_component_unsigned_int);
    } else {
        for (uint64_t i = 0; i < accessor->count; i++) out[i] = dense[i * accessor->stride];
    }
    if (accessor->sparse_count) {
        const uint8_t* indexes = view_data(document, accessor->sparse_index_view) + accessor->sparse_index_offset;
        const uint32_t index_bytes = component_bytes(accessor->sparse_index_component);
        const uint8_t* values = sparse_values(document, accessor);
        for (uint64_t s = 0; s < accessor->sparse_count; s++) {
            const uint32_t index = read_unsigned(indexes + s * index_bytes, accessor->sparse_index_component);
            // Replacement values have the accessor's own component type and lie element_bytes
            // apart, whatever the type of the index list that says where they belong.
            out[index] = read_unsigned(values + s * accessor->element_bytes, component);
        }
    }
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Primitives and materials
//-------------------------------------------------------------------------------------------------

static_assert(sizeof(vesk__gltf_vertex_t) == 16 * sizeof(float), "a glTF vertex is 16 packed floats");
// The vertex reader treats an array of vertices as plain floats with a step of 16 and starts at
// the first member of each field. A moved or padded field would send attributes into the wrong
// place, so the layout is pinned at compile time.
static_assert(offsetof(vesk__gltf_vertex_t, normal) == 12 && offsetof(vesk__gltf_vertex_t, uv) == 24 &&
                  offsetof(vesk__gltf_vertex_t, tangent) == 32 && offsetof(vesk__gltf_vertex_t, color) == 48,
              "glTF vertex layout");

// An exact match on kind and set wins. Otherwise the accessor of the highest set of that kind is
// returned: asked for set 1 when sets 0 and 2 exist, it gives set 2. vesk__gltf_none means the
// kind is absent altogether, or the primitive is out of range.
uint32_t vesk__gltf_find_attribute(const vesk__gltf_document_t* document, uint32_t primitive, uint32_t kind, uint32_t set) {
    if (primitive >= document->primitive_count) return vesk__gltf_none;
    const vesk__gltf_primitive_t& p = document->primitives[primitive];
    uint32_t found = vesk__gltf_none, found_set = 0;
    for (uint32_t a = 0; a < p.attribute_count; a++) {
        const vesk__gltf_attribute_t& attribute = document->attributes[p.first_attribute + a];
        if (attribute.kind != kind) continue;
        if (attribute.set == set) return attribute.accessor;
        if (found == vesk__gltf_none || attribute.set > found_set) found = attribute.accessor, found_set = attribute.set;
    }
    return found;
}

uint64_t vesk__gltf_primitive_vertex_count(const vesk__gltf_document_t* document, uint32_t primitive) {
    const uint32_t position = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_position, 0);
    // A primitive without positions counts as having no vertices. The accessor index needs no
    // test, since check_meshes has verified it.
    return position == vesk__gltf_none ? 0 : document->accessors[position].count;
}

// The caller supplies room for vesk__gltf_primitive_vertex_count vertices, and world must not be
// null once there are any. False means there are no positions or no such primitive; zero vertices
// is a success that writes nothing.
bool vesk__gltf_read_primitive_vertices(const vesk__gltf_document_t* document, uint32_t primitive, const vesk_matrix4* world,
                                        float scale, vesk__gltf_vertex_t* out) {
    const uint32_t position = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_position, 0);
    if (position == vesk__gltf_none) return false;
    const vesk__gltf_primitive_t& p = document->primitives[primitive];
    const vesk__gltf_material_t* material = p.material == vesk__gltf_none ? nullptr : &document->materials[p.material];
    const uint32_t normal = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_normal, 0);
    const uint32_t tangent = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_tangent, 0);
    const uint32_t uv = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_texcoord,
                                                  material ? material->base_color_texcoord : 0);
    const uint32_t color = vesk__gltf_find_attribute(document, primitive, vesk__gltf_attribute_color, 0);
    const uint64_t count = document->accessors[position].count;
    if (count == 0) return true;

    // Defaults first, then each attribute the primitive has over them (all have `count` elements).
    const vesk_vec4 base_color = color != vesk__gltf_none || !material ? vesk_Vec4Set1(1.0f) : material->base_color_factor;
    // The defaults have to be written before unpacking, because unpack_strided fills only the
    // components an accessor has. With a colour attribute the base is 1 throughout, so
    // three-component colours end with a fourth value of 1; without one, the material's factor
    // becomes the colour of each vertex.
    for (uint64_t i = 0; i < count; i++) {
        out[i] = {};
        out[i].normal = vesk_Vec3Set(0.0f, 0.0f, 1.0f);
        out[i].color = base_color;
    }
    const uint32_t stride = sizeof(vesk__gltf_vertex_t) / sizeof(float);
    unpack_strided(document, &document->accessors[position], &out->position.x, stride, 3);
    if (normal != vesk__gltf_none) unpack_strided(document, &document->accessors[normal], &out->normal.x, stride, 3);
    if (tangent != vesk__gltf_none) unpack_strided(document, &document->accessors[tangent], &out->tangent.x, stride, 4);
    if (uv != vesk__gltf_none) unpack_strided(document, &document->accessors[uv], &out->uv.x, stride, 2);
    if (color != vesk__gltf_none) unpack_strided(document, &document->accessors[color], &out->color.x, stride, 4);

    // Computed once for all vertices, since it depends on the matrix alone. Normals and tangents
    // take no part in the extra scale, as they are reduced to directions anyway.
    const normal_matrix_t normals = normal_matrix(world);
    for (uint64_t i = 0; i < count; i++) {
        vesk__gltf_vertex_t& v = out[i];
        v.position = vesk__gltf_transform_point(world, v.position, scale);
        // Missing normals keep the default (0, 0, 1) exactly; without this test the default would
        // be turned by the node's matrix.
        if (normal != vesk__gltf_none) v.normal = apply_normal_matrix(normals, v.normal);
        if (tangent != vesk__gltf_none) {
            const vesk_vec3 t = vesk__gltf_transform_direction(world, vesk_Vec3Set(v.tangent.x, v.tangent.y, v.tangent.z));
            // The tangent's w is not part of its direction but, in glTF, the sign of the
            // bitangent, so it is carried over untouched.
            v.tangent = vesk_Vec4Set(t.x, t.y, t.z, v.tangent.w);
        }
    }
    return true;
}

// A primitive without an index accessor reports 0, the same as one with an empty accessor.
// vesk__gltf_read_primitive_indexes tells them apart: it returns false for the first.
uint64_t vesk__gltf_primitive_index_count(const vesk__gltf_document_t* document, uint32_t primitive) {
    if (primitive >= document->primitive_count) return 0;
    const uint32_t indices = document->primitives[primitive].indices;
    return indices == vesk__gltf_none ? 0 : document->accessors[indices].count;
}

// Unpacks the indexes and adds base to each, so that several primitives can share one vertex
// array. out needs room for vesk__gltf_primitive_index_count values. After a false result its
// contents must be discarded, since some entries may already be shifted.
bool vesk__gltf_read_primitive_indexes(const vesk__gltf_document_t* document, uint32_t primitive, uint32_t base, uint32_t* out) {
    if (primitive >= document->primitive_count || document->primitives[primitive].indices == vesk__gltf_none) return false;
    const uint32_t indices = document->primitives[primitive].indices;
    if (!vesk__gltf_unpack_indexes(document, indices, out)) return false;
    const uint64_t vertex_count = vesk__gltf_primitive_vertex_count(document, primitive);
    const uint64_t count = document->accessors[indices].count;
    // The highest index that can take base without wrapping. With base 4294967290 it is 5: index 5
    // becomes 4294967295, while 6 would come out as 0 and is refused.
    const uint32_t largest = UINT32_MAX - base;
    for (uint64_t i = 0; i < count; i++) {
        // Both tests use the index before base is added. A primitive without positions has a
        // vertex count of 0, so any index at all is refused.
        if (out[i] >= vertex_count || out[i] > largest) return false;
        out[i] += base;
    }
    return true;
}

// One more slot is added as soon as a single primitive lacks a material: 3 materials and one bare
// primitive give 4 slots, numbered 0 to 3. A document without materials has one slot, even if it
// has no primitives either.
uint32_t vesk__gltf_material_slot_count(const vesk__gltf_document_t* document) {
    if (document->material_count == 0) return 1;
    for (uint32_t p = 0; p < document->primitive_count; p++) {
        if (document->primitives[p].material == vesk__gltf_none) return document->material_count + 1;
    }
    return document->material_count;
}

// Has to agree with vesk__gltf_material_slot_count: materials keep their own numbers, and
// primitives without one share the number after the last. For a valid primitive the result is
// therefore below that count.
uint32_t vesk__gltf_material_slot(const vesk__gltf_document_t* document, uint32_t primitive) {
    if (primitive >= document->primitive_count) return 0;
    const uint32_t material = document->primitives[primitive].material;
    if (material != vesk__gltf_none) return material;
    return document->material_count; // the extra slot; 0 when the file has no materials
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Images
//-------------------------------------------------------------------------------------------------

uint8_t* vesk__gltf_decode_image(const vesk__gltf_document_t* document, uint32_t image_index, uint32_t* width, uint32_t* height) {
    if (image_index >= document->image_count) return nullptr;
    const vesk__gltf_image_t& image = document->images[image_index];
    // stb_image takes the length as an int, so larger images are refused before the cast could
    // change their size. Missing bytes also end here, for example when an image's data was never
    // loaded.
    if (!image.bytes || image.size == 0 || image.size > (uint64_t)INT32_MAX) return nullptr;
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(image.bytes, (int)image.size, &w, &h, &channels)) return nullptr;
    // The dimensions are read from the header first so that an oversized image is turned away
    // before memory for its pixels is requested. The product is formed in 64 bits because two
    // large ints could overflow.
    if (w <= 0 || h <= 0 || (uint64_t)w * (uint64_t)h > vesk__gltf_max_image_pixels) return nullptr;
    // Asking for 4 channels gives RGBA whatever the file stores, so the result is w * h * 4 bytes.
    // The variable channels receives the stored number and is not used further.
    uint8_t* pixels = stbi_load_from_memory(image.bytes, (int)image.size, &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    // The pixels come from stb_image and now belong to the caller, who gives them back through
    // vesk__gltf_free_pixels. Width and height are set on this path alone; after a null result
    // they hold what they held before.
    return pixels;
}

// Pairs with vesk__gltf_decode_image and keeps callers from having to know which allocator
// stb_image uses. Null is accepted, so the result of a failed decode can be passed in.
void vesk__gltf_free_pixels(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}
