// Builds a package of named files, stored as they stand, in the order given: the shipped
// "window_layouts.dat" (one entry per layout, each Dear ImGui settings text with the pane tree's
// section) and the editor's "resources.pkg" (the layouts file, the About page and the fonts).
//   vyr_pack_layouts <output> <name>=<file> ... Exit code 0 when the package was written, 1 on any failure.
#include <stdio.h>
#include <string.h>

#include "vyrelight.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s <output> <name>=<settings file> ...\n", argv[0]);
        return 1;
    }
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return 1;
    vyr_package_s* package = vyr__create_package(argv[1]);
    if (!package) return 1;
    for (int i = 2; i < argc; ++i) {
        const char* equals = strchr(argv[i], '=');
        size_t name_length = equals ? (size_t)(equals - argv[i]) : 0;
        if (name_length == 0 || name_length >= VYR_PACKAGE_MAX_NAME) {
            fprintf(stderr, "%s: an entry needs a name of 1 to %d characters: %s\n", argv[0], VYR_PACKAGE_MAX_NAME - 1, argv[i]);
            return 1;
        }
        vyr_package_entry_info_t entry;
        memset((void*)&entry, 0, sizeof(entry));
        memcpy(entry.name, argv[i], name_length);
        entry.name_length = (uint32_t)name_length + 1;
        vyr__read_entire_file(equals + 1, &entry.data, false);
        if (entry.data.size == 0) {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], equals + 1);
            return 1;
        }
        entry.size = entry.data.size;
        vyr__add_entry_to_package(package, entry);
    }
    bool saved = vyr__save_package_disk(package);
    vyr__free_package(package);
    if (!saved) fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return saved ? 0 : 1;
}
