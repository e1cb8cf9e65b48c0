// Formatting library text lines without printf (see line_format.h). A real is written "%f" style
// from its exact binary value: the value times a million, rounded to the nearest integer (a tie to
// the even one, as printf rounds to nearest), then split into whole and six decimal digits.

#include "files/line_format.h"

#include <fenv.h>
#include <stdint.h>
#include <string.h>

namespace {

struct line_out {
    char* at;
    char* end; // one past the last byte text may take (the NUL needs a byte after it)
    bool fits;

    void put(const char* bytes, size_t length) {
        if (!fits || (size_t)(end - at) < length) {
            fits = false;
            return;
        }
        memcpy(at, bytes, length);
        at += length;
    }
    void put(char c) { put(&c, 1); }
};

// The decimal digits of `value`.
void put_unsigned(line_out* out, uint64_t value) {
    char digits[20];
    size_t count = 0;
    do {
        digits[sizeof(digits) - 1 - count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    out->put(digits + sizeof(digits) - count, count);
}

void put_signed(line_out* out, int64_t value) {
    if (value < 0) {
        out->put('-');
        put_unsigned(out, (uint64_t)0 - (uint64_t)value);
        return;
    }
    put_unsigned(out, (uint64_t)value);
}

// "%f" of `value`; false when printf would write it otherwise than this does (see line_format.h).
bool put_real(line_out* out, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    const bool negative = bits >> 63;
    const uint32_t exponent = (uint32_t)(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((1ull << 52) - 1);
    if (exponent == 0x7FF) return false; // not finite
    // value = mantissa * 2^power exactly.
    const uint64_t mantissa = exponent ? fraction | (1ull << 52) : fraction;
    const int32_t power = exponent ? (int32_t)exponent - 1075 : -1074;
    const unsigned __int128 scaled = (unsigned __int128)mantissa * 1000000u;
    // A whole power of two or more means at least 2^52, beyond the millionths written here.
    if (power >= 0) return false;
    unsigned __int128 millionths;
    {
        const uint32_t shift = (uint32_t)-power;
        if (shift >= 127) {
            millionths = 0; // below a millionth's half: nothing rounds up
        } else {
            millionths = scaled >> shift;
            const unsigned __int128 rest = scaled & (((unsigned __int128)1 << shift) - 1);
            const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
            if (rest > half || (rest == half && (millionths & 1))) millionths++;
        }
    }
    if (millionths >= ((unsigned __int128)1 << 63)) return false;
    const uint64_t whole = (uint64_t)millionths / 1000000u;
    uint32_t decimals = (uint32_t)((uint64_t)millionths % 1000000u);
    if (negative) out->put('-');
    put_unsigned(out, whole);
    char text[7] = {'.'};
    for (int i = 6; i >= 1; i--) {
        text[i] = (char)('0' + decimals % 10);
        decimals /= 10;
    }
    out->put(text, sizeof(text));
    return true;
}

} // namespace

int vyr__format_line(char* out, size_t size, const char* format, va_list args) {
    if (!out || size == 0 || !format) return -1;
    line_out line = {out, out + size - 1, true};
    bool reals_checked = false;
    for (const char* c = format; *c && line.fits; c++) {
        if (*c != '%') {
            const char* next = strchr(c, '%');
            const size_t length = next ? (size_t)(next - c) : strlen(c);
            line.put(c, length);
            c += length - 1;
            continue;
        }
        c++;
        if (*c == '%') {
            line.put('%');
        } else if (*c == 's') {
            const char* text = va_arg(args, const char*);
            if (!text) return -1;
            line.put(text, strlen(text));
        } else if (*c == 'i' || *c == 'd') {
            put_signed(&line, va_arg(args, int));
        } else if (*c == 'u') {
            put_unsigned(&line, va_arg(args, unsigned int));
        } else if (c[0] == 'l' && c[1] == 'l' && c[2] == 'u') {
            put_unsigned(&line, va_arg(args, unsigned long long));
            c += 2;
        } else if (*c == 'f' || (c[0] == '.' && c[1] == '6' && c[2] == 'f')) {
            // printf rounds in the current rounding mode; only rounding to nearest is done here.
            if (!reals_checked && fegetround() != FE_TONEAREST) return -1;
            reals_checked = true;
            if (!put_real(&line, va_arg(args, double))) return -1;
            if (*c == '.') c += 2;
        } else {
            return -1;
        }
    }
    if (!line.fits) return -1;
    *line.at = 0;
    return (int)(line.at - out);
}
