#include "SimFixture.h"

#include "CBlackMagicDeviceManager.h"
#include "DeckLinkCalls.h"
#include "decklink/DeckLinkApiBinding.h"
#include "mmedia/CDeviceManager.h"
#include "mmedia/DeviceExceptions.h"

#include <future>
#include <thread>

namespace decklink_test {
namespace {

using mmedia::CBlackMagicDeviceManager;

// Owns one manager for a test.
struct SManager {
    explicit SManager(CPlugObserver& observer) : manager(new CBlackMagicDeviceManager(&observer, "decklink://")) {}
    ~SManager() { manager->Release(); }
    CBlackMagicDeviceManager* manager;
};

class DeviceManagerTest : public CSimTest {};

// Both cards are reported before construction ends. Two cards of one model get indexes 0 and 1 in
// the order they were plugged.
TEST_F(DeviceManagerTest, PresentCardsAreReportedBeforeTheConstructorReturns)
{
    Sim().Plug(Card("DeckLink Mini", {PalMode()}, 7));
    Sim().Plug(Card("DeckLink Mini", {PalMode()}, 9));
    CPlugObserver observer;
    SManager holder(observer);
    ASSERT_EQ(2u, observer.Plugged());
    EXPECT_EQ("decklink://{DeckLink Mini}[0]/0", observer.plugged[0].uri);
    EXPECT_EQ("decklink://{DeckLink Mini}[1]/0", observer.plugged[1].uri);
    EXPECT_EQ(L"DeckLink Mini", observer.plugged[0].name);
    EXPECT_EQ(unsigned(mmedia::DEVICE_KIND_CAPTURE), observer.plugged[0].kind);
}

// A card plugged again with id 7 gets index 0 back, not a new index 2.
TEST_F(DeviceManagerTest, ReplugKeepsTheUriAndUnplugIsReported)
{
    CSimCard* first = Sim().Plug(Card("DeckLink Mini", {PalMode()}, 7));
    Sim().Plug(Card("DeckLink Mini", {PalMode()}, 9));
    CPlugObserver observer;
    SManager holder(observer);
    Sim().Unplug(first);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.unplugged.size() == 1; }));
    EXPECT_EQ("decklink://{DeckLink Mini}[0]/0", observer.unplugged[0]);
    Sim().Plug(Card("DeckLink Mini", {PalMode()}, 7));
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugged.size() == 3; }));
    EXPECT_EQ("decklink://{DeckLink Mini}[0]/0", observer.plugged[2].uri);
}

TEST_F(DeviceManagerTest, SubDeviceAndTopologicalIdPairsNeverCollide)
{
    // As one number (sub-device x 256 + id) both would be 256.
    Sim().Plug(Card("DeckLink Duo", {PalMode()}, 256, 0, 2));
    Sim().Plug(Card("DeckLink Duo", {PalMode()}, 0, 1, 2));
    CPlugObserver observer;
    SManager holder(observer);
    EXPECT_EQ((std::vector<std::string>{"decklink://{DeckLink Duo Duo}[0]/0", "decklink://{DeckLink Duo Duo}[1]/1"}),
              observer.PluggedUris());
}

// Cards without an id get 0 and 1. After a is unplugged, the third card takes the freed index 0.
TEST_F(DeviceManagerTest, DevicesWithoutIdTakeTheLowestFreeIndex)
{
    CSimCard* a = Sim().Plug(Card("Intensity", {PalMode()}));
    CPlugObserver observer;
    SManager holder(observer);
    Sim().Plug(Card("Intensity", {PalMode()}));
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugged.size() == 2; }));
    Sim().Unplug(a);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.unplugged.size() == 1; }));
    Sim().Plug(Card("Intensity", {PalMode()}));
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugged.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"decklink://{Intensity}[0]/0", "decklink://{Intensity}[1]/0",
                                        "decklink://{Intensity}[0]/0"}),
              observer.PluggedUris());
}

TEST_F(DeviceManagerTest, SubDeviceCountGivesTheNameSuffix)
{
    // Each case plugs a card with its own id, 1 to 6, so the names come back in plug order with
    // the suffix for that sub-device count.
    const std::pair<int64_t, std::wstring> cases[] = {{0, L"Card (?)"}, {1, L"Card"},      {2, L"Card Duo"},
                                                      {3, L"Card x3"},  {4, L"Card Quad"}, {8, L"Card x8"}};
    int64_t id = 1;
    for (const auto& entry : cases)
        Sim().Plug(Card("Card", {PalMode()}, id++, 0, entry.first));
    CPlugObserver observer;
    SManager holder(observer);
    ASSERT_EQ(6u, observer.Plugged());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(cases[i].second, observer.plugged[i].name);
}

// The card with no input connections is not reported. The expected kind is the exact value for a
// card with one output connection and full duplex.
TEST_F(DeviceManagerTest, KindComesFromConnectionsAndDuplex)
{
    SCardSpec none = Card("Dark", {PalMode()}, 1);
    none.intAttributes[decklink::kAttrVideoInputConnections] = 0;
    SCardSpec both = Card("Both", {PalMode()}, 2);
    both.intAttributes[decklink::kAttrVideoOutputConnections] = 1;
    both.flagAttributes[decklink::kAttrSupportsFullDuplex] = true;
    Sim().Plug(none);
    Sim().Plug(both);
    CPlugObserver observer;
    SManager holder(observer);
    ASSERT_EQ(1u, observer.Plugged());
    EXPECT_EQ(L"Both", observer.plugged[0].name);
    EXPECT_EQ(0x8003u, observer.plugged[0].kind);
}

TEST_F(DeviceManagerTest, ACardReportedTwiceIsAddedOnce)
{
    CSimCard* card = Sim().Plug(Card("Mini", {PalMode()}, 3));
    CPlugObserver observer;
    SManager holder(observer);
    // A second discovery object reports the same card to the same manager.
    base::CSharedComObj<IDeckLinkDiscovery> again(decklink::CreateDeckLinkDiscoveryInstance());
    mmedia::CBlackMagicDeviceManager::CCallback callback(*holder.manager);
    ASSERT_EQ(S_OK, again->InstallDeviceNotifications(&callback));
    ASSERT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    again->UninstallDeviceNotifications();
    EXPECT_EQ(1u, observer.Plugged());
    (void)card;
}

// References held on a card object.
ULONG References(IDeckLink* device)
{
    device->AddRef();
    return device->Release();
}

struct SSameCardCase {
    // When false, the second object is plugged only after the manager has been constructed.
    bool bothAtStart; // else the second object arrives after construction
    // Chooses which object is unplugged first.
    bool oldGoesFirst;
};

class SameCardTwiceTest : public CSimTest, public ::testing::WithParamInterface<SSameCardCase> {};

// A driver may report a re-plugged card's new object before it removes the old one.
TEST_P(SameCardTwiceTest, SecondObjectReplacesTheFirstAndEachRemovalIsSafe)
{
    const SSameCardCase param = GetParam();
    const char* const uri = "decklink://{Mini}[0]/0";
    CSimCard* old = Sim().Plug(Card("Mini", {SmallMode()}, 7));
    CSimCard* next = param.bothAtStart ? Sim().Plug(Card("Mini", {SmallMode()}, 7)) : nullptr;
    CPlugObserver observer;
    SManager holder(observer);
    if (!next)
        next = Sim().Plug(Card("Mini", {SmallMode()}, 7));
    ASSERT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    // The same URI is reported twice, and the old object keeps only the simulator's reference.
    EXPECT_EQ((std::vector<std::string>{uri, uri}), observer.PluggedUris());
    EXPECT_EQ(1u, References(old->Device())) << "the manager let the first object go";

    mmedia::ICaptureDevice* device = holder.manager->CreateCaptureDevice(uri);
    CNullObserver sink;
    device->Start(&sink, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                  base::eTaskImportanceCritical);
    EXPECT_TRUE(next->IsStreaming()) << "the URI names the newer object";
    EXPECT_FALSE(old->IsStreaming());
    device->Stop();
    device->Release();

    // When the old object goes first, nothing is reported because the URI now names the newer one.
    // When the newer goes first, the URI is reported unplugged right away, and the later removal
    // of the old object adds nothing.
    Sim().Unplug(param.oldGoesFirst ? old : next);
    ASSERT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    EXPECT_EQ(param.oldGoesFirst ? 0u : 1u, observer.Unplugged());
    Sim().Unplug(param.oldGoesFirst ? next : old);
    ASSERT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    EXPECT_EQ(std::vector<std::string>{uri}, observer.unplugged);
    EXPECT_EQ(2u, observer.Plugged());
    // Either way there is one unplug report, and the URI no longer opens a device.
    EXPECT_THROW(holder.manager->CreateCaptureDevice(uri), mmedia::CDeviceNotExist);
}

INSTANTIATE_TEST_SUITE_P(Orders, SameCardTwiceTest,
                         ::testing::Values(SSameCardCase{false, true}, SSameCardCase{false, false},
                                           SSameCardCase{true, true}, SSameCardCase{true, false}));

// With no cards, construction returns well under the wait used for counted cards.
TEST_F(DeviceManagerTest, NoCardsMeansNoWait)
{
    CPlugObserver observer;
    const auto start = std::chrono::steady_clock::now();
    SManager holder(observer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(0u, observer.Plugged());
    EXPECT_THROW(holder.manager->CreateCaptureDevice("decklink://{Mini}[0]/0"), mmedia::CDeviceNotExist);
}

TEST_F(DeviceManagerTest, ConstructorWaitsForTheCardsItCounted)
{
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    Sim().HoldNotifications(true);
    CPlugObserver observer;
    // Construction runs on another thread because it blocks until the held notification arrives;
    // the raw manager is released by hand afterwards.
    auto built = std::async(std::launch::async, [&] { return new CBlackMagicDeviceManager(&observer, "decklink://"); });
    EXPECT_EQ(std::future_status::timeout, built.wait_for(std::chrono::milliseconds(300)));
    Sim().HoldNotifications(false);
    ASSERT_EQ(std::future_status::ready, built.wait_for(std::chrono::milliseconds(kWaitMs)));
    CBlackMagicDeviceManager* manager = built.get();
    EXPECT_EQ(1u, observer.Plugged());
    manager->Release();
}

// The counted card is never reported while notifications are held. The constructor gives up after
// at least 1900 ms and reports nothing.
TEST_F(DeviceManagerTest, ConstructorGivesUpOnACardNeverReported)
{
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    Sim().HoldNotifications(true);
    CPlugObserver observer;
    const auto start = std::chrono::steady_clock::now();
    {
        SManager holder(observer);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
        EXPECT_LT(waited, std::chrono::milliseconds(kWaitMs));
        EXPECT_EQ(0u, observer.Plugged());
    }
    Sim().HoldNotifications(false);
}

TEST_F(DeviceManagerTest, ObserverFailuresAreLoggedAndDropped)
{
    CLogCapture log;
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    CPlugObserver observer;
    // The observer throws on each plug report. The throw is logged once at level 2, and the card
    // can still be opened.
    observer.throwOnPlug = true;
    SManager holder(observer);
    EXPECT_EQ(1u, observer.Plugged());
    EXPECT_EQ(1u, log.Count(2, L"mmedia::IDeviceManager::IObserver::OnDevicePlugged failed - observer refuses"));
    mmedia::ICaptureDevice* device = holder.manager->CreateCaptureDevice("decklink://{Mini}[0]/0");
    device->Release();
}

TEST_F(DeviceManagerTest, ArrivalErrorsStayOnTheNotificationThread)
{
    CLogCapture log;
    CPlugObserver observer;
    SManager holder(observer);
    // The failure is set after construction, so it hits the arrival of the later card on the
    // notification thread. The card is not reported, and the error is logged once.
    Sim().FailCall("IDeckLink::GetModelName");
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    ASSERT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    EXPECT_EQ(0u, observer.Plugged());
    // Adjacent literals join into one message.
    EXPECT_EQ(1u, log.Count(2, L"IDeck"
                               L"Link::GetModelName failed"));
}

struct SVersionCase {
    int64_t version;
    // Whether a card plugged after construction is still reported.
    bool plugReported; // discovery keeps reporting arrivals
    // Whether the capture device installs an allocator on the card.
    bool allocator;    // capture devices lend the card our frame memory
};

class VersionPathTest : public CSimTest, public ::testing::WithParamInterface<SVersionCase> {};

TEST_P(VersionPathTest, VersionChoosesDiscoveryAdaptersAndAllocator)
{
    const SVersionCase param = GetParam();
    Sim().SetApiVersion(param.version);
    SDisplayModeSpec mode = SmallMode();
    CSimCard* card = Sim().Plug(Card("Mini", {mode}, 3));
    CPlugObserver observer;
    SManager holder(observer);
    ASSERT_EQ(1u, observer.Plugged());
    const std::string uri = observer.plugged[0].uri;
    // A card plugged after construction is reported only on versions that keep discovery running.
    Sim().Plug(Card("Later", {mode}, 4));
    EXPECT_TRUE(Sim().WaitNotificationsDelivered(kWaitMs));
    EXPECT_EQ(param.plugReported ? 2u : 1u, observer.Plugged());

    mmedia::ICaptureDevice* device = holder.manager->CreateCaptureDevice(uri.c_str());
    CNullObserver sink;
    device->SetCurrentAudioSource(0); // embedded, through the older configuration when adapted
    device->Start(&sink, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                  base::eTaskImportanceCritical);
    EXPECT_TRUE(card->IsStreaming());
    EXPECT_EQ(param.allocator, card->HasAllocator());
    // Versions up to 0x0A0400FF expect the legacy embedded constant for the audio input
    // connection; later versions expect 1.
    EXPECT_EQ(param.version <= 0x0A0400FF ? int64_t(decklink::kLegacyAudioEmbedded) : 1,
              card->ConfigurationInt(decklink::kConfigAudioInputConnection));
    device->Stop();
    device->Release();
}

// By these cases, 0x0A040100 and above install the allocator. 0x0A010100 and above keep reporting
// arrivals, while the two lowest versions do not.
INSTANTIATE_TEST_SUITE_P(Versions, VersionPathTest,
                         ::testing::Values(SVersionCase{0x0B000000, true, true}, SVersionCase{0x0A040100, true, true},
                                           SVersionCase{0x0A0400FF, true, false}, SVersionCase{0x0A010100, true, false},
                                           SVersionCase{0x0A0100FF, false, false},
                                           SVersionCase{0x09000000, false, false}));

TEST_F(DeviceManagerTest, EnumerationNumbersCardsOfOneModel)
{
    // This old version finds cards by enumeration, and the cards carry no id (-1).
    Sim().SetApiVersion(0x09000000);
    Sim().Plug(Card("DeckLink Duo", {PalMode()}, -1, 0, 2));
    Sim().Plug(Card("DeckLink Duo", {PalMode()}, -1, 1, 2));
    Sim().Plug(Card("DeckLink Duo", {PalMode()}, -1, 0, 2));
    CPlugObserver observer;
    SManager holder(observer);
    // The second card, sub-device 1, joins index 0. The third card's sub-device 0 is already taken
    // at index 0, so it gets index 1.
    EXPECT_EQ((std::vector<std::string>{"decklink://{DeckLink Duo Duo}[0]/0", "decklink://{DeckLink Duo Duo}[0]/1",
                                        "decklink://{DeckLink Duo Duo}[1]/0"}),
              observer.PluggedUris());
}

TEST_F(DeviceManagerTest, MissingLibraryMeansNoCards)
{
    CLogCapture log;
    // Points the loader at a missing library. The manager then reports no cards, logs the message
    // once at level 0, and opens no URI.
    decklink_testing::SetApiLibraryPath("/nonexistent/card-library.so");
    CPlugObserver observer;
    SManager holder(observer);
    EXPECT_EQ(0u, observer.Plugged());
    EXPECT_EQ(1u, log.Count(0, L"BlackMagic DeckLink devices not supported: driver version >= 7.8 required"));
    EXPECT_THROW(holder.manager->CreateCaptureDevice("decklink://{Mini}[0]/0"), mmedia::CDeviceNotExist);
}

TEST_F(DeviceManagerTest, StreamingDeviceOfACardWithoutOutputsIsRefused)
{
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    CPlugObserver observer;
    SManager holder(observer);
    // A known card without outputs fails with std::runtime_error, while an unknown index fails
    // with CDeviceNotExist.
    EXPECT_THROW(holder.manager->CreateStreamingDevice("decklink://{Mini}[0]/0"), std::runtime_error);
    EXPECT_THROW(holder.manager->CreateStreamingDevice("decklink://{Mini}[9]/0"), mmedia::CDeviceNotExist);
}

TEST(VersionText, FourFieldsJoinedByDots)
{
    // Each byte, most significant first, is printed in decimal; 0x00FF0102 gives 0, 255, 1 and 2.
    // The narrow and wide overloads must produce the same text.
    const std::pair<int64_t, std::string> cases[] = {
        {0x0A010100, "10.1.1.0"}, {0x00FF0102, "0.255.1.2"}, {0x0B000000, "11.0.0.0"}, {0, "0.0.0.0"}};
    for (const auto& entry : cases) {
        std::string text;
        decklink::AppendVersionString(text, entry.first);
        EXPECT_EQ(entry.second, text);
        std::wstring wide;
        decklink::AppendVersionString(wide, entry.first);
        EXPECT_EQ(std::wstring(entry.second.begin(), entry.second.end()), wide);
    }
}

// The registry.

class RegistryTest : public CSimTest {};

TEST_F(RegistryTest, RoutesOnlyTheExactDeckLinkScheme)
{
    Sim().Plug(Card("Mini", {PalMode()}, 3));
    CPlugObserver observer;
    mmedia::IDeviceManager* registry = mmedia::CreateDeviceManager(&observer);
    ASSERT_EQ(1u, observer.Plugged());
    for (const char* uri :
         {"decklink", "deck://{Mini}[0]/0", "DeckLink://{Mini}[0]/0", "display://1", "decklink://{Mini}[5]/0", ""}) {
        EXPECT_THROW(registry->CreateCaptureDevice(uri), mmedia::CDeviceNotExist) << uri;
        EXPECT_THROW(registry->CreateStreamingDevice(uri), mmedia::CDeviceNotExist) << uri;
    }
    mmedia::ICaptureDevice* device = registry->CreateCaptureDevice("decklink://{Mini}[0]/0");
    EXPECT_EQ(1, device->GetInputCount());
    device->Release();
    // The device is released before the registry.
    registry->Release();
}

} // namespace
} // namespace decklink_test
