/*
 * Builds the narrow what() text from the wide message on the first call and caches it; a failed
 * conversion or allocation returns a fixed message instead.
 */
#include "base/CWException.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace base {

const char* CWException::what() const noexcept
{
    if (m_WhatBuffer)
        return m_WhatBuffer.get();
    const wchar_t* wide = WhatWOrEmpty(*this);
    try {
        // wcstombs writes at most limit bytes, so the terminator placed at limit ends a buffer
        // that is filled completely.
        const std::size_t limit = 6 * std::wcslen(wide);
        m_WhatBuffer.reset(new char[limit + 1]);
        m_WhatBuffer[limit] = '\0';
        if (std::wcstombs(m_WhatBuffer.get(), wide, limit) == static_cast<std::size_t>(-1)) {
            m_WhatBuffer.reset();
            return "failed to convert error message buffer";
        }
    } catch (const std::bad_alloc&) {
        return "failed to allocate error message buffer";
    }
    return m_WhatBuffer.get();
}

} // namespace base
