// Every editor fuzz target runs with the edit door's checked mode on (document/edit_check.h): a
// difference between the data an edit derived and the data derived afresh is a finding, reported
// with the edit and the field and ended like any other.
#include <stdio.h>
#include <stdlib.h>

#include "document/edit_check.h"

namespace {

[[noreturn]] void fail(void* user, const char* message) {
    (void)user;
    fprintf(stderr, "%s\n", message);
    abort();
}

const bool kCheckedModeOn = (vyr_editor::SetEditCheckMode(true, &fail, nullptr), true);

} // namespace
