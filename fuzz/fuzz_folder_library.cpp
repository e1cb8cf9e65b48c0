// Folder library fuzz target. The input becomes "effects.txt" of a library folder in a temporary
// folder that also holds shape files ("a.png", "b"), a link "link" in "shapes" that points at a
// secret file outside the library, and the secret file itself beside the library folder. The folder
// is loaded; the library must pass the tree and value checks, no shape may hold the secret's bytes
// (no shape name leads out of "shapes"), and every block must be given back.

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

namespace {

const char secret[] = "the secret bytes outside the library";

bool write_file(const std::string& path, const void* bytes, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = size == 0 || write(fd, bytes, size) == (ssize_t)size;
    return close(fd) == 0 && ok;
}

std::string temporary_root;

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// The temporary folder goes when the process ends.
void remove_temporary_root(void) {
    if (!temporary_root.empty()) nftw(temporary_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The library folder, made once: <temp>/lib with shapes, and <temp>/secret beside it.
const std::string& library_folder(void) {
    static std::string folder;
    if (!folder.empty()) return folder;
    char name[] = "/tmp/vyr_fuzz_folder_XXXXXX";
    if (!mkdtemp(name)) test_kit::Fail("no temporary folder");
    const std::string root = name;
    temporary_root = root;
    atexit(remove_temporary_root);
    folder = root + "/lib";
    if (mkdir(folder.c_str(), 0755) != 0 || mkdir((folder + "/shapes").c_str(), 0755) != 0) test_kit::Fail("no library folder");
    if (!write_file(root + "/secret", secret, sizeof(secret) - 1)) test_kit::Fail("no secret file");
    static const char png[] = "\x89PNG\r\n\x1a\nshape a";
    if (!write_file(folder + "/shapes/a.png", png, sizeof(png) - 1) || !write_file(folder + "/shapes/b", "bb", 2)) test_kit::Fail("no shapes");
    if (symlink((root + "/secret").c_str(), (folder + "/shapes/link").c_str()) != 0) test_kit::Fail("no link");
    return folder;
}

void accept_all(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    (void)name;
    if (size == (int)sizeof(secret) - 1 && memcmp(data, secret, (size_t)size) == 0) test_kit::Fail("the secret reached the host");
    vyr_SetImagePointer(image, user_data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_kit::StartContext();
    if (size > (1u << 20)) return 0;
    const std::string& folder = library_folder();
    if (!write_file(folder + "/effects.txt", data, size)) test_kit::Fail("cannot write effects.txt");
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    int host_image = 0;
    vyr_library_s* library = vyr_LoadEffectLibrary(folder.c_str(), accept_all, nullptr, &host_image);
    test_kit::CheckLibrary(library);
    vyr_hasher_s hasher;
    const uint64_t secret_key = vyr_Hash(&hasher, secret, sizeof(secret) - 1, 0);
    if (vyr__library_shape_exists(library, secret_key)) test_kit::Fail("the secret became a shape");
    test_kit::FreeAndCheck(library, blocks_before);
    return 0;
}
