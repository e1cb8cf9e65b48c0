// Renderer text: a renderer vector of char whose count includes the terminating zero. Storage grows
// to exactly what a text needs (8 characters for the empty string), never by the vector's 1.5.

#include <locale.h>
#include <stdio.h>
#include <string.h>

#include "memory/vector.h"
#include "vesk/vesk.h"

#define VESK__SMALLEST_TEXT_STORAGE 8
#define VESK__TEXT_LIMIT (VESK_VECTOR_MAX_BYTES - VESK_VECTOR_HEADER_SIZE) // characters a text may hold, zero included

// The storage a text of `need` characters (zero included) is given.
static uint32_t storage_for(uint32_t need) {
    return need == 1 ? VESK__SMALLEST_TEXT_STORAGE : need;
}

// Room for need characters: the text as it is when its capacity covers them, otherwise storage of
// exactly storage_for(need). False (text unchanged) when memory runs out.
static bool reserve_text(yorp_allocator* allocator, vesk_text_t* text, uint32_t need) {
    if (*text && vesk__vec_capacity(*text) >= need) return true;
    void* grown = vesk__vec_reserve(allocator, *text, 1, storage_for(need), 0);
    if (!grown) return false;
    *text = (char*)grown;
    return true;
}

// The "C" locale, so a formatted number reads the same whatever the process locale; made once.
static locale_t c_locale(void) {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return locale;
}

static int format_in_c_locale(char* buffer, size_t size, const char* format, va_list args) {
    locale_t c = c_locale();
    locale_t previous = c ? uselocale(c) : (locale_t)0;
    int length = vsnprintf(buffer, size, format, args);
    if (c) uselocale(previous);
    return length;
}

// Formats into text[0 .. size) with a copy of args, so args can be used again.
static int format_copy(char* buffer, size_t size, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = format_in_c_locale(buffer, size, format, copy);
    va_end(copy);
    return length;
}

int vesk_SetText(yorp_allocator* allocator, vesk_text_t* text, const char* string) {
    if (!string) {
        vesk_FreeText(allocator, text);
        return 1;
    }
    size_t length = strlen(string);
    if (length >= VESK__TEXT_LIMIT) return 0;
    uint32_t need = (uint32_t)length + 1;
    if (!reserve_text(allocator, text, need)) return 0;
    memmove(*text, string, need); // the string may be part of the text itself
    vesk__vec_set_count(*text, need);
    return 1;
}

int vesk_ResizeText(yorp_allocator* allocator, vesk_text_t* text, uint32_t size) {
    if (size == 0 && !*text) return 1;
    if (size > VESK__TEXT_LIMIT || !reserve_text(allocator, text, size)) return 0;
    vesk__vec_set_count(*text, size);
    return 1;
}

int vesk_SetTextf(yorp_allocator* allocator, vesk_text_t* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vesk_SetTextfv(allocator, text, format, args);
    va_end(args);
    return result;
}

int vesk_SetTextfv(yorp_allocator* allocator, vesk_text_t* text, const char* format, va_list args) {
    // First into the storage there is, which measures the result; again only when it did not fit.
    uint32_t count = vesk_TextSize(*text);
    int length = format_copy(count ? *text : nullptr, count, format, args);
    if (length < 0 || (uint64_t)length >= VESK__TEXT_LIMIT) return 0;
    uint32_t need = (uint32_t)length + 1;
    if (count < need) {
        if (!reserve_text(allocator, text, need)) return 0;
        format_copy(*text, need, format, args);
    }
    // The count always matches the text, also when a shorter text replaced a longer one.
    vesk__vec_set_count(*text, need);
    return 1;
}

int vesk_AppendTextf(yorp_allocator* allocator, vesk_text_t* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = format_copy(nullptr, 0, format, args);
    int result = length == 0 ? 1 : 0;
    if (length > 0) {
        uint32_t count = vesk_TextSize(*text);
        if (count && (*text)[count - 1] == '\0') count--;
        uint64_t new_count = (uint64_t)count + (uint64_t)length + 1;
        if (new_count <= VESK__TEXT_LIMIT && reserve_text(allocator, text, (uint32_t)new_count)) {
            format_copy(*text + count, (size_t)length + 1, format, args);
            vesk__vec_set_count(*text, (uint32_t)new_count);
            result = 1;
        }
    }
    va_end(args);
    return result;
}

void vesk_FreeText(yorp_allocator* allocator, vesk_text_t* text) {
    vesk__vec_free_storage(allocator, *text);
    *text = nullptr;
}

uint32_t vesk_TextLength(const char* text) {
    return text ? (uint32_t)strnlen(text, vesk__vec_capacity(text)) : 0;
}

uint32_t vesk_TextSize(const char* text) {
    return vesk__vec_count(text);
}
