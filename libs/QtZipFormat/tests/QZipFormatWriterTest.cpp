/*
 * Tests the ZIP writer by building archives in a temporary folder, in a QBuffer or in a sink that
 * throws bytes away. Each result is checked either by reading header fields at fixed ZIP offsets
 * or by running the saved file through unzip and Python with the ZipTestSupport helpers. Most
 * tests read `buffer.data()` only after the writer's scope ends, so they depend on the writer
 * finishing the archive on destruction; the empty archive test shows this yields a 22-byte end
 * record even with no entries.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

#include <zlib.h>

#include "QtZipFormat/QZipFormatWriter.h"
#include "QtZipFormat/QZipIOHandlerTesting.h"
#include "ZipTestSupport.h"

using namespace zip_test;

namespace {

// Unix file-type bits, stored with the permission bits in the upper half of the external
// attributes. For example, kFileType | 0644 gives 0100644.
constexpr int kFileType = 0100000;
constexpr int kDirType = 040000;
constexpr int kLinkType = 0120000;

// Takes every byte and keeps none; its position may be set anywhere.
class CNullSink : public QIODevice {
protected:
    // Reads fail, but writes report every byte as taken, so the position can be moved near 4 GiB
    // without allocating any memory.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override { return length; }
};

quint32 crcOf(const QByteArray& data)
{
    // zlib's crc32 seeded with 0 is the CRC-32 that ZIP headers store; the uInt cast is fine for
    // the test data sizes used here.
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

// method follows ZIP numbering (0 stored, 8 deflate); mode is the full Unix st_mode, including the
// type bits.
struct SExpectedEntry {
    QString name;
    QByteArray data;
    int method;
    int mode;
};

class QZipFormatWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Every call writes to the same saved.zip, so a later call replaces the file from an earlier
    // one.
    QString saveArchive(const QByteArray& archive) const { return WriteTempFile(m_dir.path(), "saved.zip", archive); }

    // Checks the archive with unzip and Python, and its entries in order against `expected`.
    static void expectEntries(const QString& archive, const std::vector<SExpectedEntry>& expected)
    {
        EXPECT_EQ(UnzipTest(archive), 0);
        const QJsonObject result = ReadWithPython(archive);
        EXPECT_TRUE(result.value("testzip").isNull());
        const QJsonArray entries = result.value("entries").toArray();
        // ASSERT rather than EXPECT, so the loop cannot index past `expected` when the counts
        // differ.
        ASSERT_EQ(entries.size(), int(expected.size()));
        for (int i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries[i].toObject();
            const SExpectedEntry& x = expected[size_t(i)];
            SCOPED_TRACE(x.name.toStdString());
            EXPECT_EQ(e.value("name").toString(), x.name);
            EXPECT_EQ(e.value("size").toInt(), x.data.size());
            // JSON numbers are doubles, and a CRC above 2^31 would not survive toInt, so it is
            // read as a double and then narrowed.
            EXPECT_EQ(quint32(e.value("crc").toDouble()), crcOf(x.data));
            EXPECT_EQ(e.value("sha256").toString().toLatin1(), Sha256Hex(x.data));
            EXPECT_EQ(e.value("method").toInt(), x.method);
            EXPECT_EQ(e.value("mode").toInt(), x.mode);
            // 3 in the high byte of "version made by" marks Unix attributes; flag bit 11 (0x0800)
            // marks the name as UTF-8.
            EXPECT_EQ(e.value("create_system").toInt(), 3);
            EXPECT_EQ(e.value("flag_bits").toInt(), 0x0800);
        }
    }

    QTemporaryDir m_dir;
};

// AutoCompress stores the 10-byte and empty files but deflates the larger ones; directories gain a
// trailing slash, and a symlink's data is its target path.
TEST_F(QZipFormatWriterTest, ArchiveOnDiskPassesUnzipAndPython)
{
    const QByteArray shortText = "short text";
    const QByteArray logText = QByteArray("a line of log text\n").repeated(200);
    const QByteArray noise = IncompressibleBytes(3 << 20);
    // The name is non-ASCII and includes a slash, so it also exercises the UTF-8 flag with a
    // nested path.
    const QString nonAscii = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                               "e/\xe6\x97\xa5\xe6\x9c\xac.txt");
    {
        QZipFormatWriter writer(path("out.zip"), QIODevice::WriteOnly);
        ASSERT_EQ(writer.status(), QZipFormatWriter::NoError);
        EXPECT_TRUE(writer.addFile("short.txt", shortText));
        EXPECT_TRUE(writer.addFile("empty.txt", QByteArray()));
        EXPECT_TRUE(writer.addFile("noise.bin", noise));
        EXPECT_TRUE(writer.addFile(nonAscii, logText));
        EXPECT_TRUE(writer.addDirectory("logs"));
        EXPECT_TRUE(writer.addSymLink("link", "short.txt"));
        writer.close();
    }
    expectEntries(path("out.zip"), {
                                       {"short.txt", shortText, 0, kFileType | 0644},
                                       {"empty.txt", QByteArray(), 0, kFileType | 0644},
                                       {"noise.bin", noise, 8, kFileType | 0644},
                                       {nonAscii, logText, 8, kFileType | 0644},
                                       {"logs/", QByteArray(), 0, kDirType | 0755},
                                       {"link", "short.txt", 0, kLinkType | 0777},
                                   });
}

TEST_F(QZipFormatWriterTest, CreateBuildsTheArchiveInMemory)
{
    QDir(m_dir.path()).mkpath("a");
    QDir(m_dir.path()).mkpath("b");
    const QByteArray log = QByteArray("log line\n").repeated(100);
    const QByteArray dump = IncompressibleBytes(5000);
    // The missing path sits between two real files, so skipping it must not disturb the entries
    // that follow.
    const QStringList paths = {WriteTempFile(path("a"), "log.txt", log), path("missing.txt"),
                               WriteTempFile(path("b"), "dump.dmp", dump)};
    // Entries are named by base name only (log.txt, not a/log.txt), and even the 5000
    // incompressible bytes are stored with method 8.
    const QByteArray archive = QZipFormatWriter::create(paths);

    const int end = EndRecordOffset(archive);
    // With no archive comment, the end record is exactly 22 bytes and must end the data.
    ASSERT_EQ(end, archive.size() - 22);
    // Offset 10 of the end record is the total entry count: 2, because missing.txt was skipped.
    EXPECT_EQ(Get16(archive, end + 10), 2);
    for (int i = 0; i < 2; ++i) {
        // Offset 42 of each central header holds its local header's offset, which must point at
        // the local header signature.
        EXPECT_EQ(Get32(archive, int(Get32(archive, CentralHeaderOffset(archive, i) + 42))), 0x04034b50u);
    }
    expectEntries(saveArchive(archive),
                  {{"log.txt", log, 8, kFileType | 0644}, {"dump.dmp", dump, 8, kFileType | 0644}});
}

TEST_F(QZipFormatWriterTest, CreateWithoutReadableFilesIsEmpty)
{
    EXPECT_TRUE(QZipFormatWriter::create({}).isEmpty());
    // Neither a missing path nor a directory can be read, so the result is an empty array, without
    // even an end record.
    EXPECT_TRUE(QZipFormatWriter::create({path("missing"), m_dir.path()}).isEmpty());
}

TEST_F(QZipFormatWriterTest, CompressionPolicyChoosesTheMethod)
{
    struct SCase {
        QZipFormatWriter::CompressionPolicy policy;
        int size;
        int method;
        int compressedSize; // -1: whatever deflate gives
    };
    // 64 bytes is the last size AutoCompress stores and 65 the first it deflates. An empty input
    // deflated gives the standard 2-byte empty deflate stream.
    const SCase cases[] = {
        {QZipFormatWriter::AutoCompress, 64, 0, 64},   {QZipFormatWriter::AutoCompress, 65, 8, -1},
        {QZipFormatWriter::AlwaysCompress, 10, 8, -1}, {QZipFormatWriter::NeverCompress, 1000, 0, 1000},
        {QZipFormatWriter::AlwaysCompress, 0, 8, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.size);
        QBuffer buffer;
        {
            QZipFormatWriter writer(&buffer);
            writer.setCompressionPolicy(c.policy);
            EXPECT_EQ(writer.compressionPolicy(), c.policy);
            ASSERT_TRUE(writer.addFile("f", QByteArray(c.size, 'a')));
        }
        const QByteArray archive = buffer.data();
        // Local header fields: method at 8, CRC at 14, compressed size at 18, uncompressed size at
        // 22.
        EXPECT_EQ(Get16(archive, 8), c.method);
        if (c.compressedSize >= 0) {
            EXPECT_EQ(int(Get32(archive, 18)), c.compressedSize);
        }
        EXPECT_EQ(Get32(archive, 14), crcOf(QByteArray(c.size, 'a')));
        EXPECT_EQ(int(Get32(archive, 22)), c.size);
    }
}

TEST_F(QZipFormatWriterTest, HeadersCarryTypeAndPermissions)
{
    const QFile::Permissions rw_r_r = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions rwxr_xr_x = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    enum EKind { kFile, kDirectory, kLink };
    struct SCase {
        QFile::Permissions permissions;
        EKind kind;
        QByteArray storedName;
        quint32 mode;
    };
    // Empty permissions fall back to 0644 for files, 0755 for directories and 0777 for links.
    // Explicit permissions replace these defaults, even for links (ExeOther gives 0120001).
    // ReadUser maps to owner read, 0400.
    const SCase cases[] = {
        {{}, kFile, "e", 0100644},
        {{}, kDirectory, "e/", 040755},
        {{}, kLink, "e", 0120777},
        {rw_r_r, kFile, "e", 0100644},
        {rwxr_xr_x, kDirectory, "e/", 040755},
        {QFile::ReadUser, kFile, "e", 0100400},
        {QFile::ExeOther, kLink, "e", 0120001},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.mode);
        QBuffer buffer;
        {
            QZipFormatWriter writer(&buffer);
            writer.setCreationPermissions(c.permissions);
            EXPECT_EQ(writer.creationPermissions(), c.permissions);
            ASSERT_TRUE(c.kind == kFile        ? writer.addFile("e", QByteArray("x"))
                        : c.kind == kDirectory ? writer.addDirectory("e")
                                               : writer.addSymLink("e", "x"));
        }
        const QByteArray archive = buffer.data();
        const int central = CentralHeaderOffset(archive, 0);
        // Central header name length sits at 28 and the name at 46; a directory is stored as "e/".
        EXPECT_EQ(archive.mid(central + 46, Get16(archive, central + 28)), c.storedName);
        EXPECT_EQ(Get32(archive, central + 38), c.mode << 16);
        // Version made by: 0x03 (Unix) in the high byte, with 0 in the low byte.
        EXPECT_EQ(Get16(archive, central + 4), 0x0300);
        EXPECT_EQ(Get16(archive, central + 6), 20);
        EXPECT_EQ(Get16(archive, central + 8), 0x0800);
        // Local bytes 4..29 and central bytes 6..31 hold the same fields in the same order
        // (version needed through extra length), so both headers must agree on method, time, CRC,
        // sizes and name length.
        EXPECT_EQ(archive.mid(4, 26), archive.mid(central + 6, 26));
    }
}

TEST_F(QZipFormatWriterTest, FailedDeflateStoresTheData)
{
    const QByteArray text = QByteArray("compressible text ").repeated(100);
    CWarningCollector warnings;
    {
        // While this object lives, deflate fails. The writer is destroyed inside the scope so that
        // closing also runs under it; addFile still succeeds by storing the data with a warning.
        zip_testing::CScopedDeflateOutOfMemory outOfMemory;
        QZipFormatWriter writer(path("stored.zip"), QIODevice::WriteOnly);
        ASSERT_TRUE(writer.addFile("text.txt", text));
    }
    EXPECT_TRUE(warnings.contains("Not enough memory to compress file"));
    expectEntries(path("stored.zip"), {{"text.txt", text, 0, kFileType | 0644}});
}

TEST_F(QZipFormatWriterTest, RefusesMoreThan65535Entries)
{
    QBuffer buffer;
    CWarningCollector warnings;
    {
        QZipFormatWriter writer(&buffer);
        writer.setCompressionPolicy(QZipFormatWriter::NeverCompress);
        // 65535 is the largest count the 16-bit entry fields can hold. The entries are empty so
        // the loop adds little data.
        for (int i = 0; i < 65535; ++i) {
            ASSERT_TRUE(writer.addFile(QString::number(i), QByteArray()));
        }
        // Both the file and the directory forms must be refused once the count is full, and the
        // archive must stay readable with exactly 65535 entries.
        EXPECT_FALSE(writer.addFile("one too many", QByteArray("x")));
        EXPECT_FALSE(writer.addDirectory("one too many"));
    }
    EXPECT_TRUE(warnings.contains("65535 entries"));
    const QByteArray archive = buffer.data();
    EXPECT_EQ(Get16(archive, EndRecordOffset(archive) + 10), 65535);
    const QJsonObject result = ReadWithPython(saveArchive(archive));
    EXPECT_TRUE(result.value("testzip").isNull());
    EXPECT_EQ(result.value("entries").toArray().size(), 65535);
}

TEST_F(QZipFormatWriterTest, RefusesEntriesPast4GiB)
{
    CNullSink sink;
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    // 256 bytes below 2^32. A 1000-byte entry would end past the 32-bit offset limit, so it is
    // refused and the position is left unchanged.
    ASSERT_TRUE(sink.seek(0xffffff00));
    QZipFormatWriter writer(&sink);
    writer.setCompressionPolicy(QZipFormatWriter::NeverCompress);
    CWarningCollector warnings;
    EXPECT_FALSE(writer.addFile("big", QByteArray(1000, 'x')));
    EXPECT_TRUE(warnings.contains("4 GiB"));
    EXPECT_EQ(sink.pos(), 0xffffff00);
    // 30 + 4 header and name bytes + 100 data bytes = 134, and closing adds a 50-byte central
    // header and a 22-byte end record, 206 in all, which still fits in the 256 bytes left.
    EXPECT_TRUE(writer.addFile("fits", QByteArray(100, 'x')));
    EXPECT_TRUE(writer.close());

    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sink.seek(qint64(1) << 32));
    // Starting the central directory at exactly 2^32 cannot be recorded in a 32-bit offset, even
    // with no entries.
    EXPECT_EQ(QZipIOHandler(&sink).WriteEndOfDirectory({}), QZipIOHandler::FormatError);
    EXPECT_TRUE(warnings.contains("central directory would pass"));
}

TEST_F(QZipFormatWriterTest, LongNamesAreCutAtACharacterBoundary)
{
    struct SCase {
        QString name;
        int storedLength;
    };
    // 70000 ASCII bytes are cut to 65535. 35000 two-byte characters make 70000 bytes; 65535 would
    // split a character, so 65534 are kept.
    const SCase cases[] = {{QString(70000, 'n'), 65535}, {QString(35000, QChar(0xe9)), 65534}};
    for (const SCase& c : cases) {
        QBuffer buffer;
        CWarningCollector warnings;
        {
            QZipFormatWriter writer(&buffer);
            ASSERT_TRUE(writer.addFile(c.name, QByteArray("x")));
        }
        EXPECT_TRUE(warnings.contains("Filename is too long, chopping it to 65535 bytes"));
        const QByteArray archive = buffer.data();
        EXPECT_EQ(Get16(archive, 26), c.storedLength);
        const QByteArray stored = archive.mid(30, c.storedLength);
        // The UTF-8 round trip gives back the same bytes only if no character was split.
        EXPECT_EQ(QString::fromUtf8(stored).toUtf8(), stored);
    }
}

class CStopAfter : public QZipArchive::IProcessNotifier {
public:
    explicit CStopAfter(int files) : m_left(files) {}
    bool OnFileAdded(qint64 size) override
    {
        sizes.append(size);
        // Pre-decrement, so with files = 1 the first call already returns false and stops the
        // walk.
        return --m_left > 0;
    }
    QList<qint64> sizes;

private:
    int m_left;
};

TEST_F(QZipFormatWriterTest, AddDirectoryContentWalksTheFolderOnly)
{
    const QString root = path("root");
    QDir().mkpath(root + "/sub");
    QDir().mkpath(root + "/empty");
    QDir().mkpath(path("outside"));
    WriteTempFile(root, "x.txt", "xx");
    WriteTempFile(root, "README", "no dot");
    WriteTempFile(root, ".hidden.txt", "hidden");
    WriteTempFile(root + "/sub", "y.log", "yyy");
    WriteTempFile(path("outside"), "secret.txt", "secret");
    // Links back to root and out to a sibling folder; the expected names show that neither link is
    // followed.
    ASSERT_TRUE(QFile::link(root, root + "/loop"));
    ASSERT_TRUE(QFile::link(path("outside"), root + "/elsewhere"));

    struct SCase {
        bool recursive;
        QString prefix;
        QSet<QString> names;
    };
    // Only regular files with an extension are added: README, the hidden file, the empty folder
    // and the linked folders are absent, and directories get no entries of their own. A prefix
    // gains one slash if it lacks one; non-recursive mode skips sub.
    const SCase cases[] = {
        {true, "", {"x.txt", "sub/y.log"}},
        {true, "p", {"p/x.txt", "p/sub/y.log"}},
        {false, "p/", {"p/x.txt"}},
    };
    for (const SCase& c : cases) {
        QBuffer buffer;
        {
            QZipFormatWriter writer(&buffer);
            EXPECT_TRUE(writer.addDirectoryContent(root, c.recursive, c.prefix, nullptr));
        }
        QSet<QString> names;
        for (const QJsonValue& e : ReadWithPython(saveArchive(buffer.data())).value("entries").toArray()) {
            names.insert(e.toObject().value("name").toString());
        }
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(QZipFormatWriterTest, NotifierStopsTheWalk)
{
    const QString root = path("two");
    QDir().mkpath(root);
    WriteTempFile(root, "a.txt", "aaaa");
    WriteTempFile(root, "b.txt", "bbbb");
    QBuffer buffer;
    CStopAfter notifier(1);
    {
        QZipFormatWriter writer(&buffer);
        // A false return from the notifier makes addDirectoryContent return false, while the file
        // already added stays in a readable archive.
        EXPECT_FALSE(writer.addDirectoryContent(root, true, "", &notifier));
    }
    // The notifier receives the added file's size: "aaaa" is 4 bytes.
    EXPECT_EQ(notifier.sizes, QList<qint64>{4});
    EXPECT_EQ(ReadWithPython(saveArchive(buffer.data())).value("entries").toArray().size(), 1);
}

TEST_F(QZipFormatWriterTest, CentralDirectoryIsWrittenOnce)
{
    {
        QZipFormatWriter writer(path("once.zip"), QIODevice::WriteOnly);
        EXPECT_TRUE(writer.addFile("a", QByteArray("a")));
        EXPECT_TRUE(writer.close());
        // A second close writes nothing more and returns false.
        EXPECT_FALSE(writer.close());
    }
    {
        QZipFormatWriter writer(path("none.zip"), QIODevice::WriteOnly);
    }
    QFile once(path("once.zip"));
    ASSERT_TRUE(once.open(QIODevice::ReadOnly));
    // Counts the end-of-central-directory signature; exactly one is expected.
    EXPECT_EQ(once.readAll().count(QByteArray("PK\x05\x06", 4)), 1);
    // A writer with no entries still leaves a bare 22-byte end record.
    EXPECT_EQ(QFileInfo(path("none.zip")).size(), 22);
    EXPECT_TRUE(ReadWithPython(path("none.zip")).value("entries").toArray().isEmpty());
}

TEST_F(QZipFormatWriterTest, StatusAndDeviceQueries)
{
    QZipFormatWriter missingFolder(path("no/such/folder/a.zip"), QIODevice::WriteOnly);
    EXPECT_EQ(missingFolder.status(), QZipFormatWriter::FileOpenError);
    EXPECT_FALSE(missingFolder.exists());
    EXPECT_FALSE(missingFolder.addFile("a", QByteArray("a")));

    QZipFormatWriter onDisk(path("ok.zip"), QIODevice::WriteOnly);
    EXPECT_EQ(onDisk.status(), QZipFormatWriter::NoError);
    EXPECT_TRUE(onDisk.exists());
    EXPECT_TRUE(onDisk.isWritable());

    QBuffer buffer;
    QZipFormatWriter inMemory(&buffer);
    EXPECT_TRUE(inMemory.exists());
    // A writer made from a path is writable; one handed this buffer, which was never opened,
    // reports false.
    EXPECT_FALSE(inMemory.isWritable());
}

TEST_F(QZipFormatWriterTest, DeviceThatRefusesWritesRecordsNothing)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The device is open but read-only, so every addFile overload fails: from bytes, from a path
    // that is missing here, and from an unopened device.
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QZipFormatWriter writer(&buffer);
    EXPECT_FALSE(writer.addFile("a", QByteArray("a")));
    EXPECT_FALSE(writer.addFile("missing", path("missing")));
    QBuffer closed;
    EXPECT_FALSE(writer.addFile("closed", &closed));
}

} // namespace
