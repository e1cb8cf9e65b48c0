// The crash handler: prepared at install time, and in the handler itself only async-signal-safe
// calls (open, read, write, lseek, close, clock_gettime, the raw gettid, sigaction, raise) on static
// buffers.
#include "platform/crash_handler.h"

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/crash_reports.h"
#include "vyrelight.h"

// Where the program's entry found argc, the command line and the environment above it (glibc's loader).
extern "C" void* __libc_stack_end;

namespace vyr_editor {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);
constexpr size_t kCrashPathSize = 4096;
constexpr size_t kCrashAltStackSize = 64 * 1024;
constexpr size_t kCrashMapTextSize = 1024 * 1024;    // /proc/self/maps of a process with a Vulkan driver
constexpr size_t kCrashMappingCapacity = 8192;
constexpr size_t kCrashMaxFrames = 48;
constexpr size_t kCrashStackScanBytes = 256 * 1024; // how far up the stack return addresses are looked for
constexpr size_t kCrashStackDumpBytes = 64 * 1024;  // how much of the stack the dump keeps
constexpr size_t kCrashLogTailBytes = 8 * 1024;
constexpr char kCrashDumpMagic[8] = {'V', 'Y', 'R', 'D', 'U', 'M', 'P', '1'};

// Code that reads raw memory (the crashed stack, code bytes before a return address) is not checked
// by the address sanitizer: the stack's redzones are poisoned for it, and reading them is the point.
#define VYR_RAW_MEMORY_READ __attribute__((no_sanitize("address"), noinline))

// Everything the handler needs, made at install time.
struct CrashHandlerState {
    bool installed = false;
    char crashes_folder[kCrashPathSize] = {};
    char log_path[kCrashPathSize] = {};
    char executable[kCrashPathSize] = {};
    char version[64] = {};
    char build_id[2 * 64 + 1] = {};
    char gpu[kGpuDescriptionSize] = {};
    pid_t pid = 0;
    struct sigaction previous[kCrashSignalCount] = {};
    bool own_alt_stack = false;
    // The process's start-up block at the top of the main thread's stack: the command line, the
    // environment and the auxiliary vector the system put there. No dump holds a byte of it.
    uintptr_t startup_block_start = 0;
    uintptr_t startup_block_end = 0;
};

static CrashHandlerState g_crash_state;
static std::atomic<int> g_crash_entered{0};
static CrashWriteFunction g_crash_write = write;
alignas(16) static char g_crash_alt_stack[kCrashAltStackSize];
static char g_crash_map_text[kCrashMapTextSize];        // as read, for the dump
static char g_crash_map_parsed[kCrashMapTextSize];      // parsed in place, for the report
static CrashMapping g_crash_mappings[kCrashMappingCapacity];
static uintptr_t g_crash_frames[kCrashMaxFrames];
static char g_crash_log_tail[kCrashLogTailBytes];

// ---- Async-signal-safe text --------------------------------------------------------------------------

// A buffered writer to a file descriptor.
struct CrashWriter {
    int fd = -1;
    char buffer[4096];
    size_t used = 0;
};
static CrashWriter g_crash_writer;

// Writes the buffer whole: a short write goes on with the rest, an interrupted one is tried again;
// any other failure drops the buffer (nothing more can be done from a signal handler).
static void crash_flush(CrashWriter* w) {
    size_t done = 0;
    while (w->fd >= 0 && done < w->used) {
        const ssize_t wrote = g_crash_write(w->fd, w->buffer + done, w->used - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += (size_t)wrote;
    }
    w->used = 0;
}

static void crash_put_bytes(CrashWriter* w, const void* bytes, size_t length) {
    const char* from = (const char*)bytes;
    while (length > 0) {
        if (w->used == sizeof(w->buffer)) crash_flush(w);
        size_t room = sizeof(w->buffer) - w->used;
        size_t take = length < room ? length : room;
        memcpy(w->buffer + w->used, from, take);
        w->used += take;
        from += take;
        length -= take;
    }
}

static void crash_put(CrashWriter* w, const char* text) { crash_put_bytes(w, text, strlen(text)); }

static void crash_put_unsigned(CrashWriter* w, uint64_t value, unsigned base, int min_digits) {
    char digits[32];
    int count = 0;
    do {
        const unsigned digit = (unsigned)(value % base);
        digits[count++] = (char)(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value > 0 && count < (int)sizeof(digits));
    while (count < min_digits && count < (int)sizeof(digits)) digits[count++] = '0';
    while (count > 0) crash_put_bytes(w, &digits[--count], 1);
}

static void crash_put_decimal(CrashWriter* w, int64_t value) {
    if (value < 0) {
        crash_put(w, "-");
        crash_put_unsigned(w, (uint64_t)(-(value + 1)) + 1, 10, 1);
    } else {
        crash_put_unsigned(w, (uint64_t)value, 10, 1);
    }
}

static void crash_put_address(CrashWriter* w, uintptr_t value) {
    crash_put(w, "0x");
    crash_put_unsigned(w, value, 16, 16);
}

static void crash_put_hex(CrashWriter* w, uintptr_t value) {
    crash_put(w, "0x");
    crash_put_unsigned(w, value, 16, 1);
}

// Appends text to a fixed buffer of `size`, always NUL-terminated; the new length.
static size_t crash_append(char* buffer, size_t size, size_t used, const char* text) {
    while (*text && used + 1 < size) buffer[used++] = *text++;
    buffer[used] = 0;
    return used;
}

static size_t crash_append_unsigned(char* buffer, size_t size, size_t used, uint64_t value, int min_digits) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count < min_digits) digits[count++] = '0';
    char text[24];
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = 0;
    return crash_append(buffer, size, used, text);
}

// ---- What a signal means ------------------------------------------------------------------------------

static const char* crash_signal_name(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGTRAP: return "SIGTRAP (trap)";
    case SIGSYS: return "SIGSYS (bad system call)";
    default: return "unknown signal";
    }
}

static const char* crash_code_name(int signal, int code) {
    if (code == SI_USER) return "sent by kill";
    if (code == SI_TKILL) return "sent by tkill (raise, abort)";
    if (code == SI_QUEUE) return "sent by sigqueue";
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR) return "SEGV_MAPERR (address not mapped)";
        if (code == SEGV_ACCERR) return "SEGV_ACCERR (no permission for the access)";
        break;
    case SIGBUS:
        if (code == BUS_ADRALN) return "BUS_ADRALN (misaligned address)";
        if (code == BUS_ADRERR) return "BUS_ADRERR (no such physical address)";
        if (code == BUS_OBJERR) return "BUS_OBJERR (hardware error)";
        break;
    case SIGFPE:
        if (code == FPE_INTDIV) return "FPE_INTDIV (integer division by zero)";
        if (code == FPE_INTOVF) return "FPE_INTOVF (integer overflow)";
        if (code == FPE_FLTDIV) return "FPE_FLTDIV (floating-point division by zero)";
        if (code == FPE_FLTINV) return "FPE_FLTINV (invalid floating-point operation)";
        break;
    case SIGILL:
        if (code == ILL_ILLOPC) return "ILL_ILLOPC (illegal opcode)";
        if (code == ILL_PRVOPC) return "ILL_PRVOPC (privileged opcode)";
        break;
    default: break;
    }
    return "";
}

// ---- The memory map ------------------------------------------------------------------------------------

static bool crash_parse_hex(const char** cursor, const char* end, uintptr_t* value) {
    const char* at = *cursor;
    uintptr_t result = 0;
    bool any = false;
    for (; at < end; ++at) {
        const char c = *at;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = (unsigned)(c - '0');
        else if (c >= 'a' && c <= 'f') digit = (unsigned)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = (unsigned)(c - 'A' + 10);
        else break;
        result = result << 4 | digit;
        any = true;
    }
    *cursor = at;
    *value = result;
    return any;
}

static const char* crash_skip_field(const char* at, const char* end) {
    while (at < end && *at != ' ') ++at;
    while (at < end && *at == ' ') ++at;
    return at;
}

size_t ParseMemoryMap(char* text, size_t length, CrashMapping* mappings, size_t capacity) {
    size_t count = 0;
    char* line = text;
    char* const text_end = text + length;
    while (line < text_end && count < capacity) {
        char* line_end = line;
        while (line_end < text_end && *line_end != '\n') ++line_end;
        if (line_end < text_end) *line_end = 0;
        // "start-end perms offset dev inode   path"
        const char* at = line;
        CrashMapping mapping = {};
        bool good = crash_parse_hex(&at, line_end, &mapping.start) && at < line_end && *at == '-';
        if (good) {
            ++at;
            good = crash_parse_hex(&at, line_end, &mapping.end) && at + 5 < line_end && *at == ' ';
        }
        if (good) {
            ++at;
            mapping.readable = at[0] == 'r';
            mapping.executable = at[2] == 'x';
            at = crash_skip_field(at, line_end);
            good = crash_parse_hex(&at, line_end, &mapping.offset);
        }
        if (good) {
            at = crash_skip_field(at, line_end); // to the device
            at = crash_skip_field(at, line_end); // to the inode
            at = crash_skip_field(at, line_end); // to the path, or the end
            mapping.path = at < line_end ? at : "";
            if (mapping.end > mapping.start) mappings[count++] = mapping;
        }
        line = line_end + 1;
    }
    return count;
}

static const CrashMapping* crash_find_mapping(const CrashMapping* mappings, size_t count, uintptr_t address) {
    for (size_t i = 0; i < count; ++i) {
        if (address >= mappings[i].start && address < mappings[i].end) return &mappings[i];
    }
    return nullptr;
}

VYR_RAW_MEMORY_READ bool FollowsCallInstruction(uintptr_t address, const CrashMapping& mapping) {
    if (!mapping.readable || !mapping.executable || address < mapping.start + 7 || address > mapping.end) return false;
    const uint8_t* code = (const uint8_t*)address;
    if (code[-5] == 0xE8) return true; // call rel32
    // call r/m64: FF /2, 2 to 7 bytes long with its ModRM, SIB and displacement (and a REX prefix).
    for (int length = 2; length <= 7; ++length) {
        if (code[-length] == 0xFF && ((code[-length + 1] >> 3) & 7) == 2) return true;
    }
    return false;
}

// Where the module of a file mapping is loaded: the start of its mapping at file offset 0, from
// which the module's own addresses (as addr2line takes them) count; else the mapping's file start.
static uintptr_t crash_module_base(const CrashMapping* mappings, size_t count, const CrashMapping& mapping) {
    for (size_t i = 0; i < count; ++i) {
        if (mappings[i].offset == 0 && strcmp(mappings[i].path, mapping.path) == 0) return mappings[i].start;
    }
    return mapping.start - mapping.offset;
}

// The module's file name (the text after the path's last '/').
static const char* crash_module_name(const char* path) {
    const char* name = path;
    for (const char* at = path; *at; ++at) {
        if (*at == '/') name = at + 1;
    }
    return name;
}

// Reads a whole small file into the buffer (NUL-terminated); its length.
static size_t crash_read_file(const char* path, char* buffer, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    while (used + 1 < size) {
        const ssize_t got = read(fd, buffer + used, size - 1 - used);
        if (got <= 0) break;
        used += (size_t)got;
    }
    close(fd);
    buffer[used] = 0;
    return used;
}

// ---- The report ---------------------------------------------------------------------------------------------

static void crash_put_location(CrashWriter* w, uintptr_t address, const CrashMapping* mappings, size_t count) {
    crash_put_address(w, address);
    const CrashMapping* mapping = crash_find_mapping(mappings, count, address);
    if (mapping && mapping->path[0]) {
        crash_put(w, "  ");
        crash_put(w, crash_module_name(mapping->path));
        crash_put(w, "+");
        crash_put_hex(w, address - crash_module_base(mappings, count, *mapping));
    } else {
        crash_put(w, "  (not in a module)");
    }
}

// The backtrace: the faulting instruction, then the return addresses found on the stack.
VYR_RAW_MEMORY_READ static size_t crash_collect_frames(uintptr_t pc, uintptr_t sp, const CrashMapping* mappings, size_t count) {
    size_t frames = 0;
    g_crash_frames[frames++] = pc;
    // An overflowed thread's stack pointer may stand in its guard page, which cannot be read.
    const CrashMapping* stack = crash_find_mapping(mappings, count, sp);
    if (!stack || !stack->readable || (sp & 7) != 0) return frames;
    uintptr_t end = stack->end;
    if (end - sp > kCrashStackScanBytes) end = sp + kCrashStackScanBytes;
    for (uintptr_t at = sp; at + sizeof(uintptr_t) <= end && frames < kCrashMaxFrames; at += sizeof(uintptr_t)) {
        const uintptr_t value = *(const uintptr_t*)at;
        const CrashMapping* code = crash_find_mapping(mappings, count, value);
        if (!code || !code->executable || !code->path[0]) continue;
        if (FollowsCallInstruction(value, *code)) g_crash_frames[frames++] = value;
    }
    return frames;
}

static void crash_put_log_tail(CrashWriter* w) {
    const int fd = open(g_crash_state.log_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        crash_put(w, "(no log)\n");
        return;
    }
    struct stat status;
    off_t start = 0;
    if (fstat(fd, &status) == 0 && status.st_size > (off_t)sizeof(g_crash_log_tail)) start = status.st_size - (off_t)sizeof(g_crash_log_tail);
    size_t used = 0;
    if (lseek(fd, start, SEEK_SET) == start) {
        while (used < sizeof(g_crash_log_tail)) {
            const ssize_t got = read(fd, g_crash_log_tail + used, sizeof(g_crash_log_tail) - used);
            if (got <= 0) break;
            used += (size_t)got;
        }
    }
    close(fd);
    // The last lines: back from the end over kCrashLogTailLines line feeds (a final one not counted).
    size_t from = used;
    uint32_t lines = 0;
    if (from > 0 && g_crash_log_tail[from - 1] == '\n') --from;
    while (from > 0 && lines < kCrashLogTailLines) {
        if (g_crash_log_tail[from - 1] == '\n' && ++lines == kCrashLogTailLines) break;
        --from;
    }
    // A tail cut in the middle of a line starts at the next whole one.
    if (from == 0 && start > 0) {
        while (from < used && g_crash_log_tail[from] != '\n') ++from;
        if (from < used) ++from;
    }
    crash_put_bytes(w, g_crash_log_tail + from, used - from);
    if (used > from && g_crash_log_tail[used - 1] != '\n') crash_put(w, "\n");
}

// "YYYYMMDD-HHMMSS" in UTC, from days since 1970 (no time zone functions in a signal handler).
static void crash_format_utc(char* text, size_t size, const struct timespec& now) {
    int64_t days = now.tv_sec / 86400;
    const int64_t seconds = now.tv_sec % 86400;
    days += 719468;
    const int64_t era = days / 146097, day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;
    const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    size_t used = crash_append_unsigned(text, size, 0, (uint64_t)year, 4);
    used = crash_append_unsigned(text, size, used, (uint64_t)month, 2);
    used = crash_append_unsigned(text, size, used, (uint64_t)day, 2);
    used = crash_append(text, size, used, "-");
    used = crash_append_unsigned(text, size, used, (uint64_t)(seconds / 3600), 2);
    used = crash_append_unsigned(text, size, used, (uint64_t)(seconds / 60 % 60), 2);
    crash_append_unsigned(text, size, used, (uint64_t)(seconds % 60), 2);
}

// Opens "<crashes>/<stem><extension>" for writing, new; -1 when it cannot be made.
static int crash_open_report(const char* stem, const char* extension) {
    char path[kCrashPathSize];
    size_t used = crash_append(path, sizeof(path), 0, g_crash_state.crashes_folder);
    used = crash_append(path, sizeof(path), used, "/");
    used = crash_append(path, sizeof(path), used, stem);
    crash_append(path, sizeof(path), used, extension);
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

// Copies raw memory into the writer a byte at a time (no memcpy, which the sanitizer would check).
VYR_RAW_MEMORY_READ static void crash_put_raw_memory(CrashWriter* w, uintptr_t from, size_t length) {
    const volatile uint8_t* bytes = (const volatile uint8_t*)from;
    for (size_t i = 0; i < length; ++i) {
        if (w->used == sizeof(w->buffer)) crash_flush(w);
        w->buffer[w->used++] = (char)bytes[i];
    }
}

// How much of the stack above `sp` the dump keeps: at most kCrashStackDumpBytes of its mapping, and
// never the start-up block (on the main thread the stack ends in the command line and the
// environment: the copy stops below them).
static uint32_t crash_dump_stack_bytes(uintptr_t sp, const CrashMapping* stack) {
    if (!stack || !stack->readable || sp < stack->start || sp >= stack->end) return 0;
    uintptr_t end = stack->end - sp < kCrashStackDumpBytes ? stack->end : sp + kCrashStackDumpBytes;
    const uintptr_t block_start = g_crash_state.startup_block_start, block_end = g_crash_state.startup_block_end;
    if (block_start < block_end && sp < block_end && block_start < end) end = sp < block_start ? block_start : sp;
    return (uint32_t)(end - sp);
}

// The raw dump: a header, the signal record, the registers, the top of the stack, the memory map.
static void crash_write_dump(int fd, const siginfo_t* info, const ucontext_t* context, uintptr_t sp, const CrashMapping* stack,
                             size_t map_length) {
    CrashWriter* w = &g_crash_writer;
    w->fd = fd;
    w->used = 0;
    crash_put_bytes(w, kCrashDumpMagic, sizeof(kCrashDumpMagic));
    const uint32_t sizes[4] = {(uint32_t)sizeof(siginfo_t), (uint32_t)sizeof(mcontext_t), 0, (uint32_t)map_length};
    const uint32_t stack_bytes = crash_dump_stack_bytes(sp, stack);
    const uint32_t header[4] = {sizes[0], sizes[1], stack_bytes, sizes[3]};
    crash_put_bytes(w, header, sizeof(header));
    crash_put_bytes(w, info, sizeof(siginfo_t));
    crash_put_bytes(w, &context->uc_mcontext, sizeof(mcontext_t));
    const uint64_t stack_start = sp;
    crash_put_bytes(w, &stack_start, sizeof(stack_start));
    if (stack_bytes) crash_put_raw_memory(w, sp, stack_bytes);
    crash_put_bytes(w, g_crash_map_text, map_length);
    crash_flush(w);
}

static void crash_write_report(int fd, int signal, const siginfo_t* info, const ucontext_t* context, const struct timespec& now,
                               const CrashMapping* mappings, size_t count) {
    CrashWriter* w = &g_crash_writer;
    w->fd = fd;
    w->used = 0;
    const greg_t* registers = context->uc_mcontext.gregs;
    const uintptr_t pc = (uintptr_t)registers[REG_RIP], sp = (uintptr_t)registers[REG_RSP];
    const pid_t thread = (pid_t)syscall(SYS_gettid);

    crash_put(w, "Vyrelight Particle Editor crash report\n\n");
    crash_put(w, "Version: ");
    crash_put(w, g_crash_state.version);
    crash_put(w, "\nBuild id: ");
    crash_put(w, g_crash_state.build_id[0] ? g_crash_state.build_id : "(none)");
    crash_put(w, "\nProgram: ");
    crash_put(w, g_crash_state.executable);
    char time[32];
    crash_format_utc(time, sizeof(time), now);
    crash_put(w, "\nTime (UTC): ");
    crash_put(w, time);
    crash_put(w, "\nGPU: ");
    crash_put(w, g_crash_state.gpu[0] ? g_crash_state.gpu : "(not known yet)");
    crash_put(w, "\n\nSignal: ");
    crash_put_decimal(w, signal);
    crash_put(w, " ");
    crash_put(w, crash_signal_name(signal));
    crash_put(w, "\nCode: ");
    crash_put_decimal(w, info->si_code);
    crash_put(w, " ");
    crash_put(w, crash_code_name(signal, info->si_code));
    crash_put(w, "\nFaulting address: ");
    crash_put_address(w, (uintptr_t)info->si_addr);
    crash_put(w, "\nProcess: ");
    crash_put_decimal(w, g_crash_state.pid);
    crash_put(w, "\nThread: ");
    crash_put_decimal(w, thread);
    char name[64] = {};
    char comm[96];
    size_t used = crash_append(comm, sizeof(comm), 0, "/proc/self/task/");
    used = crash_append_unsigned(comm, sizeof(comm), used, (uint64_t)thread, 1);
    crash_append(comm, sizeof(comm), used, "/comm");
    size_t name_length = crash_read_file(comm, name, sizeof(name));
    while (name_length > 0 && name[name_length - 1] == '\n') name[--name_length] = 0;
    crash_put(w, " \"");
    crash_put(w, name);
    crash_put(w, thread == g_crash_state.pid ? "\" (the main thread)\n" : "\"\n");

    crash_put(w, "\nBacktrace of the crashing thread (address, module+offset as addr2line takes it; "
                 "frames after #0 are return addresses found on its stack):\n");
    const size_t frames = crash_collect_frames(pc, sp, mappings, count);
    for (size_t i = 0; i < frames; ++i) {
        crash_put(w, "#");
        crash_put_unsigned(w, i, 10, 2);
        crash_put(w, " ");
        crash_put_location(w, g_crash_frames[i], mappings, count);
        crash_put(w, "\n");
    }

    crash_put(w, "\nRegisters:\n");
    static const struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},
                      {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
                      {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}};
    for (size_t i = 0; i < sizeof(kRegisters) / sizeof(kRegisters[0]); ++i) {
        crash_put(w, kRegisters[i].name);
        crash_put(w, "=");
        crash_put_address(w, (uintptr_t)registers[kRegisters[i].index]);
        crash_put(w, (i % 3) == 2 ? "\n" : "  ");
    }

    crash_put(w, "\nModules in the backtrace:\n");
    for (size_t i = 0; i < frames; ++i) {
        const CrashMapping* mapping = crash_find_mapping(mappings, count, g_crash_frames[i]);
        if (!mapping || !mapping->path[0]) continue;
        bool listed = false;
        for (size_t j = 0; j < i && !listed; ++j) listed = crash_find_mapping(mappings, count, g_crash_frames[j]) == mapping;
        if (listed) continue;
        crash_put(w, crash_module_name(mapping->path));
        crash_put(w, ": ");
        crash_put(w, mapping->path);
        crash_put(w, " (loaded at ");
        crash_put_address(w, crash_module_base(mappings, count, *mapping));
        crash_put(w, ")\n");
    }

    crash_put(w, "\nThe last lines of the log (");
    crash_put(w, g_crash_state.log_path);
    crash_put(w, "):\n");
    crash_flush(w);
    crash_put_log_tail(w);
    crash_flush(w);
}

static void crash_signal_handler(int signal, siginfo_t* info, void* raw_context) {
    const int saved_errno = errno;
    // One report per process: a second crashing thread waits for the first to end the process.
    if (g_crash_entered.exchange(1) != 0) {
        for (;;) pause();
    }
    const ucontext_t* context = (const ucontext_t*)raw_context;
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const size_t map_length = crash_read_file("/proc/self/maps", g_crash_map_text, sizeof(g_crash_map_text));
    // The dump keeps the map's text; the report parses a copy in place.
    memcpy(g_crash_map_parsed, g_crash_map_text, map_length + 1);
    const size_t count = ParseMemoryMap(g_crash_map_parsed, map_length, g_crash_mappings, kCrashMappingCapacity);

    char stem[128], time[32];
    crash_format_utc(time, sizeof(time), now);
    size_t used = crash_append(stem, sizeof(stem), 0, kCrashReportStemPrefix);
    used = crash_append(stem, sizeof(stem), used, time);
    used = crash_append(stem, sizeof(stem), used, "_");
    crash_append_unsigned(stem, sizeof(stem), used, (uint64_t)g_crash_state.pid, 1);

    const uintptr_t sp = (uintptr_t)context->uc_mcontext.gregs[REG_RSP];
    // The report first, then the dump: a dump found at the next start always has its report beside it.
    const int report = crash_open_report(stem, kCrashCompanionExtension);
    if (report >= 0) {
        crash_write_report(report, signal, info, context, now, g_crash_mappings, count);
        fsync(report);
        close(report);
    }
    const int dump = crash_open_report(stem, kCrashDumpExtension);
    if (dump >= 0) {
        crash_write_dump(dump, info, context, sp, crash_find_mapping(g_crash_mappings, count, sp), map_length);
        fsync(dump);
        close(dump);
    }

    // On to the handler that was there before (the default one ends the process with this signal).
    for (size_t i = 0; i < kCrashSignalCount; ++i) {
        if (kCrashSignals[i] == signal) sigaction(signal, &g_crash_state.previous[i], nullptr);
    }
    // A fault comes again when the instruction runs again; a sent signal is sent again.
    if (info->si_code <= 0) raise(signal);
    errno = saved_errno;
}

// ---- Installing ----------------------------------------------------------------------------------------------

// Finds the main program's GNU build-id note.
static int crash_find_build_id(struct dl_phdr_info* info, size_t, void* data) {
    std::string* id = (std::string*)data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE) continue;
        const uint8_t* at = (const uint8_t*)(info->dlpi_addr + header.p_vaddr);
        const uint8_t* end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const ElfW(Nhdr)* note = (const ElfW(Nhdr)*)at;
            const uint8_t* name = at + sizeof(ElfW(Nhdr));
            const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
            const uint8_t* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && memcmp(name, "GNU", 4) == 0) {
                static const char kHex[] = "0123456789abcdef";
                for (uint32_t b = 0; b < note->n_descsz; ++b) {
                    id->push_back(kHex[desc[b] >> 4]);
                    id->push_back(kHex[desc[b] & 15]);
                }
                return 1;
            }
            at = next;
        }
    }
    return 1; // the first object listed is the main program: stop after it
}

std::string ProgramBuildId() {
    std::string id;
    dl_iterate_phdr(crash_find_build_id, &id);
    return id;
}

static void crash_copy(char* to, size_t size, const std::string& text) {
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(to, text.data(), length);
    to[length] = 0;
}

// A thread's own alternate signal stack, made by ProtectThreadStack and given back when the thread ends.
struct ThreadAltStack {
    void* memory = nullptr;
    ~ThreadAltStack() {
        if (!memory) return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kCrashAltStackSize);
    }
};

void ProtectThreadStack() {
    static thread_local ThreadAltStack own;
    stack_t current = {};
    if (own.memory || sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    void* memory = mmap(nullptr, kCrashAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kCrashAltStackSize;
    if (sigaltstack(&stack, nullptr) == 0) own.memory = memory;
    else munmap(memory, kCrashAltStackSize);
}

// The particle library's thread-start hook.
static void protect_library_thread(const char*, void*) { ProtectThreadStack(); }

// The process's start-up block: from the lowest of where the program's entry found its arguments
// (the loader's stack end) and the command line's and the environment's texts (as the kernel
// reports them in /proc/self/stat) up to the end of the stack mapping that holds them. Empty when
// none of them can be found.
static void crash_find_startup_block(CrashHandlerState* state) {
    uintptr_t start = (uintptr_t)__libc_stack_end;
    std::ifstream stat_file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold blanks and parentheses): the state is field 3;
    // arg_start is field 48 and env_start field 50.
    const size_t after_name = stat.rfind(')');
    if (after_name != std::string::npos) {
        std::istringstream fields(stat.substr(after_name + 1));
        std::string field;
        for (int number = 3; fields >> field && number <= 50; ++number) {
            if (number != 48 && number != 50) continue;
            const uintptr_t address = (uintptr_t)strtoull(field.c_str(), nullptr, 10);
            if (address && (!start || address < start)) start = address;
        }
    }
    state->startup_block_start = state->startup_block_end = 0;
    if (!start) return;
    std::ifstream maps_file("/proc/self/maps");
    std::string maps((std::istreambuf_iterator<char>(maps_file)), std::istreambuf_iterator<char>());
    std::vector<CrashMapping> mappings(maps.size() / 32 + 1);
    mappings.resize(ParseMemoryMap(maps.data(), maps.size(), mappings.data(), mappings.size()));
    const CrashMapping* stack = crash_find_mapping(mappings.data(), mappings.size(), start);
    state->startup_block_start = start;
    state->startup_block_end = stack ? stack->end : UINTPTR_MAX;
}

void InstallCrashHandler(const std::string& state_folder, const char* version) {
    namespace fs = std::filesystem;
    CrashHandlerState* state = &g_crash_state;
    std::error_code error;
    const fs::path folder = fs::path(state_folder.empty() ? "." : state_folder);
    fs::create_directories(folder / kCrashesFolder, error);
    crash_copy(state->crashes_folder, sizeof(state->crashes_folder), (folder / kCrashesFolder).string());
    crash_copy(state->log_path, sizeof(state->log_path), (folder / "vesk_log.txt").string());
    crash_copy(state->version, sizeof(state->version), version ? version : "");
    crash_copy(state->build_id, sizeof(state->build_id), ProgramBuildId());
    crash_copy(state->executable, sizeof(state->executable), fs::read_symlink("/proc/self/exe", error).string());
    state->pid = getpid();
    crash_find_startup_block(state);
    if (state->installed) return; // the handlers are in place; only the folder changed

    // The main thread's stack may be what overflowed: the handler runs on a stack of its own
    // (unless one is set already, as a sanitizer's is).
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own = {};
        own.ss_sp = g_crash_alt_stack;
        own.ss_size = sizeof(g_crash_alt_stack);
        state->own_alt_stack = sigaltstack(&own, nullptr) == 0;
    }
    struct sigaction action = {};
    action.sa_sigaction = crash_signal_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &action, &state->previous[i]);
    // The particle library's workers and stage threads get a stack for the handler as they start.
    vyr_SetThreadStartCallback(protect_library_thread, nullptr);
    state->installed = true;
}

void RemoveCrashHandler() {
    CrashHandlerState* state = &g_crash_state;
    if (!state->installed) return;
    for (size_t i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &state->previous[i], nullptr);
    vyr_SetThreadStartCallback(nullptr, nullptr);
    if (state->own_alt_stack) {
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        state->own_alt_stack = false;
    }
    state->installed = false;
}

void SetCrashWriteFunction(CrashWriteFunction write_function) { g_crash_write = write_function ? write_function : write; }

void SetCrashReportGpuInfo(const char* description) {
    crash_copy(g_crash_state.gpu, sizeof(g_crash_state.gpu), description ? description : "");
}

// ---- The test-only trigger ------------------------------------------------------------------------------------

CrashOnPurpose CrashTestRequest() {
    const char* value = getenv(kCrashTestVariable);
    if (!value) return CrashOnPurpose_None;
    if (strcmp(value, "segv") == 0) return CrashOnPurpose_Segv;
    if (strcmp(value, "abort") == 0) return CrashOnPurpose_Abort;
    return CrashOnPurpose_None;
}

void CrashNow(CrashOnPurpose how) {
    if (how == CrashOnPurpose_Segv) {
        // Not a null pointer (writing through one is undefined, and a sanitizer stops it before the fault).
        volatile int* volatile nowhere = (volatile int*)kCrashTestAddress;
        *nowhere = 1;
    }
    if (how == CrashOnPurpose_Abort) abort();
}

} // namespace vyr_editor
