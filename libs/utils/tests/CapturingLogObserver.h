/*
 * A test log observer that stores every record under a mutex and counts flushes. Its CWLogManager
 * member installs it on construction, so while one exists a second one throws std::logic_error.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "utils/CWLogManager.h"

// Keeps every record it is given; installs itself for its life.
class CCapturingLogObserver : public utils::CWLogManager::IObserver {
public:
    struct SRecord {
        logrec level;
        std::wstring text;
    };

    CCapturingLogObserver() : m_Manager(this) {}

    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.push_back({level, std::wstring(text, length)});
    }
    void Flush() override { ++m_Flushes; }

    std::vector<SRecord> Records() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
    }
    int Flushes() const { return m_Flushes; }

private:
    mutable std::mutex m_Mutex;
    std::vector<SRecord> m_Records;
    int m_Flushes = 0;
    // Declared last, so it is built after the other members and destroyed first, uninstalling the
    // observer before the records go.
    utils::CWLogManager m_Manager;
};
