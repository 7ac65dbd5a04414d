/*
 * Records each log record and flush it receives as a utils::CWLogManager observer, for as long as
 * it exists. Write and Flush update state under m_Mutex because records may arrive from worker
 * threads. Entries returns a copy taken under that lock. Records, Matching and Contains work on
 * that copy, so they need no lock of their own.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "utils/CWLogManager.h"

namespace utils_test {

// Keeps every log record written while it lives; installs itself for its life.
class CLogCapture : public utils::CWLogManager::IObserver {
public:
    struct SEntry {
        logrec level;
        std::wstring text;
    };

    CLogCapture() : m_Manager(this) {}

    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Copies exactly length characters, so the record stays valid after the caller's buffer
        // goes.
        m_Entries.push_back({level, std::wstring(text, length)});
    }
    void Flush() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Flushes;
    }

    std::vector<SEntry> Entries() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Returns a copy, so callers can iterate it while other threads keep writing.
        return m_Entries;
    }
    // The records' texts.
    std::vector<std::wstring> Records() const
    {
        std::vector<std::wstring> texts;
        for (const SEntry& entry : Entries())
            texts.push_back(entry.text);
        return texts;
    }
    // Records that contain `part`.
    std::vector<std::wstring> Matching(const std::wstring& part) const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& record : Records())
            if (record.find(part) != std::wstring::npos)
                found.push_back(record);
        return found;
    }
    bool Contains(const std::wstring& part) const { return !Matching(part).empty(); }
    int Flushes() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Flushes;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<SEntry> m_Entries;
    int m_Flushes = 0;
    utils::CWLogManager m_Manager; // last: uninstalled first
};

} // namespace utils_test
