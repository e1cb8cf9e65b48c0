// Formatting for the fixed strings and every other text writer, and the containers' out-of-memory
// report.
#include <limits.h>
#include <xmmintrin.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "vyrelight.h"

locale_t vyr__c_locale(void) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c_locale;
}

// ---- Numbers in the "C" locale --------------------------------------------------------------------
// The plain decimal forms the library's files are written in ("-12", "0.250000") are read here
// directly, to the same value strto* gives; anything else (blanks, "+", exponents, hexadecimal,
// infinity, more digits than a fast conversion holds exactly, a rounding mode other than to nearest)
// goes to strto* in the "C" locale.

namespace {

// A text that starts "-?[0-9]+(\.[0-9]+)?" and does not go on as a longer number would: its digits as
// one integer (at most 19 of them), the count after the point, the sign and where the number ends.
struct plain_decimal {
    uint64_t digits;
    uint32_t decimals;
    bool negative;
    const char* end;
};

bool read_plain_decimal(const char* text, bool point_allowed, plain_decimal* out) {
    if (!text) return false;
    const char* c = text;
    out->negative = *c == '-';
    if (out->negative) c++;
    if (*c < '0' || *c > '9') return false;
    const char* first = c;
    uint64_t digits = 0;
    uint32_t count = 0;
    for (; *c >= '0' && *c <= '9'; c++, count++) digits = digits * 10 + (uint64_t)(*c - '0');
    // "0x" reads as hexadecimal, which is left to strto*.
    if (c - first == 1 && *first == '0' && (*c == 'x' || *c == 'X')) return false;
    uint32_t decimals = 0;
    if (*c == '.') {
        if (!point_allowed || c[1] < '0' || c[1] > '9') return false;
        for (c++; *c >= '0' && *c <= '9'; c++, count++, decimals++) digits = digits * 10 + (uint64_t)(*c - '0');
    }
    if (count > 19 || *c == '.' || *c == 'e' || *c == 'E') return false;
    out->digits = digits;
    out->decimals = decimals;
    out->end = c;
    return true;
}

// Exactly representable powers of ten.
const double kDoublePowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const float kFloatPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The SSE unit rounds to nearest, as the divisions below do and as strto* rounds then.
inline bool rounding_to_nearest() {
    return (_mm_getcsr() & 0x6000u) == 0;
}

void set_end(char** end, const char* at) {
    if (end) *end = (char*)at;
}

} // namespace

long vyr__parse_long(const char* text, char** end) {
    plain_decimal number;
    if (read_plain_decimal(text, false, &number) && number.digits <= (uint64_t)LONG_MAX) {
        set_end(end, number.end);
        return number.negative ? -(long)number.digits : (long)number.digits;
    }
    locale_t c = vyr__c_locale();
    return c ? strtol_l(text, end, 10, c) : strtol(text, end, 10);
}

unsigned long vyr__parse_ulong(const char* text, char** end) {
    plain_decimal number;
    if (read_plain_decimal(text, false, &number) && !number.negative) {
        set_end(end, number.end);
        return (unsigned long)number.digits;
    }
    locale_t c = vyr__c_locale();
    return c ? strtoul_l(text, end, 10, c) : strtoul(text, end, 10);
}

unsigned long long vyr__parse_ull(const char* text, char** end) {
    plain_decimal number;
    if (read_plain_decimal(text, false, &number) && !number.negative) {
        set_end(end, number.end);
        return (unsigned long long)number.digits;
    }
    locale_t c = vyr__c_locale();
    return c ? strtoull_l(text, end, 10, c) : strtoull(text, end, 10);
}

float vyr__parse_float(const char* text, char** end) {
    // Both operands exact floats: the one division rounds correctly, as strtof does.
    plain_decimal number;
    if (read_plain_decimal(text, true, &number)) {
        while (number.decimals && number.digits % 10 == 0) {
            number.digits /= 10;
            number.decimals--;
        }
        if (number.digits <= (1u << 24) && number.decimals <= 10 && rounding_to_nearest()) {
            set_end(end, number.end);
            const float value = (float)number.digits / kFloatPowers[number.decimals];
            return number.negative ? -value : value;
        }
    }
    locale_t c = vyr__c_locale();
    return c ? strtof_l(text, end, c) : strtof(text, end);
}

double vyr__parse_double(const char* text, char** end) {
    // Both operands exact doubles: the one division rounds correctly, as strtod does.
    plain_decimal number;
    if (read_plain_decimal(text, true, &number) && number.digits <= (1ull << 53) && number.decimals <= 22 && rounding_to_nearest()) {
        set_end(end, number.end);
        const double value = (double)number.digits / kDoublePowers[number.decimals];
        return number.negative ? -value : value;
    }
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
