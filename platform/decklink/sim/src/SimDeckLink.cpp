/*
 * Simulates the DeckLink driver entry points over a process-wide singleton whose SState holds the
 * plugged cards, the installed discovery callbacks, per-entry-point switches, the reported version
 * and a set of call names forced to fail. Plug and Unplug change the card list under the state
 * mutex and queue arrival or removal jobs on a single notifier thread. Each queued job holds a
 * card reference and checks at run time that its callback is still installed. Iterators take a
 * referenced snapshot of the cards, and Reset drains the notifier before clearing everything.
 */
#include "SimCard.h"

#include <algorithm>

namespace decklink_sim {

struct CSimDeckLink::SState {
    // Reads under the mutex because tests may change the version from another thread.
    int64_t Version()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return version;
    }

    std::mutex mutex;
    int64_t version = 0x0B000000;
    bool information = true;
    bool iterator = true;
    bool discovery = true;
    bool legacyIterator = true;
    // A card's initial reference belongs to this list and is dropped by Unplug or Reset.
    std::vector<CSimCardImpl*> cards; // one reference each
    std::vector<IDeckLinkDeviceNotificationCallback*> callbacks;
    std::set<std::string> failing;
    CJobThread notifier;
};

namespace {

// The caller gets one added reference per card in the returned copy and must release each one.
std::vector<CSimCardImpl*> SnapshotCards(CSimDeckLink::SState& state)
{
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto* card : state.cards)
        card->AddRef();
    return state.cards;
}

// Hands `device` to `callback` on the notification thread while the callback stays installed.
void PostNotification(CSimDeckLink::SState& state, IDeckLinkDeviceNotificationCallback* callback, CSimCardImpl* card,
                      bool arrived)
{
    // Keeps the card alive until the queued job runs, even if it is unplugged or Reset drops the
    // list's reference first.
    card->AddRef();
    state.notifier.Post([&state, callback, card, arrived] {
        bool installed;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            // Checked when the job runs rather than when it is posted, so a callback uninstalled
            // in the meantime receives nothing.
            installed = std::find(state.callbacks.begin(), state.callbacks.end(), callback) != state.callbacks.end();
        }
        if (installed) {
            if (arrived)
                callback->DeckLinkDeviceArrived(card);
            else
                callback->DeckLinkDeviceRemoved(card);
        }
        card->Release();
    });
}

class CSimInformation final : public CComObject<IDeckLinkAPIInformation> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // Other interface ids yield E_NOINTERFACE with a null object.
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkAPIInformation});
    }
    HRESULT GetFlag(BMDDeckLinkAPIInformationID, bool*) override { return E_INVALIDARG; }
    HRESULT GetInt(BMDDeckLinkAPIInformationID id, int64_t* value) override
    {
        // Only the API version id is answered, and failure injection under this name makes even
        // that fail.
        if (id != decklink::kInfoApiVersion || CSimDeckLink::Instance().Fails("IDeckLinkAPIInformation::GetInt"))
            return E_FAIL;
        *value = CSimDeckLink::Instance().State().Version();
        return S_OK;
    }
    HRESULT GetFloat(BMDDeckLinkAPIInformationID, double*) override { return E_INVALIDARG; }
    HRESULT GetString(BMDDeckLinkAPIInformationID, DLString**) override { return E_INVALIDARG; }
};

// Iterates the cards plugged in when it was made, through the face `Face` of each.
template <class Iterator, class Face>
class CSimIterator final : public CComObject<Iterator> {
public:
    // The snapshot fixes the cards for the iterator's life; later Plug or Unplug calls do not
    // change what Next returns.
    CSimIterator(const REFIID& id) : m_Id(id), m_Cards(SnapshotCards(CSimDeckLink::Instance().State())) {}
    ~CSimIterator() override
    {
        for (auto* card : m_Cards)
            card->Release();
    }
    // The older enumeration also tells the driver version.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // The returned information object is new, with its single reference owned by the caller,
        // and is not this iterator.
        if (iid == decklink::IID_IDeckLinkAPIInformation && m_Id == decklink::IID_IDeckLinkIterator_v8_0) {
            *object = static_cast<IDeckLinkAPIInformation*>(new CSimInformation);
            return S_OK;
        }
        return Answer(iid, object, this, {decklink::IID_IUnknown, m_Id});
    }
    HRESULT Next(Face** device) override
    {
        if (m_Next >= m_Cards.size()) {
            *device = nullptr;
            return S_FALSE;
        }
        CSimCardImpl* card = m_Cards[m_Next++];
        // The caller gets its own reference; the snapshot reference stays until the iterator is
        // destroyed.
        card->AddRef();
        *device = static_cast<Face*>(card);
        return S_OK;
    }

private:
    REFIID m_Id;
    std::vector<CSimCardImpl*> m_Cards;
    size_t m_Next = 0;
};

class CSimDiscovery final : public CComObject<IDeckLinkDiscovery> {
public:
    ~CSimDiscovery() override { UninstallDeviceNotifications(); }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkDiscovery});
    }
    HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) override
    {
        auto& state = CSimDeckLink::Instance().State();
        // Only one callback per discovery object; a second install fails until the first is
        // uninstalled.
        if (m_Callback || CSimDeckLink::Instance().Fails("IDeckLinkDiscovery::InstallDeviceNotifications"))
            return E_FAIL;
        m_Callback = callback;
        std::lock_guard<std::mutex> lock(state.mutex);
        state.callbacks.push_back(callback);
        // Cards already plugged are reported as arrivals, queued while the state mutex is held, so
        // a concurrent Plug cannot slip in between.
        for (auto* card : state.cards)
            PostNotification(state, callback, card, true);
        return S_OK;
    }
    // Returns once no notification of this object runs.
    HRESULT UninstallDeviceNotifications() override
    {
        auto& state = CSimDeckLink::Instance().State();
        if (!m_Callback)
            return S_OK;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.callbacks.erase(std::remove(state.callbacks.begin(), state.callbacks.end(), m_Callback),
                                  state.callbacks.end());
        }
        m_Callback = nullptr;
        // On the notifier thread the wait is skipped, because the running job keeps the thread
        // busy and WaitIdle would only time out.
        if (!state.notifier.OnThread()) {
            // Lifts any test hold so queued jobs can drain; otherwise WaitIdle would wait out the
            // full timeout.
            state.notifier.Hold(false);
            state.notifier.WaitIdle(60000);
        }
        return S_OK;
    }

private:
    IDeckLinkDeviceNotificationCallback* m_Callback = nullptr;
};

// Takes a pointer to one of the bool switches so each entry point shares the locked read.
bool EntryEnabled(bool CSimDeckLink::SState::*flag)
{
    auto& state = CSimDeckLink::Instance().State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.*flag;
}

} // namespace

CSimDeckLink& CSimDeckLink::Instance()
{
    // Allocated and never deleted, so the notifier thread is not stopped or joined during static
    // destruction.
    static CSimDeckLink* instance = new CSimDeckLink;
    return *instance;
}

CSimDeckLink::CSimDeckLink() : m_State(std::make_unique<SState>()) {}

void CSimDeckLink::Reset()
{
    // Lets pending notifications run out before the callbacks are cleared, so no queued job is
    // left behind.
    m_State->notifier.Hold(false);
    m_State->notifier.WaitIdle(60000);
    std::vector<CSimCardImpl*> cards;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // Cards are moved out under the lock and released after it, so a final Release that
        // deletes a card runs without the state mutex.
        cards.swap(m_State->cards);
        m_State->version = 0x0B000000;
        m_State->information = m_State->iterator = m_State->discovery = m_State->legacyIterator = true;
        m_State->callbacks.clear();
        m_State->failing.clear();
    }
    for (auto* card : cards)
        card->Release();
}

void CSimDeckLink::SetApiVersion(int64_t version)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->version = version;
}

void CSimDeckLink::SetEntryPoints(bool information, bool iterator, bool discovery, bool legacyIterator)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->information = information;
    m_State->iterator = iterator;
    m_State->discovery = discovery;
    m_State->legacyIterator = legacyIterator;
}

CSimCard* CSimDeckLink::Plug(const SCardSpec& spec)
{
    // The new card's initial reference goes into the list; the returned handle carries no
    // reference of its own.
    auto* card = new CSimCardImpl(spec);
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->cards.push_back(card);
    for (auto* callback : m_State->callbacks)
        PostNotification(*m_State, callback, card, true);
    return card;
}

void CSimDeckLink::Unplug(CSimCard* handle)
{
    auto* card = static_cast<CSimCardImpl*>(handle);
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        auto it = std::find(m_State->cards.begin(), m_State->cards.end(), card);
        // Unknown or already unplugged handles are ignored.
        if (it == m_State->cards.end())
            return;
        m_State->cards.erase(it);
        for (auto* callback : m_State->callbacks)
            PostNotification(*m_State, callback, card, false);
    }
    // Dropped after the removal jobs have taken their own references, so each callback still sees
    // a live card.
    card->Release();
}

// While held, posted notifications queue but do not run.
void CSimDeckLink::HoldNotifications(bool hold) { m_State->notifier.Hold(hold); }

// False when jobs were still queued or running after `ms` milliseconds.
bool CSimDeckLink::WaitNotificationsDelivered(uint32_t ms) { return m_State->notifier.WaitIdle(ms); }

// Any later Fails query with exactly this name returns true until Reset.
void CSimDeckLink::FailCall(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->failing.insert(name);
}

bool CSimDeckLink::Fails(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->failing.count(name) != 0;
}

int64_t CSimDeckLinkVersion() { return CSimDeckLink::Instance().State().Version(); }

} // namespace decklink_sim

using decklink_sim::CSimDeckLink;

extern "C" {

__attribute__((visibility("default"))) IDeckLinkIterator* CreateDeckLinkIteratorInstance_0002()
{
    if (!decklink_sim::EntryEnabled(&CSimDeckLink::SState::iterator))
        return nullptr;
    return new decklink_sim::CSimIterator<IDeckLinkIterator, IDeckLink>(decklink::IID_IDeckLinkIterator);
}

__attribute__((visibility("default"))) IDeckLinkIterator_v8_0* CreateDeckLinkIteratorInstance_0001()
{
    if (!decklink_sim::EntryEnabled(&CSimDeckLink::SState::legacyIterator))
        return nullptr;
    return new decklink_sim::CSimIterator<IDeckLinkIterator_v8_0, IDeckLink_v8_0>(decklink::IID_IDeckLinkIterator_v8_0);
}

__attribute__((visibility("default"))) IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance_0001()
{
    if (!decklink_sim::EntryEnabled(&CSimDeckLink::SState::information))
        return nullptr;
    return new decklink_sim::CSimInformation;
}

__attribute__((visibility("default"))) IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance_0001()
{
    if (!decklink_sim::EntryEnabled(&CSimDeckLink::SState::discovery))
        return nullptr;
    return new decklink_sim::CSimDiscovery;
}
}
