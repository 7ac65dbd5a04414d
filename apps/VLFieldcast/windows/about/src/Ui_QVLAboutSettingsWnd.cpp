/*
 * Builds the about box's widgets by hand: a single-column grid holding the name, the version, the
 * visit button, a heading and a scroll area with the notices, with OK at the bottom. setupUi
 * creates and places everything, then calls retranslateUi to fill in the texts. OK accepts the
 * dialog; the dialog class wires the visit button.
 */
#include "Ui_QVLAboutSettingsWnd.h"

#include "AboutLinks.h"
#include "LibraryNotices.h"

#include <QtCore/QCoreApplication>

namespace {

// Selectors go by object name, so renaming a widget drops its style. The 6 6 8 6 image slices
// match the border widths, so the button edges keep their size and only the middle stretches.
const char kStyle[] = R"(
QDialog { background-color: #292d2f; }
QPushButton {
  border-image: url(:/res/res/button/gray/btn_up.png) 6 6 8 6 stretch stretch;
  border-width: 6px 6px 8px 6px; border-style: solid; border-color: transparent;
  font: bold 11px "Arial"; color: #cccccc;
}
QPushButton:hover, QPushButton:checked:hover { border-image: url(:/res/res/button/gray/btn_over.png) 6 6 8 6 stretch stretch; }
QPushButton:pressed, QPushButton:checked:pressed { border-image: url(:/res/res/button/gray/btn_down.png) 6 6 8 6 stretch stretch; }
QPushButton:checked { border-image: url(:/res/res/button/gray/btn_up.png) 6 6 8 6 stretch stretch; }
QLabel#lbl_name, QLabel#label_5 { font: bold 18px "Arial"; color: #ffffff; }
QLabel#lbl_version, QLabel#lbl_number, QLabel#lbl_license { font: bold 12px "Arial"; color: #999999; }
QScrollArea#scrollAreaNotes {border-image: none; border: 1px solid #141616;  }
QWidget#scrollAreaWidgetContents { background-color: #232323; }
QLabel#licenseNotes { margin: 20px; }
)";

QPushButton* FixedButton(QWidget* parent, const char* name, int width, int height)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(width, height);
    return button;
}

} // namespace

// Rows from the top are: name, version, visit button, a fixed 28-pixel gap, heading, a 5-pixel
// gap, notes, OK; the grid adds 15 pixels between rows.
void Ui_QVLAboutSettingsWnd::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVLAboutSettingsWnd"));
    dialog->resize(428, 676);
    dialog->setStyleSheet(QString::fromLatin1(kStyle));

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setVerticalSpacing(15);
    gridLayout->setContentsMargins(30, 30, 30, 30);

    lbl_name = new QLabel(dialog);
    lbl_name->setObjectName(QStringLiteral("lbl_name"));
    gridLayout->addWidget(lbl_name, 0, 0);
    lbl_version = new QLabel(dialog);
    lbl_version->setObjectName(QStringLiteral("lbl_version"));
    gridLayout->addWidget(lbl_version, 1, 0);
    btn_visit_website = FixedButton(dialog, "btn_visit_website", 168, 34);
    gridLayout->addWidget(btn_visit_website, 2, 0);
    gridLayout->addItem(new QSpacerItem(20, 28, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 0);
    label_5 = new QLabel(dialog);
    label_5->setObjectName(QStringLiteral("label_5"));
    gridLayout->addWidget(label_5, 4, 0);
    gridLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);

    scrollAreaNotes = new QScrollArea(dialog);
    scrollAreaNotes->setObjectName(QStringLiteral("scrollAreaNotes"));
    scrollAreaNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollAreaNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // widgetResizable makes the contents follow the viewport width, and with the horizontal bar
    // off, the label wraps instead of scrolling sideways.
    scrollAreaNotes->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // 366 is the dialog's width of 428 less the 30-pixel margins on each side and the 1-pixel
    // frame border on each side.
    scrollAreaWidgetContents->setGeometry(QRect(0, 0, 366, 354));
    gridLayout_2 = new QGridLayout(scrollAreaWidgetContents);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    licenseNotes = new QLabel(scrollAreaWidgetContents);
    licenseNotes->setObjectName(QStringLiteral("licenseNotes"));
    licenseNotes->setStyleSheet(QStringLiteral("QLabel{ font: 10px \"Arial\"; color: #8a8a8a; }"));
    licenseNotes->setTextFormat(Qt::RichText);
    licenseNotes->setAlignment(Qt::AlignJustify | Qt::AlignTop);
    licenseNotes->setWordWrap(true);
    // Lets the anchors that Link puts into the notes open outside the dialog.
    licenseNotes->setOpenExternalLinks(true);
    gridLayout_2->addWidget(licenseNotes, 0, 0);
    scrollAreaNotes->setWidget(scrollAreaWidgetContents);
    gridLayout->addWidget(scrollAreaNotes, 6, 0);

    btn_ok = FixedButton(dialog, "btn_ok", 90, 32);
    // As the default button, OK also answers Enter.
    btn_ok->setDefault(true);
    gridLayout->addWidget(btn_ok, 7, 0);

    QWidget::setTabOrder(btn_ok, btn_visit_website);
    retranslateUi(dialog);
    // OK accepts the dialog here; the dialog's constructor connects the visit button.
    QObject::connect(btn_ok, SIGNAL(clicked()), dialog, SLOT(accept()));
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLAboutSettingsWnd::retranslateUi(QDialog* dialog)
{
    const char* context = "QVLAboutSettingsWnd";
    dialog->setWindowTitle(QString());
    lbl_name->setText(QCoreApplication::translate(context, "Velmora Mixdesk Fieldcast"));
    lbl_version->setText(QCoreApplication::translate(context, "Version"));
    // The domain is joined to the literal at compile time, so the translation key includes it.
    btn_visit_website->setText(QCoreApplication::translate(context, "VISIT " VL_MAKER_DOMAIN));
    label_5->setText(QCoreApplication::translate(context, "Third Party Copyrights Notices"));
    // The notices skip translate and are rebuilt from the cached list on every call.
    licenseNotes->setText(LibraryNoticesText());
    btn_ok->setText(QCoreApplication::translate(context, "OK"));
}
