// The renderer's diagnostics: the device's log file, console warnings, the reports that gather
// repeated renderer warnings with a count, the collection of validation-layer messages, and the
// printouts of host memory blocks.
//
// The log file is never held open: each line opens it for appending, writes and closes it, so a
// crash loses nothing already logged. Reports and collected validation messages live in the device
// allocator until they are reset or the device is destroyed; a lock guards them, since validation
// messages arrive on whichever thread made the Vulkan call.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "memory/containers.h"
#include "vesk/vesk.h"

#define VESK_LOG_FILE_NAME "vesk_log.txt"
#define VESK_LOG_FIRST_LINE "Start of Log\n"
#define VESK_CONSOLE_WARNING_BEGIN "\033[1;33m" // bold yellow
#define VESK_CONSOLE_WARNING_END "\033[0m"
#define VESK_IGNORED_VALIDATION_MESSAGE_ID 1734198062         // 0x675DC32E: dropped without a trace
#define VESK_DESCRIPTOR_SET_MISMATCH_MESSAGE_ID 559874765     // 0x215F02CD: explained with a hint
#define VESK_REPORT_KEY_SEED 0ull                             // report keys: XXH64 of the text, zero included

// One gathered warning.
typedef struct vesk_report_t {
    vesk_text_t text;                  // the formatted message, owned by the report
    uint32_t category;                 // the caller's category
    uint32_t count;                    // how many times the same text was reported
    const char* file;                  // source file of the first report
    const char* function;              // function of the first report
    uint32_t line;                     // source line of the first report
} vesk_report_t;

// What a device keeps for its diagnostics.
typedef struct vesk_device_log_t {
    vesk_text_t path;                  // "<folder>/vesk_log.txt", or null: no log file
    vesk_map reports;                  // report key -> vesk_report_t*, values in slot order
    vesk_map validation;               // message id -> the first text that came with it
    int32_t* debug_stops;              // renderer vector of validation message ids
    uint32_t lock;                     // guards reports and validation (vesk__lock_yielding)
} vesk_device_log_t;

// Appends formatted text to the device's log file; nothing when the device writes no log.
void vesk__log(vesk_device_t* device, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vesk__logv(vesk_device_t* device, const char* format, va_list args);
// Prints formatted text to standard output in bold yellow: the console form of every warning.
void vesk__print_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into buffer[0 .. size): the length the whole text needs (without its zero), as vsnprintf;
// the text is cut to fit, zero-terminated whenever size > 0.
int vesk__log_entry_v(char* buffer, size_t size, const char* format, va_list args);

// Gathers a renderer warning: a text already reported adds one to its count; a new one becomes a
// report with count 1 and the caller's place (file, function, line). Use VESK_REPORT.
// Returns the report's count after this one (1 for a new text), 0 when it could not be kept.
uint32_t vesk__add_report(vesk_device_t* device, uint32_t category, uint32_t line, const char* file, const char* function,
                          const char* format, ...) __attribute__((format(printf, 6, 7)));
#define VESK_REPORT(device, category, ...) vesk__add_report((device), (category), __LINE__, __FILE__, __func__, __VA_ARGS__)

// A validation-layer message as the messenger passes it: logged, printed with log-to-console,
// explained for the descriptor-set mismatch, stopped on in an attached debugger for debug-stop
// ids, and with log-to-memory collected under its id (the first text of each id is kept).
void vesk__handle_validation_message(vesk_device_t* device, int32_t message_id, const char* id_name, const char* text);
// Collects a renderer's own validation text (with log-to-memory) under a key of the caller's, once:
// a key already collected keeps its first text.
void vesk__collect_validation_text(vesk_device_t* device, uint64_t key, const char* text);
// True when a debugger is attached to this process (what a debug stop needs to break into).
bool vesk__debugger_attached(void);

// Frees the log path, the reports, the collected messages and the debug stops (device destruction).
void vesk__free_device_log(vesk_device_t* device);

// Names printed for allocation tags: "Sampler", "Renderer", ...; "UNKNOWN" for other values.
const char* vesk__platform_command_to_string(uint32_t command);
const char* vesk__platform_context_to_string(uint32_t memory_context);
// Prints one used block of a walk (allocation: its body; offset = allocation - allocator): an
// object by its type, a tagged Vulkan host block by its tag, anything else as an unknown block.
// Filters as vesk_PrintMemoryBlocks.
void vesk__print_block_info(void* allocator, void* allocation, yorp_header* block, uint32_t context_filter,
                            uint32_t command_filter, uint32_t type_code);
// The leak walk of a device's or a context's allocator at its shutdown: when any pool still has a
// block in use, prints the warning once (in bold yellow) and the used blocks of each such pool.
// True when something was still in use.
bool vesk__print_used_host_blocks(const struct vesk_host_memory_t* memory, const char* warning);
