/*
 * Runs the welcome popup. It builds the form as a frameless tool window and moves the small camera
 * picture into the gap in the text each time the popup is shown. On OK it records the check box,
 * then closes.
 */
#include "about/QVLFirstLaunchPopupWnd.h"

#include "Ui_QVLFirstLaunchPopupWnd.h"
#include "about/AboutResources.h"

#include <QtGui/QTextCursor>

QVLFirstLaunchPopupWnd::QVLFirstLaunchPopupWnd(QWidget* parent) : QDialog(parent), m_Ui(new Ui_QVLFirstLaunchPopupWnd)
{
    InitAboutResources();
    m_Ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    connect(m_Ui->btn_ok, SIGNAL(clicked()), this, SLOT(OnOKClick()));
}

QVLFirstLaunchPopupWnd::~QVLFirstLaunchPopupWnd() { delete m_Ui; }

void QVLFirstLaunchPopupWnd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    PlaceSmallIcon();
}

// The small camera goes into the gap that the text's first line leaves after "icon", wherever
// this system's font puts it.
void QVLFirstLaunchPopupWnd::PlaceSmallIcon()
{
    QTextBrowser* text = m_Ui->textBrowser;
    // If "icon" is missing, for example in a translated text, indexOf gives -1, gap becomes 3 and
    // nothing moves.
    const int gap = text->document()->toPlainText().indexOf(QStringLiteral("icon")) + 4;
    if (gap < 4)
        return;
    QTextCursor start(text->document());
    start.setPosition(gap);
    QTextCursor end(text->document());
    end.setPosition(gap + 9);
    const QRect first = text->cursorRect(start);
    const QRect last = text->cursorRect(end);
    // If the nine spaces after "icon" wrap onto the next line, the picture keeps its place from
    // setupUi.
    if (first.top() != last.top())
        return;
    const QSize icon = m_Ui->widget_icon2->size();
    const QPoint centre =
        text->viewport()->mapTo(m_Ui->widget_text, QPoint((first.left() + last.left()) / 2, first.center().y()));
    m_Ui->widget_icon2->move(centre.x() - icon.width() / 2, centre.y() - icon.height() / 2);
}

void QVLFirstLaunchPopupWnd::OnOKClick()
{
    m_DontShowAgain = m_Ui->checkBox->isChecked();
    close();
}
