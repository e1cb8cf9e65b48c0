// tinygltf glue: file callbacks confined to the document's folder, an image callback that decodes
// nothing, and the copy of tinygltf's model into the document's plain records. Compiled with
// exceptions (see gltf_import.h); nothing thrown leaves vesk__gltf_import.
//
// Index:
//   [SECTION] File callbacks
//   [SECTION] Image callback
//   [SECTION] Copying the model
//   [SECTION] Import

#include "assets/gltf_import.h"
#include "assets/gltf_refusal_reasons.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <exception>
#include <new>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace {

// A negative index other than -1 in the file: past every array, so the document check refuses it.
constexpr uint32_t kBadIndex = 0xFFFFFFFE;

// Unsigned record fields cannot hold a negative, so -1 becomes the document's own "none" mark and
// any other negative becomes kBadIndex: -1 gives vesk__gltf_none, -7 gives 0xFFFFFFFE, 3 stays 3.
// No upper bound is checked here.
uint32_t to_index(int value) {
    if (value == -1) return vesk__gltf_none;
    if (value < 0) return kBadIndex;
    return (uint32_t)value;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] File callbacks
//-------------------------------------------------------------------------------------------------

// What the file callbacks may reach, and what they read.
struct FileScope {
    // Stays false when the import has no base folder, and then inside_scope refuses every path.
    bool files_allowed = false;
    std::string prefix;          // the document's folder with a trailing '/'
    // Grows by the size of each successful read, so a file read twice counts twice; the import
    // stores the total as the document's source_bytes.
    uint64_t bytes_read = 0;
    // The callback can only return false with a text, so this flag carries the cause past tinygltf
    // to the import, which turns it into its own status.
    bool too_large = false;      // a file past the size limit was asked for
};

// tinygltf joins the folder and the decoded URI (and also tries "./" + URI); only paths below the
// folder, without ".." components or control characters, are let through.
bool inside_scope(const FileScope* scope, const std::string& path) {
    if (!scope->files_allowed) return false;
    // The <= also refuses the bare folder, so from here on rest holds at least one character.
    if (path.size() <= scope->prefix.size() || path.compare(0, scope->prefix.size(), scope->prefix) != 0) return false;
    const char* rest = path.c_str() + scope->prefix.size();
    // A URI that starts with a slash, joined to the prefix, leaves a second slash here; it is
    // refused rather than taken as an empty component.
    if (rest[0] == '/') return false;
    size_t component_start = 0;
    const size_t length = path.size() - scope->prefix.size();
    // The loop runs one step past the last character so that the final component is tested too,
    // which catches a trailing "..". With prefix "m/" and path "m/a/../b", rest is "a/../b": the
    // slash at i = 4 closes the component that began at 2, its length is 2 and both characters are
    // dots, so the path is refused. A name such as "a..b" passes.
    for (size_t i = 0; i <= length; i++) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up could be negative and fail the
        // control character test below.
        const unsigned char c = (unsigned char)rest[i];
        // The i < length condition spares the string's own terminator. A NUL inside the path is
        // refused, which matters because stat and fopen would stop reading the name there.
        if (i < length && (c < 0x20 || c == 0x7F)) return false;
        if (i == length || c == '/') {
            if (i - component_start == 2 && rest[component_start] == '.' && rest[component_start + 1] == '.') return false;
            component_start = i + 1;
        }
    }
    return true;
}

bool scoped_file_exists(const std::string& path, void* user) {
    const FileScope* scope = (const FileScope*)user;
    struct stat info;
    // The scope test comes first, so a path outside the folder is never looked up on disk.
    // Directories and devices count as absent.
    return inside_scope(scope, path) && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Does no expansion of "~" or variables, so the string that inside_scope judges is the same one
// that gets opened.
std::string keep_path(const std::string& path, void*) { return path; }

// Reads a whole file into out. Each failure adds a short cause to err, which tinygltf may pass on
// in the text that refused() later draws from.
bool scoped_read_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    FileScope* scope = (FileScope*)user;
    if (!inside_scope(scope, path)) {
        if (err) *err += "outside the document's folder";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        if (err) *err += "cannot open";
        return false;
    }
    struct stat info;
    // Asks about the open handle rather than the path, so the type and size belong to the very
    // file that is read below. The type test matters because opening a directory for reading can
    // succeed on some systems.
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    // The size is compared before the resize, so an oversized file costs no allocation.
    if (ok && (uint64_t)info.st_size > vesk__gltf_max_file_bytes) {
        scope->too_large = true;
        ok = false;
    }
    if (ok) {
        out->resize((size_t)info.st_size);
        // An empty file is a success without a read. A short read, for instance when the file
        // shrank after fstat, is a failure rather than a partly filled buffer.
        ok = out->empty() || fread(out->data(), 1, out->size(), file) == out->size();
    }
    fclose(file);
    if (!ok) {
        if (err) *err += scope->too_large ? "too large" : "cannot read";
        return false;
    }
    scope->bytes_read += out->size();
    return true;
}

// The callback table has a slot for writing, and this fills it with a function that fails and
// leaves the disk untouched.
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not supported";
    return false;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Image callback
//-------------------------------------------------------------------------------------------------

// tinygltf calls this for every image. A data-URI image (neither a buffer view nor an external URI)
// keeps its encoded bytes, since tinygltf drops the URI; buffer-view images are read from the view
// once it is checked, and external images are only named.
bool keep_encoded_image(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                        const unsigned char* bytes, int size, void*) {
    // All four conditions are needed: a view or a URI means the bytes can be found again later,
    // and a null or empty block leaves nothing to keep. copy_materials tests image->image for
    // emptiness to learn whether this branch ran.
    if (image->bufferView == -1 && image->uri.empty() && bytes && size > 0) {
        image->image.assign(bytes, bytes + size);
        // Marks the contents of image->image as encoded file bytes, not decoded pixels.
        image->as_is = true;
    }
    // Succeeds even when nothing was kept, because a false here would make tinygltf report the
    // image as failed.
    return true;
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Copying the model
//-------------------------------------------------------------------------------------------------

template <typename T>
T* allocate_array(size_t count) {
    T* array = (T*)calloc(count ? count : 1, sizeof(T));
    if (!array) throw std::bad_alloc();
    return array;
}

char* copy_string(const std::string& text) {
    // The extra byte holds the terminator that c_str() supplies, so an empty string yields a
    // one-byte copy and not null.
    char* copy = (char*)malloc(text.size() + 1);
    if (!copy) throw std::bad_alloc();
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The kind and set of an attribute name: "TEXCOORD_1" is (texcoord, 1).
void name_attribute(const std::string& name, vesk__gltf_attribute_t* attribute) {
    struct Named {
        const char* name;
        uint32_t kind;
        bool has_set;
    };
    static const Named kNames[] = {
        {"POSITION", vesk__gltf_attribute_position, false}, {"NORMAL", vesk__gltf_attribute_normal, false},
        {"TANGENT", vesk__gltf_attribute_tangent, false},   {"TEXCOORD_", vesk__gltf_attribute_texcoord, true},
        {"COLOR_", vesk__gltf_attribute_color, true},       {"JOINTS_", vesk__gltf_attribute_joints, true},
        {"WEIGHTS_", vesk__gltf_attribute_weights, true},
    };
    // Set first, so any name that matches no entry below, "_CUSTOM" or a bare "TEXCOORD_" for
    // example, ends as (other, 0).
    attribute->kind = vesk__gltf_attribute_other;
    attribute->set = 0;
    for (const Named& named : kNames) {
        const size_t length = strlen(named.name);
        if (!named.has_set) {
            if (name == named.name) attribute->kind = named.kind;
            continue;
        }
        // Requires one to nine characters after the prefix. Nine digits reach at most 999999999,
        // which fits a uint32_t, so the sum below cannot overflow for a valid name.
        if (name.size() <= length || name.size() > length + 9 || name.compare(0, length, named.name) != 0) continue;
        uint32_t set = 0;
        bool digits = true;
        for (size_t i = length; i < name.size(); i++) {
            if (name[i] < '0' || name[i] > '9') digits = false;
            // "COLOR_12" goes 0, 1, 12. A character that is not a digit makes this wrap, which is
            // well defined for unsigned values, and the digits flag then discards the result.
            set = set * 10 + (uint32_t)(name[i] - '0');
        }
        if (!digits) continue;
        attribute->kind = named.kind;
        attribute->set = set;
        return;
    }
}

// Strictly below kBadIndex, so a valid index can never equal that mark and the casts to uint32_t
// lose nothing.
bool fits_u32(size_t count) { return count < (size_t)kBadIndex; }

// Takes the model by non-const pointer because it empties each buffer as it goes. Every allocation
// is hung on the document at once, so after a failure midway the finished parts are still
// reachable through it.
vesk__gltf_status copy_buffers(tinygltf::Model* model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    document->buffer_count = (uint32_t)model->buffers.size();
    document->buffers = allocate_array<vesk__gltf_buffer_t>(model->buffers.size());
    for (size_t i = 0; i < model->buffers.size(); i++) {
        std::vector<unsigned char>& data = model->buffers[i].data;
        // One byte for an empty buffer, since malloc(0) may return null and would look like a lack
        // of memory.
        uint8_t* copy = (uint8_t*)malloc(data.empty() ? 1 : data.size());
        if (!copy) throw std::bad_alloc();
        if (!data.empty()) memcpy(copy, data.data(), data.size());
        document->buffers[i].data = copy;
        document->buffers[i].size = data.size();
        // clear() would keep the capacity. Swapping with a temporary hands the storage over, and
        // it is released at the end of this statement.
        std::vector<unsigned char>().swap(data); // only one copy of each buffer at a time
    }
    document->view_count = (uint32_t)model->bufferViews.size();
    document->views = allocate_array<vesk__gltf_buffer_view_t>(model->bufferViews.size());
    for (size_t i = 0; i < model->bufferViews.size(); i++) {
        const tinygltf::BufferView& from = model->bufferViews[i];
        vesk__gltf_buffer_view_t& to = document->views[i];
        to.buffer = to_index(from.buffer);
        to.offset = from.byteOffset;
        to.size = from.byteLength;
        // Tested on the full size_t before the narrowing cast, so a huge stride is reported
        // instead of being cut to a small one. A stride of 0 passes through unchanged.
        if (from.byteStride > 0xFFFF) return vesk__gltf_set_error(error, vesk__gltf_invalid, "buffer view %zu: stride %zu", i, from.byteStride);
        to.stride = (uint32_t)from.byteStride;
    }
    return vesk__gltf_ok;
}

vesk__gltf_status copy_accessors(const tinygltf::Model& model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    document->accessor_count = (uint32_t)model.accessors.size();
    document->accessors = allocate_array<vesk__gltf_accessor_t>(model.accessors.size());
    for (size_t i = 0; i < model.accessors.size(); i++) {
        const tinygltf::Accessor& from = model.accessors[i];
        vesk__gltf_accessor_t& to = document->accessors[i];
        to.view = to_index(from.bufferView);
        to.component = (uint32_t)from.componentType;
        to.offset = from.byteOffset;
        to.count = from.count;
        to.normalized = from.normalized;
        // Rows times columns gives the number of components in one element: VEC3 is 3 x 1, MAT3 is
        // 3 x 3 and so 9. Any type not listed ends the import, so both fields are set in every
        // accepted accessor.
        switch (from.type) {
            case TINYGLTF_TYPE_SCALAR: to.rows = 1, to.columns = 1; break;
            case TINYGLTF_TYPE_VEC2: to.rows = 2, to.columns = 1; break;
            case TINYGLTF_TYPE_VEC3: to.rows = 3, to.columns = 1; break;
            case TINYGLTF_TYPE_VEC4: to.rows = 4, to.columns = 1; break;
            case TINYGLTF_TYPE_MAT2: to.rows = 2, to.columns = 2; break;
            case TINYGLTF_TYPE_MAT3: to.rows = 3, to.columns = 3; break;
            case TINYGLTF_TYPE_MAT4: to.rows = 4, to.columns = 4; break;
            default: return vesk__gltf_set_error(error, vesk__gltf_invalid, "accessor %zu: type %d", i, from.type);
        }
        // A dense accessor keeps the zeros from allocate_array, so its sparse_count is 0; a sparse
        // one has at least 1.
        if (!from.sparse.isSparse) continue;
        // These values are signed in this code's eyes and must be tested before the casts: a count
        // of -1 would otherwise become 4294967295.
        if (from.sparse.count < 1 || from.sparse.indices.byteOffset < 0 || from.sparse.values.byteOffset < 0) {
            return vesk__gltf_set_error(error, vesk__gltf_invalid, "accessor %zu: sparse count %d or offsets negative", i,
                                        from.sparse.count);
        }
        to.sparse_count = (uint32_t)from.sparse.count;
        to.sparse_index_view = to_index(from.sparse.indices.bufferView);
        to.sparse_index_offset = (uint64_t)from.sparse.indices.byteOffset;
        to.sparse_index_component = (uint32_t)from.sparse.indices.componentType;
        to.sparse_value_view = to_index(from.sparse.values.bufferView);
        to.sparse_value_offset = (uint64_t)from.sparse.values.byteOffset;
    }
    return vesk__gltf_ok;
}

// Works in two passes: the first counts primitives and attributes over all meshes, the second
// fills one flat array of each. Meshes point into the primitives and primitives into the
// attributes by first index and count. Two meshes with 2 and 1 primitives get first_primitive 0
// and 2.
vesk__gltf_status copy_meshes(const tinygltf::Model& model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    size_t primitive_count = 0, attribute_count = 0;
    for (const tinygltf::Mesh& mesh : model.meshes) {
        primitive_count += mesh.primitives.size();
        for (const tinygltf::Primitive& primitive : mesh.primitives) attribute_count += primitive.attributes.size();
    }
    // copy_model checks the length of each top-level array only; these are sums across meshes and
    // need their own check before the casts.
    if (!fits_u32(primitive_count) || !fits_u32(attribute_count)) {
        return vesk__gltf_set_error(error, vesk__gltf_invalid, "too many primitives or attributes");
    }
    document->mesh_count = (uint32_t)model.meshes.size();
    document->meshes = allocate_array<vesk__gltf_mesh_t>(model.meshes.size());
    document->primitive_count = (uint32_t)primitive_count;
    document->primitives = allocate_array<vesk__gltf_primitive_t>(primitive_count);
    document->attribute_count = (uint32_t)attribute_count;
    document->attributes = allocate_array<vesk__gltf_attribute_t>(attribute_count);
    // Both counters run on across meshes and are never reset. They stay within the arrays because
    // the loops below visit exactly what the first pass counted.
    uint32_t next_primitive = 0, next_attribute = 0;
    for (size_t m = 0; m < model.meshes.size(); m++) {
        document->meshes[m].first_primitive = next_primitive;
        document->meshes[m].primitive_count = (uint32_t)model.meshes[m].primitives.size();
        for (const tinygltf::Primitive& from : model.meshes[m].primitives) {
            vesk__gltf_primitive_t& to = document->primitives[next_primitive++];
            to.first_attribute = next_attribute;
            to.attribute_count = (uint32_t)from.attributes.size();
            to.indices = to_index(from.indices);
            to.material = to_index(from.material);
            to.mode = from.mode < 0 ? kBadIndex : (uint32_t)from.mode;
            // tinygltf keeps the attributes in a std::map, so they arrive sorted by name, NORMAL
            // before POSITION, and not in file order.
            for (const auto& named : from.attributes) {
                vesk__gltf_attribute_t& attribute = document->attributes[next_attribute++];
                name_attribute(named.first, &attribute);
                attribute.accessor = to_index(named.second);
            }
        }
    }
    return vesk__gltf_ok;
}

// A node's local matrix: its 16 numbers column by column, or T x R x S with the glTF defaults.
vesk__gltf_status node_matrix(const tinygltf::Node& node, size_t index, vesk_matrix4* local, vesk__gltf_error_t* error) {
    // A matrix takes precedence: when one is present, translation, rotation and scale are not
    // looked at.
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16) {
            return vesk__gltf_set_error(error, vesk__gltf_invalid, "node %zu: matrix of %zu numbers", index, node.matrix.size());
        }
        for (int c = 0; c < 4; c++) {
            // Column c takes numbers c * 4 to c * 4 + 3, so the last column, where an affine
            // matrix has its translation, comes from numbers 12 to 15.
            local->v[c] = {(float)node.matrix[c * 4], (float)node.matrix[c * 4 + 1], (float)node.matrix[c * 4 + 2],
                           (float)node.matrix[c * 4 + 3]};
        }
        return vesk__gltf_ok;
    }
    // Identity values; the quaternion is x, y, z, w, hence the 1 at the end. A node that gives
    // only a scale of 2, 2, 2 keeps the zero translation and this rotation.
    double translation[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    const struct {
        const std::vector<double>* values;
        double* out;
        size_t size;
    } parts[] = {{&node.translation, translation, 3}, {&node.rotation, rotation, 4}, {&node.scale, scale, 3}};
    for (const auto& part : parts) {
        if (part.values->empty()) continue;
        // The lengths come from the file, and the memcpy below reads and writes part.size doubles,
        // so a mismatch has to stop here.
        if (part.values->size() != part.size) {
            return vesk__gltf_set_error(error, vesk__gltf_invalid, "node %zu: a transform of %zu numbers", index,
                                        part.values->size());
        }
        memcpy(part.out, part.values->data(), part.size * sizeof(double));
    }
    *local = vesk__gltf_trs_matrix(translation, rotation, scale);
    return vesk__gltf_ok;
}

// Flattens the child lists in the same way as copy_meshes: each node records where its children
// start in one shared array and how many there are.
vesk__gltf_status copy_nodes(const tinygltf::Model& model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    size_t child_count = 0;
    for (const tinygltf::Node& node : model.nodes) child_count += node.children.size();
    if (!fits_u32(child_count)) return vesk__gltf_set_error(error, vesk__gltf_invalid, "too many child nodes");
    document->node_count = (uint32_t)model.nodes.size();
    document->nodes = allocate_array<vesk__gltf_node_t>(model.nodes.size());
    document->child_count = (uint32_t)child_count;
    document->children = allocate_array<uint32_t>(child_count);
    uint32_t next_child = 0;
    for (size_t i = 0; i < model.nodes.size(); i++) {
        const tinygltf::Node& from = model.nodes[i];
        vesk__gltf_node_t& to = document->nodes[i];
        const vesk__gltf_status status = node_matrix(from, i, &to.local, error);
        if (status != vesk__gltf_ok) return status;
        to.mesh = to_index(from.mesh);
        // Only the downward links are copied; no parent is worked out here.
        to.parent = vesk__gltf_none;
        to.first_child = next_child;
        to.child_count = (uint32_t)from.children.size();
        // A child is copied without a check that such a node exists; a negative one other than -1
        // turns into kBadIndex.
        for (int child : from.children) document->children[next_child++] = to_index(child);
    }
    return vesk__gltf_ok;
}

vesk__gltf_status copy_materials(tinygltf::Model* model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    document->material_count = (uint32_t)model->materials.size();
    document->materials = allocate_array<vesk__gltf_material_t>(model->materials.size());
    for (size_t i = 0; i < model->materials.size(); i++) {
        const tinygltf::PbrMetallicRoughness& pbr = model->materials[i].pbrMetallicRoughness;
        vesk__gltf_material_t& to = document->materials[i];
        // The four reads from factor below depend on this size check, and the cast of texCoord
        // depends on its sign. A material that gives no colour passes, since tinygltf fills in
        // four ones.
        if (pbr.baseColorFactor.size() != 4 || pbr.baseColorTexture.texCoord < 0) {
            return vesk__gltf_set_error(error, vesk__gltf_invalid, "material %zu: base colour of %zu numbers or texcoord %d", i,
                                        pbr.baseColorFactor.size(), pbr.baseColorTexture.texCoord);
        }
        const std::vector<double>& factor = pbr.baseColorFactor;
        to.base_color_factor = {(float)factor[0], (float)factor[1], (float)factor[2], (float)factor[3]};
        to.base_color_texture = to_index(pbr.baseColorTexture.index);
        to.base_color_texcoord = (uint32_t)pbr.baseColorTexture.texCoord;
        // The material names a texture, and texture_images below maps a texture to its image; the
        // two are not joined here.
        to.base_color_image = vesk__gltf_none;
    }
    document->texture_count = (uint32_t)model->textures.size();
    document->texture_images = allocate_array<uint32_t>(model->textures.size());
    for (size_t i = 0; i < model->textures.size(); i++) document->texture_images[i] = to_index(model->textures[i].source);

    document->image_count = (uint32_t)model->images.size();
    document->images = allocate_array<vesk__gltf_image_t>(model->images.size());
    for (size_t i = 0; i < model->images.size(); i++) {
        tinygltf::Image& from = model->images[i];
        vesk__gltf_image_t& to = document->images[i];
        to.view = to_index(from.bufferView);
        to.mime_type = copy_string(from.mimeType);
        // An image without a URI keeps the null from allocate_array, so null and not an empty
        // string means there is none.
        if (!from.uri.empty()) to.uri = copy_string(from.uri);
        // Picks out the data-URI images whose encoded bytes keep_encoded_image saved. Images in a
        // view get no copy of their own, only the view index.
        if (to.view == vesk__gltf_none && !from.image.empty()) {
            uint8_t* bytes = (uint8_t*)malloc(from.image.size());
            if (!bytes) throw std::bad_alloc();
            memcpy(bytes, from.image.data(), from.image.size());
            to.bytes = bytes;
            to.size = from.image.size();
            // Tells this separately allocated block apart from images whose bytes field was left
            // null here.
            to.owns_bytes = true;
        }
    }
    return vesk__gltf_ok;
}

vesk__gltf_status copy_model(tinygltf::Model* model, vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    // Each of these lengths is cast to uint32_t in the functions below, none of which checks its
    // own top-level count, so this has to run first.
    const size_t counts[] = {model->buffers.size(), model->bufferViews.size(), model->accessors.size(), model->meshes.size(),
                             model->nodes.size(),   model->materials.size(),   model->textures.size(), model->images.size()};
    for (size_t count : counts) {
        if (!fits_u32(count)) return vesk__gltf_set_error(error, vesk__gltf_invalid, "an array of %zu entries", count);
    }
    // Buffers go first, which frees tinygltf's copies of them before the remaining arrays are
    // allocated. The first failure skips the later steps and its status is returned.
    vesk__gltf_status status = copy_buffers(model, document, error);
    if (status == vesk__gltf_ok) status = copy_accessors(*model, document, error);
    if (status == vesk__gltf_ok) status = copy_meshes(*model, document, error);
    if (status == vesk__gltf_ok) status = copy_nodes(*model, document, error);
    if (status == vesk__gltf_ok) status = copy_materials(model, document, error);
    return status;
}

// The last non-empty line of tinygltf's error or warning text: it appends the reason for a refusal
// last, after any complaints about entries it skipped and went on.
std::string last_line(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        // end is above 0 here, so end - 1 cannot wrap.
        const size_t newline = text.rfind('\n', end - 1);
        const size_t start = newline == std::string::npos ? 0 : newline + 1;
        size_t stop = end;
        while (stop > start && (text[stop - 1] == '\r' || text[stop - 1] == ' ' || text[stop - 1] == '\n')) stop--;
        if (stop > start) return text.substr(start, stop - start);
        if (newline == std::string::npos) break;
        end = newline;
    }
    return std::string();
}

// The rule of those tinygltf enforces without a word that the document breaks, into
// reason[capacity]; false when it breaks none. Allocates nothing, so it may run where an exception
// was caught.
bool silent_reason(const void* data, size_t size, bool glb, char* reason, size_t capacity) {
    const char* json = (const char*)data;
    size_t json_size = size;
    if (glb) {
        vesk__gltf_glb_chunks_t chunks;
        // With no readable chunks there is no JSON to examine, so the answer is false and the
        // caller falls back on tinygltf's own words. The null drops the chunk reader's error.
        if (!vesk__gltf_read_glb_chunks(data, size, &chunks, nullptr)) return false;
        // For a binary file the rules are checked against the JSON chunk alone, not the container
        // around it.
        json += chunks.json_offset;
        json_size = chunks.json_size;
    }
    return vesk__gltf_silent_refusal_reason(json, json_size, glb, reason, capacity);
}

// Fills `error` with why tinygltf refused the document: the rule it broke without saying so, else
// the last line of its error text, else of its warnings (an unreadable image file, say).
vesk__gltf_status refused(const void* data, size_t size, bool glb, const std::string& err, const std::string& warn,
                          vesk__gltf_error_t* error) {
    char silent[128];
    if (silent_reason(data, size, glb, silent, sizeof(silent))) return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "%s", silent);
    std::string reason = last_line(err);
    if (reason.empty()) reason = last_line(warn);
    if (reason.empty()) reason = "tinygltf refused the document without a reason";
    // The text may quote the document, so it goes through "%s"; as a format string, a percent sign
    // in it would be interpreted.
    return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "%s", reason.c_str());
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Import
//-------------------------------------------------------------------------------------------------

vesk__gltf_status vesk__gltf_import(const void* data, size_t size, bool glb, const char* base_dir,
                                    vesk__gltf_document_t* document, vesk__gltf_error_t* error) {
    // Comes before any parsing or allocation, so an oversized document is turned away at no cost.
    if (size > vesk__gltf_max_file_bytes) {
        return vesk__gltf_set_error(error, vesk__gltf_too_large, "%zu bytes, past the limit of %llu", size,
                                    (unsigned long long)vesk__gltf_max_file_bytes);
    }
    // Covers the copying as well as the parsing, because allocate_array and copy_string report a
    // lack of memory by throwing.
    try {
        // Declared before the loader, which holds a pointer to it through user_data, so it is
        // destroyed after the loader.
        FileScope scope;
        if (base_dir) {
            scope.files_allowed = true;
            // An empty folder name stands for the current directory and becomes "./". It also
            // keeps the prefix non-empty, as back() below requires. "models" becomes "models/",
            // and without that slash the prefix test would also accept "models2/a.bin".
            scope.prefix = base_dir[0] ? base_dir : ".";
            if (scope.prefix.back() != '/') scope.prefix += '/';
        }
        tinygltf::TinyGLTF loader;
        tinygltf::FsCallbacks callbacks = {};
        callbacks.FileExists = scoped_file_exists;
        callbacks.ExpandFilePath = keep_path;
        callbacks.ReadWholeFile = scoped_read_file;
        callbacks.WriteWholeFile = refuse_write;
        callbacks.user_data = &scope;
        loader.SetFsCallbacks(callbacks);
        // Replaces tinygltf's built-in decoder, so images pass through the load still encoded.
        loader.SetImageLoader(keep_encoded_image, nullptr);

        tinygltf::Model model;
        std::string err, warn;
        const std::string folder = base_dir ? scope.prefix : std::string();
        const bool loaded =
            glb ? loader.LoadBinaryFromMemory(&model, &err, &warn, (const unsigned char*)data, (unsigned int)size, folder)
                : loader.LoadASCIIFromString(&model, &err, &warn, (const char*)data, (unsigned int)size, folder);
        // Tested before loaded, so that the size limit is reported as such whether tinygltf failed
        // over the file or only warned and went on.
        if (scope.too_large) return vesk__gltf_set_error(error, vesk__gltf_too_large, "an external file is too large");
        if (!loaded) return refused(data, size, glb, err, warn, error);
        document->source_bytes = scope.bytes_read;
        return copy_model(&model, document, error);
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, from which bad_alloc derives,
        // or running out of memory would be reported as a parse failure.
        return vesk__gltf_set_error(error, vesk__gltf_out_of_memory, "out of memory");
    } catch (const std::exception& e) {
        // A fixed buffer on the stack, because a std::string could throw again and an exception
        // raised in a handler is not caught by its sibling handlers.
        char silent[128];
        if (!silent_reason(data, size, glb, silent, sizeof(silent))) {
            // With no broken rule found, the exception's own text is the only reason there is;
            // otherwise the rule goes first and that text follows in brackets.
            return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "tinygltf threw: %s", e.what());
        }
        return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "%s (tinygltf threw: %s)", silent, e.what());
    } catch (...) {
        // Same order of reasons as above, but a thrown object that is not a std::exception has no
        // text to add.
        char silent[128];
        if (!silent_reason(data, size, glb, silent, sizeof(silent))) return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "tinygltf threw");
        return vesk__gltf_set_error(error, vesk__gltf_parse_failed, "%s (tinygltf threw)", silent);
    }
}
