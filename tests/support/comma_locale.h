// The comma-decimal locale that scripts/setup.sh installs, for tests showing that numbers are read
// and written the same whatever the process locale is. A machine without it fails those tests
// rather than skipping them: run scripts/setup.sh (it generates de_DE.UTF-8).
#pragma once

#include <locale.h>
#include <stdio.h>
#include <string.h>

#define COMMA_LOCALE_MISSING "the de_DE.UTF-8 locale is missing: scripts/setup.sh generates it"

namespace test_kit {

// Switches `category` to de_DE.UTF-8 and checks that the process really writes "1,5" then; false
// (category unchanged) when the locale is not there.
inline bool use_comma_decimal_locale(int category) {
    if (!setlocale(category, "de_DE.UTF-8") && !setlocale(category, "de_DE.utf8")) return false;
    char written[16];
    snprintf(written, sizeof(written), "%.1f", 1.5);
    return strcmp(written, "1,5") == 0;
}

} // namespace test_kit
