// Formatting the lines of the library text without printf: the same bytes printf writes in the "C"
// locale for the conversions the line writers use, several times faster on the reals.
#pragma once

#include <stdarg.h>
#include <stddef.h>

// Writes the text of `format` with `args` into `out` (NUL-terminated) and returns its length, as
// printf would for "%s", "%i", "%d", "%u", "%llu", "%f", "%.6f" and "%%". Returns -1, with `args`
// partly consumed, for anything else: another conversion or flag, a null string, a real that is not
// finite or of 2^63 millionths or more, a rounding mode other than to nearest, or a text that does
// not fit in `size` bytes. The caller then formats with printf from its own copy of the arguments.
int vyr__format_line(char* out, size_t size, const char* format, va_list args);
