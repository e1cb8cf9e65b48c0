// Library refresh and shape refresh fuzz target. The first input byte picks what the rest is:
//   0: a package file the library refreshes from (then counted with vyr_GetShapeCountInLibrary);
//   1: "effects.txt" of a library folder whose "shapes" folder holds a shape, a link to a secret file
//      outside the library, and a folder; the secret lies beside the library folder;
//   2: new bytes for a 4-frame sprite sheet (the next two bytes: permission and frame count).
// The library is refreshed twice (the second time with every effect's version lowered and a template
// made, so effects are rebuilt in place). Afterwards every descriptor must be found by its path under
// the right parent, every emitter linked into the live shape list, no frame count past its bound, the
// secret's bytes never handed to the host from the folder, and every block given back.

#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/vyr/library_fuzz_support.h"

#include "vyrelight.h"

namespace {

const char secret[] = "the secret bytes outside the library";

bool write_file(const std::string& path, const void* bytes, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = size == 0 || write(fd, bytes, size) == (ssize_t)size;
    return close(fd) == 0 && ok;
}

std::string temporary_root;
bool from_folder = false; // the secret can reach the library only through a folder's shape names

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void remove_temporary_root(void) {
    if (!temporary_root.empty()) nftw(temporary_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// <temp>/lib (a library folder with shapes), <temp>/secret beside it, <temp>/library.vyr for packages.
const std::string& root_folder(void) {
    static std::string root;
    if (!root.empty()) return root;
    char name[] = "/tmp/vyr_fuzz_refresh_XXXXXX";
    if (!mkdtemp(name)) test_kit::Fail("no temporary folder");
    root = name;
    temporary_root = root;
    atexit(remove_temporary_root);
    const std::string folder = root + "/lib";
    if (mkdir(folder.c_str(), 0755) != 0 || mkdir((folder + "/shapes").c_str(), 0755) != 0 || mkdir((folder + "/shapes/sub").c_str(), 0755) != 0)
        test_kit::Fail("no library folder");
    if (!write_file(root + "/secret", secret, sizeof(secret) - 1) || !write_file(folder + "/shapes/sub/secret", secret, sizeof(secret) - 1))
        test_kit::Fail("no secret file");
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x40\0\0\0\x40\x08\x06\0\0\0shape a";
    if (!write_file(folder + "/shapes/a.png", png, sizeof(png) - 1)) test_kit::Fail("no shape");
    if (symlink((root + "/secret").c_str(), (folder + "/shapes/link").c_str()) != 0) test_kit::Fail("no link");
    return root;
}

void accept_all(const char*, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    if (from_folder && size == (int)sizeof(secret) - 1 && memcmp(data, secret, (size_t)size) == 0) test_kit::Fail("the secret reached the host");
    vyr_SetImagePointer(image, user_data);
}

void remove_shape(vyr_image_data_s*, void*) {}

void check_tree(vyr_library_s* library, vyr_effect_descriptor_s* descriptor, vyr_effect_descriptor_s* parent, uint32_t depth) {
    if (depth > 2 * VYR_MAX_READ_DEPTH) test_kit::Fail("a tree deeper than any read");
    if (descriptor->tag != VYR_EFFECT_DESCRIPTOR_TAG || descriptor->library != library) test_kit::Fail("a stray descriptor");
    if (descriptor->parent != parent) test_kit::Fail("a parent pointer that does not match");
    if (descriptor->effect_flags & VYR_EFFECT_REFRESH_UPDATED) test_kit::Fail("an updated mark outlived the refresh");
    vyr_image_data_s* image = descriptor->common.image;
    const vyr_vector_t<vyr_image_data_s>& shapes = library->particle_shapes.data;
    if (image && (image < shapes.data || image >= shapes.data + shapes.size)) test_kit::Fail("an emitter linked outside the shape list");
    for (uint32_t i = 0; i < descriptor->children.size; i++) check_tree(library, descriptor->children.data[i], descriptor, depth + 1);
}

void check_library(vyr_library_s* library) {
    for (uint32_t i = 0; i < library->effects.size; i++) check_tree(library, library->effects.data[i], nullptr, 1);
    for (uint32_t i = 0; i < library->particle_shapes.size(); i++) {
        const vyr_image_data_s& shape = library->particle_shapes.data[i];
        if (!(shape.frame_count >= 0.0f && shape.frame_count <= VYR_MAX_READ_SHAPE_FRAMES)) test_kit::Fail("a shape frame count past its bound");
    }
    vyr_hasher_s hasher;
    if (from_folder && vyr__library_shape_exists(library, vyr_Hash(&hasher, secret, sizeof(secret) - 1, 0))) test_kit::Fail("the secret became a shape");
}

void lower_versions(vyr_effect_descriptor_s* descriptor) {
    descriptor->version = 0;
    for (uint32_t i = 0; i < descriptor->children.size; i++) lower_versions(descriptor->children.data[i]);
}

void refresh_library(const std::string& path) {
    int host_image = 0;
    vyr_library_s* library = vyr_CreateLibrary();
    if (!library) test_kit::Fail("no library");
    library->file_path.SetText(path.c_str());
    library->library_version = 0xFFFFFFFFu;
    vyr_refresh_result_s result;
    vyr_RefreshLibrary(library, accept_all, nullptr, remove_shape, &host_image, &result);
    check_library(library);
    bool templated = false;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        lower_versions(root);
        if (!templated && root->type == vyr_type_effect) templated = vyr_CreateEffectTemplate(library, root->path.text) != nullptr;
    }
    library->library_version = 0xFFFFFFFFu;
    vyr_RefreshLibrary(library, accept_all, nullptr, remove_shape, &host_image, &result);
    check_library(library);
    vyr_FreeLibrary(library);
}

void refresh_shape(const uint8_t* data, size_t size) {
    if (size < 2) return;
    int host_image = 0;
    vyr_library_s* library = vyr_CreateLibrary();
    if (!library) test_kit::Fail("no library");
    static const char sheet_png[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\x40\x08\x06\0\0\0sheet";
    vyr_image_data_s sheet;
    memset((void*)&sheet, 0, sizeof(sheet));
    sheet.name = vyr_str_t<256>("sheet");
    vyr_hasher_s hasher;
    sheet.image_hash = vyr_Hash(&hasher, sheet_png, sizeof(sheet_png) - 1, 0);
    sheet.frame_count = 4;
    sheet.width = sheet.height = 64;
    sheet.format = vyr_image_format_rgba_png;
    library->particle_shapes.SetIndex(sheet.image_hash, sheet);
    vyr__record_library_shape_file(library, sheet.image_hash, "sheet", sheet_png, sizeof(sheet_png) - 1);
    const uint32_t result = vyr_RefreshShapeFromMemory(library, "sheet", data + 2, (uint32_t)(size - 2), data[0] & 1u, data[1], accept_all,
                                                       remove_shape, &host_image);
    const vyr_image_data_s* shape = vyr_GetLibraryImage(library, 0);
    if ((result & VYR_SHAPE_REFRESH_REPLACED) && shape->image_hash != vyr_Hash(&hasher, data + 2, size - 2, 0)) test_kit::Fail("a shape not under its key");
    if (!(result & VYR_SHAPE_REFRESH_REPLACED) && shape->image_hash != sheet.image_hash) test_kit::Fail("a refused refresh changed the shape");
    if (!(shape->frame_count >= 1.0f && shape->frame_count <= VYR_MAX_READ_SHAPE_FRAMES)) test_kit::Fail("a frame count past its bound");
    vyr_FreeLibrary(library);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_kit::StartContext();
    if (size < 1 || size > (1u << 20)) return 0;
    const std::string& root = root_folder();
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    from_folder = data[0] % 3 == 1;
    switch (data[0] % 3) {
    case 0: {
        const std::string path = root + "/library.vyr";
        if (!write_file(path, data + 1, size - 1)) test_kit::Fail("cannot write the package");
        refresh_library(path);
        vyr_GetShapeCountInLibrary(path.c_str());
        break;
    }
    case 1: {
        const std::string folder = root + "/lib";
        if (!write_file(folder + "/effects.txt", data + 1, size - 1)) test_kit::Fail("cannot write effects.txt");
        refresh_library(folder);
        break;
    }
    default: refresh_shape(data + 1, size - 1); break;
    }
    vyr__free_graph_lookups();
    if (vyrGetAllocator()->blocks_in_use != blocks_before) test_kit::Fail("a block leaked");
    return 0;
}
