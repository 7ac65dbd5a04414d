#pragma once

// Removes every "flag" argument from argv (argv[argc] stays the null that ends the list);
// true when there was one.
bool TakeCommandLineFlag(int& argc, char** argv, const char* flag);
