#pragma once

#include "decklink/DeckLinkAPI.h"
#include "mmedia/DeviceExceptions.h"

#include <base/SharedComObj.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace decklink {

// Throws std::runtime_error `text` when the call failed.
inline void CheckResult(HRESULT result, const char* text)
{
    if (FAILED(result))
        throw std::runtime_error(text);
}

// Raises the failure of an interface query: CNotSupported when the interface does not exist.
[[noreturn]] inline void ThrowQueryFailure(HRESULT result, const char* text)
{
    if (result == E_NOINTERFACE)
        throw CNotSupported(text);
    throw std::runtime_error(text);
}

// The interface `iid` of `object`, with its reference.
template <class T, class S>
base::CSharedComObj<T> Query(S* object, const REFIID& iid, const char* text)
{
    base::CSharedComObj<T> result;
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(result.Receive()));
    if (FAILED(hr) || !result) {
        result.Reset();
        ThrowQueryFailure(FAILED(hr) ? hr : E_FAIL, text);
    }
    return result;
}

// Owns one name handed out by the card.
class CStringHolder {
public:
    CStringHolder() = default;
    ~CStringHolder() { Reset(); }
    CStringHolder(const CStringHolder&) = delete;
    CStringHolder& operator=(const CStringHolder&) = delete;

    DLString** Receive()
    {
        Reset();
        return &m_String;
    }
    explicit operator bool() const { return m_String != nullptr; }

    // ASCII only; throws std::runtime_error otherwise.
    void AppendTo(std::string& out) const;
    // Each UTF-16 code unit widened to one wide character.
    void AppendTo(std::wstring& out) const;

private:
    void Reset();

    DLString* m_String = nullptr;
};

// Four fields joined by ".": bits 24-31 (0 below 0x1000000), 16-23, 8-15, 0-7.
void AppendVersionString(std::string& out, int64_t version);
void AppendVersionString(std::wstring& out, int64_t version);

} // namespace decklink
