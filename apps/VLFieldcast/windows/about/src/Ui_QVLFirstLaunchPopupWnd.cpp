/*
 * Builds the welcome popup on the shared frame: a title bar with the heading and a camera picture,
 * a text panel, and a button bar with the check box and OK. The text panel holds the two steps in
 * a borderless text browser with a small picture over it. That panel has no layout, so its
 * children keep the positions given here until the dialog class moves the small picture.
 */
#include "Ui_QVLFirstLaunchPopupWnd.h"

#include "AboutLinks.h"
#include "PopupParts.h"

#include <QtCore/QCoreApplication>

namespace {

// The pictures are drawn as border images of empty styled widgets, picked out by object name.
const char kExtraStyle[] = R"(
QWidget#widget_icon { border-image: url(:/res/res/UpdaterPopupWnd/camera_icon.png); }
QWidget#widget_icon2 { border-image: url(:/res/res/UpdaterPopupWnd/23x14_camera_icon.png); }
QTextBrowser { background-color: #2B2B2B; font-size: 11px; }
)";

// The nine non-breaking spaces after "icon" hold the gap that the small picture moves into, and
// the four after each line break indent the wrapped line. The whole HTML also serves as the
// translation key.
const char kText[] =
    "<html><body style=\"font-family:'Arial'; font-size:11px;\">"
    "<p style=\"margin:0;\"><span style=\"font-size:15px; color:#ffffff;\">1. Launch Fieldcast by selecting its "
    "icon&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; from the menu bar<br/>"
    "&nbsp;&nbsp;&nbsp;&nbsp;at the top of your screen.</span></p>"
    "<p style=\"margin:0;\"><span style=\"font-size:15px;\">&nbsp;</span></p>"
    "<p style=\"margin:0;\"><span style=\"font-size:15px; color:#ffffff;\">2. Use <a href=\"" VL_SWITCHER_PAGE
    "\"><span style=\"font-weight:bold; text-decoration:underline; color:#ffffff;\">Velmora Mixdesk</span></a>"
    " to pull your desktop, or any camera from this<br/>"
    "&nbsp;&nbsp;&nbsp;&nbsp;computer into your live production.</span></p>"
    "</body></html>";

} // namespace

void Ui_QVLFirstLaunchPopupWnd::setupUi(QDialog* dialog)
{
    verticalLayout = SetUpPopup(dialog, "QVLFirstLaunchPopupWnd", QSize(560, 275), QString::fromLatin1(kExtraStyle));
    widget_title = NewStyledWidget(dialog, "widget_title");
    widget_title->setMinimumWidth(63);
    widget_title->setFixedHeight(63);
    horizontalLayout = new QHBoxLayout(widget_title);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(20, 0, 11, 0);
    label = new QLabel(widget_title);
    label->setObjectName(QStringLiteral("label"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(21);
    label->setFont(titleFont);
    horizontalLayout->addWidget(label);
    widget_icon = NewStyledWidget(widget_title, "widget_icon");
    widget_icon->setFixedSize(46, 32);
    horizontalLayout->addWidget(widget_icon);
    verticalLayout->addWidget(widget_title);

    // widget_text gets no layout, so the browser and the small picture are placed by absolute
    // geometry.
    widget_text = NewStyledWidget(dialog, "widget_text");
    textBrowser = new QTextBrowser(widget_text);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setGeometry(QRect(15, 26, 508, 116));
    textBrowser->setFont(QFont(QStringLiteral("Arial")));
    textBrowser->setFrameShape(QFrame::NoFrame);
    textBrowser->setFrameShadow(QFrame::Plain);
    textBrowser->setLineWidth(0);
    textBrowser->viewport()->setAutoFillBackground(false);
    // Both scroll bars are off, so any text beyond the 116-pixel height is clipped rather than
    // scrolled.
    textBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBrowser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBrowser->setOpenExternalLinks(true);
    // Created after the browser, the small picture is stacked above it; the geometry set here is
    // only a starting place that PlaceSmallIcon may replace.
    widget_icon2 = NewStyledWidget(widget_text, "widget_icon2");
    widget_icon2->setGeometry(QRect(336, 30, 31, 22));
    widget_icon2->setFixedSize(31, 22);
    verticalLayout->addWidget(widget_text);

    widget_buttons = NewStyledWidget(dialog, "widget_buttons");
    widget_buttons->setFixedHeight(72);
    horizontalLayout_3 = new QHBoxLayout(widget_buttons);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(22, -1, 26, -1);
    checkBox = new QCheckBox(widget_buttons);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    QFont checkFont(QStringLiteral("Arial"));
    // Weight 50 is Qt 5's normal weight.
    checkFont.setWeight(50);
    checkBox->setFont(checkFont);
    horizontalLayout_3->addWidget(checkBox);
    // The expanding spacer pushes OK to the right edge of the button bar.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btn_ok = NewOkButton(widget_buttons);
    horizontalLayout_3->addWidget(btn_ok);
    verticalLayout->addWidget(widget_buttons);

    retranslateUi(dialog);
    // The dialog class wires OK, and it reads the check box when OK is clicked.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLFirstLaunchPopupWnd::retranslateUi(QDialog* dialog)
{
    const char* context = "QVLFirstLaunchPopupWnd";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Dialog"));
    label->setText(QCoreApplication::translate(context, "Welcome to Velmora Mixdesk Fieldcast"));
    textBrowser->setHtml(QCoreApplication::translate(context, kText));
    // The leading spaces pad the label text away from the 20-pixel indicator.
    checkBox->setText(QCoreApplication::translate(context, "   Don't show this message again"));
    btn_ok->setText(QCoreApplication::translate(context, "OK"));
}
