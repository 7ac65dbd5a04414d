// Writes the JPEG Huffman decoder's NASM source: jpeg_decoder_asm x86|x64 <output path>.
#include "jpeg/JpegDecoderAsmGenerator.h"

#include <cstdio>
#include <string>

// Exits with 2 on bad arguments, 1 when the generator reports it could not write, and 0 on
// success; "x86" uses JpegGenerateDecoderAsm.
int main(int argc, char** argv)
{
    if (argc != 3 || (std::string(argv[1]) != "x86" && std::string(argv[1]) != "x64")) {
        std::fprintf(stderr, "usage: %s x86|x64 <output path>\n", argv[0]);
        return 2;
    }
    const bool written =
        std::string(argv[1]) == "x64" ? JpegGenerateDecoderAsmX64(argv[2]) : JpegGenerateDecoderAsm(argv[2]);
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
