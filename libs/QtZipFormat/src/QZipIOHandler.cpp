/*
 * Implements the zip format without ZIP64 on a QIODevice. On the write side, each Write* call
 * builds a central header and writes the matching local header, the name and the stored or
 * deflated data at the current position, then returns the header. The caller keeps these headers
 * and passes all of them to WriteEndOfDirectory to finish the archive. On the read side,
 * ReadHeaders finds the end record in the archive's tail, checks the directory bounds and loads
 * the central headers into m_FileHeaders. ReadFile follows a header to its local header, reads the
 * raw bytes, decodes them and checks size and CRC-32. Headers stay raw little-endian bytes, read
 * through get16/get32.
 */
#include "QtZipFormat/QZipIOHandler.h"

#include <QDir>
#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "QtZipFormat/QZipIOHandlerTesting.h"

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndRecordSignature = 0x06054b50;
// The end record is 22 bytes, followed by a comment of up to 65535 bytes; readEndRecord searches
// exactly that window.
constexpr int kEndRecordSize = 22;
constexpr int kMaxCommentLength = 0xffff;
// Version 20 is written on every entry, and readEntryData refuses any entry that needs 21 or more.
constexpr quint16 kVersionNeeded = 20;
// A high byte of 3 marks Unix. ParseFileInfo reads it from version_made[1] and then takes the mode
// from the upper 16 bits of the external attributes.
constexpr quint16 kVersionMadeByUnix = 0x0300;
// Bit 11 of the general-purpose flags marks a UTF-8 name; GetFilePath falls back to the local
// 8-bit encoding without it.
constexpr quint16 kUtf8NameFlag = 0x0800;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;
// The file-type bits of a Unix mode: kTypeFile is octal 0100000 and kTypeDirectory is octal
// 040000.
constexpr quint32 kTypeMask = 0xf000;
constexpr quint32 kTypeFile = 0x8000;
constexpr quint32 kTypeDirectory = 0x4000;
constexpr quint32 kTypeSymLink = 0xa000;
constexpr quint32 kTypeLegacySymLink = 0x2000; // written for links by earlier versions
// The largest entry ReadFile returns (a QByteArray holds less than 2 GiB).
constexpr qint64 kMaxEntrySize = 0x7ff00000;
// Inflate starts with a 64 KiB buffer and doubles it as needed.
constexpr int kInitialInflateBuffer = 64 * 1024;

// The fields are byte arrays, so the structs have no padding; they are written to and read from
// the device as raw bytes.
static_assert(sizeof(QZipIOHandler::LocalFileHeader) == 30, "local header layout");
static_assert(sizeof(QZipIOHandler::CentralFileHeader) == 46, "central header layout");
// toLocalHeader copies the shared run of fields in one memcpy and depends on these two offsets.
static_assert(offsetof(QZipIOHandler::CentralFileHeader, version_needed) == 6, "central header layout");
static_assert(offsetof(QZipIOHandler::LocalFileHeader, version_needed) == 4, "local header layout");

// The test hook, read by deflateAlloc on every allocation.
std::atomic<bool> g_deflateOutOfMemory{false};

quint16 get16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
quint32 get32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
void put16(uchar* p, quint16 v) { qToLittleEndian<quint16>(v, p); }
void put32(uchar* p, quint32 v) { qToLittleEndian<quint32>(v, p); }
const uchar* bytes(const QByteArray& a) { return reinterpret_cast<const uchar*>(a.constData()); }

struct SPermissionBit {
    QFile::Permissions permissions;
    quint32 bit;
};

// Owner and User both map to the owner bits: ReadUser alone gives 0400, and reading 0400 back sets
// both ReadOwner and ReadUser.
const SPermissionBit kPermissionBits[] = {
    {QFile::ReadOwner | QFile::ReadUser, 0400},
    {QFile::WriteOwner | QFile::WriteUser, 0200},
    {QFile::ExeOwner | QFile::ExeUser, 0100},
    {QFile::ReadGroup, 040},
    {QFile::WriteGroup, 020},
    {QFile::ExeGroup, 010},
    {QFile::ReadOther, 04},
    {QFile::WriteOther, 02},
    {QFile::ExeOther, 01},
};

quint32 defaultPermissionBits(quint32 type)
{
    switch (type) {
    case kTypeDirectory:
        return 0755;
    case kTypeSymLink:
        return 0777;
    default:
        return 0644;
    }
}

// Empty permissions fall back to defaults: a file gets 0100644. Otherwise each granted permission
// adds its bit, e.g. ReadOwner | WriteOwner | ReadOther gives 0100604.
quint32 entryMode(QFile::Permissions permissions, quint32 type)
{
    if (!permissions) {
        return type | defaultPermissionBits(type);
    }
    quint32 mode = type;
    for (const SPermissionBit& p : kPermissionBits) {
        if (permissions & p.permissions) {
            mode |= p.bit;
        }
    }
    return mode;
}

// Only the nine permission bits are read; the type bits are ignored.
QFile::Permissions permissionsFromMode(quint32 mode)
{
    QFile::Permissions permissions;
    for (const SPermissionBit& p : kPermissionBits) {
        if (mode & p.bit) {
            permissions |= p.permissions;
        }
    }
    return permissions;
}

// The name in UTF-8, cut at a character boundary to fit the 16-bit length field.
QByteArray encodeName(const QString& name)
{
    QByteArray encoded = name.toUtf8();
    if (encoded.size() > QZipIOHandler::kMaxNameLength) {
        qWarning("QZip: Filename is too long, chopping it to 65535 bytes");
        int cut = QZipIOHandler::kMaxNameLength;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) until cut points at a lead byte, so
        // the truncation drops the split character whole.
        while (cut > 0 && (uchar(encoded[cut]) & 0xc0) == 0x80) {
            --cut;
        }
        encoded.truncate(cut);
    }
    return encoded;
}

void putDosDateTime(uchar* p, const QDateTime& now)
{
    quint16 time = 0;
    quint16 date = 0;
    const QDate d = now.date();
    // DOS dates keep a 7-bit year counted from 1980, so years outside 1980..2107, or an invalid
    // time, are written as zero. Seconds have 2-second resolution: 13:45:31 gives 13*2048 + 45*32
    // + 15 = 28079.
    if (now.isValid() && d.year() >= 1980 && d.year() <= 2107) {
        const QTime t = now.time();
        time = quint16(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
        date = quint16((d.year() - 1980) * 512 + d.month() * 32 + d.day());
    }
    put16(p, time);
    put16(p + 2, date);
}

// While the test hook is set every allocation fails, so deflateInit2 reports Z_MEM_ERROR and the
// entry is stored.
voidpf deflateAlloc(voidpf, uInt items, uInt size) { return g_deflateOutOfMemory ? Z_NULL : std::calloc(items, size); }

void deflateFree(voidpf, voidpf address) { std::free(address); }

// Raw deflate (window bits -15) of `in` into `out`; false when zlib fails.
bool deflateRaw(const QByteArray& in, QByteArray& out)
{
    z_stream stream{};
    stream.zalloc = deflateAlloc;
    stream.zfree = deflateFree;
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form zip
    // entries hold.
    int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc == Z_OK) {
        const uLong bound = deflateBound(&stream, uLong(in.size()));
        try {
            // The output buffer is sized by deflateBound, so one Z_FINISH call can finish the
            // stream. The size is capped to fit QByteArray's int size. If resize throws bad_alloc,
            // that is handled like Z_MEM_ERROR.
            out.resize(int(qMin<uLong>(bound, std::numeric_limits<int>::max() - 64)));
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
            stream.avail_in = uInt(in.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            rc = deflate(&stream, Z_FINISH);
        } catch (const std::bad_alloc&) {
            rc = Z_MEM_ERROR;
        }
        // deflateEnd frees the stream after every successful init. Success needs both Z_STREAM_END
        // and a clean end; the output then shrinks to the bytes produced.
        const int endRc = deflateEnd(&stream);
        if (rc == Z_STREAM_END && endRc == Z_OK) {
            out.resize(int(stream.total_out));
            return true;
        }
    }
    if (rc == Z_MEM_ERROR) {
        qWarning("QZip: Z_MEM_ERROR: Not enough memory to compress file, storing it uncompressed");
    } else {
        qWarning("QZip: deflate failed (%d), storing the file uncompressed", rc);
    }
    // On failure the output is cleared, and WriteData stores the original data.
    out.clear();
    return false;
}

// Ends an inflate stream when the scope ends.
struct SInflateStream {
    z_stream stream{};
    bool started = false;
    // started is set only after inflateInit2 succeeds, so inflateEnd never runs on a stream that
    // was not initialised.
    ~SInflateStream()
    {
        if (started) {
            inflateEnd(&stream);
        }
    }
};

// Raw inflate of `in`; the output must be exactly `expected` bytes and never grows past them.
bool inflateRaw(const QByteArray& in, qint64 expected, QByteArray& out)
{
    // The check comes before any allocation, so a huge declared size costs nothing.
    if (expected > kMaxEntrySize) {
        qWarning("QZip: entry is too large to extract into memory");
        return false;
    }
    SInflateStream s;
    s.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    s.stream.avail_in = uInt(in.size());
    if (inflateInit2(&s.stream, -MAX_WBITS) != Z_OK) {
        qWarning("QZip: Z_MEM_ERROR: Not enough memory");
        return false;
    }
    s.started = true;
    // For expected = 10 the buffer can reach 11 bytes; an 11th byte of output makes total_out
    // exceed 10 and the entry is refused.
    const qint64 limit = expected + 1; // one byte of room shows data past the declared size
    out.resize(int(qMin<qint64>(limit, kInitialInflateBuffer)));
    for (;;) {
        // Recomputed on each pass because resize may move the buffer.
        s.stream.next_out = reinterpret_cast<Bytef*>(out.data()) + s.stream.total_out;
        s.stream.avail_out = uInt(out.size() - int(s.stream.total_out));
        const int rc = inflate(&s.stream, Z_FINISH);
        if (qint64(s.stream.total_out) > expected) {
            qWarning("QZip: entry inflates past its declared size, refused");
            return false;
        }
        if (rc == Z_STREAM_END) {
            break;
        }
        if (rc == Z_MEM_ERROR) {
            qWarning("QZip: Z_MEM_ERROR: Not enough memory");
            return false;
        }
        // Z_BUF_ERROR with room still left in the output means the input ran out before the stream
        // ended, i.e. the data is truncated. A full buffer leads on to growth; once the buffer is
        // at the limit, a full buffer means total_out exceeds expected and the entry was already
        // refused.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || s.stream.avail_out != 0) {
            qWarning("QZip: Z_DATA_ERROR: Input data is corrupted");
            return false;
        }
        // Doubles the buffer, capped at expected + 1: 64K, 128K, and so on up to the limit.
        out.resize(int(qMin<qint64>(limit, qint64(out.size()) * 2)));
    }
    // The stream ended before producing the declared size.
    if (qint64(s.stream.total_out) != expected) {
        qWarning("QZip: entry is shorter than its declared size");
        return false;
    }
    out.resize(int(expected));
    return true;
}

bool decodeEntry(quint16 method, const QByteArray& raw, quint32 expected, QByteArray& data)
{
    if (method == kMethodStored) {
        // A stored entry must hold exactly the declared uncompressed size.
        if (raw.size() != qint64(expected)) {
            qWarning("QZip: stored entry sizes disagree");
            return false;
        }
        data = raw;
        return true;
    }
    if (method == kMethodDeflated) {
        return inflateRaw(raw, expected, data);
    }
    // Only stored (0) and deflated (8) entries are decoded.
    qWarning("QZip: Unsupported compression method %d is needed to extract the data.", method);
    return false;
}

// Standard zlib CRC-32, seeded by crc32(0, Z_NULL, 0).
quint32 crc32Of(const QByteArray& data) { return quint32(crc32(crc32(0L, Z_NULL, 0), bytes(data), uInt(data.size()))); }

bool isAbsolute(const QString& name)
{
    // Matches a leading "/" and drive forms such as "C:". Callers pass names whose backslashes are
    // already slashes, so "\x" counts as absolute too.
    return name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter());
}

} // namespace

namespace zip_testing {

void SetDeflateOutOfMemory(bool fail) { g_deflateOutOfMemory = fail; }
bool DeflateOutOfMemory() { return g_deflateOutOfMemory; }

} // namespace zip_testing

QZipIOHandler::LocalFileHeader QZipIOHandler::CentralFileHeader::toLocalHeader() const
{
    LocalFileHeader local;
    put32(local.signature, kLocalHeaderSignature);
    // Copies 26 bytes from version_needed (central offset 6) to local offset 4. This relies on
    // version_needed through extra_field_length appearing in the same order in both headers.
    std::memcpy(local.version_needed, version_needed, sizeof(LocalFileHeader) - sizeof(local.signature));
    return local;
}

QZipIOHandler::QZipIOHandler(QIODevice* device) : m_Device(device) {}

// ---- write side ----

bool QZipIOHandler::ensureOpenForWriting() { return m_Device->isOpen() || m_Device->open(QIODevice::WriteOnly); }

int QZipIOHandler::WriteFile(const QString& name, const QByteArray& data, QFile::Permissions permissions, bool compress,
                             FileHeader& header)
{
    return WriteData(name, entryMode(permissions, kTypeFile), data, compress, header);
}

int QZipIOHandler::WriteDirectory(const QString& name, QFile::Permissions permissions, FileHeader& header)
{
    // A trailing "/" is what marks a directory entry; a name that already has one is kept as is.
    const QString dirName = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    return WriteData(dirName, entryMode(permissions, kTypeDirectory), QByteArray(), false, header);
}

int QZipIOHandler::WriteSymLink(const QString& name, const QString& destination, QFile::Permissions permissions,
                                FileHeader& header)
{
    // The link target becomes the entry's data, encoded by QFile::encodeName and never compressed.
    return WriteData(name, entryMode(permissions, kTypeSymLink), QFile::encodeName(destination), false, header);
}

int QZipIOHandler::WriteData(const QString& name, quint32 mode, const QByteArray& data, bool compress,
                             FileHeader& header)
{
    if (!ensureOpenForWriting()) {
        return OpenFailed;
    }
    // The local header's offset is taken before writing; the central header needs it later.
    const qint64 offset = m_Device->pos();
    const QByteArray fileName = encodeName(name);
    QByteArray written;
    // Compression happens only when both requested and successful; otherwise the original bytes
    // are stored.
    const bool deflated = compress && deflateRaw(data, written);
    if (!deflated) {
        written = data;
    }
    // The whole entry must end at or before kMaxOffset, so that every later offset still fits in
    // 32 bits.
    if (offset + qint64(sizeof(LocalFileHeader)) + fileName.size() + written.size() > kMaxOffset) {
        qWarning("QZip: the archive would pass 4 GiB, entry refused");
        return FormatError;
    }

    // Zeroes the extra field, the comment and every header field not set below.
    header = FileHeader{};
    CentralFileHeader& h = header.h;
    put32(h.signature, kCentralHeaderSignature);
    put16(h.version_made, kVersionMadeByUnix);
    put16(h.version_needed, kVersionNeeded);
    put16(h.general_purpose_bits, kUtf8NameFlag);
    put16(h.compression_method, deflated ? kMethodDeflated : kMethodStored);
    // Stamps the time of writing, not the source file's modification time.
    putDosDateTime(h.last_mod_file, QDateTime::currentDateTime());
    // The CRC and uncompressed size are both taken from the original data, whichever way it is
    // stored.
    put32(h.crc_32, crc32Of(data));
    put32(h.compressed_size, quint32(written.size()));
    put32(h.uncompressed_size, quint32(data.size()));
    put16(h.file_name_length, quint16(fileName.size()));
    // The Unix mode goes into the upper 16 bits; the lower, DOS half stays zero.
    put32(h.external_file_attributes, mode << 16);
    put32(h.offset_local_header, quint32(offset));
    header.file_name = fileName;

    const LocalFileHeader local = h.toLocalHeader();
    // The local header, name and data are written in order; a short write anywhere gives
    // WriteFailed, and bytes already written stay on the device.
    const bool ok = m_Device->write(reinterpret_cast<const char*>(&local), sizeof local) == qint64(sizeof local) &&
                    m_Device->write(fileName) == fileName.size() && m_Device->write(written) == written.size();
    return ok ? NoError : WriteFailed;
}

int QZipIOHandler::WriteEndOfDirectory(const QList<FileHeader>& headers)
{
    // A device opened only by WriteData is still closed when no entry was written, so no end
    // record is written and no bytes result.
    if (!m_Device->isOpen()) {
        m_Device->close();
        return OpenFailed;
    }
    // The directory starts right after the last entry's data.
    const qint64 start = m_Device->pos();
    qint64 directorySize = 0;
    for (const FileHeader& header : headers) {
        directorySize +=
            qint64(sizeof header.h) + header.file_name.size() + header.extra_field.size() + header.file_comment.size();
    }
    // Checked before any byte is written, so a refused directory adds nothing.
    if (start > kMaxOffset || directorySize > kMaxOffset || headers.size() > kMaxEntries) {
        qWarning("QZip: the central directory would pass the limits of the format, not written");
        return FormatError;
    }
    bool ok = true;
    for (const FileHeader& header : headers) {
        ok =
            ok && m_Device->write(reinterpret_cast<const char*>(&header.h), sizeof header.h) == qint64(sizeof header.h);
        ok = ok && m_Device->write(header.file_name) == header.file_name.size();
        ok = ok && m_Device->write(header.extra_field) == header.extra_field.size();
        ok = ok && m_Device->write(header.file_comment) == header.file_comment.size();
    }
    const qint64 end = m_Device->pos();
    uchar record[kEndRecordSize] = {};
    put32(record, kEndRecordSignature);
    // The entry counts for this disk and in total are the same. Disk numbers and the comment
    // length stay zero from the initialiser.
    put16(record + 8, quint16(headers.size()));
    put16(record + 10, quint16(headers.size()));
    // The directory's size is measured from positions rather than from the sum computed above.
    put32(record + 12, quint32(end - start));
    put32(record + 16, quint32(start));
    ok = ok && m_Device->write(reinterpret_cast<const char*>(record), kEndRecordSize) == kEndRecordSize;
    return ok ? NoError : WriteFailed;
}

void QZipIOHandler::close() { m_Device->close(); }

bool QZipIOHandler::isWritable() const { return m_Device->isWritable(); }

bool QZipIOHandler::exists() const
{
    // Devices other than QFile always count as existing.
    const QFile* file = qobject_cast<const QFile*>(m_Device);
    return file == nullptr || file->exists();
}

// ---- read side ----

int QZipIOHandler::ReadHeaders()
{
    // Cleared first, so any failure below leaves an empty index.
    m_FileHeaders.clear();
    if (!m_Device->isOpen() && !m_Device->open(QIODevice::ReadOnly)) {
        return OpenFailed;
    }
    if (!m_Device->isReadable()) {
        return NotReadable;
    }
    // Reading needs seeks to the tail and to each entry, which a sequential device cannot do.
    if (m_Device->isSequential()) {
        qWarning("QZip: a zip archive cannot be indexed on a sequential device");
        return FormatError;
    }
    uchar signature[4];
    // The archive must begin with a local header, so archives with bytes placed before the first
    // entry are refused.
    if (!m_Device->seek(0) || m_Device->read(reinterpret_cast<char*>(signature), 4) != 4 ||
        get32(signature) != kLocalHeaderSignature) {
        qWarning("QZip: not a zip file!");
        return FormatError;
    }
    QByteArray record;
    qint64 recordPos = 0;
    if (!readEndRecord(record, recordPos)) {
        return FormatError;
    }
    // Takes the total entry count (offset 10) and the directory size and start (offsets 12 and
    // 16).
    const int count = get16(bytes(record) + 10);
    const qint64 directorySize = get32(bytes(record) + 12);
    const qint64 directoryStart = get32(bytes(record) + 16);
    // The directory must end before the end record, and count fixed headers must fit in it: 3
    // entries need at least 138 bytes.
    if (directoryStart + directorySize > recordPos ||
        qint64(count) * qint64(sizeof(CentralFileHeader)) > directorySize) {
        qWarning("QZip: the central directory does not fit in the archive");
        return FormatError;
    }
    // Returns NoError even when readCentralDirectory stops early, so the index may hold fewer than
    // count entries.
    readCentralDirectory(directoryStart, directoryStart + directorySize, count);
    return NoError;
}

bool QZipIOHandler::readEndRecord(QByteArray& record, qint64& recordPos)
{
    const qint64 size = m_Device->size();
    // At most 22 + 65535 bytes before the end can hold the record.
    const qint64 tailStart = qMax<qint64>(0, size - kEndRecordSize - kMaxCommentLength);
    QByteArray tail;
    if (size >= kEndRecordSize && m_Device->seek(tailStart)) {
        tail = m_Device->read(size - tailStart);
    }
    int found = -1;
    // Searches backwards from the last possible start, so the match nearest the end wins.
    for (int i = tail.size() - kEndRecordSize; i >= 0 && found < 0; --i) {
        if (get32(bytes(tail) + i) == kEndRecordSignature) {
            found = i;
        }
    }
    if (found < 0) {
        qWarning("QZip: EndOfDirectory not found");
        return false;
    }
    record = tail.mid(found, kEndRecordSize);
    recordPos = tailStart + found;
    // The record plus its comment must reach exactly to the end of the file. A record at tail
    // offset 100 in a 130-byte tail needs a comment length of 8; on a mismatch no earlier match is
    // tried.
    if (tail.size() - found - kEndRecordSize != get16(bytes(record) + 20)) {
        qWarning("QZip: failed to parse zip file.");
        return false;
    }
    return true;
}

void QZipIOHandler::readCentralDirectory(qint64 start, qint64 end, int count)
{
    if (!m_Device->seek(start)) {
        qWarning("QZip: Failed to read complete header, index may be incomplete");
        return;
    }
    qint64 pos = start;
    // Reads `length` bytes of the directory into `field`; false past its end or on a short read.
    const auto readField = [&](int length, QByteArray& field) {
        if (end - pos < length) {
            return false;
        }
        field = m_Device->read(length);
        pos += field.size();
        return field.size() == length;
    };
    // Any failure stops the loop but keeps the headers read so far.
    for (int i = 0; i < count; ++i) {
        FileHeader header;
        QByteArray fixed;
        if (!readField(sizeof(CentralFileHeader), fixed)) {
            qWarning("QZip: Failed to read complete header, index may be incomplete");
            return;
        }
        std::memcpy(&header.h, fixed.constData(), sizeof(CentralFileHeader));
        if (get32(header.h.signature) != kCentralHeaderSignature) {
            qWarning("QZip: invalid header signature, index may be incomplete");
            return;
        }
        if (!readField(get16(header.h.file_name_length), header.file_name)) {
            qWarning("QZip: Failed to read filename from zip index, index may be incomplete");
            return;
        }
        if (!readField(get16(header.h.extra_field_length), header.extra_field)) {
            qWarning("QZip: Failed to read extra field in zip file, skipping file, index may be incomplete");
            return;
        }
        if (!readField(get16(header.h.file_comment_length), header.file_comment)) {
            qWarning("QZip: Failed to read read file comment, index may be incomplete");
            return;
        }
        m_FileHeaders.append(header);
    }
}

QZipIOHandler::FileHeader QZipIOHandler::GetFileHeader(int index) const
{
    if (index < 0 || index >= m_FileHeaders.size()) {
        qWarning("QZip: entry index %d is out of range", index);
        // The zeroed header's signature is 0, so readEntryData refuses it.
        return FileHeader{};
    }
    return m_FileHeaders.at(index);
}

bool QZipIOHandler::isReadable() const { return m_Device->isReadable(); }

QString QZipIOHandler::GetFilePath(const FileHeader& header) const
{
    QString name = (get16(header.h.general_purpose_bits) & kUtf8NameFlag) ? QString::fromUtf8(header.file_name)
                                                                          : QString::fromLocal8Bit(header.file_name);
    // Backslashes count as separators. Empty and "." segments are dropped, so "a//./b\c" becomes
    // "a/b/c".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    // A NUL byte, an absolute form, a ".." segment anywhere, or nothing left after cleaning all
    // give an empty string.
    if (header.file_name.contains('\0') || isAbsolute(name) || parts.contains(QStringLiteral("..")) ||
        parts.isEmpty()) {
        qWarning("QZip: entry name is empty, absolute or leaves its folder; refused");
        return QString();
    }
    return parts.join(QLatin1Char('/'));
}

quint32 QZipIOHandler::GetFileCRC(const FileHeader& header) const { return get32(header.h.crc_32); }

quint32 QZipIOHandler::GetFileSize(const FileHeader& header) const { return get32(header.h.uncompressed_size); }

QDateTime QZipIOHandler::GetFileLastModifiedTime(const FileHeader& header) const
{
    const quint16 time = get16(header.h.last_mod_file);
    const quint16 date = get16(header.h.last_mod_file + 2);
    // Reverses putDosDateTime, doubling the stored seconds. A zeroed field gives month 0, which
    // makes the date invalid.
    return QDateTime(QDate((date >> 9) + 1980, (date >> 5) & 15, date & 31),
                     QTime(time >> 11, (time >> 5) & 63, (time & 31) * 2), Qt::LocalTime);
}

void QZipIOHandler::ParseFileInfo(const FileHeader& header, bool& isDir, bool& isFile, bool& isSymLink,
                                  QFile::Permissions& permissions) const
{
    isDir = isFile = isSymLink = false;
    permissions = QFile::Permissions();
    const quint32 attributes = get32(header.h.external_file_attributes);
    // The high byte of version_made names the host system that set the attributes.
    switch (header.h.version_made[1]) {
    case 0:  // MS-DOS
    case 6:  // HPFS
    case 11: // NTFS
    case 14: // VFAT
        // DOS attribute bit 0 is read-only. 0x4444 grants read to owner, user, group and other;
        // 0x6666 adds write. Bit 0x10 marks a directory, which also gets execute (0x1111).
        permissions = QFile::Permissions((attributes & 0x01) ? 0x4444 : 0x6666);
        if (attributes & 0x10) {
            isDir = true;
            permissions |= QFile::Permissions(0x1111);
        } else {
            isFile = true;
        }
        break;
    case 3: { // UNIX
        const quint32 mode = attributes >> 16;
        const quint32 type = mode & kTypeMask;
        isDir = type == kTypeDirectory;
        isFile = type == kTypeFile;
        // Both the standard and the legacy type codes count as links.
        isSymLink = type == kTypeSymLink || type == kTypeLegacySymLink;
        permissions = permissionsFromMode(mode);
        break;
    }
    default:
        // Other hosts leave every flag false and the permissions empty.
        qWarning("QZip: Zip entry format is not supported.");
    }
}

QByteArray QZipIOHandler::ReadFile(const FileHeader& header, bool* ok)
{
    // ok stays false unless every step below succeeds.
    if (ok) {
        *ok = false;
    }
    quint16 method = 0;
    QByteArray raw;
    QByteArray data;
    // decodeEntry checks the size against the declared one; the CRC check follows.
    if (!readEntryData(header, method, raw) || !decodeEntry(method, raw, GetFileSize(header), data)) {
        return QByteArray();
    }
    if (crc32Of(data) != GetFileCRC(header)) {
        qWarning("QZip: CRC-32 mismatch, the entry is corrupted");
        return QByteArray();
    }
    if (ok) {
        *ok = true;
    }
    return data;
}

bool QZipIOHandler::readEntryData(const FileHeader& header, quint16& method, QByteArray& data)
{
    const CentralFileHeader& h = header.h;
    if (get32(h.signature) != kCentralHeaderSignature) {
        qWarning("QZip: not an entry of the archive");
        return false;
    }
    const int versionNeeded = get16(h.version_needed);
    // Version 2.0 covers stored and deflated data; anything that needs more is refused.
    if (versionNeeded >= 21) {
        qWarning("QZip: .ZIP specification version %d implementationis needed to extract the data.", versionNeeded);
        return false;
    }
    if (get16(h.general_purpose_bits) & kEncryptedFlag) {
        qWarning("QZip: Unsupported encryption method is needed to extract the data.");
        return false;
    }
    const qint64 size = m_Device->size();
    const qint64 offset = get32(h.offset_local_header);
    LocalFileHeader local;
    // The local header must lie wholly inside the device and start with its own signature.
    if (!m_Device->isReadable() || offset + qint64(sizeof local) > size || !m_Device->seek(offset) ||
        m_Device->read(reinterpret_cast<char*>(&local), sizeof local) != qint64(sizeof local) ||
        get32(local.signature) != kLocalHeaderSignature) {
        qWarning("QZip: no local header at the entry's offset");
        return false;
    }
    method = get16(local.compression_method);
    // The method comes from the local header and must agree with the central one.
    if (method != get16(h.compression_method)) {
        qWarning("QZip: local and central headers disagree on the compression method");
        return false;
    }
    // The data's start uses the local header's name and extra lengths, which may differ from the
    // central header's.
    const qint64 dataStart =
        offset + qint64(sizeof local) + get16(local.file_name_length) + get16(local.extra_field_length);
    const qint64 compressedSize = get32(h.compressed_size);
    // Caps the allocation and requires the whole compressed range to lie within the device before
    // anything is read.
    if (compressedSize > kMaxEntrySize || dataStart + compressedSize > size || !m_Device->seek(dataStart)) {
        qWarning("QZip: the entry's data lies past the end of the archive");
        return false;
    }
    data = m_Device->read(compressedSize);
    // A short read, e.g. from a device that is still growing, refuses the entry.
    if (data.size() != compressedSize) {
        qWarning("QZip: Failed to read the entry's data");
        return false;
    }
    return true;
}
