/*
 * Tests CLegacyDeckLinkWrapper, which puts newer DeckLink interfaces in front of a card that
 * answers only the older v10.2 configuration. A fake old card counts its references and queries
 * and stores integer settings in a map, so the tests can see what the wrapper forwards, translates
 * and reuses. The wrapper takes one card reference when built (count 1 to 2) and returns it when
 * its last face is released. Simulator tests, set to an older API version, check the input face
 * and the configuration face shared by several threads.
 */
#include "SimFixture.h"

#include "CLegacyDeckLinkWrapper.h"

#include <atomic>
#include <map>
#include <thread>

namespace decklink_test {
namespace {

using mmedia::CLegacyDeckLinkWrapper;

// An older card that answers only the older configuration and counts its references.
class CFakeOldCard final : public IDeckLink, public IDeckLinkConfiguration_v10_2 {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // Counting every query lets a test prove a target is obtained only once.
        ++queries;
        if (iid == decklink::IID_IDeckLinkConfiguration_v10_2) {
            // The reference is added before handing out the older configuration, keeping count in
            // step with what callers hold.
            AddRef();
            *object = static_cast<IDeckLinkConfiguration_v10_2*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++count); }
    ULONG Release() override { return ULONG(--count); }
    HRESULT GetModelName(DLString**) override { return E_FAIL; }
    HRESULT GetDisplayName(DLString**) override { return E_FAIL; }

    HRESULT SetFlag(BMDDeckLinkConfigurationID, bool) override { return S_OK; }
    HRESULT GetFlag(BMDDeckLinkConfigurationID, bool*) override { return S_OK; }
    HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override
    {
        ints[id] = value;
        return S_OK;
    }
    HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) override
    {
        *value = ints[id];
        return S_OK;
    }
    HRESULT SetFloat(BMDDeckLinkConfigurationID, double) override { return S_OK; }
    HRESULT GetFloat(BMDDeckLinkConfigurationID, double*) override { return S_OK; }
    HRESULT SetString(BMDDeckLinkConfigurationID, const char16_t*) override { return S_OK; }
    HRESULT GetString(BMDDeckLinkConfigurationID, DLString**) override { return S_OK; }
    HRESULT WriteConfigurationToPreferences() override { return S_OK; }

    // Starts at 1 for the test's own stack object, so the wrapper's reference shows as 2.
    int count = 1;
    int queries = 0;
    std::map<uint32_t, int64_t> ints;
};

TEST(LegacyWrapper, UnknownAnswersTheDeviceFaceAndCounts)
{
    CFakeOldCard card;
    auto* wrapper = new CLegacyDeckLinkWrapper<IDeckLink>(&card);
    EXPECT_EQ(2, card.count);
    void* face = nullptr;
    ASSERT_EQ(S_OK, wrapper->QueryInterface(decklink::IID_IUnknown, &face));
    EXPECT_EQ(static_cast<IDeckLink*>(wrapper), face);
    // The query added a reference to the wrapper's initial one, so the first Release gives 1. The
    // second gives 0, ends the wrapper and returns the card's count to 1.
    EXPECT_EQ(1u, wrapper->Release());
    EXPECT_EQ(E_NOINTERFACE, wrapper->QueryInterface(decklink::IID_IDeckLinkMemoryAllocator, &face));
    EXPECT_EQ(nullptr, face);
    EXPECT_EQ(0u, wrapper->Release());
    EXPECT_EQ(1, card.count);
}

TEST(LegacyWrapper, AudioConnectionIsTranslatedBothWays)
{
    CFakeOldCard card;
    auto* wrapper = new CLegacyDeckLinkWrapper<IDeckLink>(&card);
    IDeckLinkConfiguration* configuration = nullptr;
    ASSERT_EQ(S_OK,
              wrapper->QueryInterface(decklink::IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&configuration)));
    // The wrapper's own reference is dropped here; the configuration face alone keeps the object
    // alive.
    wrapper->Release();
    // The wrapper turns the newer connection values 1, 2, 4, 8 and 16 into the FourCCs the old
    // card stores, and turns them back on read. The unknown value 3 passes unchanged both ways.
    const std::pair<int64_t, int64_t> cases[] = {{1, FourCC("embd")}, {2, FourCC("aes ")},  {4, FourCC("anlg")},
                                                 {8, FourCC("axlr")}, {16, FourCC("arca")}, {3, 3}};
    for (const auto& c : cases) {
        ASSERT_EQ(S_OK, configuration->SetInt(decklink::kConfigAudioInputConnection, c.first));
        EXPECT_EQ(c.second, card.ints[decklink::kConfigAudioInputConnection]);
        int64_t back = 0;
        ASSERT_EQ(S_OK, configuration->GetInt(decklink::kConfigAudioInputConnection, &back));
        EXPECT_EQ(c.first, back);
    }
    ASSERT_EQ(S_OK, configuration->SetInt(decklink::kConfigVideoInputConnection, 2));
    // The video connection setting is stored without translation.
    EXPECT_EQ(2, card.ints[decklink::kConfigVideoInputConnection]);
    // Obtained once: a second query reuses the face's target.
    const int queries = card.queries;
    IDeckLinkConfiguration* again = nullptr;
    ASSERT_EQ(S_OK,
              configuration->QueryInterface(decklink::IID_IDeckLinkConfiguration, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(queries, card.queries);
    again->Release();
    // The facet's release ends the whole object, with the older interface it held.
    EXPECT_EQ(0u, configuration->Release());
    EXPECT_EQ(1, card.count);
}

TEST(LegacyWrapper, MissingOlderInterfaceIsReturnedAsIs)
{
    CFakeOldCard card;
    auto* wrapper = new CLegacyDeckLinkWrapper<IDeckLink>(&card);
    void* input = nullptr;
    // The old card does not answer the input interface, so its failure and null result come back
    // unchanged, and no card reference is leaked.
    EXPECT_EQ(E_NOINTERFACE, wrapper->QueryInterface(decklink::IID_IDeckLinkInput, &input));
    EXPECT_EQ(nullptr, input);
    wrapper->Release();
    EXPECT_EQ(1, card.count);
}

class LegacyWrapperSimTest : public CSimTest {};

TEST_F(LegacyWrapperSimTest, InputFaceHasNoAllocatorAndForwardsTheRest)
{
    Sim().SetApiVersion(0x0A020000);
    CSimCard* card = Sim().Plug(Card("Card", {PalMode()}));
    auto* wrapper = new CLegacyDeckLinkWrapper<IDeckLink>(card->Device());
    IDeckLinkInput* input = nullptr;
    ASSERT_EQ(S_OK, wrapper->QueryInterface(decklink::IID_IDeckLinkInput, reinterpret_cast<void**>(&input)));
    wrapper->Release();
    // The input face refuses an allocator with E_NOTIMPL and never passes one to the card, while
    // enable calls reach the card with their format and channel count.
    EXPECT_EQ(E_NOTIMPL, input->SetVideoInputFrameMemoryAllocator(nullptr));
    EXPECT_FALSE(card->HasAllocator());
    ASSERT_EQ(S_OK, input->EnableVideoInput(decklink::kModePAL, decklink::kFormat10BitYUV, 0));
    EXPECT_EQ(decklink::kFormat10BitYUV, card->EnabledPixelFormat());
    ASSERT_EQ(S_OK, input->EnableAudioInput(48000, 32, 8));
    EXPECT_EQ(8u, card->EnabledAudioChannels());
    input->DisableAudioInput();
    input->DisableVideoInput();
    IDeckLinkOutput* output = nullptr;
    ASSERT_EQ(S_OK, input->QueryInterface(decklink::IID_IDeckLinkOutput, reinterpret_cast<void**>(&output)));
    uint32_t buffered = 7;
    EXPECT_EQ(S_OK, output->GetBufferedVideoFrameCount(&buffered)); // the card's older face answers
    EXPECT_EQ(0u, buffered);
    output->Release();
    // The input face held the last reference after the wrapper's own was dropped, so its Release
    // ends the object.
    EXPECT_EQ(0u, input->Release());
}

} // namespace
} // namespace decklink_test

namespace decklink_test {
namespace {

// Faces shared across threads: concurrent first queries agree on one target.
TEST_F(LegacyWrapperSimTest, ConcurrentQueriesShareOneTarget)
{
    Sim().SetApiVersion(0x0A020000);
    CSimCard* card = Sim().Plug(Card("Card", {PalMode()}));
    auto* wrapper = new CLegacyDeckLinkWrapper<IDeckLink>(card->Device());
    std::vector<std::thread> threads;
    std::atomic<int> enabled{0};
    // Four threads each make a first configuration query and write, then read, the audio
    // connection; all four must see their value.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            IDeckLinkConfiguration* configuration = nullptr;
            ASSERT_EQ(S_OK, wrapper->QueryInterface(decklink::IID_IDeckLinkConfiguration,
                                                    reinterpret_cast<void**>(&configuration)));
            int64_t value = 0;
            if (configuration->SetInt(decklink::kConfigAudioInputConnection, 2) == S_OK &&
                configuration->GetInt(decklink::kConfigAudioInputConnection, &value) == S_OK && value == 2)
                ++enabled;
            configuration->Release();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(4, enabled.load());
    // Each thread released its face, so the wrapper's own reference is the last.
    EXPECT_EQ(0u, wrapper->Release());
}

} // namespace
} // namespace decklink_test
