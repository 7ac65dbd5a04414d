/*
 * Writes a minidump of the current process on amd64 Linux using only system calls and the
 * preallocated SDumpArena. WriteMinidump clones a helper that shares the address space and
 * releases it with one byte on a pipe. The helper stops the other threads with ptrace, then
 * WriteDump parses /proc maps and appends system info, thread contexts and stacks, the exception,
 * modules with build ids and three /proc texts. Last, WriteDump writes the header and stream
 * directory into room reserved at offset 0. CDumpFile hands out 8-aligned offsets and remembers
 * the first failure, and CDirectory collects up to kMaxStreams entries. If the helper cannot start
 * or fails, the file is emptied and the calling thread dumps itself alone.
 */
#include "MinidumpWriter.h"

#include "crash/CExceptionHandlerTesting.h"
#include "crash/ProcessLauncher.h"

#include <cpuid.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace crash {
namespace {

using namespace minidump;

// Bytes below the stack pointer that amd64 System V functions may use without moving it (the red
// zone), so a saved stack starts this far below rsp.
constexpr std::uint64_t kRedZone = 128;
// Upper bound on the bytes of one stack copied into the dump, counted upward from the start of the
// saved range.
constexpr std::uint64_t kMaxStack = 256 * 1024;
// How far above a stack pointer outside any mapping its stack may start (an overflowed stack).
constexpr std::uint64_t kStackSearch = 1 << 20;
// Build ids longer than this are cut to this many bytes.
constexpr std::size_t kMaxBuildId = 64;
// WriteDump adds exactly this many streams when there is an exception and one fewer otherwise, and
// room for this many entries is reserved either way.
constexpr std::size_t kMaxStreams = 8;
// How long WriteMinidump waits for the helper before killing it.
constexpr int kHelperWaitMs = 30 * 1000;

// Read by the helper when it starts; false makes CollectThreads keep the requesting thread alone.
std::atomic<bool> g_StopOtherThreads{true};

// The dump file: data appended at its end, tables written later into room set aside.
class CDumpFile {
public:
    explicit CDumpFile(int fd) : m_Fd(fd) {}

    // Rounds the end up to a multiple of 8, returns that as the block's offset and moves the end
    // past the block; e.g. with the end at 13 and size 20 the block gets 16 and the end becomes
    // 36. Nothing is written here, so reserved room is filled later through WriteAt. An end beyond
    // 32 bits clears m_Ok, since minidump offsets are 32-bit.
    std::uint32_t Reserve(std::size_t size)
    {
        m_Size = (m_Size + 7) & ~std::uint64_t{7};
        const std::uint64_t rva = m_Size;
        m_Size += size;
        if (m_Size > 0xffffffffu)
            m_Ok = false;
        return static_cast<std::uint32_t>(rva);
    }

    // The location's size is cut to 32 bits; the data lands at the 8-aligned offset that Reserve
    // picked.
    SLocation Append(const void* data, std::size_t size)
    {
        const std::uint32_t rva = Reserve(size);
        WriteAt(rva, data, size);
        return {static_cast<std::uint32_t>(size), rva};
    }

    // Loops because pwrite may write fewer bytes than asked, and retries on EINTR. A failed or
    // empty write clears m_Ok, which also makes every later WriteAt do nothing. Offsets are
    // explicit, so the descriptor's file position is neither used nor moved.
    void WriteAt(std::uint32_t rva, const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const char*>(data);
        while (m_Ok && size > 0) {
            const ssize_t written = pwrite(m_Fd, bytes, size, rva);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_Ok = false;
                return;
            }
            bytes += written;
            rva += static_cast<std::uint32_t>(written);
            size -= static_cast<std::size_t>(written);
        }
    }

    // False once an offset passed 32 bits or a write failed; WriteDump returns this.
    bool Ok() const { return m_Ok; }

private:
    int m_Fd;
    // End of the data laid out so far; after a Reserve it can run past what is actually in the
    // file.
    std::uint64_t m_Size = 0;
    bool m_Ok = true;
};

// The streams' directory, written last into the room after the header.
class CDirectory {
public:
    // Entries beyond kMaxStreams are dropped without notice.
    void Add(std::uint32_t type, SLocation location)
    {
        if (m_Count < kMaxStreams)
            m_Entries[m_Count++] = {type, location};
    }

    // The header points at the directory right after itself, the room WriteDump reserved before
    // any stream. Its time stamp is the current time in seconds, cut to 32 bits.
    void Write(CDumpFile& file) const
    {
        const SHeader header{kSignature,
                             kVersion,
                             static_cast<std::uint32_t>(m_Count),
                             sizeof(SHeader),
                             0,
                             static_cast<std::uint32_t>(time(nullptr)),
                             0};
        file.WriteAt(0, &header, sizeof header);
        file.WriteAt(sizeof header, m_Entries, m_Count * sizeof(SDirectory));
    }

private:
    SDirectory m_Entries[kMaxStreams]{};
    std::size_t m_Count = 0;
};

// "/proc/<pid>/" followed by `name`, into `out`.
void ProcPath(const SDumpArena& arena, const char* name, char (&out)[128])
{
    // The name is cut so folder, name and terminator fit in 128 bytes; e.g. a 12-byte folder
    // leaves at most 115 bytes for the name.
    const std::size_t folder = strnlen(arena.procFolder, sizeof arena.procFolder);
    const std::size_t length = strnlen(name, sizeof out - folder - 1);
    memcpy(out, arena.procFolder, folder);
    memcpy(out + folder, name, length);
    out[folder + length] = '\0';
}

// Reads up to capacity bytes of a /proc file of the process until end of file or an error and
// returns the count, 0 when it cannot be opened. The text is not zero-terminated. Reads repeat
// because one read of a /proc file may return less than asked.
std::size_t ReadProcFile(const SDumpArena& arena, const char* name, char* buffer, std::size_t capacity)
{
    char path[128];
    ProcPath(arena, name, path);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t length = 0;
    while (length < capacity) {
        const ssize_t got = read(fd, buffer + length, capacity - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    close(fd);
    return length;
}

// Parses lowercase hex digits at p and leaves p on the first other character; e.g. "7f3a-" gives
// 0x7f3a with p on the '-'. No digits give 0.
std::uint64_t ParseHex(const char*& p, const char* end)
{
    std::uint64_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Skips the rest of the current field and the spaces after it, returning the next field's start or
// end.
const char* NextField(const char* p, const char* end)
{
    while (p < end && *p != ' ')
        ++p;
    while (p < end && *p == ' ')
        ++p;
    return p;
}

// Lines "start-end perms offset dev inode path".
void ParseMaps(SDumpArena& arena)
{
    // The text stays in the arena because every SMapping's path points into it, and WriteDump
    // later appends the same bytes as the maps stream. Text beyond kMapsSize is dropped, so the
    // last line kept may be partial.
    arena.mapsLength = ReadProcFile(arena, "maps", arena.mapsText, SDumpArena::kMapsSize);
    arena.mappingCount = 0;
    const char* p = arena.mapsText;
    const char* const end = p + arena.mapsLength;
    // Lines after kMaxMappings parsed entries are ignored.
    while (p < end && arena.mappingCount < SDumpArena::kMaxMappings) {
        const char* eol = static_cast<const char*>(memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!eol)
            eol = end;
        SMapping& m = arena.mappings[arena.mappingCount];
        m.start = ParseHex(p, eol);
        // Skips the '-' between the start and end addresses.
        ++p;
        m.end = ParseHex(p, eol);
        p = NextField(p, eol);
        // Only the read flag is kept; FindMapping ignores unreadable mappings.
        m.readable = p < eol && *p == 'r';
        p = NextField(p, eol);
        m.offset = ParseHex(p, eol);
        // Skips the offset, device and inode fields to reach the path; NextField also swallows the
        // padding spaces before it. The path ends at the newline, so it is kept with its length
        // rather than a terminator.
        p = NextField(NextField(NextField(p, eol), eol), eol);
        m.path = p;
        m.pathLength = static_cast<std::uint32_t>(eol - p);
        // A line that does not parse, such as an empty one, gives end <= start, and its slot is
        // reused by the next line.
        if (m.end > m.start)
            ++arena.mappingCount;
        // After a last line without a newline, eol is end, so p goes past end and the loop stops.
        p = eol + 1;
    }
}

// Linear search over the parsed mappings; an address in a mapping without read permission gives
// null just like an unmapped one.
const SMapping* FindMapping(const SDumpArena& arena, std::uint64_t address)
{
    for (std::size_t i = 0; i < arena.mappingCount; ++i) {
        const SMapping& m = arena.mappings[i];
        if (m.readable && address >= m.start && address < m.end)
            return &m;
    }
    return nullptr;
}

// Walks across adjacent readable mappings: e.g. 0x2000 bytes at 0x1000 over [0x0,0x2000) and
// [0x2000,0x4000) takes 0x1000 from the first and finds the remaining 0x1000 in the second. A gap
// or unreadable mapping anywhere in the range gives false; size 0 gives true.
bool IsReadable(const SDumpArena& arena, std::uint64_t address, std::uint64_t size)
{
    while (size > 0) {
        const SMapping* m = FindMapping(arena, address);
        if (!m)
            return false;
        const std::uint64_t inside = m->end - address;
        if (inside >= size)
            return true;
        address += inside;
        size -= inside;
    }
    return true;
}

// Field `number` (counted from 1) of a /proc stat line; 0 when it is missing.
std::uint64_t StatField(const char* line, int number)
{
    // Counting starts at the last ')' since the process name may itself hold spaces and
    // parentheses; from there each space moves one field on, so number 3 is the field right after
    // ") ", and 28 needs 26 steps.
    const char* p = strrchr(line, ')'); // the name in parentheses is field 2
    for (int field = 2; p && field < number; ++field) {
        p = strchr(p, ' ');
        if (p)
            ++p;
    }
    std::uint64_t value = 0;
    // Reads the decimal digits at p; a field past the line's end, or one starting with a non-digit
    // such as '-', gives 0.
    for (; p && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    return value;
}

// The part of a thread's stack worth keeping: from just below the stack pointer upward.
bool StackRange(const SDumpArena& arena, std::uint64_t sp, std::uint64_t& start, std::uint64_t& size)
{
    // When sp lies in no readable mapping, the readable mapping starting nearest above sp, at most
    // kStackSearch away, is taken instead.
    const SMapping* m = FindMapping(arena, sp);
    if (!m) {
        for (std::size_t i = 0; i < arena.mappingCount; ++i) {
            const SMapping& c = arena.mappings[i];
            if (c.readable && c.start > sp && c.start - sp <= kStackSearch && (!m || c.start < m->start))
                m = &c;
        }
    }
    if (!m)
        return false;
    // Starts kRedZone bytes below sp, rounded down to 16, unless that is not above the mapping's
    // start; e.g. sp 0x7ffd1234 gives 0x7ffd11b4 and then 0x7ffd11b0. With sp below the mapping,
    // as in the search case, or below kRedZone, the range starts at the mapping's start.
    start = sp - kRedZone > m->start && sp >= kRedZone ? (sp - kRedZone) & ~std::uint64_t{15} : m->start;
    // Keeps the rounded start inside the mapping.
    if (start < m->start)
        start = m->start;
    // At most kMaxStack bytes from start, or up to the mapping's end if that is nearer.
    std::uint64_t end = m->end - start > kMaxStack ? start + kMaxStack : m->end;
    // The main thread's stack ends with the arguments, the environment and the auxiliary vector.
    if (arena.startBlock > start && arena.startBlock < end)
        end = arena.startBlock;
    size = end - start;
    // An empty range gives false, and that thread then has no stack in the dump.
    return size > 0;
}

// A text as a length-prefixed, zero-ended UTF-16 string.
std::uint32_t AppendString(CDumpFile& file, const char* text, std::size_t length, SDumpArena& arena)
{
    // The string is built in arena.text: a 32-bit byte count, then the UTF-16 units, then a zero
    // unit.
    auto* units = reinterpret_cast<std::uint16_t*>(arena.text + sizeof(std::uint32_t));
    // The loop checks count < capacity before a character that may add two units, so three spare
    // units cover that pair and the final zero; with 64 KiB this gives 32763, and a pair begun at
    // 32762 plus the zero at 32764 still fit.
    const std::size_t capacity = (SDumpArena::kTextSize - sizeof(std::uint32_t)) / 2 - 3;
    std::size_t count = 0;
    for (std::size_t i = 0; i < length && count < capacity;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte sets the continuation count: 0xf0 and up 3, 0xe0 and up 2, 0xc0 and up 1,
        // else 0; a byte below 0xc0 is taken as a code of its own.
        const std::size_t extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        std::uint32_t code = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0fu : extra == 1 ? lead & 0x1fu : lead;
        // A sequence needing bytes past the end becomes U+FFFD and ends the text.
        if (i + extra >= length) {
            code = 0xfffd; // cut short
            i = length;
        } else {
            for (std::size_t k = 1; k <= extra; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3fu);
            i += extra + 1;
        }
        // Code points above 0xFFFF become a surrogate pair; e.g. U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units[count++] = static_cast<std::uint16_t>(0xd800 + (code >> 10));
            units[count++] = static_cast<std::uint16_t>(0xdc00 + (code & 0x3ff));
        } else {
            units[count++] = static_cast<std::uint16_t>(code);
        }
    }
    units[count] = 0;
    const auto bytes = static_cast<std::uint32_t>(count * 2);
    memcpy(arena.text, &bytes, sizeof bytes);
    // The byte count leaves out the zero unit, which is still appended; the offset returned is
    // what minidump records store for names.
    return file.Append(arena.text, sizeof bytes + bytes + 2).rva;
}

SLocation WriteSystemInfo(CDumpFile& file, SDumpArena& arena)
{
    SSystemInfo info{};
    info.processorArchitecture = kArchitectureAmd64;
    info.platformId = kPlatformLinux;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor name in ebx, edx, ecx, in that order, which is how it is stored.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        // Family, model and stepping from leaf 1: the extended model counts for families 6 and 15,
        // the extended family only for 15; e.g. eax 0x000906ea gives family 6, model 0x9e,
        // stepping 0xa, so level 6 and revision 0x9e0a.
        const unsigned family = (eax >> 8) & 0xf;
        const unsigned model = ((eax >> 4) & 0xf) | (family == 6 || family == 15 ? ((eax >> 16) & 0xf) << 4 : 0);
        info.processorLevel = static_cast<std::uint16_t>(family == 15 ? family + ((eax >> 20) & 0xff) : family);
        info.processorRevision = static_cast<std::uint16_t>((model << 8) | (eax & 0xf));
        info.versionInformation = eax;
        info.featureInformation = edx;
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // The raw system call returns the mask's size in bytes on success, unlike the glibc wrapper;
    // on failure processorCount stays 0, and it is capped at 255 to fit its byte.
    if (syscall(SYS_sched_getaffinity, 0, sizeof cpus, &cpus) > 0)
        info.processorCount = static_cast<std::uint8_t>(CPU_COUNT(&cpus) > 255 ? 255 : CPU_COUNT(&cpus));
    struct utsname name {};
    if (uname(&name) == 0) {
        // The release is read as up to three dot-separated numbers; e.g. "1.2.3-x" gives 1, 2 and
        // 3, stopping at the '-'.
        const char* p = name.release;
        const char* const end = p + strnlen(name.release, sizeof name.release);
        std::uint32_t* parts[] = {&info.majorVersion, &info.minorVersion, &info.buildNumber};
        for (std::uint32_t* part : parts) {
            for (; p < end && *p >= '0' && *p <= '9'; ++p)
                *part = *part * 10 + static_cast<std::uint32_t>(*p - '0');
            if (p < end && *p == '.')
                ++p;
        }
        // The kernel's version text is appended before the info record that points to it.
        info.csdVersionRva = AppendString(file, name.version, strnlen(name.version, sizeof name.version), arena);
    }
    return file.Append(&info, sizeof info);
}

// Segment registers are cut to 16 bits; the static_assert ties the float area to
// user_fpregs_struct, so the FXSAVE image is copied as one block.
void ContextFromPtrace(const user_regs_struct& r, const user_fpregs_struct& fp, SContextAmd64& out)
{
    out = SContextAmd64{};
    out.contextFlags = kContextAmd64Full;
    out.mxCsr = fp.mxcsr;
    out.cs = static_cast<std::uint16_t>(r.cs);
    out.ds = static_cast<std::uint16_t>(r.ds);
    out.es = static_cast<std::uint16_t>(r.es);
    out.fs = static_cast<std::uint16_t>(r.fs);
    out.gs = static_cast<std::uint16_t>(r.gs);
    out.ss = static_cast<std::uint16_t>(r.ss);
    out.eflags = static_cast<std::uint32_t>(r.eflags);
    out.rax = r.rax, out.rcx = r.rcx, out.rdx = r.rdx, out.rbx = r.rbx;
    out.rsp = r.rsp, out.rbp = r.rbp, out.rsi = r.rsi, out.rdi = r.rdi;
    out.r8 = r.r8, out.r9 = r.r9, out.r10 = r.r10, out.r11 = r.r11;
    out.r12 = r.r12, out.r13 = r.r13, out.r14 = r.r14, out.r15 = r.r15;
    out.rip = r.rip;
    static_assert(sizeof fp == sizeof out.floatSave);
    memcpy(out.floatSave, &fp, sizeof out.floatSave);
}

// PTRACE_SEIZE attaches without stopping, PTRACE_INTERRUPT then stops the thread, and waitpid with
// __WALL waits for that stop. On success the thread stays stopped and attached until
// ReleaseThreads; on any failure it is detached here. Attaching is refused for threads of the
// caller's own thread group, hence the helper process.
bool StopThread(pid_t tid, SContextAmd64& context)
{
    if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0)
        return false;
    int status = 0;
    bool stopped = ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0;
    // A waitpid error other than EINTR counts as not stopped.
    while (stopped && waitpid(tid, &status, __WALL) < 0)
        stopped = errno == EINTR;
    user_regs_struct regs{};
    user_fpregs_struct fp{};
    if (stopped && WIFSTOPPED(status) && ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0 &&
        ptrace(PTRACE_GETFPREGS, tid, nullptr, &fp) == 0) {
        ContextFromPtrace(regs, fp, context);
        return true;
    }
    ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    return false;
}

// Any non-digit, as in "." and "..", gives 0, which CollectThreads skips; an empty name also gives
// 0.
pid_t ParseThreadId(const char* name)
{
    pid_t tid = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return 0;
        tid = tid * 10 + (*name - '0');
    }
    return tid;
}

// The requesting thread first with its own context, then every other thread that ptrace stops.
void CollectThreads(SDumpArena& arena, const SDumpRequest& request, bool stopOthers)
{
    // Slot 0 holds the requesting thread with the context captured by the caller, not read through
    // ptrace; WriteThreads and ReleaseThreads rely on that slot.
    arena.threads[0] = {request.threadId, request.context};
    arena.threadCount = 1;
    char path[128];
    ProcPath(arena, "task", path);
    // With stopOthers false the task folder is not opened, so the dump holds that thread alone.
    const int dir = stopOthers ? open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (dir < 0)
        return;
    alignas(8) char entries[4096];
    long length = 0;
    // Raw entries from getdents64 into a stack buffer, since opendir would allocate.
    while ((length = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(entries + offset);
            offset += entry->d_reclen;
            const pid_t tid = ParseThreadId(entry->d_name);
            // The requesting thread is already in slot 0 and the handlerThreadId thread is not
            // stopped; once the table is full, the remaining entries are still read but ignored.
            if (tid == 0 || tid == request.threadId || tid == arena.handlerThreadId ||
                arena.threadCount == SDumpArena::kMaxThreads)
                continue;
            SThreadRecord& record = arena.threads[arena.threadCount];
            // The context is read straight into the next free slot; threadCount moves only when
            // the stop worked, so a failed slot is overwritten by the next thread.
            if (StopThread(tid, record.context)) {
                record.threadId = tid;
                ++arena.threadCount;
            }
        }
    }
    close(dir);
}

void ReleaseThreads(const SDumpArena& arena)
{
    // Starts at 1 because slot 0 was never attached.
    for (std::size_t i = 1; i < arena.threadCount; ++i)
        ptrace(PTRACE_DETACH, arena.threads[i].threadId, nullptr, nullptr);
}

// Contexts and stacks of the collected threads; the requesting thread's context for the exception.
SLocation WriteThreads(CDumpFile& file, SDumpArena& arena, CDirectory& directory, SLocation& firstContext)
{
    const std::size_t count = arena.threadCount;
    // arena.table holds a 32-bit count and the SThread records, then the stack descriptors, with 4
    // bytes in front of them for the memory list's count.
    auto* threads = reinterpret_cast<SThread*>(arena.table + sizeof(std::uint32_t));
    auto* stacks = reinterpret_cast<SMemoryDescriptor*>(arena.table + sizeof(std::uint32_t) + count * sizeof(SThread));
    std::uint32_t stackCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const SThreadRecord& record = arena.threads[i];
        SThread thread{};
        thread.threadId = static_cast<std::uint32_t>(record.threadId);
        thread.context = file.Append(&record.context, sizeof record.context);
        std::uint64_t start = 0, size = 0;
        if (StackRange(arena, record.context.rsp, start, size)) {
            // The stack bytes are written straight from their address, which is readable here
            // because the helper shares the address space.
            thread.stack = {start, file.Append(reinterpret_cast<const void*>(start), size)};
            stacks[stackCount++] = thread.stack;
        }
        memcpy(&threads[i], &thread, sizeof thread);
        // The exception stream reuses the requesting thread's context location.
        if (i == 0)
            firstContext = thread.context;
    }
    const auto threadCount = static_cast<std::uint32_t>(count);
    memcpy(arena.table, &threadCount, sizeof threadCount);
    // Must be appended before the memory list's count is stored: that count sits 4 bytes before
    // the descriptors, over the last 4 bytes of the last SThread record in arena.table.
    directory.Add(ThreadListStream, file.Append(arena.table, sizeof threadCount + count * sizeof(SThread)));
    // The stacks again as the process's memory, for readers that look there.
    auto* memory = reinterpret_cast<std::uint8_t*>(stacks) - sizeof stackCount;
    memcpy(memory, &stackCount, sizeof stackCount);
    // Returned rather than added, so WriteDump places it in the directory after the module list.
    return file.Append(memory, sizeof stackCount + stackCount * sizeof(SMemoryDescriptor));
}

std::size_t ReadBuildId(const SDumpArena& arena, std::uint64_t base, std::uint8_t* out)
{
    Elf64_Ehdr header;
    // IsElfImage checked that a whole ELF header is readable at base.
    memcpy(&header, reinterpret_cast<const void*>(base), sizeof header);
    const std::uint64_t table = base + header.e_phoff;
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    // Only 64-bit images with standard program header entries, whose table lies in readable
    // memory, can yield a build id.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        !IsReadable(arena, table, tableSize))
        return 0;
    const auto* phdrs = reinterpret_cast<const Elf64_Phdr*>(table);
    // Load bias: 0 for a fixed-address executable, else base, replaced by base minus the
    // page-rounded address of the segment mapping file offset 0; e.g. base 0x7f0000400000 with
    // that segment at 0x400000 gives 0x7f0000000000.
    std::uint64_t bias = header.e_type == ET_EXEC ? 0 : base;
    for (std::size_t i = 0; i < header.e_phnum; ++i)
        if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_offset == 0) {
            bias = base - (phdrs[i].p_vaddr & ~std::uint64_t{0xfff});
            break;
        }
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        // Notes are read at their address in memory, only from PT_NOTE segments that lie wholly in
        // readable mappings.
        const std::uint64_t notes = bias + phdrs[i].p_vaddr;
        const std::uint64_t size = phdrs[i].p_memsz;
        if (phdrs[i].p_type != PT_NOTE || !IsReadable(arena, notes, size))
            continue;
        for (std::uint64_t offset = 0; offset + sizeof(Elf64_Nhdr) <= size;) {
            Elf64_Nhdr note;
            memcpy(&note, reinterpret_cast<const void*>(notes + offset), sizeof note);
            const std::uint64_t name = offset + sizeof note;
            // Name and descriptor are each padded to 4 bytes; e.g. namesz 4 and descsz 20 put the
            // descriptor 16 bytes after the note's start (12-byte header plus 4) and the next note
            // 20 bytes later.
            const std::uint64_t desc = name + ((note.n_namesz + 3u) & ~3u);
            offset = desc + ((note.n_descsz + 3u) & ~3u);
            // A note running past the segment ends the scan of that segment.
            if (offset > size)
                break;
            // The owner is "GNU" with its terminator, hence the name size of 4.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                memcmp(reinterpret_cast<const void*>(notes + name), "GNU", 4) == 0) {
                const std::size_t length = note.n_descsz < kMaxBuildId ? note.n_descsz : kMaxBuildId;
                memcpy(out, reinterpret_cast<const void*>(notes + desc), length);
                return length;
            }
        }
    }
    return 0;
}

bool SamePath(const SMapping& a, const SMapping& b)
{
    return a.pathLength == b.pathLength && memcmp(a.path, b.path, a.pathLength) == 0;
}

bool IsElfImage(const SMapping& m)
{
    // The '/' test drops anonymous memory and bracketed names such as [vdso]; offset 0 and the ELF
    // magic pick the mapping that starts a file image.
    return m.readable && m.offset == 0 && m.pathLength > 0 && m.path[0] == '/' &&
           m.end - m.start >= sizeof(Elf64_Ehdr) &&
           memcmp(reinterpret_cast<const void*>(m.start), ELFMAG, SELFMAG) == 0;
}

// Every mapped ELF file, from its first mapping to the last one of the same file.
SLocation WriteModules(CDumpFile& file, SDumpArena& arena)
{
    auto* modules = reinterpret_cast<SModule*>(arena.table + sizeof(std::uint32_t));
    // Modules that do not fit in kTableSize after the count are left out.
    const std::size_t capacity = (SDumpArena::kTableSize - sizeof(std::uint32_t)) / sizeof(SModule);
    std::uint32_t count = 0;
    for (std::size_t i = 0; i < arena.mappingCount && count < capacity; ++i) {
        const SMapping& first = arena.mappings[i];
        if (!IsElfImage(first))
            continue;
        std::uint64_t end = first.end;
        // Runs on while following mappings name the same file; the size spans any gaps between
        // them, and another mapping in between ends the run.
        for (std::size_t j = i + 1; j < arena.mappingCount && SamePath(first, arena.mappings[j]); ++j)
            end = arena.mappings[j].end;
        SModule module{};
        module.baseOfImage = first.start;
        module.sizeOfImage = static_cast<std::uint32_t>(end - first.start);
        module.moduleNameRva = AppendString(file, first.path, first.pathLength, arena);
        // The record is the signature constant followed by the id bytes; a module without an id
        // gets no record.
        std::uint8_t record[sizeof(std::uint32_t) + kMaxBuildId];
        memcpy(record, &kCodeViewElfBuildId, sizeof kCodeViewElfBuildId);
        const std::size_t idLength = ReadBuildId(arena, first.start, record + sizeof kCodeViewElfBuildId);
        if (idLength > 0)
            module.codeViewRecord = file.Append(record, sizeof kCodeViewElfBuildId + idLength);
        memcpy(&modules[count++], &module, sizeof module);
    }
    memcpy(arena.table, &count, sizeof count);
    return file.Append(arena.table, sizeof count + count * sizeof(SModule));
}

SLocation WriteProcFile(CDumpFile& file, SDumpArena& arena, const char* name)
{
    // Up to kTextSize bytes verbatim; an unreadable file gives an empty stream.
    const std::size_t length = ReadProcFile(arena, name, arena.text, SDumpArena::kTextSize);
    return file.Append(arena.text, length);
}

bool WriteDump(int fd, const SDumpRequest& request, SDumpArena& arena)
{
    CDumpFile file(fd);
    CDirectory directory;
    // Reserving the header and a full directory first puts every stream after them; Write fills
    // the room in at the end, once every location is known.
    file.Reserve(sizeof(SHeader) + kMaxStreams * sizeof(SDirectory));
    // Parsed once the threads are stopped, so stacks and modules are looked up in current
    // mappings.
    ParseMaps(arena);
    directory.Add(SystemInfoStream, WriteSystemInfo(file, arena));
    SLocation context{};
    // Threads come before the exception stream, which needs the requesting thread's context
    // location.
    const SLocation memory = WriteThreads(file, arena, directory, context);
    if (request.hasException) {
        SExceptionStream exception{};
        exception.threadId = static_cast<std::uint32_t>(request.threadId);
        exception.exception.code = request.signal;
        exception.exception.flags = static_cast<std::uint32_t>(request.signalCode);
        exception.exception.address = request.faultAddress;
        exception.threadContext = context;
        directory.Add(ExceptionStream, file.Append(&exception, sizeof exception));
    }
    directory.Add(ModuleListStream, WriteModules(file, arena));
    directory.Add(MemoryListStream, memory);
    directory.Add(LinuxProcStatusStream, WriteProcFile(file, arena, "status"));
    // The same bytes ParseMaps parsed, so the maps stream matches the ranges used.
    directory.Add(LinuxMapsStream, file.Append(arena.mapsText, arena.mapsLength));
    directory.Add(LinuxCmdLineStream, WriteProcFile(file, arena, "cmdline"));
    directory.Write(file);
    return file.Ok();
}

// Lives on WriteMinidump's stack, which the helper can read through the shared address space; it
// stays valid because WriteMinidump waits for the helper before returning.
struct SHelperArgs {
    int fd;
    int goPipe;
    const SDumpRequest* request;
    SDumpArena* arena;
};

// The ptrace helper: a process sharing this address space, so that it reads the stopped
// threads' stacks in place.
int HelperMain(void* raw)
{
    const auto* args = static_cast<const SHelperArgs*>(raw);
    char go = 0;
    // Blocks until WriteMinidump has named the helper as allowed tracer; a closed pipe also lets
    // it go on.
    while (read(args->goPipe, &go, 1) < 0 && errno == EINTR) {
    }
    CollectThreads(*args->arena, *args->request, g_StopOtherThreads);
    const bool written = WriteDump(args->fd, *args->request, *args->arena);
    // Threads are released only after the dump, so their stacks stay still while copied.
    ReleaseThreads(*args->arena);
    // Exit status 0 is what WaitProcess reports as success.
    return written ? 0 : 1;
}

} // namespace

void SetThreadStopForTesting(bool enabled) { g_StopOtherThreads = enabled; }

void FindStartBlock(SDumpArena& arena) noexcept
{
    // One byte is kept free for the terminator that StatField's string functions need.
    const std::size_t length = ReadProcFile(arena, "stat", arena.text, SDumpArena::kTextSize - 1);
    arena.text[length] = '\0';
    // The auxiliary vector's random bytes, the stack's start and the argument strings' start.
    std::uint64_t lowest = getauxval(AT_RANDOM);
    // A missing field parses as 0 and is ignored; when all three are 0, startBlock stays 0 and
    // StackRange cuts nothing.
    for (int field : {28, 48}) {
        const std::uint64_t value = StatField(arena.text, field);
        if (value != 0 && (lowest == 0 || value < lowest))
            lowest = value;
    }
    arena.startBlock = lowest;
}

bool WriteMinidump(int fd, const SDumpRequest& request, SDumpArena& arena) noexcept
{
    int go[2];
    // The pipe holds the helper back until the ptracer permission below is set.
    if (pipe2(go, O_CLOEXEC) == 0) {
        SHelperArgs args{fd, go[0], &request, &arena};
        // CLONE_VM runs the helper on arena.helperStack in this address space, given by its top
        // since the stack grows down; CLONE_FILES shares fd. No exit signal is asked for, so only
        // a waitpid with __WALL, as in WaitProcess, sees the helper end.
        const pid_t helper = clone(&HelperMain, arena.helperStack + SDumpArena::kHelperStackSize,
                                   CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED, &args);
        bool written = false;
        if (helper > 0) {
            // Where ptrace is limited to ancestors, this process names its helper.
            prctl(PR_SET_PTRACER, helper, 0, 0, 0);
            while (write(go[1], "g", 1) < 0 && errno == EINTR) {
            }
            // A helper stuck on a thread that does not stop is killed, which lets its threads go.
            written = WaitProcess(helper, kHelperWaitMs);
            // Withdraws the permission once the helper is gone.
            prctl(PR_SET_PTRACER, 0, 0, 0, 0);
        }
        // Closed only after the wait, since the helper shares this descriptor table through
        // CLONE_FILES.
        close(go[0]);
        close(go[1]);
        if (written)
            return true;
        // A failed helper may have left part of a dump, so the file is emptied before the fallback
        // writes from offset 0 again; without a helper nothing was written.
        if (helper > 0 && ftruncate(fd, 0) != 0)
            return false;
    }
    // Runs in the requesting thread's own process, which cannot ptrace its own threads, so only
    // that thread is dumped.
    CollectThreads(arena, request, false);
    return WriteDump(fd, request, arena);
}

void ContextFromSignal(const void* raw, SContextAmd64& out) noexcept
{
    const auto* uc = static_cast<const ucontext_t*>(raw);
    const greg_t* g = uc->uc_mcontext.gregs;
    out = SContextAmd64{};
    out.contextFlags = kContextAmd64Full;
    // REG_CSGSFS packs cs, gs, fs and padding; only cs, the low 16 bits, is taken, and the other
    // segment registers stay 0.
    out.cs = static_cast<std::uint16_t>(g[REG_CSGSFS] & 0xffff);
    out.eflags = static_cast<std::uint32_t>(g[REG_EFL]);
    out.rax = static_cast<std::uint64_t>(g[REG_RAX]), out.rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    out.rdx = static_cast<std::uint64_t>(g[REG_RDX]), out.rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    out.rsp = static_cast<std::uint64_t>(g[REG_RSP]), out.rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    out.rsi = static_cast<std::uint64_t>(g[REG_RSI]), out.rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    out.r8 = static_cast<std::uint64_t>(g[REG_R8]), out.r9 = static_cast<std::uint64_t>(g[REG_R9]);
    out.r10 = static_cast<std::uint64_t>(g[REG_R10]), out.r11 = static_cast<std::uint64_t>(g[REG_R11]);
    out.r12 = static_cast<std::uint64_t>(g[REG_R12]), out.r13 = static_cast<std::uint64_t>(g[REG_R13]);
    out.r14 = static_cast<std::uint64_t>(g[REG_R14]), out.r15 = static_cast<std::uint64_t>(g[REG_R15]);
    out.rip = static_cast<std::uint64_t>(g[REG_RIP]);
    // Without saved FP state, floatSave and mxCsr stay 0.
    if (uc->uc_mcontext.fpregs) {
        memcpy(out.floatSave, uc->uc_mcontext.fpregs, sizeof out.floatSave);
        out.mxCsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

} // namespace crash
