#pragma once

#include <memory>

// Options that only the test build of the program accepts, taken out of the command line before
// the application sees it; the plain build takes none and does nothing here.
//   --simulated-devices  the simulated camera and audio inputs in place of the machine's
//   --simulated-card     one simulated capture card
//   --crash-when-running a null write once the tray object is built (the crash path's test); the
//                        addresses of the start-up block's random bytes and argument strings go
//                        to standard error first
class CTestBuildOptions {
public:
    CTestBuildOptions(int& argc, char** argv);
    ~CTestBuildOptions();
    CTestBuildOptions(const CTestBuildOptions&) = delete;
    CTestBuildOptions& operator=(const CTestBuildOptions&) = delete;

    // Called once the tray object exists, before the event loop.
    void AfterStart() const;

private:
    struct SState;
    std::unique_ptr<SState> m_State;
};
