/*
 * Runs table-driven tests of the updater's pure rules. These cover version comparison, feed
 * parsing and its size and depth limits, which URLs may serve feeds, archives and signatures,
 * which archive listings are acceptable, and where updates are staged. Each row holds its input
 * and expected result, and a failure prints that input so the failing row can be found.
 */
#include "UpdateAddress.h"
#include "UpdateArchive.h"
#include "update/QUpdater.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
struct SVersionCase {
    const char* a;
    const char* b;
    bool lower;
};

TEST(UpdaterVersion, IsVersionLowerTable)
{
    const SVersionCase cases[] = {
        {"1.0.15", "1.0.16", true},
        {"1.0.15", "1.1.0", true},
        {"1.0.15", "1.1", false},
        {"1.0.15", "1.0.15", false},
        {"1.0.15", "", false},
        {"1.0.15", "1.x.0", false},
        {"1.0.15", "2.0.0", true},
        {"1.0.16", "1.0.15", false},
        {"1.0.15", "1.0.150", true},
        {"1.0.9", "1.0.10", true},
        {"", "", false},
        {"1..5", "1..6", false},
        {"1.0.15", "1.0.15.1", false},
        {"1.2.15", "1.1.99", false},
        {"1.0.15", "1.0.016", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QUpdater::IsVersionLower(QLatin1String(c.a), QLatin1String(c.b)), c.lower) << c.a << " < " << c.b;
}

// expected holds the seven ParseConfig outputs in argument order: forced version, message and URL,
// then suggested version, message, URL and release notes.
struct SFeedCase {
    const char* document;
    const char* expected[7];
};

TEST(UpdaterFeed, ParseConfigTable)
{
    // When both release-note forms are present, the HTML one is returned.
    const SFeedCase cases[] = {
        {"<r><force_update><Version1>1.0.16</Version1><Messagetext>F</Messagetext><URL>u1</URL></force_update>"
         "<suggest_update><Version>1.0.17</Version><Messagetext>S</Messagetext><URL>u2</URL>"
         "<RELEASE_NOTES_HTML>html</RELEASE_NOTES_HTML><RELEASE_NOTES>plain</RELEASE_NOTES></suggest_update></r>",
         {"1.0.16", "F", "u1", "1.0.17", "S", "u2", "html"}},
        // An empty RELEASE_NOTES_HTML gives way to RELEASE_NOTES.
        {"<r><suggest_update><Version>1.0.16</Version><RELEASE_NOTES_HTML/><RELEASE_NOTES>plain</RELEASE_NOTES>"
         "</suggest_update></r>",
         {"", "", "", "1.0.16", "", "", "plain"}},
        // The root's name is not checked; only the first of each element counts; Version1 is not Version.
        {"<anything><force_update><Version>9</Version><Version1>1.1.1</Version1><Version1>2.2.2</Version1>"
         "</force_update><force_update><Version1>3.3.3</Version1></force_update></anything>",
         {"1.1.1", "", "", "", "", "", ""}},
        {"<r/>", {"", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        QString out[7];
        // Elements absent from the document come back as empty strings, as the last row shows.
        QUpdater::ParseConfig(c.document, out[0], out[1], out[2], out[3], out[4], out[5], out[6]);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(out[i], QLatin1String(c.expected[i])) << c.document << " field " << i;
    }
}

TEST(UpdaterFeed, NotXmlNamesParserMessageLineAndColumn)
{
    QString out[7];
    try {
        // The closing tag does not match the open element on the second line, so ParseConfig
        // throws std::runtime_error with the line and column in its text.
        QUpdater::ParseConfig("<r>\n<a></b></r>", out[0], out[1], out[2], out[3], out[4], out[5], out[6]);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error parcing xml ("))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral(", line 2, col "))) << e.what();
    }
}

struct SFeedLimitCase {
    const char* what;
    QByteArray document;
    // Holds the start of the expected error text after the common prefix.
    const char* refusal; // empty when the feed is read
};

// A feed offering 1.0.16 with `depth` levels in its release notes (the root counts as one) and a
// comment of `padding` bytes.
QByteArray LimitFeed(int depth, int padding = 0)
{
    // The root, suggest_update and RELEASE_NOTES_HTML already make three levels, so depth - 3 <b>
    // wrappers reach the requested depth; depth 8 gives 5. "<!--" and "-->" take 7 bytes, so
    // padding - 7 filler bytes make the whole comment exactly padding bytes long.
    const int below = depth - 3;
    return "<r><suggest_update><Version>1.0.16</Version><RELEASE_NOTES_HTML>" + QByteArray("<b>").repeated(below) +
           "notes" + QByteArray("</b>").repeated(below) + "</RELEASE_NOTES_HTML></suggest_update></r>" +
           (padding > 0 ? "<!--" + QByteArray(padding - 7, 'c') + "-->" : QByteArray());
}

TEST(UpdaterFeed, FeedsBeyondTheLimitsAreRefusedBeforeTheyAreRead)
{
    constexpr int kBytes = QUpdater::kMaxFeedBytes;
    constexpr int kDepth = QUpdater::kMaxFeedDepth;
    static_assert(kDepth >= 3, "root, entry, value");
    // The size of a feed exactly at the depth limit with no comment; the padding rows add just
    // enough comment bytes to land at kMaxFeedBytes or one byte past it.
    const int atDepth = LimitFeed(kDepth).size();
    const SFeedLimitCase cases[] = {
        {"40000 levels", QByteArray("<a>").repeated(40000) + QByteArray("</a>").repeated(40000),
         "document larger than 65536 bytes"},
        {"20000 levels, never closed", QByteArray("<a>").repeated(20000), "elements nested deeper than 8"},
        {"one level too deep", LimitFeed(kDepth + 1), "elements nested deeper than 8"},
        {"one byte too large", LimitFeed(kDepth, kBytes + 1 - atDepth), "document larger than 65536 bytes"},
        {"at both limits", LimitFeed(kDepth, kBytes - atDepth), ""},
    };
    for (const SFeedLimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        QString out[7];
        try {
            QUpdater::ParseConfig(c.document, out[0], out[1], out[2], out[3], out[4], out[5], out[6]);
            // Reaching here means the feed parsed, which only a row with an empty refusal allows.
            EXPECT_EQ(*c.refusal, '\0') << "read";
            EXPECT_EQ(out[3], QStringLiteral("1.0.16"));
            EXPECT_EQ(out[6], QStringLiteral("notes"));
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            // The && makes a thrown error fail the row whose refusal is empty.
            EXPECT_TRUE(text.startsWith(QStringLiteral("Error parcing xml (") + QLatin1String(c.refusal)) &&
                        *c.refusal != '\0')
                << e.what();
        }
    }
}

struct SAddressCase {
    const char* url;
    bool allowed;
};

TEST(UpdaterAddress, OnlyHttpsOrLoopbackHttp)
{
    // Per the rows, https to a named host is allowed, and plain http only to a loopback IP literal
    // (127.x.x.x or ::1, not the name localhost or another address). Other schemes, user info, and
    // relative or empty URLs are refused.
    const SAddressCase cases[] = {
        {"https://update.velmora.com/fieldcast/update.xml", true},
        {"http://127.0.0.1:8080/feed.xml", true},
        {"http://127.3.4.5/feed.xml", true},
        {"http://[::1]:8080/feed.xml", true},
        {"http://update.velmora.com/feed.xml", false},
        {"http://localhost/feed.xml", false},
        {"http://10.0.0.1/feed.xml", false},
        {"ftp://127.0.0.1/feed.xml", false},
        {"file:///etc/passwd", false},
        {"https://user:pw@update.velmora.com/x", false},
        {"update.xml", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedUpdateAddress(QUrl(QLatin1String(c.url))), c.allowed) << c.url;
}

TEST(UpdaterAddress, ArchivesOnlyFromTheUpdateServer)
{
    const QUrl server(QStringLiteral("https://update.velmora.com/fieldcast"));
    // An archive URL must match the server's scheme, host (case-insensitively), port (an explicit
    // 443 equals the https default) and path prefix as a whole segment. fieldcastx and a path
    // climbing out through .. are refused.
    const SAddressCase cases[] = {
        {"https://update.velmora.com/fieldcast/Update.tar.gz", true},
        {"https://UPDATE.velmora.com:443/fieldcast/1.0.16/Update.tar.gz", true},
        {"https://update.velmora.com/fieldcastx/Update.tar.gz", false},
        {"https://update.velmora.com/fieldcast/../other/Update.tar.gz", false},
        {"https://update.velmora.com:8443/fieldcast/Update.tar.gz", false},
        {"https://evil.example/fieldcast/Update.tar.gz", false},
        {"http://update.velmora.com/fieldcast/Update.tar.gz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnUpdateServer(QUrl(QLatin1String(c.url)), server), c.allowed) << c.url;
    // The signature sits beside the archive: .sig is appended to the path and the query is kept.
    EXPECT_EQ(SignatureAddress(QUrl(QStringLiteral("https://h/a/Update.tar.gz?x=1"))).toString(),
              QStringLiteral("https://h/a/Update.tar.gz.sig?x=1"));
}

// verbose is the long listing line for the same entry that name lists alone.
struct SListingCase {
    const char* name;
    const char* verbose;
    bool accepted;
};

TEST(UpdaterArchive, ListingTable)
{
    // Accepted rows are regular files and directories with relative paths that stay inside. Rows
    // are refused for .. escapes, absolute paths, links, device nodes, FIFOs, a backslash-escaped
    // name, a name that differs between the two listings, or an empty name.
    const SListingCase cases[] = {
        {"VLUpdater", "-rwxr-xr-x 0/0 51 1970-01-01 00:00 VLUpdater", true},
        {"Update.app/", "drwxr-xr-x 0/0 0 1970-01-01 00:00 Update.app/", true},
        {"Update.app/a b", "-rw-r--r-- 0/0 1 1970-01-01 00:00 Update.app/a b", true},
        {"../x", "-rw-r--r-- 0/0 8 1970-01-01 00:00 ../x", false},
        {"a/../../x", "-rw-r--r-- 0/0 8 1970-01-01 00:00 a/../../x", false},
        {"/tmp/x", "-rw-r--r-- 0/0 8 1970-01-01 00:00 /tmp/x", false},
        {"l", "lrwxrwxrwx 0/0 0 1970-01-01 00:00 l -> /etc", false},
        {"h", "hrw-r--r-- 0/0 0 1970-01-01 00:00 h link to VLUpdater", false},
        {"dev", "crw-r--r-- 0/0 0,0 1970-01-01 00:00 dev", false},
        {"blk", "brw-r--r-- 0/0 0,0 1970-01-01 00:00 blk", false},
        {"fifo", "prw-r--r-- 0/0 0 1970-01-01 00:00 fifo", false},
        {"a\\nb", "-rw-r--r-- 0/0 1 1970-01-01 00:00 a\\nb", false},
        {"other", "-rw-r--r-- 0/0 1 1970-01-01 00:00 different", false},
        {"", "-rw-r--r-- 0/0 1 1970-01-01 00:00 ", false},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_EQ(CheckArchiveListing({QString::fromUtf8(c.name)}, {QString::fromUtf8(c.verbose)}, &why), c.accepted)
            << c.verbose << " / " << why.toStdString();
    }
    // Listings of different lengths are refused even though the one line present matches.
    QString why;
    EXPECT_FALSE(CheckArchiveListing({QStringLiteral("a"), QStringLiteral("b")},
                                     {QStringLiteral("-rw-r--r-- 0/0 1 1970-01-01 00:00 a")}, &why));
}

TEST(UpdaterSettings, StagingFolderUnderTheUserCache)
{
    // Overrides XDG_CACHE_HOME only for this call and restores it afterwards. The expected folder
    // is that cache location joined with the application's folder name and Update/, ending in a
    // slash.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/vl-cache-probe");
    EXPECT_EQ(UpdateStagingFolder(), QStringLiteral("/tmp/vl-cache-probe/Velmora Mixdesk Fieldcast/Update/"));
    qputenv("XDG_CACHE_HOME", saved);
}
} // namespace
