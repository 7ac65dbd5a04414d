#pragma once

#include "LegacyFacets.h"

#include <base/NoCopy.h>

#include <mutex>

namespace mmedia {

// Presents a card of an older driver (an IDeckLink or an IDeckLink_v8_0) as a current IDeckLink
// whose attributes, configuration, input and output faces forward to the older interfaces. All
// faces share one reference count. Each face's target is obtained once, under a lock, by the
// first query that succeeds, and kept until the end.
template <class Wrapped>
class CLegacyDeckLinkWrapper final : public IDeckLink,
                                     public CAttributesWrapperBase,
                                     public CConfigurationWrapperBase,
                                     public CInputWrapperBase,
                                     public COutputWrapperBase,
                                     private base::CNoCopy {
public:
    // Takes a new reference on `device`; the wrapper starts with one reference for the caller.
    explicit CLegacyDeckLinkWrapper(Wrapped* device) : m_pDevice(device) { m_pDevice->AddRef(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid == decklink::IID_IDeckLink || iid == decklink::IID_IUnknown)
            return Answer(static_cast<IDeckLink*>(this), object);
        if (iid == decklink::IID_IDeckLinkAttributes)
            return Obtain(m_pAttributes, decklink::IID_IDeckLinkAttributes, static_cast<IDeckLinkAttributes*>(this),
                          object);
        if (iid == decklink::IID_IDeckLinkConfiguration)
            return Obtain(m_pConfiguration, decklink::IID_IDeckLinkConfiguration_v10_2,
                          static_cast<IDeckLinkConfiguration*>(this), object);
        if (iid == decklink::IID_IDeckLinkInput)
            return Obtain(m_pInput, decklink::IID_IDeckLinkInput_v9_2, static_cast<IDeckLinkInput*>(this), object);
        if (iid == decklink::IID_IDeckLinkOutput)
            return Obtain(m_pOutput, decklink::IID_IDeckLinkOutput_v9_9, static_cast<IDeckLinkOutput*>(this), object);
        return E_NOINTERFACE;
    }

    ULONG AddRef() override { return ULONG(++m_Count); }

    ULONG Release() override
    {
        const uint64_t count = --m_Count;
        if (count == 0)
            delete this;
        return ULONG(count);
    }

    HRESULT GetModelName(DLString** name) override { return m_pDevice->GetModelName(name); }
    HRESULT GetDisplayName(DLString** name) override { return m_pDevice->GetModelName(name); }

private:
    ~CLegacyDeckLinkWrapper() override
    {
        ReleaseTarget(m_pOutput, &CDummyOutput::Instance());
        ReleaseTarget(m_pInput, &CDummyInput::Instance());
        m_pDevice->Release();
        ReleaseTarget(m_pConfiguration, &CDummyConfig::Instance());
        ReleaseTarget(m_pAttributes, &CDummyAttr::Instance());
    }

    HRESULT Answer(void* face, void** object)
    {
        AddRef();
        *object = face;
        return S_OK;
    }

    // The first successful query of the older interface becomes the face's target.
    template <class Target>
    HRESULT Obtain(std::atomic<Target*>& target, const REFIID& olderIid, void* face, void** object)
    {
        std::lock_guard<std::mutex> lock(m_QueryMutex);
        if (IsNull(target.load())) {
            Target* older = nullptr;
            const HRESULT result = m_pDevice->QueryInterface(olderIid, reinterpret_cast<void**>(&older));
            if (FAILED(result))
                return result;
            target.store(older);
        }
        return Answer(face, object);
    }

    static bool IsNull(IDeckLinkAttributes* target) { return target == &CDummyAttr::Instance(); }
    static bool IsNull(IDeckLinkConfiguration_v10_2* target) { return target == &CDummyConfig::Instance(); }
    static bool IsNull(IDeckLinkInput_v9_2* target) { return target == &CDummyInput::Instance(); }
    static bool IsNull(IDeckLinkOutput_v9_9* target) { return target == &CDummyOutput::Instance(); }

    template <class Target, class Null>
    static void ReleaseTarget(std::atomic<Target*>& target, Null* null)
    {
        target.exchange(null)->Release();
    }

    std::atomic<uint64_t> m_Count{1};
    Wrapped* m_pDevice;
    std::mutex m_QueryMutex;
};

} // namespace mmedia
