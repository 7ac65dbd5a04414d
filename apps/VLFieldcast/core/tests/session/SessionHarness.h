/*
 * Test doubles for a session: a fake switcher with one loopback TCP receiver each for video and
 * audio and a UDP time socket, and an IControl owner that records what the capture source reports.
 * Each CStreamReceiver runs its own thread, which accepts one connection and parses little-endian
 * packet headers and payloads into SPacket values kept under a mutex. Tests read copies through
 * Packets, Count and Events, so no caller holds a lock. SetReading(false) lets bytes pile up in
 * the socket, and HangUp breaks the connection. COwner can block the preview callback's thread
 * until ReleasePreviews.
 */
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../LoopbackHelpers.h"
#include "vl_fieldcast/CCaptureFrameSource.h"
#include "vl_fieldcast/CTcpRequest.h"

namespace session_test {

// Reads `width` bytes at `offset` as a little-endian number: for bytes 0x34 0x12 with width 2 the
// result is 0x1234. The string must hold offset + width bytes, and width must be at most 8 so each
// shift stays below 64.
inline uint64_t ReadLe(const std::string& bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

// One packet as the switcher reads it.
struct SPacket {
    std::chrono::steady_clock::time_point arrival;
    uint64_t type = 0;
    uint64_t timestamp = 0;
    uint64_t value = 0;
    uint64_t sequence = 0;
    std::string payload;
};

// One TCP stream of the switcher: accepts the sender's connection and reads its packets while
// reading is on.
class CStreamReceiver {
public:
    // m_Port is declared before m_Listener, so it is initialized before Listen receives it.
    // m_Thread is declared last, so Run starts only after every other member exists.
    CStreamReceiver() : m_Listener(loopback::Listen(m_Port)), m_Thread([this] { Run(); }) {}
    ~CStreamReceiver()
    {
        // The accept loop and ReadExactly check m_Stop every 20 or 50 ms, so join returns. Closing
        // comes after join so the thread never uses a closed descriptor.
        m_Stop = true;
        m_Thread.join();
        if (m_Peer != -1)
            close(m_Peer);
        close(m_Listener);
    }

    uint16_t Port() const { return m_Port; }
    void SetReading(bool reading) { m_Reading = reading; }
    // The switcher ends the stream: the sender's next send fails.
    void HangUp()
    {
        // Copies the atomic once so the check and the shutdown see the same descriptor. shutdown
        // leaves the descriptor open for the reader thread and for the destructor's close.
        const int peer = m_Peer;
        if (peer != -1)
            shutdown(peer, SHUT_RDWR);
    }
    std::vector<SPacket> Packets()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Packets;
    }
    size_t Count(uint64_t type)
    {
        size_t count = 0;
        // Counts over a copy taken under the lock, so packets that arrive during the count are not
        // included.
        for (const SPacket& packet : Packets())
            count += packet.type == type ? 1 : 0;
        return count;
    }

private:
    bool ReadExactly(std::string& out, size_t size)
    {
        // The loop ends only when `size` bytes are in or m_Stop is set, so a false result means
        // the receiver is stopping.
        while (out.size() < size && !m_Stop) {
            const std::string part = loopback::Receive(m_Peer, 50, size - out.size());
            out += part;
            if (part.empty() && !m_Reading)
                continue;
        }
        return out.size() == size;
    }

    void Run()
    {
        // Polls the listener in 20 ms steps so a stop request is noticed even when no sender ever
        // connects.
        while (!m_Stop && m_Peer == -1) {
            pollfd waiter{m_Listener, POLLIN, 0};
            if (poll(&waiter, 1, 20) == 1)
                m_Peer = accept(m_Listener, nullptr, nullptr);
        }
        while (!m_Stop) {
            // While reading is off, nothing is taken from the socket, so unread bytes stay queued
            // on the connection.
            if (!m_Reading) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::string head;
            // The header layout read below is: bytes 0–3 payload length, 4–5 type, 8–15 timestamp,
            // 16–17 value, 18–25 sequence. Bytes 6–7 are not read.
            if (!ReadExactly(head, vl_fieldcast::kPacketHeaderSize))
                return;
            SPacket packet;
            // The arrival time is taken once the header is complete, before the payload is read.
            packet.arrival = std::chrono::steady_clock::now();
            packet.type = ReadLe(head, 4, 2);
            packet.timestamp = ReadLe(head, 8, 8);
            packet.value = ReadLe(head, 16, 2);
            packet.sequence = ReadLe(head, 18, 8);
            if (!ReadExactly(packet.payload, ReadLe(head, 0, 4)))
                return;
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Packets.push_back(std::move(packet));
        }
    }

    uint16_t m_Port = 0;
    int m_Listener;
    std::atomic<int> m_Peer{-1};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_Reading{true};
    std::mutex m_Mutex;
    std::vector<SPacket> m_Packets;
    std::thread m_Thread;
};

// The switcher's three sockets on 127.0.0.1.
class CSwitcher {
public:
    // As in CStreamReceiver, m_TimePort is declared before m_Udp, so it is initialized before
    // BindUdp receives it.
    CSwitcher() : m_Udp(loopback::BindUdp(m_TimePort)) {}
    ~CSwitcher() { close(m_Udp); }

    vl_fieldcast::SNetworkParams Network() const
    {
        vl_fieldcast::SNetworkParams network;
        network.address = "127.0.0.1";
        network.videoStreamPort = video.Port();
        network.audioStreamPort = audio.Port();
        network.timeServicePort = m_TimePort;
        network.clientName = "switcher";
        return network;
    }
    // Whether a time datagram waits, without waiting.
    bool DatagramWaiting() const
    {
        pollfd waiter{m_Udp, POLLIN, 0};
        // A zero timeout makes poll return at once; 1 means the UDP socket has a datagram to read.
        return poll(&waiter, 1, 0) == 1;
    }

    CStreamReceiver video;
    CStreamReceiver audio;

private:
    uint16_t m_TimePort = 0;
    int m_Udp;
};

// Records the notifications in order.
class COwner : public vl_fieldcast::CCaptureFrameSource::IControl {
public:
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override
    {
        Add("MonitoringDeviceChanged");
    }
    // Configuration changes go to their own list, not to the event log, so Events never shows
    // them.
    void OnDeviceConfigurationChanged(std::shared_ptr<vl_fieldcast::SDeviceInfo> info, bool plugged) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        configurations.emplace_back(std::move(info), plugged);
    }
    void OnSessionStarted(const std::set<std::string>& ids) override
    {
        // The event is logged before the ids are stored, each under its own lock, so a reader can
        // see "SessionStarted" before sessionIds is set.
        Add("SessionStarted");
        std::lock_guard<std::mutex> lock(m_Mutex);
        sessionIds = ids;
    }
    void OnSessionStopped() override { Add("SessionStopped"); }
    void OnDeviceCaptureSessionError(const std::string&) override { Add("DeviceCaptureSessionError"); }
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& preview) override
    {
        // Takes the preview mutex, not m_Mutex, so a held preview does not block the other
        // callbacks' recording.
        std::unique_lock<std::mutex> lock(m_PreviewMutex);
        previewIds.push_back(preview->DeviceId());
        ++previews;
        m_PreviewCond.notify_all();
        // When holdPreviews is true, this blocks the capture source's calling thread for up to 5
        // s, or until ReleasePreviews clears the flag. The notify above wakes tests that wait on
        // the same condition for `previews` to rise.
        m_PreviewCond.wait_for(lock, std::chrono::seconds(5), [this] { return !holdPreviews; });
    }
    // Lets previews held by holdPreviews go on.
    void ReleasePreviews()
    {
        {
            std::lock_guard<std::mutex> lock(m_PreviewMutex);
            // The flag is cleared under the mutex so a waiting preview cannot miss the change
            // between its check and its wait.
            holdPreviews = false;
        }
        m_PreviewCond.notify_all();
    }
    std::vector<std::string> PreviewIds()
    {
        std::lock_guard<std::mutex> lock(m_PreviewMutex);
        return previewIds;
    }
    void OnCurrentDevicesChanged(const std::string& video, const std::string& audio) override
    {
        Add("CurrentDevicesChanged " + video + " " + audio);
    }
    void OnAudioPreview(const std::string&, const int32_t*, uint32_t) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceStopped(const std::string&, int64_t) override {}
    void OnClientConnected(const std::string& name) override { Add("ClientConnected " + name); }
    void OnClientDisconnected() override { Add("ClientDisconnected"); }
    void OnCaptureFrameSourceStopped() override { Add("CaptureFrameSourceStopped"); }
    void OnSystemStopSent() override { Add("SystemStopSent"); }

    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }
    std::vector<std::pair<std::shared_ptr<vl_fieldcast::SDeviceInfo>, bool>> Configurations()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return configurations;
    }

    std::atomic<int> previews{0};
    bool holdPreviews = false; // set before previews start
    // Written under m_Mutex in OnSessionStarted. Reading it directly is not synchronized with that
    // write.
    std::set<std::string> sessionIds;
    std::vector<std::pair<std::shared_ptr<vl_fieldcast::SDeviceInfo>, bool>> configurations;

private:
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
    std::mutex m_PreviewMutex;
    std::condition_variable m_PreviewCond;
    std::vector<std::string> previewIds;
};

} // namespace session_test
