// The editor's entry. The window, the renderer and the main loop are added by the start-up code;
// until then the program only shows that the editor builds and links.
#include "core/editor.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
