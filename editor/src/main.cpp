// The Vyrelight editor: an optional library path as its one argument.
#include "app/program.h"

int main(int argc, char** argv) {
    vyr_editor::EditorLaunch launch;
    launch.argc = argc;
    launch.argv = argv;
    launch.executable_folder = vyr_editor::ExecutableFolder();
    return vyr_editor::RunEditor(launch);
}
