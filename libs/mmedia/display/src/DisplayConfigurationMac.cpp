/*
 * Turns the platform's screen list into display records and keeps the latest list behind a mutex.
 * Update asks the source for screens, converts and logs each one, and swaps the new list in.
 * GetDisplays copies the list out, and GetDisplay looks one record up by its text id. The
 * constructor runs one Update, so the list is filled before first use.
 */
#include "display/DisplayConfigurationMac.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <base/ToString.h>
#include <utils/CWLogManager.h>

#include <stdexcept>

namespace {

void LogRect(const char* format, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    base::CFmtTxt<char> text(format);
    text.Arg(base::ToString(id)).Arg(base::ToString(x)).Arg(base::ToString(y));
    text.Arg(base::ToString(width)).Arg(base::ToString(height));
    utils::LogWrite(utils::LogInfo, text.Str().data(), text.Str().size());
}

DisplayConfiguration::DisplayConfig ToRecord(const display_platform::SScreen& screen)
{
    DisplayConfiguration::DisplayConfig record;
    // Both ids take the platform's screen id, so the record names the same screen for display and
    // for capture.
    record.displayId = record.captureDisplayId = screen.id;
    record.name = base::Utf8ToWide(screen.name);
    // The text id is the screen id as a signed decimal, so screen 77 gets L"77"; GetDisplay
    // matches on this key.
    record.id = base::Utf8ToWide(base::ToString(static_cast<int32_t>(screen.id)));
    record.x = screen.x;
    record.y = screen.y;
    record.width = screen.width;
    record.height = screen.height;
    // The rate is in thousandths of a hertz with the fraction dropped, so 60.0 Hz gives 60000;
    // rateDenominator keeps its default.
    record.rateNumerator = static_cast<int32_t>(screen.refreshHz * 1000.0);
    return record;
}

} // namespace

// The flag is not used here.
DisplayConfigurationMac::DisplayConfigurationMac(bool, std::shared_ptr<display_platform::IDisplaySource> source)
    : m_Source(std::move(source))
{
    Update();
}

DisplayConfiguration::DisplayConfig DisplayConfigurationMac::GetDisplay(const std::wstring& id)
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    for (const DisplayConfig& display : m_Displays)
        if (display.id == id)
            return display;
    // An unknown id throws rather than returning an empty record.
    throw std::runtime_error("Device Not Found");
}

void DisplayConfigurationMac::Update()
{
    utils::LogText(utils::LogInfo, "[DisplayConfigurationMac::Update]");
    std::vector<DisplayConfig> displays;
    for (const display_platform::SScreen& screen : m_Source->GetScreens()) {
        const DisplayConfig record = ToRecord(screen);
        LogRect("[DisplayConfigurationMac::Update] %0% frame:  %1%, %2%, %3%, %4%", record.displayId, record.x,
                record.y, record.width, record.height);
        // The platform's pixels are the backing pixels: the rectangle is the same, the scale 1.
        LogRect("[DisplayConfigurationMac::Update] %0% convertRectToBacking: %1%, %2%, %3%, %4%", record.displayId,
                record.x, record.y, record.width, record.height);
        const auto scale = base::CFmtTxt<char>("[DisplayConfigurationMac::Update] %0% scale factor 1")
                               .Arg(base::ToString(record.displayId));
        utils::LogWrite(utils::LogInfo, scale.Str().data(), scale.Str().size());
        displays.push_back(record);
    }
    // The list is built without the lock and only the swap is guarded, so a reader sees either the
    // whole old list or the whole new one.
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    m_Displays.swap(displays);
}

std::vector<DisplayConfiguration::DisplayConfig> DisplayConfigurationMac::GetDisplays()
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    return m_Displays;
}
