/*
 * Implements the zip test helpers: shell runs of a Python zipfile oracle and of unzip, temporary
 * files, hashes, fixed pseudo-random bytes, little-endian patching of archive bytes and capture of
 * Qt log messages. Commands run through popen under a 60-second timeout with standard error merged
 * into the captured output, and a failed oracle run throws carrying that output. CWarningCollector
 * installs a process-wide message handler that appends to the collector built last and restores
 * the previous handler on destruction.
 */
#include "ZipTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QtEndian>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace zip_test {
namespace {

// The one collector that receives messages: the most recently constructed, until its destructor
// clears it.
CWarningCollector* g_collector = nullptr;

// Single quotes keep a path with spaces as one shell word.
QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// Runs a shell command bounded to 60 s; returns its exit code and standard output.
int runCommand(const QString& command, QByteArray& output)
{
    // Standard error is merged into the pipe so a failing command's message lands in output.
    const QByteArray line = ("timeout 60 " + command + " 2>&1").toLocal8Bit();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.constData(), "r"), pclose);
    if (!pipe) {
        throw std::runtime_error("popen failed");
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0) {
        output.append(chunk, int(n));
    }
    // release hands the stream to this pclose, so the unique_ptr does not close it a second time;
    // pclose returns the child's wait status.
    const int status = pclose(pipe.release());
    // A command ended by a signal yields -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QJsonObject runOracle(const QString& arguments)
{
    QByteArray output;
    // ZIP_TEST_DIR must be defined at build time as a string literal naming the directory that
    // holds zip_oracle.py.
    const int rc =
        runCommand("python3 " + quoted(QStringLiteral(ZIP_TEST_DIR "/zip_oracle.py")) + " " + arguments, output);
    const QJsonDocument doc = QJsonDocument::fromJson(output);
    if (rc != 0 || !doc.isObject()) {
        throw std::runtime_error("zip oracle failed: " + output.toStdString());
    }
    return doc.object();
}

} // namespace

QJsonObject ReadWithPython(const QString& archive) { return runOracle("read " + quoted(archive)); }

QJsonArray WriteWithPython(const QString& kind, const QString& archive)
{
    return runOracle("write " + kind + " " + quoted(archive)).value("entries").toArray();
}

int UnzipTest(const QString& archive)
{
    QByteArray output;
    return runCommand("unzip -t " + quoted(archive), output);
}

QString WriteTempFile(const QString& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    return path;
}

QByteArray Sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray IncompressibleBytes(int size)
{
    // The fixed seed gives the same bytes on every run, so failures reproduce.
    std::mt19937 generator(12345);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        c = char(generator() & 0xff);
    }
    return data;
}

quint16 Get16(const QByteArray& a, int offset) { return qFromLittleEndian<quint16>(a.constData() + offset); }
quint32 Get32(const QByteArray& a, int offset) { return qFromLittleEndian<quint32>(a.constData() + offset); }
void Put16(QByteArray& a, int offset, quint16 value) { qToLittleEndian<quint16>(value, a.data() + offset); }
void Put32(QByteArray& a, int offset, quint32 value) { qToLittleEndian<quint32>(value, a.data() + offset); }

// Last occurrence of the end-record signature, or -1 when there is none.
int EndRecordOffset(const QByteArray& archive) { return archive.lastIndexOf(QByteArray("PK\x05\x06", 4)); }

int CentralHeaderOffset(const QByteArray& archive, int index)
{
    // The directory starts at the offset stored 16 bytes into the end record. Each central header
    // is 46 fixed bytes plus name, extra field and comment, with lengths at +28, +30 and +32; a
    // first header with a 5-byte name and neither extra nor comment puts the second 51 bytes
    // later.
    int offset = int(Get32(archive, EndRecordOffset(archive) + 16));
    for (int i = 0; i < index; ++i) {
        offset += 46 + Get16(archive, offset + 28) + Get16(archive, offset + 30) + Get16(archive, offset + 32);
    }
    return offset;
}

CWarningCollector::CWarningCollector() : m_previous(qInstallMessageHandler(handler)) { g_collector = this; }

CWarningCollector::~CWarningCollector()
{
    g_collector = nullptr;
    qInstallMessageHandler(m_previous);
}

bool CWarningCollector::contains(const QString& text) const
{
    for (const QString& message : m_messages) {
        if (message.contains(text)) {
            return true;
        }
    }
    return false;
}

// Messages are not forwarded to the previous handler, so they stay off the console while
// collected; with no collector set, a message is dropped.
void CWarningCollector::handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_collector != nullptr) {
        g_collector->m_messages.append(message);
    }
}

} // namespace zip_test
