#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace display_platform {

// A virtual X server of a test's own (RandR, MIT-SHM), ended with the object, and a connection
// to it through which the test draws, moves the pointer and changes monitors.
class CPrivateXServer {
public:
    // Throws std::runtime_error when the server does not start within ten seconds.
    CPrivateXServer(int width, int height);
    ~CPrivateXServer();
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;

    const std::string& Name() const { return m_Name; }
    Display* Connection() const { return m_Display; }

    // Draws word(x, y) (0x00RRGGBB) into the root window's rectangle.
    void Draw(int x, int y, int width, int height, const std::function<std::uint32_t(int, int)>& word);
    void WarpPointer(int x, int y);
    // A solid white square cursor with its hot spot at (hotX, hotY), on the root window.
    void DefineSquareCursor(int size, int hotX, int hotY);
    // A monitor kept while the connection lives; its rectangle in root-window coordinates.
    void AddMonitor(const char* name, int x, int y, int width, int height);
    void DeleteMonitor(const char* name);
    // Turns the output off and makes the screen width x height (no larger than at start): a
    // reconfiguration that RandR reports.
    void Shrink(int width, int height);

private:
    void Stop();

    pid_t m_Pid = -1;
    std::string m_Name;
    Display* m_Display = nullptr;
};

} // namespace display_platform
