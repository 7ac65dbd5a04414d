// Loses one allocation of our own and ends: LeakSanitizer must report it, with the program's
// suppressions, which it prints first, in force.
#include <cstdio>

extern "C" const char* __lsan_default_suppressions();

namespace {

char* volatile g_Kept = nullptr;

__attribute__((noinline)) void LeakOfOurOwn()
{
    g_Kept = new char[64];
    g_Kept = nullptr;
}

} // namespace

int main()
{
    std::printf("suppressions:\n%s", __lsan_default_suppressions());
    std::fflush(stdout);
    LeakOfOurOwn();
    return 0;
}
