/*
 * Compacts argv in place, keeping argv[0] and the order of the kept arguments; argv[argc] moves
 * down with them.
 */
#include "utils/CommandLine.h"

#include <cstring>

bool TakeCommandLineFlag(int& argc, char** argv, const char* flag)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) != 0)
            argv[kept++] = argv[i];
    }
    const bool taken = kept != argc;
    argv[kept] = argv[argc];
    argc = kept;
    return taken;
}
