#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl_fieldcast {

class CSocket;

// Media packet types.
enum EPacketType : int { PacketVideo = 1, PacketAudio = 2, PacketAvcc = 3, PacketStop = 4, PacketService = 5 };

constexpr std::size_t kPacketHeaderSize = 128;
constexpr std::size_t kPacketTextOffset = 30;
constexpr std::size_t kMaxPacketText = kPacketHeaderSize - kPacketTextOffset;

// Sequence numbers of video and audio packets, process-wide.
extern std::atomic<std::uint64_t> g_VideoSequence;
extern std::atomic<std::uint64_t> g_AudioSequence;

// Sends bytes on a connected socket; a failure clears its connected flag and throws
// CSocket::CSocketError "CNetworkRequest: Send".
class CNetworkRequest {
public:
    explicit CNetworkRequest(CSocket& socket) : m_Socket(socket) {}
    virtual ~CNetworkRequest() = default;
    virtual void Send(const void* data, std::size_t length);

protected:
    CSocket& m_Socket;
};

// One packet's fields.
class CTcpRequestBase : public CNetworkRequest {
public:
    CTcpRequestBase(CSocket& socket, int type, int payloadSize, std::uint64_t timestamp, std::uint16_t value,
                    const std::string& text)
        : CNetworkRequest(socket), m_Type(type), m_PayloadSize(payloadSize), m_Timestamp(timestamp), m_Value(value),
          m_Text(text), m_TextLength(static_cast<int>(text.size()))
    {
    }

protected:
    int m_Type;
    int m_PayloadSize;
    std::uint64_t m_Timestamp;
    std::uint16_t m_Value;
    std::string m_Text;
    int m_TextLength;
};

// Builds one packet (128-byte header, then the payload) and sends it, connecting first when the
// socket is not connected.
class CTcpRequest : public CTcpRequestBase {
public:
    CTcpRequest(CSocket& socket, int type, int payloadSize, const void* payload, std::uint16_t value,
                const std::string& text, std::uint64_t timestamp);

    // The packet's bytes; at most kMaxPacketText bytes of `text` enter the header.
    static std::vector<std::uint8_t> BuildPacket(int type, std::uint32_t payloadSize, const void* payload,
                                                 std::uint16_t value, const std::string& text, std::uint64_t timestamp,
                                                 std::uint64_t sequence);
};

} // namespace vl_fieldcast
