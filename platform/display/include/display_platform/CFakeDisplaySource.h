#pragma once

#include "display_platform/DisplaySource.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace display_platform {

// Simulated screens for tests: a screen list, one picture per screen and a cursor, all set by
// the test; reconfiguration reports are delivered on the test's thread.
class CFakeDisplaySource final : public IDisplaySource, public std::enable_shared_from_this<CFakeDisplaySource> {
public:
    struct SPicture {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int64_t bytesPerLine = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<SScreen> GetScreens() override;
    std::unique_ptr<IScreenGrabber> OpenGrabber() override;
    std::unique_ptr<IReconfigurationWatch> Watch(ReconfigurationCallback callback) override;

    void SetScreens(std::vector<SScreen> screens);
    // A picture of width x height pixels of `bytesPerLine` bytes each, every pixel `word`.
    void SetPicture(std::uint32_t id, std::int32_t width, std::int32_t height, std::int64_t bytesPerLine,
                    std::uint32_t word);
    void RemovePicture(std::uint32_t id);
    void SetCursor(const SCursorImage& cursor);
    // Calls every watch's callback on the calling thread.
    void Reconfigure(std::uint32_t id, std::uint32_t flags);

    int ScreenReads() const { return m_ScreenReads; }
    int Grabs() const { return m_Grabs; }
    bool Watched() const;

private:
    class CGrabber;
    class CWatch;

    bool Grab(std::uint32_t id, SPicture& picture);
    bool GetCursor(SCursorImage& cursor);
    void Unwatch(int key);

    mutable std::mutex m_Mutex;
    std::vector<SScreen> m_Screens;
    std::map<std::uint32_t, SPicture> m_Pictures;
    SCursorImage m_Cursor;
    bool m_HasCursor = false;
    std::map<int, ReconfigurationCallback> m_Watches;
    int m_NextWatch = 0;
    std::mutex m_ReportMutex; // held while reports run, so an ended watch gets none
    std::atomic<int> m_ScreenReads{0};
    std::atomic<int> m_Grabs{0};
};

} // namespace display_platform
