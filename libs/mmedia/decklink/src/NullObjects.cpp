#include "NullObjects.h"

namespace decklink {

HRESULT AnswerStatic(REFIID iid, void** object, void* self, const REFIID& own)
{
    // Both IUnknown and the own interface id give the same pointer. On a miss `*object` is set to
    // null, so callers never see a stale pointer.
    if (iid == IID_IUnknown || iid == own) {
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Made on first use and never freed.
#define VL_NULL_OBJECT(Class, Interface)                                                                               \
    Class& Class::Instance()                                                                                           \
    {                                                                                                                  \
        static Class* instance = new Class;                                                                            \
        return *instance;                                                                                              \
    }                                                                                                                  \
    HRESULT Class::QueryInterface(REFIID iid, void** object)                                                           \
    {                                                                                                                  \
        return AnswerStatic(iid, object, static_cast<Interface*>(this), IID_##Interface);                              \
    }

// Each expansion casts `this` to the interface before it becomes void*, so the pointer handed out
// is that interface's sub-object.
VL_NULL_OBJECT(CNullVideoFrame, IDeckLinkVideoFrame)
VL_NULL_OBJECT(CNullAudioInputPacket, IDeckLinkAudioInputPacket)
VL_NULL_OBJECT(CNullVideoFrameAncillary, IDeckLinkVideoFrameAncillary)
VL_NULL_OBJECT(CNullDeckLinkDiscovery, IDeckLinkDiscovery)

#undef VL_NULL_OBJECT

} // namespace decklink
