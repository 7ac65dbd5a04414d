/*
 * Checks QZipIOHandler, the reader of zip archives, against archives made by QZipFormatWriter, by
 * Python's zipfile and by byte patching of those archives. Each test builds an archive in memory,
 * indexes it with ReadHeaders, then reads entries, paths, file info and times from the headers it
 * found. Damaged, truncated and hostile input must end in an error code, or an empty read with ok
 * false, plus a warning caught by CWarningCollector, never a crash. The patched offsets follow the
 * fixed layout of zip end records and central headers.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <functional>

#include "QtZipFormat/QZipFormatWriter.h"
#include "QtZipFormat/QZipIOHandler.h"
#include "ZipTestSupport.h"

using namespace zip_test;

namespace {

// Reads an archive held in memory.
class CReader {
public:
    // Members are initialised in declaration order, so the copy of the bytes exists before the
    // buffer that reads it, and the buffer before the handler that reads from it; reordering the
    // fields would hand each one an object not yet built.
    explicit CReader(const QByteArray& archive) : m_bytes(archive), m_buffer(&m_bytes), m_handler(&m_buffer) {}

    // Returns the status code of ReadHeaders; every other call works on the headers this leaves in
    // the handler.
    int index() { return m_handler.ReadHeaders(); }
    QZipIOHandler& handler() { return m_handler; }
    // Reads entry i through its header; an index outside the headers gives empty data and ok false
    // (see IndexOutOfRangeIsAnError).
    QByteArray read(int i, bool& ok) { return m_handler.ReadFile(m_handler.GetFileHeader(i), &ok); }

private:
    QByteArray m_bytes;
    QBuffer m_buffer;
    QZipIOHandler m_handler;
};

// The writer lives only in the inner block, so it is destroyed before the buffer's bytes are taken
// and anything it writes on destruction is part of the result.
QByteArray writeArchive(const std::function<void(QZipFormatWriter&)>& fill)
{
    QBuffer buffer;
    {
        QZipFormatWriter writer(&buffer);
        fill(writer);
    }
    return buffer.data();
}

// 1200 bytes of one repeated 30-byte phrase, so its deflated form is far shorter than the text.
const QByteArray kText = QByteArray("some text that deflates well. ").repeated(40);

// One deflated entry "a.txt" holding kText, then a stored entry "b.txt".
QByteArray twoEntryArchive()
{
    return writeArchive([](QZipFormatWriter& w) {
        w.addFile("a.txt", kText);
        w.addFile("b.txt", QByteArray("stored"));
    });
}

// Builds a header holding only a name and the general-purpose flags; the default 0x0800 sets the
// bit that marks the name as UTF-8, and 0 leaves it clear.
QZipIOHandler::FileHeader headerNamed(const QByteArray& name, quint16 flags = 0x0800)
{
    QZipIOHandler::FileHeader header{};
    qToLittleEndian<quint16>(flags, header.h.general_purpose_bits);
    header.file_name = name;
    return header;
}

TEST(QZipIOHandlerTest, ReadsBackWhatTheWriterWrote)
{
    // The five entries cover text, 100000 incompressible bytes, an empty file, a directory and a
    // symbolic link; the expected rows follow the order they are added in, which is also the index
    // order.
    const QByteArray noise = IncompressibleBytes(100000);
    const QByteArray archive = writeArchive([&](QZipFormatWriter& w) {
        w.addFile("dir/a.txt", kText);
        w.addFile("noise.bin", noise);
        w.addFile("empty", QByteArray());
        w.addDirectory("dir");
        w.addSymLink("link", "dir/a.txt");
    });
    struct SExpected {
        QString path;
        QByteArray data;
        bool isDir, isFile, isSymLink;
    };
    const SExpected expected[] = {{"dir/a.txt", kText, false, true, false},
                                  {"noise.bin", noise, false, true, false},
                                  {"empty", QByteArray(), false, true, false},
                                  {"dir", QByteArray(), true, false, false},
                                  {"link", "dir/a.txt", false, false, true}};
    CReader reader(archive);
    ASSERT_EQ(reader.index(), QZipIOHandler::NoError);
    ASSERT_EQ(reader.handler().FileHeaders().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const SExpected& x = expected[i];
        SCOPED_TRACE(x.path.toStdString());
        const QZipIOHandler::FileHeader header = reader.handler().GetFileHeader(i);
        EXPECT_EQ(reader.handler().GetFilePath(header), x.path);
        EXPECT_EQ(int(reader.handler().GetFileSize(header)), x.data.size());
        // The local-header offset from the central header must point at a local file header
        // signature in the archive bytes.
        EXPECT_EQ(Get32(archive, int(qFromLittleEndian<quint32>(header.h.offset_local_header))), 0x04034b50u);
        bool ok = false;
        // A link reads back as the text of its target path, so its size is that of "dir/a.txt".
        EXPECT_EQ(reader.read(i, ok), x.data);
        EXPECT_TRUE(ok);
        bool isDir, isFile, isSymLink;
        QFile::Permissions permissions;
        // ParseFileInfo returns the three kind flags and the permissions through its reference
        // arguments.
        reader.handler().ParseFileInfo(header, isDir, isFile, isSymLink, permissions);
        EXPECT_EQ(isDir, x.isDir);
        EXPECT_EQ(isFile, x.isFile);
        EXPECT_EQ(isSymLink, x.isSymLink);
        EXPECT_TRUE(permissions & QFile::ReadOwner);
        EXPECT_TRUE(reader.handler().GetFileLastModifiedTime(header).isValid());
    }
}

TEST(QZipIOHandlerTest, ReadsArchivesWrittenByPython)
{
    QTemporaryDir dir;
    // Each kind is passed to the Python oracle, which writes that archive and reports the name and
    // SHA-256 of every entry it wrote.
    for (const QString kind : {"stored", "deflated", "comment", "descriptor"}) {
        SCOPED_TRACE(kind.toStdString());
        const QString path = dir.path() + "/" + kind + ".zip";
        const QJsonArray written = WriteWithPython(kind, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        CReader reader(file.readAll());
        ASSERT_EQ(reader.index(), QZipIOHandler::NoError);
        ASSERT_EQ(reader.handler().FileHeaders().size(), written.size());
        for (int i = 0; i < written.size(); ++i) {
            const QJsonObject entry = written[i].toObject();
            EXPECT_EQ(reader.handler().GetFilePath(reader.handler().GetFileHeader(i)), entry.value("name").toString());
            bool ok = false;
            // Contents are compared through their SHA-256 in hex, the form the oracle reports.
            EXPECT_EQ(Sha256Hex(reader.read(i, ok)), entry.value("sha256").toString().toLatin1());
            EXPECT_TRUE(ok);
        }
    }
}

TEST(QZipIOHandlerTest, RefusesWhatIsNotAZipArchive)
{
    const QByteArray archive = twoEntryArchive();
    struct SCase {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // A short stub before the archive is refused, cutting at the end record removes it, and two
    // bytes after it are refused, unlike a declared comment in ArchiveCommentIsAccepted.
    const SCase cases[] = {
        {"empty", QByteArray(), "not a zip file!"},
        {"stub before the archive", "MZ stub" + archive, "not a zip file!"},
        {"no end record", archive.left(EndRecordOffset(archive)), "EndOfDirectory not found"},
        {"bytes after the end record", archive + "xy", "failed to parse zip file."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWarningCollector warnings;
        CReader reader(c.bytes);
        EXPECT_EQ(reader.index(), QZipIOHandler::FormatError);
        EXPECT_TRUE(warnings.contains(c.message)) << warnings.messages().join('\n').toStdString();
        // A failed index leaves no headers behind.
        EXPECT_TRUE(reader.handler().FileHeaders().isEmpty());
    }
}

TEST(QZipIOHandlerTest, DeviceStates)
{
    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    // A device open only for writing gives NotReadable; a file that cannot be opened gives
    // OpenFailed.
    EXPECT_EQ(QZipIOHandler(&writeOnly).ReadHeaders(), QZipIOHandler::NotReadable);
    QFile missing("/nonexistent/archive.zip");
    EXPECT_EQ(QZipIOHandler(&missing).ReadHeaders(), QZipIOHandler::OpenFailed);
}

TEST(QZipIOHandlerTest, ArchiveCommentIsAccepted)
{
    QByteArray archive = twoEntryArchive();
    // Offset 20 of the end record holds the comment length; setting it to 10 and then appending
    // exactly 10 bytes makes the trailing bytes a valid comment.
    Put16(archive, EndRecordOffset(archive) + 20, 10);
    archive += "0123456789";
    CReader reader(archive);
    ASSERT_EQ(reader.index(), QZipIOHandler::NoError);
    EXPECT_EQ(reader.handler().FileHeaders().size(), 2);
}

// Damage done to the archive of twoEntryArchive(); each must give an error, never a crash.
struct SDamage {
    const char* what;
    std::function<void(QByteArray&)> damage;
    int indexResult;     // of ReadHeaders
    int damaged;         // the entry that no longer reads; the others still do
    const char* message; // logged by the failing step
};

TEST(QZipIOHandlerTest, HostileArchivesGiveErrors)
{
    // Offset of the i-th central header, computed from the archive as it stands when the damage is
    // applied.
    const auto central = [](const QByteArray& a, int i) { return CentralHeaderOffset(a, i); };
    // Patched fields: end record +10 entry count, +12 directory size, +16 directory offset;
    // central header +6 version needed, +8 flags, +10 method, +16 CRC-32, +20 compressed size, +24
    // uncompressed size, +28 name length, +42 local header offset; local header +8 method. Byte 35
    // is the 30-byte fixed local header plus the 5 bytes of "a.txt", where the first entry's data
    // begins when no extra field follows. A damaged of -1 means no read may fail.
    const SDamage cases[] = {
        {"entry count beyond the directory", [](QByteArray& a) { Put16(a, EndRecordOffset(a) + 10, 5000); },
         QZipIOHandler::FormatError, -1, "central directory does not fit"},
        {"directory offset past the end", [](QByteArray& a) { Put32(a, EndRecordOffset(a) + 16, 0x7fffffff); },
         QZipIOHandler::FormatError, -1, "central directory does not fit"},
        {"directory size past the end record", [](QByteArray& a) { Put32(a, EndRecordOffset(a) + 12, 0xffffff00); },
         QZipIOHandler::FormatError, -1, "central directory does not fit"},
        {"name longer than the directory", [&](QByteArray& a) { Put16(a, central(a, 1) + 28, 0xffff); },
         QZipIOHandler::NoError, -1, "Failed to read filename from zip index"},
        {"bad central signature", [&](QByteArray& a) { Put32(a, central(a, 1), 0x12345678); }, QZipIOHandler::NoError,
         -1, "invalid header signature"},
        {"local header offset past the end", [&](QByteArray& a) { Put32(a, central(a, 0) + 42, 0xfffffff0); },
         QZipIOHandler::NoError, 0, "no local header"},
        {"local header offset into data", [&](QByteArray& a) { Put32(a, central(a, 0) + 42, 7); },
         QZipIOHandler::NoError, 0, "no local header"},
        {"compressed size past the end", [&](QByteArray& a) { Put32(a, central(a, 0) + 20, 0x7ffffff0); },
         QZipIOHandler::NoError, 0, "lies past the end"},
        {"declared size smaller than the data (bomb)", [&](QByteArray& a) { Put32(a, central(a, 0) + 24, 100); },
         QZipIOHandler::NoError, 0, "inflates past its declared size"},
        {"declared size larger than the data", [&](QByteArray& a) { Put32(a, central(a, 0) + 24, 0x10000000); },
         QZipIOHandler::NoError, 0, "shorter than its declared size"},
        {"declared size too large for memory", [&](QByteArray& a) { Put32(a, central(a, 0) + 24, 0xfffffff0); },
         QZipIOHandler::NoError, 0, "too large to extract"},
        {"stored size shorter than the data", [&](QByteArray& a) { Put32(a, central(a, 1) + 24, 3); },
         QZipIOHandler::NoError, 1, "sizes disagree"},
        {"wrong CRC-32", [&](QByteArray& a) { Put32(a, central(a, 0) + 16, 0xdeadbeef); }, QZipIOHandler::NoError, 0,
         "CRC-32 mismatch"},
        {"corrupt deflate stream", [](QByteArray& a) { std::memset(a.data() + 35, 0xff, 20); }, QZipIOHandler::NoError,
         0, "Input data is corrupted"},
        {"version 45 needed", [&](QByteArray& a) { Put16(a, central(a, 0) + 6, 45); }, QZipIOHandler::NoError, 0,
         "version 45 implementationis needed"},
        {"method 12",
         [&](QByteArray& a) {
             // The method is changed in both the central header and the local header, so the two
             // agree and the read reaches the unsupported-method check rather than the "disagree"
             // one.
             Put16(a, central(a, 0) + 10, 12);
             Put16(a, 8, 12);
         },
         QZipIOHandler::NoError, 0, "Unsupported compression method 12"},
        {"methods disagree", [&](QByteArray& a) { Put16(a, 8, 0); }, QZipIOHandler::NoError, 0, "disagree"},
        {"encrypted", [&](QByteArray& a) { Put16(a, central(a, 0) + 8, 0x0801); }, QZipIOHandler::NoError, 0,
         "Unsupported encryption method"},
    };
    for (const SDamage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case patches a fresh copy, so no damage carries over to the next case.
        QByteArray archive = twoEntryArchive();
        c.damage(archive);
        CWarningCollector warnings;
        CReader reader(archive);
        ASSERT_EQ(reader.index(), c.indexResult);
        const int count = reader.handler().FileHeaders().size();
        // Starts true when indexing failed or dropped an entry, so cases whose damage shows there
        // pass the final check without any failed read.
        bool anyFailed = c.indexResult != QZipIOHandler::NoError || count < 2;
        for (int i = 0; i < count; ++i) {
            bool ok = false;
            const QByteArray data = reader.read(i, ok);
            // Only the damaged entry may fail; the other one must still read, so damage to one
            // entry never spoils its neighbour.
            EXPECT_EQ(ok, i != c.damaged) << i;
            // A failed read returns empty data, and a good one is non-empty since no entry of this
            // archive is empty.
            EXPECT_EQ(data.isEmpty(), !ok) << i;
            anyFailed = anyFailed || !ok;
        }
        EXPECT_TRUE(anyFailed);
        EXPECT_TRUE(warnings.contains(c.message)) << warnings.messages().join('\n').toStdString();
    }
}

TEST(QZipIOHandlerTest, EveryTruncationIsRefused)
{
    const QByteArray archive = twoEntryArchive();
    // Every strict prefix, from 0 bytes to one short of the whole, cuts into the end record at the
    // archive's tail, and each must be refused at indexing and leave no headers.
    for (int size = 0; size < archive.size(); ++size) {
        CWarningCollector warnings;
        CReader reader(archive.left(size));
        EXPECT_EQ(reader.index(), QZipIOHandler::FormatError) << size;
        EXPECT_TRUE(reader.handler().FileHeaders().isEmpty());
    }
}

TEST(QZipIOHandlerTest, BombIsStoppedAtTheDeclaredSize)
{
    // 20 MiB of zeros deflate to under 40000 bytes; the declared uncompressed size is then lowered
    // to 1 MiB, so reading must fail with the bomb warning rather than return the data.
    QByteArray archive = writeArchive([](QZipFormatWriter& w) { w.addFile("zeros", QByteArray(20 << 20, '\0')); });
    ASSERT_LT(archive.size(), 40000);
    Put32(archive, CentralHeaderOffset(archive, 0) + 24, 1 << 20);
    CWarningCollector warnings;
    CReader reader(archive);
    ASSERT_EQ(reader.index(), QZipIOHandler::NoError);
    // ok starts true so the check proves the read set it to false.
    bool ok = true;
    EXPECT_TRUE(reader.read(0, ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(warnings.contains("inflates past its declared size"));
}

TEST(QZipIOHandlerTest, IndexOutOfRangeIsAnError)
{
    CReader reader(twoEntryArchive());
    ASSERT_EQ(reader.index(), QZipIOHandler::NoError);
    CWarningCollector warnings;
    // -1, one past the last entry and a very large index are all out of range for two entries.
    for (int index : {-1, 2, 1 << 30}) {
        bool ok = true;
        EXPECT_TRUE(reader.read(index, ok).isEmpty());
        EXPECT_FALSE(ok);
    }
    EXPECT_TRUE(warnings.contains("out of range"));
}

TEST(QZipIOHandlerTest, PathsNeverLeaveTheDestination)
{
    struct SCase {
        QByteArray stored;
        QString path; // empty: refused
    };
    // An empty expected path means the name is refused. Leading "./", "." segments, doubled and
    // trailing slashes are dropped; ".." leaving the root, absolute and drive-letter paths,
    // backslash-separated ".." steps, empty or dot-only names and an embedded NUL are refused.
    const SCase cases[] = {
        {"./dir/file", "dir/file"},
        {"a/b/", "a/b"},
        {"a/./b", "a/b"},
        {".profile", ".profile"},
        {"a//b", "a/b"},
        {"../x", ""},
        {"a/../../b", ""},
        {"a/..", ""},
        {"/etc/passwd", ""},
        {"//host/x", ""},
        {"..\\..\\evil", ""},
        {"C:/Windows/x", ""},
        {"c:evil", ""},
        {"", ""},
        {"./", ""},
        {QByteArray("a\0b", 3), ""},
        {"\xc3\xa9t\xc3\xa9", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
    };
    // A null device is enough, since GetFilePath works on the header alone.
    QZipIOHandler handler(nullptr);
    CWarningCollector warnings;
    for (const SCase& c : cases) {
        EXPECT_EQ(handler.GetFilePath(headerNamed(c.stored)), c.path) << c.stored.toStdString();
    }
    EXPECT_TRUE(warnings.contains("refused"));
    // With the UTF-8 flag clear, a plain ASCII name still comes through unchanged.
    EXPECT_EQ(handler.GetFilePath(headerNamed("plain/name", 0)), "plain/name");
}

TEST(QZipIOHandlerTest, ParseFileInfoByHost)
{
    struct SCase {
        quint8 host;
        quint32 attributes;
        bool isDir, isFile, isSymLink;
        int permissions;
    };
    // The host byte is the high byte of version_made. For hosts 0, 11, 14 and 6 the low bits
    // decide: 0x01 gives read-only for all four Qt groups (0x4444), 0x10 a directory. Host 3 keeps
    // a Unix mode in the upper 16 bits: 0100644 is a file with 0x6644, 040755 a directory, 0120777
    // and 020777 links, 060600 neither kind. Host 19 gives nothing.
    const SCase cases[] = {
        {0, 0x01, false, true, false, 0x4444},           {11, 0x00, false, true, false, 0x6666},
        {14, 0x10, true, false, false, 0x7777},          {6, 0x11, true, false, false, 0x5555},
        {3, 0100644u << 16, false, true, false, 0x6644}, {3, 040755u << 16, true, false, false, 0x7755},
        {3, 0120777u << 16, false, false, true, 0x7777}, {3, 020777u << 16, false, false, true, 0x7777},
        {3, 060600u << 16, false, false, false, 0x6600}, {19, 0100644u << 16, false, false, false, 0},
    };
    QZipIOHandler handler(nullptr);
    CWarningCollector warnings;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        QZipIOHandler::FileHeader header{};
        header.h.version_made[1] = c.host;
        qToLittleEndian<quint32>(c.attributes, header.h.external_file_attributes);
        // The outputs start true, so each case shows that ParseFileInfo writes every flag, false
        // ones included.
        bool isDir = true, isFile = true, isSymLink = true;
        QFile::Permissions permissions;
        handler.ParseFileInfo(header, isDir, isFile, isSymLink, permissions);
        EXPECT_EQ(isDir, c.isDir);
        EXPECT_EQ(isFile, c.isFile);
        EXPECT_EQ(isSymLink, c.isSymLink);
        EXPECT_EQ(int(permissions), c.permissions);
    }
    // Only host 19 is unsupported, so exactly one warning is logged across all cases.
    EXPECT_EQ(warnings.messages(), QStringList{"QZip: Zip entry format is not supported."});
}

TEST(QZipIOHandlerTest, DosTimeAndFields)
{
    QZipIOHandler::FileHeader header{};
    // The time word is hours*2048 + minutes*32 + seconds/2, here 26624 + 1440 + 15 = 28079 for
    // 13:45:30; the date word two bytes on is (year - 1980)*512 + month*32 + day, so 29 February
    // 2024 is 22528 + 64 + 29 = 22621.
    qToLittleEndian<quint16>(quint16(13 * 2048 + 45 * 32 + 30 / 2), header.h.last_mod_file);
    qToLittleEndian<quint16>(quint16((2024 - 1980) * 512 + 2 * 32 + 29), header.h.last_mod_file + 2);
    qToLittleEndian<quint32>(0xcafebabe, header.h.crc_32);
    qToLittleEndian<quint32>(123456, header.h.uncompressed_size);
    QZipIOHandler handler(nullptr);
    EXPECT_EQ(handler.GetFileLastModifiedTime(header), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30), Qt::LocalTime));
    EXPECT_EQ(handler.GetFileCRC(header), 0xcafebabeu);
    EXPECT_EQ(handler.GetFileSize(header), 123456u);
}

} // namespace
