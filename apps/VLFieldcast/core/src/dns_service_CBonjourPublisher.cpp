/*
 * Publishes one DNS-SD service for as long as the object lives. The constructor checks that a
 * daemon answers, builds the TXT record from the map, registers under the default name or a
 * renamed one, and then blocks until the daemon's reply arrives or a timeout passes. The reply
 * callback runs inside DNSServiceProcessResult on the waiting thread and sets the m_Replied flag
 * that ends the wait. Any failure throws out of the constructor, and the destructor releases the
 * service reference, which ends the registration.
 */
#include "vl_fieldcast/CBonjourPublisher.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "base/FmtTxt.h"
#include "dnssd/DaemonVersion.h"
#include "utils/CWLogManager.h"

namespace dns_service {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(logrec level, const Fmt& text) { base::LogRecord(text, level); }

// Avahi's dns_sd compatibility library is used on purpose: its warning about that stays off
// standard error. Set before main, while the process has one thread; a value the user set stays.
struct SQuietCompatibilityLayer {
    // The final 0 means setenv leaves a value already in the environment untouched.
    SQuietCompatibilityLayer() { setenv("AVAHI_COMPAT_NOWARN", "1", 0); }
} g_QuietCompatibilityLayer;

} // namespace

// Interface index 0 asks DNS-SD to register on all interfaces.
std::uint32_t CBonjourPublisher::s_InterfaceIndex = 0;

void CBonjourPublisher::CTXTRecord::SetValue(const std::string& key, const std::string& value)
{
    // A TXT value's length is stored in one byte, so longer values are refused here before the
    // cast to uint8_t would cut the length.
    if (value.size() > 255)
        throw txt_record_error(kDNSServiceErr_BadParam);
    const DNSServiceErrorType result =
        TXTRecordSetValue(&m_Record, key.c_str(), static_cast<std::uint8_t>(value.size()), value.data());
    if (result != kDNSServiceErr_NoError)
        throw txt_record_error(result);
}

CBonjourPublisher::CBonjourPublisher(const std::string& type, std::uint16_t port,
                                     const std::map<std::string, std::string>& txt)
    : m_Type(type)
{
    // Throws when no daemon answers, before anything is registered.
    GetDaemonVersion();
    // A pair that cannot be added is logged and left out, and registration goes on with the other
    // pairs.
    for (const auto& entry : txt) {
        try {
            m_Txt.SetValue(entry.first, entry.second);
        } catch (const CTXTRecord::txt_record_error& error) {
            Log(utils::LogInfo, Fmt("[CBonjourPublisher] add TXT record key %0% with value %1% returns error %2%")
                                    .Arg(entry.first)
                                    .Arg(entry.second)
                                    .Arg(std::to_string(static_cast<std::uint32_t>(error.GetCode()))));
        }
    }
    const DNSServiceErrorType result = Register(port);
    if (result != kDNSServiceErr_NoError) {
        m_Service = nullptr;
        Log(utils::LogError, Fmt("[CBonjourPublisher] DNSServiceRegister failed"));
        throw dns_service_exception("DNSServiceRegister failed");
    }
    try {
        // If the wait throws, the destructor will not run, so the reference is released here
        // before the error propagates.
        WaitForReply();
    } catch (...) {
        DNSServiceRefDeallocate(m_Service);
        throw;
    }
    Log(utils::LogInfo, Fmt("[CBonjourPublisher] Registered and active"));
    // Set only once the daemon has replied.
    m_Registered = true;
}

DNSServiceErrorType CBonjourPublisher::Register(std::uint16_t port)
{
    // The daemon renames on a conflict with another host; a name this host already publishes is
    // refused at once, so the next alternative name is tried here.
    std::string name;
    // Starting at NameConflict makes the first pass run. Attempt 0 passes a null name so the
    // daemon picks its default. Attempt 1 uses an alternative to the default name, and each later
    // attempt derives one from the previous try. An empty alternative stops the loop, leaving the
    // conflict as the result.
    DNSServiceErrorType result = kDNSServiceErr_NameConflict;
    for (int attempt = 0; attempt < kMaxRenames && result == kDNSServiceErr_NameConflict; ++attempt) {
        if (attempt == 1)
            name = dnssd::AlternativeServiceName(dnssd::DefaultServiceName());
        else if (attempt > 1)
            name = dnssd::AlternativeServiceName(name);
        if (attempt > 0 && name.empty())
            break;
        // The port goes to the daemon in network byte order.
        result = DNSServiceRegister(&m_Service, 0, s_InterfaceIndex, name.empty() ? nullptr : name.c_str(),
                                    m_Type.c_str(), nullptr, nullptr, htons(port), m_Txt.GetLength(), m_Txt.GetBytes(),
                                    &CBonjourPublisher::RegisterReply, this);
    }
    return result;
}

// Deallocating the reference withdraws the registration.
CBonjourPublisher::~CBonjourPublisher()
{
    Log(utils::LogInfo, Fmt("[CBonjourPublisher] Stopping"));
    DNSServiceRefDeallocate(m_Service);
    Log(utils::LogInfo, Fmt("[CBonjourPublisher] Stopped"));
}

void CBonjourPublisher::GetDaemonVersion()
{
    std::uint32_t version = 0;
    if (dnssd::GetDaemonVersion(version) != 0) {
        Log(utils::LogError, Fmt("[CBonjourPublisher] Bonjour is not found"));
        throw dns_service_exception("Bonjour is not found");
    }
    // The version is split in the log line: 320500 prints as "32.5".
    Log(utils::LogInfo, Fmt("[CBonjourPublisher] Bonjour version is %0%.%1%")
                            .Arg(std::to_string(version / 10000))
                            .Arg(std::to_string(version / 100 % 100)));
}

void CBonjourPublisher::WaitForReply()
{
    const int fd = DNSServiceRefSockFD(m_Service);
    if (fd == -1) {
        Log(utils::LogError, Fmt("[BONJOUR] DNSServiceRefSockFD failed"));
        throw dns_service_exception("DNSServiceRefSockFD failed");
    }
    // The compatibility library may need several rounds before the daemon's answer arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!m_Replied) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw dns_service_exception("DNS-SD daemon did not answer");
        pollfd waiter{fd, POLLIN, 0};
        // Polls for the time still left. A signal (EINTR) or a timeout returns 0 or less and loops
        // back; after a timeout the deadline check throws.
        const int ready = poll(&waiter, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw dns_service_exception("DNSServiceProcessResult returns error");
        // Reads the daemon's message and runs RegisterReply on this thread, which sets m_Replied.
        if (ready == 1 && DNSServiceProcessResult(m_Service) != kDNSServiceErr_NoError)
            throw dns_service_exception("DNSServiceProcessResult returns error");
    }
}

void DNSSD_API CBonjourPublisher::RegisterReply(DNSServiceRef, DNSServiceFlags flags, DNSServiceErrorType error,
                                                const char* name, const char* type, const char* domain, void* context)
{
    auto* self = static_cast<CBonjourPublisher*>(context);
    // Every reply ends WaitForReply, including a name conflict or an error reply; those are only
    // logged below.
    self->m_Replied = true;
    Log(utils::LogInfo, Fmt("[CBonjourPublisher] Got a reply for service %0%.%1%%2%")
                            .Arg(name ? name : "")
                            .Arg(type ? type : "")
                            .Arg(domain ? domain : ""));
    if (error == kDNSServiceErr_NameConflict) {
        Log(utils::LogInfo, Fmt("[BONJOUR] Name conflict"));
    } else if (error != kDNSServiceErr_NoError) {
        Log(utils::LogInfo, Fmt("[CBonjourPublisher] Error %0%").Arg(std::to_string(error)));
    } else if ((flags & kDNSServiceFlagsAdd) != 0 || flags == 0) {
        // The compatibility library answers a successful registration with flags 0.
        self->m_Name = name ? name : "";
        // m_Name keeps the name the reply reports, which can differ from the one requested after a
        // rename.
        Log(utils::LogInfo, Fmt("[CBonjourPublisher] Name now registered and active"));
    } else {
        Log(utils::LogInfo, Fmt("[CBonjourPublisher] Name registration removed"));
    }
}

} // namespace dns_service
