/*
 * Frames and sends TCP packets over a connected CSocket. BuildPacket writes a little-endian header
 * with payload size, type, codec, timestamp, value, sequence number and a length-prefixed text,
 * then appends the payload. The CTcpRequest constructor connects if needed, takes the next
 * sequence number for video or audio, and sends the whole packet through Send.
 */
#include "vl_fieldcast/CTcpRequest.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "vl_fieldcast/CSocket.h"

namespace vl_fieldcast {

// These counters are shared by every request in the process, one per stream type. Relaxed ordering
// is enough because each fetch_add only needs a unique value.
std::atomic<std::uint64_t> g_VideoSequence{0};
std::atomic<std::uint64_t> g_AudioSequence{0};

namespace {

template <class T>
void Put(std::vector<std::uint8_t>& buffer, std::size_t offset, T value)
{
    // The value is written little-endian: Put<std::uint16_t> of 0x0102 writes 0x02 then 0x01.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        buffer[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

std::uint16_t CodecOf(int type)
{
    // Video and AVCC packets share one codec value, audio has another, and every other type gets
    // 0.
    switch (type) {
    case PacketVideo:
    case PacketAvcc:
        return 6;
    case PacketAudio:
        return 5;
    default:
        return 0;
    }
}

} // namespace

void CNetworkRequest::Send(const void* data, std::size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // send may write only part of the buffer, so the loop advances past what was sent.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
        const ssize_t sent = ::send(m_Socket.GetFd(), bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            // The socket is marked disconnected, so the next request's constructor connects again
            // before sending.
            m_Socket.SetConnected(false);
            throw CSocket::CSocketError("CNetworkRequest: Send", error);
        }
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
}

std::vector<std::uint8_t> CTcpRequest::BuildPacket(int type, std::uint32_t payloadSize, const void* payload,
                                                   std::uint16_t value, const std::string& text,
                                                   std::uint64_t timestamp, std::uint64_t sequence)
{
    // Layout: size at 0, type at 4, codec at 6, timestamp at 8, value at 16, sequence at 26's left
    // (18), text length at 26, text at kPacketTextOffset, payload at kPacketHeaderSize. The vector
    // starts zeroed, so unused text bytes stay 0.
    std::vector<std::uint8_t> packet(kPacketHeaderSize + payloadSize, 0);
    // Text longer than kMaxPacketText is cut, and the length field records the cut length.
    const std::size_t textLength = std::min(text.size(), kMaxPacketText);
    Put<std::uint32_t>(packet, 0, payloadSize);
    Put<std::uint16_t>(packet, 4, static_cast<std::uint16_t>(type));
    Put<std::uint16_t>(packet, 6, CodecOf(type));
    Put<std::uint64_t>(packet, 8, timestamp);
    Put<std::uint16_t>(packet, 16, value);
    Put<std::uint64_t>(packet, 18, sequence);
    Put<std::uint32_t>(packet, 26, static_cast<std::uint32_t>(textLength));
    std::memcpy(packet.data() + kPacketTextOffset, text.data(), textLength);
    if (payloadSize != 0)
        std::memcpy(packet.data() + kPacketHeaderSize, payload, payloadSize);
    return packet;
}

CTcpRequest::CTcpRequest(CSocket& socket, int type, int payloadSize, const void* payload, std::uint16_t value,
                         const std::string& text, std::uint64_t timestamp)
    : CTcpRequestBase(socket, type, payloadSize, timestamp, value, text)
{
    if (m_Socket.GetFd() == -1)
        throw std::runtime_error("CNetworkRequest: Invalid Socket");
    // A socket that is not yet connected gets a 10-second non-blocking connect attempt.
    if (!m_Socket.IsConnected())
        m_Socket.Connect(10);
    // Only video and audio packets are numbered; every other type, including AVCC, carries
    // sequence 0.
    std::uint64_t sequence = 0;
    if (type == PacketVideo)
        sequence = g_VideoSequence.fetch_add(1, std::memory_order_relaxed);
    else if (type == PacketAudio)
        sequence = g_AudioSequence.fetch_add(1, std::memory_order_relaxed);
    const std::vector<std::uint8_t> packet =
        BuildPacket(type, static_cast<std::uint32_t>(payloadSize), payload, value, text, timestamp, sequence);
    Send(packet.data(), packet.size());
}

} // namespace vl_fieldcast
