#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace utils_test {

// Sends what is written to a standard stream (stdout, stderr) to a temporary file while it lives, or
// until Text() is read.
class CStreamCapture {
public:
    explicit CStreamCapture(std::FILE* stream) : m_Stream(stream), m_Fd(fileno(stream)), m_File(std::tmpfile())
    {
        std::fflush(m_Stream);
        m_Saved = dup(m_Fd);
        dup2(fileno(m_File), m_Fd);
    }
    ~CStreamCapture()
    {
        Restore();
        std::fclose(m_File);
    }
    CStreamCapture(const CStreamCapture&) = delete;
    CStreamCapture& operator=(const CStreamCapture&) = delete;

    // Ends the capture; what was written meanwhile.
    std::string Text()
    {
        Restore();
        std::string text;
        std::rewind(m_File);
        for (int c; (c = std::fgetc(m_File)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

private:
    void Restore()
    {
        if (m_Saved < 0)
            return;
        std::fflush(m_Stream);
        dup2(m_Saved, m_Fd);
        close(m_Saved);
        m_Saved = -1;
    }

    std::FILE* m_Stream;
    int m_Fd;
    std::FILE* m_File;
    int m_Saved = -1;
};

} // namespace utils_test
