/*
 * Makes session ids and 100 ns wall-clock stamps, and keeps per-session state. A CSession keeps
 * its id, creation time and request parameters. Its Start and Stop only toggle a flag and log.
 */
#include "vl_fieldcast/CSession.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "base/FmtTxt.h"
#include "posix/Clock.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

// Fills `bytes` from the kernel's random source.
void RandomBytes(std::uint8_t* bytes, std::size_t count)
{
    // getrandom may return fewer bytes than asked or fail with EINTR, so the loop keeps asking for
    // the rest; any other error ends in an exception.
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got < 0 && errno != EINTR)
            throw std::runtime_error("[GenerateUUID] getrandom failed");
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
}

} // namespace

std::int64_t WallClock100ns()
{
    const posix::CTimespec now = GetWallClock();
    // The result is in 100 ns ticks: tv_sec 2 and tv_nsec 1,500 give 20,000,000 + 15 = 20,000,015.
    return static_cast<std::int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

std::string GenerateUUID()
{
    std::array<std::uint8_t, 16> bytes;
    RandomBytes(bytes.data(), bytes.size());
    // These set the version-4 nibble and the RFC 4122 variant bits, so the text is a random UUID.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives the 8-4-4-4-12 layout, 36 upper-case characters
        // in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

CSession::CSession(std::string id, const SSessionParams& params)
    : m_Id(std::move(id)), m_CreationTime(WallClock100ns()), m_Params(params)
{
}

void CSession::Start()
{
    // A second Start is ignored, and Stop likewise only acts on a started session, so each logs
    // once per transition.
    if (m_Started)
        return;
    m_Started = true;
    base::LogRecord(Fmt("Session %0% is starting").Arg(m_Id), utils::LogInfo);
}

void CSession::Stop()
{
    if (!m_Started)
        return;
    m_Started = false;
    base::LogRecord(Fmt("[Stop Session] Session %0% is stopping").Arg(m_Id), utils::LogInfo);
}

} // namespace vl_fieldcast
