// Formatting for the fixed strings and every other text writer, and the containers' out-of-memory
// report.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include "vyrelight.h"

locale_t vyr__c_locale(void) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

long vyr__parse_long(const char* text, char** end) {
    locale_t c = vyr__c_locale();
    return c ? strtol_l(text, end, 10, c) : strtol(text, end, 10);
}

unsigned long vyr__parse_ulong(const char* text, char** end) {
    locale_t c = vyr__c_locale();
    return c ? strtoul_l(text, end, 10, c) : strtoul(text, end, 10);
}

unsigned long long vyr__parse_ull(const char* text, char** end) {
    locale_t c = vyr__c_locale();
    return c ? strtoull_l(text, end, 10, c) : strtoull(text, end, 10);
}

float vyr__parse_float(const char* text, char** end) {
    locale_t c = vyr__c_locale();
    return c ? strtof_l(text, end, c) : strtof(text, end);
}

double vyr__parse_double(const char* text, char** end) {
    locale_t c = vyr__c_locale();
    return c ? strtod_l(text, end, c) : strtod(text, end);
}

int vyr_FormatString(char* buffer, size_t size, const char* format, va_list args) {
    if (!format) {
        if (buffer && size) buffer[0] = 0;
        return 0;
    }
    if (buffer && size == 0) return 0;

    locale_t c_locale = vyr__c_locale();
    locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;
    int length = vsnprintf(buffer, buffer ? size : 0, format, args);
    if (previous) uselocale(previous);

    if (!buffer) return length > 0 ? length : 0;
    if (length < 0) {
        // An encoding error: vsnprintf may have written part of the text. Report exactly the
        // characters that stand in the buffer, so callers never count bytes past the NUL.
        buffer[size - 1] = 0;
        return (int)strlen(buffer);
    }
    if ((size_t)length >= size) return (int)(size - 1);
    return length;
}

int vyr__format_whole(char* buffer, size_t size, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int full = vyr_FormatString(nullptr, 0, format, measure);
    va_end(measure);
    return full > 0 ? vyr_FormatString(buffer, size, format, args) : 0;
}

void vyr__container_out_of_memory(size_t size) {
    fprintf(stderr, "Vyrelight: out of memory allocating %zu bytes for a container\n", size);
    abort();
}
