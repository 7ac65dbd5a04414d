/*
 * Serves test-set screens, pictures and a cursor through the display source interfaces, and counts
 * screen reads and grabs. m_Mutex guards the stored state. Grabbers and watches keep the source
 * alive through a shared pointer, so the source must itself be owned by a std::shared_ptr before
 * OpenGrabber or Watch is called. A grab copies the stored picture into the grabber, so a later
 * SetPicture or RemovePicture does not change an image already handed out. Reconfigure runs the
 * callbacks under m_ReportMutex, which Unwatch also takes, so ending a watch waits for a running
 * report and gets no later one.
 */
#include "display_platform/CFakeDisplaySource.h"

#include <cstring>
#include <utility>

namespace display_platform {

class CFakeDisplaySource::CGrabber final : public IScreenGrabber {
public:
    explicit CGrabber(std::shared_ptr<CFakeDisplaySource> source) : m_Source(std::move(source)) {}

    bool Grab(std::uint32_t id, SScreenImage& image) override
    {
        if (!m_Source->Grab(id, m_Picture))
            return false;
        // The image points into this grabber's own copy, so it stays valid until the grabber's
        // next successful Grab. A failed grab leaves the previous copy untouched.
        image = {m_Picture.bytes.data(), m_Picture.bytesPerLine, m_Picture.width, m_Picture.height, 32};
        return true;
    }
    bool GetCursor(SCursorImage& cursor) override { return m_Source->GetCursor(cursor); }

private:
    std::shared_ptr<CFakeDisplaySource> m_Source;
    SPicture m_Picture;
};

class CFakeDisplaySource::CWatch final : public IReconfigurationWatch {
public:
    CWatch(std::shared_ptr<CFakeDisplaySource> source, int key) : m_Source(std::move(source)), m_Key(key) {}
    ~CWatch() override { m_Source->Unwatch(m_Key); }

private:
    std::shared_ptr<CFakeDisplaySource> m_Source;
    int m_Key;
};

std::vector<SScreen> CFakeDisplaySource::GetScreens()
{
    ++m_ScreenReads;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Screens;
}

std::unique_ptr<IScreenGrabber> CFakeDisplaySource::OpenGrabber()
{
    return std::make_unique<CGrabber>(shared_from_this());
}

std::unique_ptr<IReconfigurationWatch> CFakeDisplaySource::Watch(ReconfigurationCallback callback)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int key = m_NextWatch++;
    m_Watches[key] = std::move(callback);
    return std::make_unique<CWatch>(shared_from_this(), key);
}

void CFakeDisplaySource::SetScreens(std::vector<SScreen> screens)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Screens = std::move(screens);
}

void CFakeDisplaySource::SetPicture(std::uint32_t id, std::int32_t width, std::int32_t height,
                                    std::int64_t bytesPerLine, std::uint32_t word)
{
    // Rows are bytesPerLine apart and only the first width * 4 bytes of each are filled, so row
    // padding stays zero. For example, width 2, height 2 and bytesPerLine 12 give 24 bytes, with
    // the word at offsets 0, 4, 12 and 16. The picture is built before locking, so readers wait
    // only for the swap.
    SPicture picture{width, height, bytesPerLine, std::vector<std::uint8_t>(bytesPerLine * height)};
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t col = 0; col < width; ++col)
            std::memcpy(&picture.bytes[row * bytesPerLine + col * 4], &word, 4);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pictures[id] = std::move(picture);
}

void CFakeDisplaySource::RemovePicture(std::uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Pictures.erase(id);
}

void CFakeDisplaySource::SetCursor(const SCursorImage& cursor)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cursor = cursor;
    m_HasCursor = true;
}

void CFakeDisplaySource::Reconfigure(std::uint32_t id, std::uint32_t flags)
{
    std::lock_guard<std::mutex> reports(m_ReportMutex);
    std::map<int, ReconfigurationCallback> watches;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The callbacks are copied under m_Mutex and run without it, so a callback may call
        // GetScreens, SetScreens or Watched without blocking on m_Mutex.
        watches = m_Watches;
    }
    for (auto& watch : watches)
        watch.second(id, flags);
}

bool CFakeDisplaySource::Watched() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return !m_Watches.empty();
}

bool CFakeDisplaySource::Grab(std::uint32_t id, SPicture& picture)
{
    ++m_Grabs;
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Pictures.find(id);
    if (found == m_Pictures.end())
        return false;
    picture = found->second;
    return true;
}

bool CFakeDisplaySource::GetCursor(SCursorImage& cursor)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_HasCursor)
        cursor = m_Cursor;
    return m_HasCursor;
}

void CFakeDisplaySource::Unwatch(int key)
{
    std::lock_guard<std::mutex> reports(m_ReportMutex);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.erase(key);
}

} // namespace display_platform
