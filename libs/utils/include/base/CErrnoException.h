#pragma once

#include <exception>
#include <string>

namespace base {

// A failed system call: its name followed by " failed", and the error code it reported.
class CErrnoException : public std::exception {
public:
    // `message` must have static lifetime.
    CErrnoException(const char* message, int error) noexcept : m_Message(message), m_Error(error) {}

    // The message, " (", the system's text for the error and ")"; built once.
    const char* what() const noexcept override;

    const char* Message() const noexcept { return m_Message; }
    int Error() const noexcept { return m_Error; }

private:
    const char* m_Message;
    int m_Error;
    mutable std::string m_What;
};

} // namespace base
