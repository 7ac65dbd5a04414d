#pragma once

#include <dns_sd.h>

#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace dns_service {

// One DNS-SD service registration, alive exactly as long as the publisher: the constructor
// registers and waits for the daemon's answer, the destructor withdraws the service.
class CBonjourPublisher {
public:
    class dns_service_exception : public std::exception {
    public:
        explicit dns_service_exception(std::string message) : m_Message(std::move(message)) {}
        const char* what() const noexcept override { return m_Message.c_str(); }

    private:
        std::string m_Message;
    };

    // The service's TXT record; the API allocates its buffer.
    class CTXTRecord {
    public:
        class txt_record_error : public std::exception {
        public:
            explicit txt_record_error(std::int32_t code) : m_Code(code) {}
            const char* what() const noexcept override { return "TXTRecordSetValue failed"; }
            std::int32_t GetCode() const noexcept { return m_Code; }

        private:
            std::int32_t m_Code;
        };

        CTXTRecord() { TXTRecordCreate(&m_Record, 0, nullptr); }
        ~CTXTRecord() { TXTRecordDeallocate(&m_Record); }
        CTXTRecord(const CTXTRecord&) = delete;
        CTXTRecord& operator=(const CTXTRecord&) = delete;

        void SetValue(const std::string& key, const std::string& value);
        std::uint16_t GetLength() const { return TXTRecordGetLength(&m_Record); }
        const void* GetBytes() const { return TXTRecordGetBytesPtr(&m_Record); }

    private:
        TXTRecordRef m_Record;
    };

    // How long the constructor waits for the daemon's answer.
    static constexpr int kReplyTimeoutMs = 5000;
    // Names tried when this host already publishes the service under the default name (each
    // program of each user on the host publishes one).
    static constexpr int kMaxRenames = 100;

    // Throws dns_service_exception when no daemon answers or the registration is refused.
    CBonjourPublisher(const std::string& type, std::uint16_t port, const std::map<std::string, std::string>& txt);
    ~CBonjourPublisher();
    CBonjourPublisher(const CBonjourPublisher&) = delete;
    CBonjourPublisher& operator=(const CBonjourPublisher&) = delete;

    bool IsRegistered() const noexcept { return m_Registered; }
    const std::string& GetRegisteredName() const noexcept { return m_Name; }

    static void GetDaemonVersion();
    static void DNSSD_API RegisterReply(DNSServiceRef reference, DNSServiceFlags flags, DNSServiceErrorType error,
                                        const char* name, const char* type, const char* domain, void* context);

private:
    friend struct CBonjourPublisherTestAccess;

    DNSServiceErrorType Register(std::uint16_t port);
    void WaitForReply();

    // All interfaces; tests narrow it to loopback.
    static std::uint32_t s_InterfaceIndex;

    bool m_Registered = false;
    bool m_Replied = false;
    std::string m_Name;
    std::string m_Type;
    CTXTRecord m_Txt;
    DNSServiceRef m_Service = nullptr;
};

} // namespace dns_service
