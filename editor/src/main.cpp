// The Vyrelight editor: an optional library path as its one argument.
#include <stdlib.h>
#include <string.h>

#include "app/program.h"

int main(int argc, char** argv) {
    vyr_editor::EditorLaunch launch;
    launch.argc = argc;
    launch.argv = argv;
    launch.executable_folder = vyr_editor::ExecutableFolder();
    const char* plays = getenv(vyr_editor::kPreviewPlaysVariable);
    launch.preview_plays_without_effect = plays && strcmp(plays, "1") == 0;
    return vyr_editor::RunEditor(launch);
}
