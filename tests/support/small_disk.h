// A small file system of the test's own, to fill up or find read-only: a tmpfs of the given size
// mounted (mount(2), no shell) on a temporary folder for the scope, and unmounted at its end.
// Mounting needs root; `mounted` says whether it worked, and a test without it falls back to what
// an unprivileged process can do (a file-size limit for a full disk, a read-only system folder).
//
//   test_kit::small_disk disk(64 * 1024, false);   // disk.mounted, disk.folder.at("fx.vyr")
#pragma once

#include <sys/mount.h>

#include <string>

#include "support/temporary_folder.h"

namespace test_kit {

struct small_disk {
    temporary_folder folder;
    bool mounted = false;

    small_disk(size_t bytes, bool read_only) {
        if (folder.path.empty()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted = mount("tmpfs", folder.path.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, options.c_str()) == 0;
    }
    ~small_disk() {
        if (mounted) umount2(folder.path.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
};

} // namespace test_kit
