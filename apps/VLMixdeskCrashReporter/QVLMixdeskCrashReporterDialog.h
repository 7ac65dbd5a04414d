#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

#include "ui_QVLMixdeskCrashReporterDialog.h"

// The crash reporter's one window: takes comments and an e-mail address and files the crash
// archive as an issue, or gives up.
class QVLMixdeskCrashReporterDialog : public QDialog {
    Q_OBJECT
public:
    explicit QVLMixdeskCrashReporterDialog(QWidget* parent = nullptr);

    // Positions 1 to 4 of the command line: identification, description, archive, second attachment.
    void setArguments(const QStringList& arguments);
    void setDescription(const QString& description);
    static QString makeTextBlockForCrashReport(const QString& email, const QString& comments,
                                               const QString& description);
    void setMixdeskRestartEnable(const QString& name, const QString& path);
    void loadSupportPIN();
    void test();
    void UpdateSize();

    QSize sizeHint() const override;

private slots:
    void on_pushButtonSend_clicked();
    void on_pushButtonCancel_clicked();

private:
    void RestartMixdesk();

    QString m_Identification;
    QString m_Description;
    QString m_ArchivePath;
    QString m_SecondPath;
    QString m_SupportPin;
    QString m_RestartPath;
    bool m_RestartEnabled = false;
    Ui_QVLMixdeskCrashReporterDialog m_Ui;
};
