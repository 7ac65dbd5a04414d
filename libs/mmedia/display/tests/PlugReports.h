/*
 * Records the manager's plug and unplug callbacks as text lines under one mutex. A condition
 * variable is woken on each new line and on each HoldUnplugs change, so a test can wait for a line
 * count or keep unplug reports blocked. Take empties the list, and Lines copies it.
 */
#pragma once

#include <mmedia/IDeviceManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

// Plug and unplug reports as text lines: "+uri name" and "-uri".
class PlugReports : public mmedia::IDeviceManager::IObserver {
public:
    void OnDevicePlugged(mmedia::IDeviceManager* manager, const char* uri, unsigned kind, const wchar_t* name) override
    {
        // Every reported device must be a capture device (kind bit 1).
        EXPECT_EQ(1u, kind);
        EXPECT_NE(nullptr, manager);
        // The wide name is narrowed one character at a time, which keeps ASCII names intact.
        Add("+" + std::string(uri) + " " + std::string(name, name + wcslen(name)));
    }
    void OnDeviceUnplugged(const char* uri) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // This waits without holding the lock in Add. After ten seconds the unplug is recorded
            // anyway.
            m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_HoldUnplugs; });
        }
        Add("-" + std::string(uri));
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The count includes lines already present and not yet taken. It returns false if ten
        // seconds pass first.
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Lines.size() >= count; });
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> lines;
        lines.swap(m_Lines);
        return lines;
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    // While held, unplug reports wait (up to ten seconds) on the reporting thread.
    void HoldUnplugs(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_HoldUnplugs = hold;
        m_Changed.notify_all();
    }

private:
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(line);
        m_Changed.notify_all();
    }
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Lines;
    bool m_HoldUnplugs = false;
};
