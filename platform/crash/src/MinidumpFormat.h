/*
 * Fixed record layouts and constants that the minidump writer copies byte for byte into the file.
 * The layouts use 4-byte packing, so 8-byte fields may sit at offsets that are only 4-aligned. The
 * static_asserts at the end pin every size and the key offsets of the thread context, so a layout
 * change fails the build instead of producing a file readers misparse.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The records of the minidump file format (little endian, packed to 4 bytes) for x86-64 Linux.
namespace crash::minidump {

constexpr std::uint32_t kSignature = 0x504d444d; // "MDMP"
constexpr std::uint32_t kVersion = 0xa793;

enum EStreamType : std::uint32_t {
    ThreadListStream = 3,
    ModuleListStream = 4,
    MemoryListStream = 5,
    ExceptionStream = 6,
    SystemInfoStream = 7,
    LinuxProcStatusStream = 0x47670004,
    LinuxCmdLineStream = 0x47670006,
    LinuxMapsStream = 0x47670009,
};

constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kCodeViewElfBuildId = 0x4270454c;
constexpr std::uint32_t kContextAmd64Full = 0x0010000f; // control, integer, segments, floating point

#pragma pack(push, 4)

// Where a block lies in the file: `dataSize` bytes starting at offset `rva` from the start of the
// file.
struct SLocation {
    std::uint32_t dataSize;
    std::uint32_t rva;
};

// With 4-byte packing, `flags` sits at offset 24, giving 6 * 4 + 8 = 32 bytes.
struct SHeader {
    std::uint32_t signature;
    std::uint32_t version;
    std::uint32_t streamCount;
    std::uint32_t directoryRva;
    std::uint32_t checkSum;
    std::uint32_t timeDateStamp;
    std::uint64_t flags;
};

// One directory entry per stream: 4 + 8 = 12 bytes.
struct SDirectory {
    std::uint32_t streamType;
    SLocation location;
};

struct SMemoryDescriptor {
    std::uint64_t start;
    SLocation memory;
};

// Sizes add up as 8 bytes of processor fields, 20 of version fields, 4 of mask and reserve, 12 of
// vendor id and 12 of feature words: 56 bytes.
struct SSystemInfo {
    std::uint16_t processorArchitecture;
    std::uint16_t processorLevel;
    std::uint16_t processorRevision;
    std::uint8_t processorCount;
    std::uint8_t productType;
    std::uint32_t majorVersion;
    std::uint32_t minorVersion;
    std::uint32_t buildNumber;
    std::uint32_t platformId;
    std::uint32_t csdVersionRva;
    std::uint16_t suiteMask;
    std::uint16_t reserved;
    std::uint32_t vendorId[3];
    std::uint32_t versionInformation;
    std::uint32_t featureInformation;
    std::uint32_t amdExtendedFeatures;
};

// 32 bytes of fixed fields plus 15 * 8 = 120 bytes of parameters gives 152.
struct SException {
    std::uint32_t code;
    std::uint32_t flags;
    std::uint64_t record;
    std::uint64_t address;
    std::uint32_t parameterCount;
    std::uint32_t unusedAlignment;
    std::uint64_t information[15];
};

struct SExceptionStream {
    std::uint32_t threadId;
    std::uint32_t unusedAlignment;
    SException exception;
    SLocation threadContext;
};

// 16 bytes of ids and priorities, 8 for the environment block, 16 for the stack descriptor and 8
// for the context location: 48 bytes.
struct SThread {
    std::uint32_t threadId;
    std::uint32_t suspendCount;
    std::uint32_t priorityClass;
    std::uint32_t priority;
    std::uint64_t environmentBlock;
    SMemoryDescriptor stack;
    SLocation context;
};

// Packing matters here. 8 + 16 + 13 * 4 = 76 and the two locations bring it to 92, so `reserved0`
// starts at 92, not on an 8-byte boundary, and the record is 108 bytes rather than a padded 112.
struct SModule {
    std::uint64_t baseOfImage;
    std::uint32_t sizeOfImage;
    std::uint32_t checkSum;
    std::uint32_t timeDateStamp;
    std::uint32_t moduleNameRva;
    std::uint32_t versionInfo[13];
    SLocation codeViewRecord;
    SLocation miscRecord;
    std::uint64_t reserved0;
    std::uint64_t reserved1;
};

#pragma pack(pop)

// The x86-64 thread context.
struct SContextAmd64 {
    // Not packed, but every field falls on its natural boundary anyway. The 48-byte `home` area, 8
    // bytes of flags and MXCSR, 12 of segments, 4 of EFLAGS, 48 of debug registers and 128 of
    // general registers put `rip` at 248. `floatSave` then starts at 256.
    std::uint64_t home[6];
    std::uint32_t contextFlags;
    std::uint32_t mxCsr;
    std::uint16_t cs, ds, es, fs, gs, ss;
    std::uint32_t eflags;
    std::uint64_t debugRegisters[6];
    std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
    std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    std::uint64_t rip;
    std::uint8_t floatSave[512]; // the FXSAVE layout
    std::uint8_t vectorRegisters[26 * 16];
    std::uint64_t vectorControl;
    std::uint64_t debugControl;
    std::uint64_t lastBranchToRip;
    std::uint64_t lastBranchFromRip;
    std::uint64_t lastExceptionToRip;
    std::uint64_t lastExceptionFromRip;
};

// 256 + 512 of FXSAVE area + 416 of vector registers + 6 * 8 of control words = 1232, matching the
// asserted context size.
static_assert(sizeof(SHeader) == 32 && sizeof(SDirectory) == 12 && sizeof(SMemoryDescriptor) == 16);
static_assert(sizeof(SSystemInfo) == 56 && sizeof(SException) == 152 && sizeof(SExceptionStream) == 168);
static_assert(sizeof(SThread) == 48 && sizeof(SModule) == 108);
static_assert(sizeof(SContextAmd64) == 1232 && offsetof(SContextAmd64, rip) == 248 &&
              offsetof(SContextAmd64, floatSave) == 256);

} // namespace crash::minidump
