// Starting desktop programs with an argument vector. The editor never waits for them: a detached
// thread collects each child's exit so that no finished child lingers as a zombie.
#include "platform/launcher.h"

#include <errno.h>
#include <pthread.h>
#include <spawn.h>
#include <stdint.h>
#include <sys/wait.h>

#include <atomic>

#include "platform/crash_handler.h"

extern char** environ;

namespace vyr_editor {

static std::atomic<ProgramLauncher> current_launcher{SpawnProgram};

bool LaunchProgram(const char* const* argv) {
    if (!argv || !argv[0]) return false;
    return current_launcher.load()(argv);
}

ProgramLauncher SetProgramLauncher(ProgramLauncher launcher) {
    return current_launcher.exchange(launcher ? launcher : SpawnProgram);
}

static void* reap_child(void* pid_value) {
    ProtectThreadStack(); // a crash on this thread is reported
    pid_t pid = (pid_t)(intptr_t)pid_value;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

// Collects the child's exit on a detached thread; without one the child stays a zombie until the
// editor ends, which costs a process-table slot and nothing else.
static void reap_in_background(pid_t pid) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, reap_child, (void*)(intptr_t)pid);
    pthread_attr_destroy(&attributes);
}

bool SpawnProgram(const char* const* argv) {
    if (!argv || !argv[0]) return false;
    pid_t pid = 0;
    // posix_spawnp takes non-const pointers for historical reasons; it does not change the strings.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    reap_in_background(pid);
    return true;
}

} // namespace vyr_editor
