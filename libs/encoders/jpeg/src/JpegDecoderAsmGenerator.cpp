/*
 * Generates NASM text for a decoder that handles one block per call, with one routine per
 * component, built as a chain of jump tables. The routine indexes a DC table with its leading
 * bits, and each DC handler adds the difference to dest[0]. A loop then indexes a 256-entry AC
 * table with the next 8 bits until the coefficient index reaches 64, and codes longer than 8 bits
 * pass through a second 256-entry table per 8-bit prefix. Each handler is emitted once per label,
 * with code length, symbol and short AC values fixed at generation time, so the routine never
 * searches a table. All pieces share register roles: stream pointer, bit position in cl,
 * coefficient index, and ebx for the zig-zag offset.
 */
#include "jpeg/JpegDecoderAsmGenerator.h"

#include "jpeg/JpegTables.h"

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

// Register names and spellings of one target.
struct STarget {
    const char* pointer;    // stream pointer
    const char* dest;       // destination block
    const char* index;      // coefficient index
    const char* lookup;     // zig-zag offset load into bl
    const char* store;      // destination slot address
    const char* scratch;    // 32-bit scratch
    const char* scratchPtr; // the scratch at pointer width
    const char* entry;      // jump-table entry directive
    // Bytes per jump-table entry; 8 selects the rbp-based indexing of extension tables.
    int entrySize;
};

const STarget kX86 = {"esi", "edi", "edx", "[JPG_ASM_ZIGZAG_4X+edx]", "[edi+ebx*2]", "ebp", "ebp", "dd", 4};
// On x64, r11 holds the zig-zag table base. edx serves as scratch once bit_pos has been read into
// cl and rdx has been pushed.
const STarget kX64 = {"rsi", "r8", "r10d", "[r11+r10]", "[r8+rbx*2]", "edx", "rdx", "dq", 8};

const STarget& TargetOf(EJpegAsmTarget target) { return target == EJpegAsmTarget::kX64 ? kX64 : kX86; }

std::string Str(int value) { return JpegIntToText(value); }

std::unique_ptr<JpegDecodeTable> BuildTable(const SJpegHuffSpec& spec, size_t maxSymbols)
{
    // Moves the spec's 16 counts (lengths 1..16) into the 17-entry form with no codes of length 0.
    // Throws when the counts sum past maxSymbols (12 for DC, 162 for AC here) or past the spec's
    // own symbol count.
    uint8_t counts[17] = {0};
    size_t total = 0;
    for (int l = 1; l <= 16; ++l) {
        counts[l] = spec.counts[l - 1];
        total += counts[l];
    }
    if (total > maxSymbols || total > spec.symbolCount)
        throw std::logic_error("JPEG decoder generator: Huffman table holds too many symbols");
    auto table = std::make_unique<JpegDecodeTable>();
    JpegBuildDecodeTable(counts, 17, spec.symbols, spec.symbolCount, table.get());
    return table;
}

// The code whose bits begin the 16-bit pattern, among lengths minLength..maxLength.
bool Match(const JpegDecodeTable& table, uint32_t pattern, int minLength, int maxLength, int& length, uint8_t& symbol)
{
    // pattern holds stream bits left-aligned in 16 bits, and the shortest length whose top bits
    // fall in firstCode..lastCode wins. With lengths 2 and 3 spanning 0..0 and 2..6, pattern
    // 0x6000 gives code 3 of length 3, which is rank 1.
    for (int l = minLength; l <= maxLength; ++l) {
        const int32_t code = static_cast<int32_t>(pattern >> (16 - l));
        if (table.counts[l] > 0 && code >= table.firstCode[l] && code <= table.lastCode[l]) {
            length = l;
            symbol = table.symbols[l * 256 + code - table.firstCode[l]];
            return true;
        }
    }
    return false;
}

class CEmitter {
public:
    CEmitter(const STarget& target, std::string component) : m_T(target), m_N(std::move(component)) {}

    void Line(const std::string& text) { m_Out << text << '\n'; }
    void Op(const std::string& text) { m_Out << "  " << text << '\n'; }
    void Label(const std::string& name) { m_Out << name << ":\n"; }
    std::string Text() const { return m_Out.str(); }
    const std::string& N() const { return m_N; }
    const STarget& T() const { return m_T; }

    // Advances the stream by n bits, which moves the pointer down because the stream is
    // byte-reversed. Steps of 8, 16 or 24 move only the pointer and leave cl as it is. Other
    // counts add to cl and carry whole bytes into the pointer: cl 5 plus 6 gives 11, the pointer
    // drops by 1 and cl becomes 3. n = 0 emits nothing.
    void Skip(int n)
    {
        const std::string p = m_T.pointer;
        if (n == 8) {
            Op("dec    " + p);
        } else if (n == 16) {
            Op("sub    " + p + ", 2");
        } else if (n == 24) {
            Op("sub    " + p + ", 3");
        } else if (n > 0) {
            Op("add    cl, " + Str(n));
            Line("  ; m_vlc.data -= (m_vlc.bit_pos >> 3)");
            Op(std::string("movzx  ") + m_T.scratch + ", cl");
            Op(std::string("shr    ") + m_T.scratch + ", 3");
            Op("sub    " + p + ", " + m_T.scratchPtr);
            Line("  ; m_vlc.bit_pos &= 0x7");
            Op("and    cl, 7");
        }
    }

    // Reads s value bits from the stream into eax as the EXTEND result.
    void ReadExtended(int s)
    {
        Op(std::string("mov    eax, [") + m_T.pointer + "]");
        // The shift by cl puts the next unread bit in bit 31.
        Op("shl    eax, cl");
        if (s == 1) {
            // One bit: moving bit 31 to bit 1 gives 0 or 2, and subtracting 1 gives -1 or +1.
            Op("shr    eax, 30");
            Op("and    eax, 2");
            Op("sub    eax, 1");
            return;
        }
        // The arithmetic shift keeps the s value bits with a copy of their leading bit above them.
        // Subtracting that leading bit and 2^s - 1 gives EXTEND: for s = 3, bits 101 leave 13, and
        // 13 - 1 - 7 = 5; bits 010 leave 2, and 2 - 0 - 7 = -5.
        Op("sar    eax, " + Str(32 - s));
        Op("and    eax, " + Str((1 << (s + 1)) - 1));
        Op(std::string("mov    ") + m_T.scratch + ", eax");
        Op(std::string("shr    ") + m_T.scratch + ", " + Str(s));
        Op(std::string("sub    eax, ") + m_T.scratch);
        Op("sub    eax, " + Str((1 << s) - 1));
    }

    // Jump-table lines of the named entries, perLine to a line.
    void Table(const std::string& label, const std::vector<std::string>& entries, size_t perLine)
    {
        Label(label);
        for (size_t i = 0; i < entries.size(); i += perLine) {
            std::string line = std::string("  ") + m_T.entry + " ";
            for (size_t k = i; k < entries.size() && k < i + perLine; ++k)
                line += (k > i ? ", $" : "$") + entries[k];
            Line(line);
        }
    }

private:
    const STarget& m_T;
    std::string m_N;
    std::ostringstream m_Out;
};

// Emits the handler for EOB and ZRL, for codes whose value bits do not fit beside the code in 8
// bits, and for codes longer than 8 bits. EOB (0x00) sets the index to 64, which ends the block;
// ZRL (0xF0) skips 16 positions. Any other symbol advances the index by its run, reads size value
// bits, and stores the value at the slot that bl selects.
void EmitAcGeneralHandler(CEmitter& e, const std::string& label, int length, uint8_t symbol)
{
    const STarget& t = e.T();
    const int run = symbol >> 4, size = symbol & 15;
    e.Label(label);
    // Code bits are skipped first so ReadExtended finds the value bits at the top.
    e.Skip(length);
    if (symbol == 0x00) {
        e.Op(std::string("mov    ") + t.index + ", 64;just finish");
    } else if (symbol == 0xF0) {
        e.Op(std::string("add    ") + t.index + ", 16");
    } else {
        e.Op(std::string("add    ") + t.index + ", " + Str(run) + " ; n += " + Str(run));
        e.ReadExtended(size);
        e.Op(std::string("mov    bl, ") + t.lookup);
        e.Op(std::string("mov    ") + t.store + ", ax");
        e.Op(std::string("inc    ") + t.index);
        e.Skip(size);
    }
    e.Op("jmp    " + e.N() + "AcDone");
}

std::string GeneralLabel(const std::string& n, int length, uint8_t symbol)
{
    // The label is built from length, size and run, so every table entry that resolves to the same
    // code shares one handler.
    return n + "Ac_" + Str(length) + "_" + Str(symbol & 15) + "_" + Str(symbol >> 4);
}

std::string Header(EJpegAsmTarget target)
{
    std::ostringstream out;
    const bool x64 = target == EJpegAsmTarget::kX64;
    out << ";------------------------------------------------------------------------------\n"
        << ";                 Generated Jpeg Vlc codes decoder" << (x64 ? " x64" : "") << "\n"
        << ";                          Velmora\n"
        << ";------------------------------------------------------------------------------\n";
    // Makes plain memory operands RIP-relative on x64.
    if (x64)
        out << "default\trel\n";
    out << "segment .data\nalign  16\nJPG_ASM_ZIGZAG_4X:\n";
    for (int line = 0; line < 8; ++line) {
        out << "  db ";
        for (int i = 0; i < 8; ++i)
            out << (i ? ", " : "") << 4 * int(kJpegNaturalOrder[line * 8 + i]);
        out << "\n";
    }
    // A run can carry the index past 63, up to 63 + 16; the 32 zero bytes make offsets 64..95 read
    // as 0.
    out << "  ; indices a corrupt run carries past 63 land in slot 0\n  times 32 db 0\n";
    out << "segment .text\n";
    return out.str();
}

bool WriteFile(const std::string& path, EJpegAsmTarget target)
{
    const auto lumaDc = BuildTable(kJpegLumaDcSpec, 12), chromaDc = BuildTable(kJpegChromaDcSpec, 12);
    const auto lumaAc = BuildTable(kJpegLumaAcSpec, 162), chromaAc = BuildTable(kJpegChromaAcSpec, 162);
    // DC widths 9 and 11 give DC jump tables of 512 and 2048 entries.
    const std::string text = Header(target) + JpegEmitDecodeFunction(target, "Luma", 9, *lumaDc, *lumaAc) +
                             JpegEmitDecodeFunction(target, "Chroma", 11, *chromaDc, *chromaAc);
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file)
        return false;
    file << text;
    file.close();
    // Returns false when the open fails or when the stream reports a failure after closing.
    return static_cast<bool>(file);
}

} // namespace

std::string JpegEmitDcTable(EJpegAsmTarget target, const std::string& component, int dcWidth, const JpegDecodeTable& dc)
{
    CEmitter e(TargetOf(target), component);
    const std::string& n = e.N();
    std::set<std::string> written;
    std::vector<std::string> entries;
    // Every dcWidth-bit prefix gets an entry, so 9 bits give 512. Prefixes that begin with the
    // same shorter code name one label, and the set emits its handler only once.
    for (uint32_t i = 0; i < (1u << dcWidth); ++i) {
        int length = 0;
        uint8_t category = 0;
        // Left-aligns i to 16 bits, as Match expects.
        if (!Match(dc, i << (16 - dcWidth), 1, dcWidth, length, category)) {
            entries.push_back(n + "DcFail");
            continue;
        }
        const std::string label = n + "Dc_" + Str(length) + "_" + Str(category);
        entries.push_back(label);
        if (!written.insert(label).second)
            continue;
        e.Label(label);
        e.Skip(length);
        // Category 0 adds nothing; otherwise the extended difference is added to the word at
        // dest[0].
        if (category > 0) {
            e.ReadExtended(category);
            e.Op(std::string("add    [") + e.T().dest + "], ax");
            e.Skip(category);
        }
        e.Op("jmp    " + n + "DcDone");
    }
    // 512 entries per line puts a 9-bit table on one directive line and an 11-bit table on four.
    e.Table(n + "DcCodeJmpTbl", entries, 512);
    return e.Text();
}

std::string JpegEmitAcTable(EJpegAsmTarget target, const std::string& component, const JpegDecodeTable& ac)
{
    CEmitter e(TargetOf(target), component);
    const STarget& t = e.T();
    const std::string& n = e.N();
    std::set<std::string> written;
    std::vector<std::string> mainEntries;
    std::vector<int> extended;
    for (uint32_t j = 0; j < 256; ++j) {
        int length = 0;
        uint8_t symbol = 0;
        // When no code of 8 bits or fewer matches, all 256 continuations are tried for a longer
        // code with this prefix. A hit routes the entry to an extension table; otherwise it goes
        // to AcFail.
        if (!Match(ac, j << 8, 1, 8, length, symbol)) {
            bool any = false;
            for (uint32_t m = 0; !any && m < 256; ++m)
                any = Match(ac, (j << 8) | m, 9, 16, length, symbol);
            if (any) {
                mainEntries.push_back(n + "AcExt_" + Str(static_cast<int>(j)));
                extended.push_back(static_cast<int>(j));
            } else {
                mainEntries.push_back(n + "AcFail");
            }
            continue;
        }
        const int run = symbol >> 4, size = symbol & 15;
        // When code plus value fit in 8 bits, the value is decoded now from j and stored as a
        // constant. For length 2, size 2 and j = 0x50, bits = (0x50 >> 4) & 3 = 1 with leading bit
        // 0, so the value is 1 - 4 + 1 = -2 and the label ends in _m2.
        if (size > 0 && length + size <= 8) {
            const int bits = static_cast<int>(j >> (8 - length - size)) & ((1 << size) - 1);
            const int value = (bits >> (size - 1)) ? bits : bits - (1 << size) + 1;
            const std::string label = n + "Ac_" + Str(length) + "_" + Str(size) + "_" + Str(run) + "_" +
                                      (value < 0 ? "m" + Str(-value) : Str(value));
            mainEntries.push_back(label);
            if (!written.insert(label).second)
                continue;
            e.Label(label);
            e.Op(std::string("add    ") + t.index + ", " + Str(run) + " ; n += " + Str(run));
            e.Op(std::string("mov    bl, ") + t.lookup);
            if (value >= 0 && value < 256)
                e.Op(std::string("mov    byte ") + t.store + ", " + Str(value));
            else
                e.Op(std::string("mov    word ") + t.store + ", " + Str(value));
            e.Op(std::string("inc    ") + t.index);
            // Skips code and value bits in one step.
            e.Skip(length + size);
            e.Op("jmp    " + n + "AcDone");
            continue;
        }
        // EOB, ZRL and codes whose value runs past the 8 looked-up bits use the general handler.
        const std::string label = GeneralLabel(n, length, symbol);
        mainEntries.push_back(label);
        if (written.insert(label).second)
            EmitAcGeneralHandler(e, label, length, symbol);
    }
    for (const int j : extended) {
        std::vector<std::string> entries;
        for (uint32_t m = 0; m < 256; ++m) {
            int length = 0;
            uint8_t symbol = 0;
            if (!Match(ac, (static_cast<uint32_t>(j) << 8) | m, 9, 16, length, symbol)) {
                entries.push_back(n + "AcFail");
                continue;
            }
            const std::string label = GeneralLabel(n, length, symbol);
            entries.push_back(label);
            if (written.insert(label).second)
                EmitAcGeneralHandler(e, label, length, symbol);
        }
        const std::string table = n + "AcExtTbl" + Str(j);
        e.Label(n + "AcExt_" + Str(j));
        // After the shift by cl the first 8 bits sit in bits 31..24, so shifting right by 16 and
        // masking keeps the next 8. The pointer has not moved, so the handlers skip the full code
        // length.
        e.Op(std::string("mov   eax, [") + t.pointer + "]");
        e.Op("shl   eax, cl");
        e.Op("shr   eax, 16");
        e.Op("and   eax, 255");
        // RIP-relative operands take no index register, so x64 first loads the table address into
        // rbp, which the prolog saved.
        if (t.entrySize == 8) {
            e.Op("lea   rbp, [rel $" + table + "]");
            e.Op("jmp   [rbp+rax*8]");
        } else {
            e.Op("jmp   [$" + table + "+eax*4]");
        }
        e.Table(table, entries, 256);
    }
    e.Table(n + "AcCodeJmpTbl", mainEntries, 256);
    return e.Text();
}

std::string JpegEmitDecodeFunction(EJpegAsmTarget target, const std::string& component, int dcWidth,
                                   const JpegDecodeTable& dc, const JpegDecodeTable& ac)
{
    const bool x64 = target == EJpegAsmTarget::kX64;
    const STarget& t = TargetOf(target);
    CEmitter e(t, component);
    const std::string& n = e.N();
    const std::string name = "DecodeJpegAsm" + n;
    e.Line(";bool " + name + "(void** source, unsigned char* bit_pos, short int* dest);");
    if (x64) {
        e.Line(";ECX     void** source");
        e.Line(";EDX     unsigned char* bit_pos");
        e.Line(";R8      short int* dest");
    } else {
        e.Line(";[esp+4]     void** source");
        e.Line(";[esp+8]     unsigned char** bit_pos");
        e.Line(";[esp+12]    short int* dest");
    }
    e.Line("global " + name);
    e.Label(name);
    if (x64) {
        // Nine pushes with rcx and rdx last, so the epilogue finds source at [rsp+8] and bit_pos
        // at [rsp].
        for (const char* reg : {"rsi", "rbx", "rbp", "r9", "r10", "r11", "r12", "rcx", "rdx"})
            e.Op(std::string("push   ") + reg);
        e.Op("mov    rsi, [rcx]");
        e.Op("mov    cl, [rdx]");
        // ebx stays zero above bl, so each load into bl yields a clean offset for the store
        // address.
        e.Op("xor    ebx, ebx");
        e.Op("lea    r11, [rel JPG_ASM_ZIGZAG_4X]");
        e.Op("lea    r9, [rel $" + n + "DcCodeJmpTbl]");
        e.Op("mov    eax, [rsi]");
        e.Op("shl    eax, cl");
        e.Op("shr    eax, " + Str(32 - dcWidth));
        e.Op("mov    r12d, eax");
        e.Op("jmp    [r9 + r12*8]");
    } else {
        for (const char* reg : {"ebp", "edi", "esi", "edx", "ecx", "ebx"})
            e.Op(std::string("push   ") + reg);
        // Six pushes (24 bytes) plus the return address put the arguments at esp+28, esp+32 and
        // esp+36.
        e.Op("mov    eax, [esp+28]");
        e.Op("mov    esi, [eax]");
        e.Op("mov    eax, [esp+32]");
        e.Op("mov    cl, [eax]");
        e.Op("mov    edi, [esp+36]");
        e.Op("xor    ebx, ebx");
        e.Op("mov    eax, [esi]");
        e.Op("shl    eax, cl");
        e.Op("shr    eax, " + Str(32 - dcWidth));
        e.Op("jmp    [$" + n + "DcCodeJmpTbl+eax*4]");
    }
    // The pieces are concatenated, and their labels share the component prefix, so DC and AC
    // handlers reach the DcDone, AcDone and AcFail labels emitted here.
    std::string text = e.Text() + JpegEmitDcTable(target, component, dcWidth, dc);
    CEmitter loop(t, component);
    loop.Label(n + "DcFail");
    // DC failure reuses the AC failure exit, so both return 0.
    loop.Op("jmp    " + n + "AcFail");
    loop.Label(n + "DcDone");
    // AC coefficients start at zig-zag index 1.
    loop.Op(std::string("mov    ") + t.index + ", 1");
    if (x64)
        loop.Op("lea    r9, [rel $" + n + "AcCodeJmpTbl]");
    loop.Label(name + "_main_loop");
    // The word at pointer+2 is the top half of the dword at pointer. Shifting it by cl (0..7) and
    // keeping bits 8..15 yields the next 8 stream bits.
    loop.Op(std::string("movzx  eax, word [") + t.pointer + "+2]");
    loop.Op("shl    eax, cl");
    loop.Op("shr    eax, 8");
    loop.Op("and    eax, 255");
    loop.Op(x64 ? "jmp    [r9 + rax*8]" : "jmp    [$" + n + "AcCodeJmpTbl+eax*4]");
    text += loop.Text() + JpegEmitAcTable(target, component, ac);
    CEmitter end(t, component);
    end.Label(n + "AcFail");
    // 255 marks a failed code and, like 64, leaves the loop.
    end.Op(std::string("mov    ") + t.index + ", 255");
    end.Label(n + "AcDone");
    // The compare is unsigned, so 64 from EOB, any run past 63, and 255 all end the loop.
    end.Op(std::string("cmp    ") + t.index + ", 64");
    end.Op("jb     " + name + "_main_loop");
    if (x64) {
        end.Op("mov    rax, [rsp+8]");
        end.Op("mov    [rax], rsi");
        end.Op("mov    rax, [rsp]");
        end.Op("mov    [rax], cl");
        // index >> 7 is 0 for 64..127 and 1 for 255, so the xor returns 1 for a finished block and
        // 0 for a failed code; the stream position has already been written back in both cases.
        end.Op("mov    eax, r10d");
        end.Op("shr    eax, 7");
        end.Op("xor    eax, 1");
        for (const char* reg : {"rdx", "rcx", "r12", "r11", "r10", "r9", "rbp", "rbx", "rsi"})
            end.Op(std::string("pop    ") + reg);
    } else {
        end.Op("mov    eax, [esp+28]");
        end.Op("mov    [eax], esi");
        end.Op("mov    eax, [esp+32]");
        end.Op("mov    [eax], cl");
        // Same return rule as on x64, with the index in edx.
        end.Op("mov    eax, edx");
        end.Op("shr    eax, 7");
        end.Op("xor    eax, 1");
        for (const char* reg : {"ebx", "ecx", "edx", "esi", "edi", "ebp"})
            end.Op(std::string("pop    ") + reg);
    }
    end.Op("ret");
    end.Line(";" + name);
    return text + end.Text();
}

bool JpegGenerateDecoderAsm(const std::string& path) { return WriteFile(path, EJpegAsmTarget::kX86); }

bool JpegGenerateDecoderAsmX64(const std::string& path) { return WriteFile(path, EJpegAsmTarget::kX64); }
