/*
 * Builds the text once, on first use, from the message and the error's system description.
 */
#include "base/CErrnoException.h"

#include <cstring>

namespace base {

const char* CErrnoException::what() const noexcept
{
    if (m_What.empty()) {
        try {
            char buffer[256];
            const char* text = strerror_r(m_Error, buffer, sizeof buffer);
            m_What = std::string(m_Message) + " (" + text + ")";
        } catch (...) {
            // If building fails, the bare message is returned.
            return m_Message;
        }
    }
    return m_What.c_str();
}

} // namespace base
