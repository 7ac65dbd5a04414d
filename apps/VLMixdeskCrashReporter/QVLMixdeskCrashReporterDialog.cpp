/*
 * Runs the crash reporter's dialog. The constructor hides the status, error, support and restart
 * widgets and fixes the button row's height. setArguments stores the identification, the
 * description and two attachment paths. Send builds a subject and a text block and hands both with
 * the paths to QVLJiraReport::send; on success it restarts the program if that is enabled and
 * ticked, then ends the application. On failure it shows the error and brings the buttons back.
 * sizeHint keeps the current width and fits only the height, so each adjustSize after a show or
 * hide changes the dialog's height alone.
 */
#include "QVLMixdeskCrashReporterDialog.h"

#include <QCoreApplication>
#include <QProcess>

#include "JiraReport/QVLJiraReport.h"

// The form's pictures live in this static library.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Uses the layout's height-for-width when it has one; otherwise, and for a widget without a
// layout, uses the widget's size hint height.
int HeightAtWidth(const QWidget* widget, int width)
{
    const QLayout* layout = widget->layout();
    return layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : widget->sizeHint().height();
}

} // namespace

QVLMixdeskCrashReporterDialog::QVLMixdeskCrashReporterDialog(QWidget* parent) : QDialog(parent)
{
    // The resources must be registered before setupUi, or the form's pictures would not be found
    // while its widgets are built.
    InitResources();
    m_Ui.setupUi(this);
    // setWindowFlags replaces the whole flag set with this one hint.
    setWindowFlags(Qt::WindowStaysOnTopHint);
    m_Ui.label_status->setText(QStringLiteral("Sending Report..."));
    m_Ui.label_status->hide();
    m_Ui.label_error->hide();
    m_Ui.widget_support_info->hide();
    m_Ui.checkBoxRestart->hide();
    // The button row grows with its buttons, so that they are not cut.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_Ui.pushButtonSend), static_cast<QWidget*>(m_Ui.pushButtonCancel), m_Ui.widget}) {
        // Equal minimum and maximum pin each of the three widgets at 34 pixels.
        widget->setMinimumHeight(34);
        widget->setMaximumHeight(34);
    }
    // Fits the dialog to what is still visible after the hides above.
    adjustSize();
}

void QVLMixdeskCrashReporterDialog::setArguments(const QStringList& arguments)
{
    // Missing positions give an empty string, so fewer than four arguments are accepted; positions
    // beyond 3 are never read.
    const auto at = [&arguments](int i) { return i < arguments.size() ? arguments[i] : QString(); };
    m_Identification = at(0);
    // Only the description goes through the "EMPTY" rule; the identification and both paths are
    // kept as given, even when they read "EMPTY".
    setDescription(at(1));
    m_ArchivePath = at(2);
    m_SecondPath = at(3);
}

void QVLMixdeskCrashReporterDialog::setDescription(const QString& description)
{
    // The match is exact and case-sensitive, so "empty" and "EMPTY " are kept as they are.
    m_Description = description == QLatin1String("EMPTY") ? QString() : description;
}

QString QVLMixdeskCrashReporterDialog::makeTextBlockForCrashReport(const QString& email, const QString& comments,
                                                                   const QString& description)
{
    return QStringLiteral("MAIL: ") + email + QStringLiteral(". \nDESC: ") + description +
           QStringLiteral("CrashServer: ") + QStringLiteral("User: %1").arg(QVLJiraReport::GetUserId()) +
           QStringLiteral(". \nMESSAGE: ") + comments;
}

QSize QVLMixdeskCrashReporterDialog::sizeHint() const
{
    // The height is measured at the dialog's present width and the width is returned unchanged, so
    // the width the dialog starts with is kept.
    int height = HeightAtWidth(m_Ui.widget_main, width());
    if (m_Ui.widget_support_info->isVisible())
        height += HeightAtWidth(m_Ui.widget_support_info, width());
    return QSize(width(), height);
}

void QVLMixdeskCrashReporterDialog::on_pushButtonSend_clicked()
{
    // Hiding both buttons stops a second click while sending. The send call returns only when it
    // is done, so processEvents lets the status text paint first.
    m_Ui.label_status->show();
    m_Ui.label_error->hide();
    m_Ui.pushButtonSend->hide();
    m_Ui.pushButtonCancel->hide();
    adjustSize();
    QCoreApplication::processEvents();

    const QString subject = QStringLiteral("Error Report from Mixdesk ") + m_Identification;
    const QString text =
        makeTextBlockForCrashReport(m_Ui.lineEdit->text(), m_Ui.textEdit->document()->toPlainText(), m_Description);
    const bool sent = QVLJiraReport::send(subject, text, m_ArchivePath, m_SecondPath);
    m_Ui.label_status->hide();
    if (sent) {
        // exit(0) ends the event loop only after this slot returns.
        RestartMixdesk();
        QCoreApplication::exit(0);
        return;
    }
    // The e-mail and the comments are left untouched, so the user can retry or cancel.
    m_Ui.label_error->show();
    m_Ui.pushButtonSend->show();
    m_Ui.pushButtonCancel->show();
    adjustSize();
}

void QVLMixdeskCrashReporterDialog::on_pushButtonCancel_clicked()
{
    RestartMixdesk();
    QCoreApplication::exit(0);
}

void QVLMixdeskCrashReporterDialog::RestartMixdesk()
{
    // Restarts only after setMixdeskRestartEnable has been called and only while the box is
    // ticked. startDetached lets the new process outlive this one.
    if (m_RestartEnabled && m_Ui.checkBoxRestart->isChecked())
        QProcess::startDetached(m_RestartPath, QStringList());
}

void QVLMixdeskCrashReporterDialog::setMixdeskRestartEnable(const QString& name, const QString& path)
{
    m_RestartEnabled = true;
    m_RestartPath = path;
    m_Ui.checkBoxRestart->setText(QStringLiteral("Restart %1").arg(name));
    m_Ui.checkBoxRestart->show();
}

void QVLMixdeskCrashReporterDialog::loadSupportPIN()
{
    m_SupportPin = QVLJiraReport::GetUserPin();
    if (m_SupportPin.isEmpty()) {
        m_Ui.widget_support_info->hide();
    } else {
        m_Ui.label_support->setText(QStringLiteral("Need help right away? Call our support line and give the support "
                                                   "PIN <b>%1</b> to the engineer who answers.")
                                        .arg(m_SupportPin.toHtmlEscaped()));
        m_Ui.widget_support_info->show();
    }
    adjustSize();
}

void QVLMixdeskCrashReporterDialog::test()
{
    // Shows what setArguments stored. The second path is not included.
    m_Ui.textEdit->setPlainText(QStringLiteral("test:\n") + m_Identification + '\n' + m_Description + '\n' +
                                m_ArchivePath);
}

void QVLMixdeskCrashReporterDialog::UpdateSize() { adjustSize(); }
