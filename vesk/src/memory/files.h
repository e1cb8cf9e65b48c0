// File helpers of the renderer: opening, existence, reading a whole file into a renderer vector,
// and modification times (vesk_GetFileModifiedTime, public in vesk.h).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "vesk/yorp.h"

FILE* vesk__open_file(const char* path, const char* mode); // fopen
int vesk__file_exists(const char* path);                   // 1 when the file opens for reading
// The whole file as a renderer vector of bytes from the allocator. Binary: count = file size. Text
// mode: count = file size + 1, a zero after the data. Null when the file cannot be opened, sized or
// fully read, or is too large for a vector; nothing stays allocated then.
char* vesk__read_entire_file(yorp_allocator* allocator, const char* path, int text_mode);
void vesk__free_file(yorp_allocator* allocator, char* blob); // null ignored
