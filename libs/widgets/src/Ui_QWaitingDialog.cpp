/*
 * Builds the waiting dialog on a caller's QDialog: a fixed 600 x 185, application-modal window
 * styled by one sheet keyed to object names. It has a 74-px title bar holding the caption and the
 * button, above a body that centres a 30-px progress bar and a row of two labels. setupUi sets up
 * the dialog and its zero-margin outer column, then calls setupTitleBar and then setupBody. That
 * order puts the title bar on top, since each helper appends its widget to verticalLayout, which
 * must already exist.
 */
#include "Ui_QWaitingDialog.h"

#include <QtWidgets/QSpacerItem>

namespace {
// Rules select by the object names the setup code assigns. The dialog's border image keeps a 75-px
// top slice and 3-px slices on the other sides, and the 74-px title bar fits inside that top band.
const char* const kStyleSheet = R"(
QDialog#QWaitingDialog {
  background: transparent;
  border-image: url(:res/res/waitingwnd/WaitingDialogBg.png) 75 3 3 3 stretch stretch;
  border-width: 75px 3px 3px 3px;
}
QWidget#widget, QWidget#widget_2 { background: transparent; }
QLabel { color: #ffffff; background: transparent; }
QLabel#lbl_message, QLabel#lbl_progress { font-size: 11px; font-family: "Arial"; color: #cdcdcd; }
QProgressBar { border: 2px solid black; background: #191919; }
QProgressBar::chunk { background: #4185BE; }
QPushButton#btn_close {
  border-image: url(:/res/res/button/gray/btn_up.png) 4 4 4 4 stretch stretch;
  border-width: 4px; font-size: 11px; font-family: "Arial"; font-weight: bold; color: #bfbfbf;
  padding: 5px 11px 5px 11px;
}
QPushButton#btn_close:hover { border-image: url(:/res/res/button/gray/btn_over.png) 4 4 4 4 stretch stretch; }
QPushButton#btn_close:pressed { border-image: url(:/res/res/button/gray/btn_down.png) 4 4 4 4 stretch stretch; }
)";
} // namespace

void Ui_QWaitingDialog::setupUi(QDialog* dialog)
{
    // Keeps a name the caller already gave; the sheet's QDialog#QWaitingDialog rule, and with it
    // the background image, then matches only if that name is QWaitingDialog.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QWaitingDialog"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setEnabled(true);
    // Equal minimum and maximum sizes pin the dialog at 600 x 185, so neither the user nor the
    // layout can resize it.
    dialog->resize(600, 185);
    dialog->setMinimumSize(QSize(600, 185));
    dialog->setMaximumSize(QSize(600, 185));
    dialog->setStyleSheet(QString::fromLatin1(kStyleSheet));
    dialog->setWindowTitle(QStringLiteral("Velmora Mixdesk"));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // No spacing or margins, so the title bar and body meet edge to edge and only the sheet's
    // border frames them.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    setupTitleBar(dialog);
    setupBody(dialog);
}

void Ui_QWaitingDialog::setupTitleBar(QDialog* dialog)
{
    widget = new QWidget(dialog);
    widget->setObjectName(QStringLiteral("widget"));
    // Fixed at 74 px high; the body widget takes whatever height remains of the 185.
    widget->setMinimumHeight(74);
    widget->setMaximumHeight(74);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // 32 px of inset on the left and 22 px on the right keep the title and button clear of the
    // border's sides.
    horizontalLayout->setContentsMargins(32, 0, 22, 0);
    title = new QLabel(widget);
    title->setObjectName(QStringLiteral("title"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16); // the form's 16 pt at 72 dpi
    font.setWeight(QFont::Normal);
    title->setFont(font);
    title->setText(QStringLiteral("VL Mixdesk"));
    horizontalLayout->addWidget(title);
    btn_close = new QPushButton(widget);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    // The Fixed policy holds the button at its size hint, leaving all spare width to the title
    // label.
    btn_close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btn_close->setText(QStringLiteral("CANCEL"));
    horizontalLayout->addWidget(btn_close);
    verticalLayout->addWidget(widget);
}

void Ui_QWaitingDialog::setupBody(QDialog* dialog)
{
    widget_2 = new QWidget(dialog);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    verticalLayout_2 = new QVBoxLayout(widget_2);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(30, 0, 30, 0);
    // This spacer and the one after the message row both expand, so they split the spare height
    // evenly and the bar and labels sit vertically centred.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    progressBar = new QProgressBar(widget_2);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // Equal minimum and maximum pin the bar at 30 px tall.
    progressBar->setMinimumHeight(30);
    progressBar->setMaximumHeight(30);
    progressBar->setValue(0);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setTextVisible(false);
    verticalLayout_2->addWidget(progressBar);
    // Created without a parent; addLayout below makes it a child of verticalLayout_2.
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(0);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    lbl_message = new QLabel(widget_2);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    lbl_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    lbl_message->setFont(font);
    horizontalLayout_2->addWidget(lbl_message);
    lbl_progress = new QLabel(widget_2);
    lbl_progress->setObjectName(QStringLiteral("lbl_progress"));
    horizontalLayout_2->addWidget(lbl_progress);
    // The trailing expanding spacer keeps the two labels packed to the left instead of spreading
    // them across the row.
    horizontalLayout_2->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout_2);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addWidget(widget_2);
}
