#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "utils/CWLogManager.h"

// Collects the log records written while it exists.
class CLogCapture : public utils::CWLogManager::IObserver {
public:
    CLogCapture() : m_Manager(this) {}

    void Write(logrec, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.emplace_back(text, length);
    }
    void Flush() override {}

    std::vector<std::wstring> Records()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
    }

    // Records that contain `part`.
    std::vector<std::wstring> Matching(const std::wstring& part)
    {
        std::vector<std::wstring> found;
        for (const auto& record : Records())
            if (record.find(part) != std::wstring::npos)
                found.push_back(record);
        return found;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::wstring> m_Records;
    utils::CWLogManager m_Manager;
};
