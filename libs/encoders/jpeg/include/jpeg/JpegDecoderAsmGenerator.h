#pragma once

#include "jpeg/JpegDecodeTable.h"

#include <string>

// Writes NASM source of a table-driven Huffman decoder of baseline blocks coded with the standard
// tables, one routine per component (DecodeJpegAsmLuma, DecodeJpegAsmChroma):
//   bool DecodeJpegAsm<N>(void** source, unsigned char* bit_pos, short int* dest);
// It reads the byte-reversed, unstuffed stream of the coder's bit buffer (the next bits are the
// top bits of the little-endian word at *source shifted left by *bit_pos), adds the DC difference
// to dest[0] and stores each AC value at dest[JPG_ASM_ZIGZAG_4X[index]] (one lane of the
// four-lane layout), leaving other slots as they were. It returns 1 when the block ended, 0 when a
// code matched no table entry, and writes the stream position back in both cases. The x86 form
// takes its arguments on the stack; the x86-64 form in RCX, RDX and R8 (the Microsoft convention:
// call it through an ms_abi function pointer).

enum class EJpegAsmTarget { kX86, kX64 };

// Write the whole file; false when it cannot be written.
bool JpegGenerateDecoderAsm(const std::string& path);
bool JpegGenerateDecoderAsmX64(const std::string& path);

// One routine; dcWidth is the DC lookup width in bits (the longest DC code).
std::string JpegEmitDecodeFunction(EJpegAsmTarget target, const std::string& component, int dcWidth,
                                   const JpegDecodeTable& dc, const JpegDecodeTable& ac);
// DC handlers, then the DC jump table.
std::string JpegEmitDcTable(EJpegAsmTarget target, const std::string& component, int dcWidth,
                            const JpegDecodeTable& dc);
// AC handlers, then the extension code and tables, then the main AC jump table.
std::string JpegEmitAcTable(EJpegAsmTarget target, const std::string& component, const JpegDecodeTable& ac);
