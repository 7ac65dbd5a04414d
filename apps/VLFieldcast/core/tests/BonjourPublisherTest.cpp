/*
 * Tests DNS-SD service publishing against an avahi daemon limited to loopback, and the parsing of
 * daemon version texts. The publishing tests check that registration succeeds, that avahi-browse
 * resolves the service on lo with its port and every TXT entry, and that start, version and stop
 * are logged. They also check that an oversize TXT value is left out with a log line while
 * registration still succeeds, and that many publishers of one type on one host get distinct
 * names. The no-daemon case runs in a child process pointed at a bus address that does not exist.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackDnssd.h"
#include "dnssd/DaemonVersion.h"
#include "vl_fieldcast/CBonjourPublisher.h"
#include "vl_fieldcast/CBonjourPublisherTesting.h"

using dns_service::CBonjourPublisher;

namespace {

const char kType[] = "_velmora._tcp";

using loopback::CLoopbackOnly;

// The resolved avahi-browse line that holds `mark` (a TXT entry of ours), or empty.
std::string Browse(const std::string& mark) { return loopback::ResolvedLine(kType, {mark}); }

bool DaemonAnswers()
{
    std::uint32_t version = 0;
    // The daemon counts as reachable only when the version query returns 0.
    return dnssd::GetDaemonVersion(version) == 0;
}

} // namespace

TEST(DnssdDaemonVersion, MapsVersionTexts)
{
    // Each dotted part takes two decimal digits: 0.8 is 800, 0.7.1 is 701 and 1.2.3 is 10203. Text
    // without a number, or null, gives 0.
    EXPECT_EQ(dnssd::ParseDaemonVersion("avahi 0.8"), 800u);
    EXPECT_EQ(dnssd::ParseDaemonVersion("avahi 0.7.1"), 701u);
    EXPECT_EQ(dnssd::ParseDaemonVersion("1.2.3"), 10203u);
    EXPECT_EQ(dnssd::ParseDaemonVersion("no number"), 0u);
    EXPECT_EQ(dnssd::ParseDaemonVersion(nullptr), 0u);
}

// The message bus library keeps the bus address it first read for the process's life, so this
// runs in a child process of its own.
TEST(DnssdPublisher, WithoutADaemonNothingIsRegistered)
{
    // std::_Exit ends the child without running exit handlers. The status is 0 only if the
    // expected message and exactly one matching log line were seen, 2 on a mismatch, and 1 if
    // nothing was thrown.
    EXPECT_EXIT(
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vl-no-bus", 1);
            CLoopbackOnly loopbackOnly;
            CLogCapture log;
            int status = 1;
            try {
                // Construction is expected to throw, since no bus is reachable at that address.
                CBonjourPublisher publisher(kType, 14000, {{"version", "1.0.3"}});
            } catch (const CBonjourPublisher::dns_service_exception& error) {
                const bool logged = log.Matching(L"[CBonjourPublisher] Bonjour is not found").size() == 1;
                status = std::string(error.what()) == "Bonjour is not found" && logged ? 0 : 2;
            }
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DnssdPublisher, AvahiBrowseFindsTheServiceOnLoopback)
{
    ASSERT_TRUE(DaemonAnswers()) << "no avahi-daemon answers on the system bus: run the tests through "
                                    "scripts/with-services.sh, which starts one limited to loopback";
    CLoopbackOnly loopbackOnly;
    CLogCapture log;
    // The process id keeps the alias unique to this run, so Browse matches only this publisher.
    const std::string alias = "vl-wire-test-" + std::to_string(getpid());
    const std::map<std::string, std::string> txt = {{"version", "1.0.3"}, {"features", "47"},    {"client", "1"},
                                                    {"protocol", "0.59"}, {"heartbeat", "1000"}, {"alias", alias}};
    {
        // The publisher lives in an inner scope, so it is destroyed before the Stopped log line is
        // counted below.
        CBonjourPublisher publisher(kType, 14123, txt);
        EXPECT_TRUE(publisher.IsRegistered());
        const std::string name = publisher.GetRegisteredName();
        ASSERT_FALSE(name.empty());
        // The quotes make the match cover the whole TXT entry, not just a prefix of one.
        const std::string line = Browse("\"alias=" + alias + "\"");
        ASSERT_FALSE(line.empty()) << "avahi-browse did not resolve " << name;
        // Semicolon-delimited fields confirm the interface, the address family and the port of the
        // resolved line.
        EXPECT_NE(line.find(";lo;IPv4;"), std::string::npos) << line;
        EXPECT_NE(line.find(";14123;"), std::string::npos) << line;
        for (const auto& entry : txt)
            EXPECT_NE(line.find("\"" + entry.first + "=" + entry.second + "\""), std::string::npos) << line;
    }
    EXPECT_EQ(log.Matching(L"[CBonjourPublisher] Registered and active").size(), 1u);
    EXPECT_EQ(log.Matching(L"[CBonjourPublisher] Name now registered and active").size(), 1u);
    const auto version = log.Matching(L"[CBonjourPublisher] Bonjour version is ");
    ASSERT_EQ(version.size(), 1u);
    // The logged version must contain a dot, so a bare number or an empty value fails.
    EXPECT_NE(version[0].find(L'.'), std::wstring::npos);
    EXPECT_EQ(log.Matching(L"[CBonjourPublisher] Stopped").size(), 1u);
}

TEST(DnssdPublisher, ATxtValueTooLongIsLeftOut)
{
    ASSERT_TRUE(DaemonAnswers()) << "no avahi-daemon answers: run through scripts/with-services.sh";
    CLoopbackOnly loopbackOnly;
    CLogCapture log;
    // A TXT entry's length byte limits it to 255 bytes, so "alias=" followed by 300 characters
    // cannot be stored.
    CBonjourPublisher publisher("_vlwiretest._tcp", 14124, {{"alias", std::string(300, 'a')}, {"client", "1"}});
    EXPECT_TRUE(publisher.IsRegistered());
    EXPECT_EQ(log.Matching(L"add TXT record key alias").size(), 1u);
}

TEST(DnssdPublisher, ANameThisHostAlreadyPublishesIsRenamed)
{
    ASSERT_TRUE(DaemonAnswers()) << "no avahi-daemon answers: run through scripts/with-services.sh";
    CLoopbackOnly loopbackOnly;
    // More publishers than the few renames a single rival needs.
    std::vector<std::unique_ptr<CBonjourPublisher>> publishers;
    std::set<std::string> names;
    // Twelve publishers on ports 14125 to 14136 share one type, and the set below must end with
    // twelve distinct registered names.
    for (std::uint16_t i = 0; i < 12; ++i) {
        publishers.push_back(std::make_unique<CBonjourPublisher>("_vlwirerename._tcp", 14125 + i,
                                                                 std::map<std::string, std::string>{{"client", "1"}}));
        EXPECT_TRUE(publishers.back()->IsRegistered()) << i;
        names.insert(publishers.back()->GetRegisteredName());
    }
    EXPECT_EQ(12u, names.size());
}
