#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Helpers of the zip library tests: the outside oracles (Python's zipfile, unzip), warning
// capture and byte patching of archives.
namespace zip_test {

// Python's zipfile read of the archive: {"testzip", "comment", "entries": [...]} (see zip_oracle.py).
QJsonObject ReadWithPython(const QString& archive);
// Python's zipfile writes an archive of `kind`; returns the entries it wrote.
QJsonArray WriteWithPython(const QString& kind, const QString& archive);
// Exit code of `unzip -t` on the archive.
int UnzipTest(const QString& archive);

QString WriteTempFile(const QString& dir, const QString& name, const QByteArray& data);
QByteArray Sha256Hex(const QByteArray& data);
// Bytes that deflate cannot shrink, the same on every run.
QByteArray IncompressibleBytes(int size);

quint16 Get16(const QByteArray& a, int offset);
quint32 Get32(const QByteArray& a, int offset);
void Put16(QByteArray& a, int offset, quint16 value);
void Put32(QByteArray& a, int offset, quint32 value);
// Offsets of the end record and of the n-th central header of an archive.
int EndRecordOffset(const QByteArray& archive);
int CentralHeaderOffset(const QByteArray& archive, int index);

// Collects the Qt warnings logged while it exists.
class CWarningCollector {
public:
    CWarningCollector();
    ~CWarningCollector();
    CWarningCollector(const CWarningCollector&) = delete;
    CWarningCollector& operator=(const CWarningCollector&) = delete;

    bool contains(const QString& text) const;
    const QStringList& messages() const { return m_messages; }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList m_messages;
    QtMessageHandler m_previous;
};

} // namespace zip_test
