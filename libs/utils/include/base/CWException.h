#pragma once

#include <exception>
#include <memory>

namespace base {

// An error that carries a wide text; `what` gives it in the locale's multibyte encoding.
class CWException : public std::exception {
public:
    // Never throws; a missing wide text reads as the empty text.
    const char* what() const noexcept override;

    // The wide message, or null.
    virtual const wchar_t* WhatW() const noexcept = 0;

private:
    mutable std::unique_ptr<char[]> m_WhatBuffer;
};

// The wide message of `e`, never null.
inline const wchar_t* WhatWOrEmpty(const CWException& e) noexcept
{
    const wchar_t* text = e.WhatW();
    return text ? text : L"";
}

} // namespace base
