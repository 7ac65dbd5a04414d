#pragma once

#include <QMap>
#include <QString>

// The edition subject texts; a subject that starts with the Brindle text files to that edition.
namespace VLProjectType {
extern const char* const projectMixdesk;
extern const char* const projectMixdeskBrindle;
extern const char* const projectMixdeskFieldcast;
} // namespace VLProjectType

// One crash report on its way to the issue filing: subject, issue name and attachment paths.
class CrashHeader {
public:
    CrashHeader() = default;

    // A new descriptor, owned by the caller, for the subject and the two attachment paths.
    static CrashHeader* GenerateIssueName(const QString& subject, const QString& firstPath, const QString& secondPath);

    void WriteToConsole() const;
    bool ReadFileList() { return true; }

    QString m_ApplicationName;
    QString m_ApplicationVersion;
    QString m_ImageName;
    QString m_Subject;
    QString m_Url;
    QString m_IssueName;
    QString m_FirstPath;
    QString m_SecondPath;
    QMap<QString, QString> m_Files;
};
