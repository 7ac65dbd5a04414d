// Linked into every program of a build with LeakSanitizer, which reads it at exit. Libraries that
// are not built with the sanitizers keep memory to the end of the process, which LeakSanitizer
// cannot tell from a leak: libdbus (the read buffer of Qt's D-Bus thread), Mesa's driver and
// fontconfig (its configuration and font patterns). A leak none of whose allocating frames lies
// in one of them is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:_dri.so\n"
           "leak:libfontconfig.so\n";
}
