/*
 * Maps the audio input connection setting between current values and older codes as it passes
 * through the configuration wrapper, and creates the single instance of each null target.
 */
#include "LegacyFacets.h"

namespace mmedia {

// Each instance is made on its first call and never deleted, so it stays valid during static
// destruction.
#define VL_DUMMY_INSTANCE(Class)                                                                                       \
    Class& Class::Instance()                                                                                           \
    {                                                                                                                  \
        static Class* instance = new Class;                                                                            \
        return *instance;                                                                                              \
    }
VL_DUMMY_INSTANCE(CDummyAttr)
VL_DUMMY_INSTANCE(CDummyConfig)
VL_DUMMY_INSTANCE(CDummyInput)
VL_DUMMY_INSTANCE(CDummyOutput)
#undef VL_DUMMY_INSTANCE

namespace {

struct SAudioConnectionPair {
    int64_t current;
    int64_t legacy;
};

constexpr SAudioConnectionPair kAudioConnections[] = {
    {decklink::kAudioConnectionEmbedded, decklink::kLegacyAudioEmbedded},
    {decklink::kAudioConnectionAESEBU, decklink::kLegacyAudioAESEBU},
    {decklink::kAudioConnectionAnalog, decklink::kLegacyAudioAnalog},
    {decklink::kAudioConnectionAnalogXLR, decklink::kLegacyAudioAnalogXLR},
    {decklink::kAudioConnectionAnalogRCA, decklink::kLegacyAudioAnalogRCA},
};

// A value without a pair passes through unchanged; FromLegacy does the reverse lookup.
int64_t ToLegacy(int64_t value)
{
    for (const auto& pair : kAudioConnections)
        if (pair.current == value)
            return pair.legacy;
    return value;
}

int64_t FromLegacy(int64_t value)
{
    for (const auto& pair : kAudioConnections)
        if (pair.legacy == value)
            return pair.current;
    return value;
}

} // namespace

HRESULT CConfigurationWrapperBase::SetInt(BMDDeckLinkConfigurationID id, int64_t value)
{
    // Only the audio input connection is translated; every other setting is passed on as given.
    if (id == decklink::kConfigAudioInputConnection)
        value = ToLegacy(value);
    return m_pConfiguration.load()->SetInt(id, value);
}

HRESULT CConfigurationWrapperBase::GetInt(BMDDeckLinkConfigurationID id, int64_t* value)
{
    const HRESULT result = m_pConfiguration.load()->GetInt(id, value);
    // The value is translated only on success; a failed read returns the target's result
    // untouched.
    if (id == decklink::kConfigAudioInputConnection && SUCCEEDED(result))
        *value = FromLegacy(*value);
    return result;
}

} // namespace mmedia
