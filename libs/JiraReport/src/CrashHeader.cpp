/*
 * Builds the crash header that a filing uses: fixed application fields, the subject with a
 * platform suffix as the issue's summary, and the two attachment paths.
 */
#include "JiraReport/CrashHeader.h"

#include <QDebug>

namespace VLProjectType {
// The sender picks its second edition when a subject starts with the second of these strings, and
// the first edition otherwise.
const char* const projectMixdesk = "Error Report from Mixdesk";
const char* const projectMixdeskBrindle = "Error Report from Mixdesk Brindle";
const char* const projectMixdeskFieldcast = "Error Report from Mixdesk Fieldcast";
} // namespace VLProjectType

CrashHeader* CrashHeader::GenerateIssueName(const QString& subject, const QString& firstPath, const QString& secondPath)
{
    // Returned from new, so the caller owns the header.
    auto* header = new CrashHeader;
    header->m_ApplicationName = QStringLiteral("TestCrash");
    header->m_ApplicationVersion = QStringLiteral("1.0");
    header->m_ImageName = QStringLiteral("---");
    header->m_Subject = subject + QStringLiteral(" (MAC version)");
    // The issue name is the suffixed subject, and it becomes the summary field of the create-issue
    // form.
    header->m_IssueName = header->m_Subject;
    header->m_FirstPath = firstPath;
    header->m_SecondPath = secondPath;
    return header;
}

void CrashHeader::WriteToConsole() const
{
    qDebug("Application Name: %s\nApplication Version: %s\nImageName: %s\nSubject:%s\nUrl: %s\nZipName: %s\n",
           m_ApplicationName.toLocal8Bit().constData(), m_ApplicationVersion.toLocal8Bit().constData(),
           m_ImageName.toLocal8Bit().constData(), m_Subject.toLocal8Bit().constData(),
           m_IssueName.toLocal8Bit().constData(), m_FirstPath.toLocal8Bit().constData());
}
