/*
 * Builds the fixed-size settings dialog in code. A top panel holds the title and the SAVE and OK
 * buttons, placed at absolute positions, and below it sits a frameless scroll area whose content
 * column is capped at 600 px and styled dark. setupUi must run first: it sets the dialog's style
 * sheet and outer layout, calls setupTopPanel and then setupScrollArea in that order so the panel
 * stacks above the scroll area, and only then calls retranslateUi. retranslateUi reads the widgets
 * those helpers created. Every style rule selects widgets by the object names assigned here, so
 * renaming an object silently drops its styling.
 */
#include "Ui_QVLSettingsWnd.h"

#include "FormStyles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QSpacerItem>

namespace {
// Dialog-wide style sheet. The universal rule sets Arial and removes focus outlines, and the
// #-selectors match the object names given below. The rest gives combo boxes, check boxes, radio
// buttons, vertical scroll bars and line edits nine-slice border images from the resource tree.
// The combo rules reserve a 30 px right border in the image for the arrow while hiding the native
// drop-down and arrow. Scroll-bar step buttons are collapsed to zero height.
const char kDialogStyle[] =
    "* { font-family: \"Arial\"; font-weight: normal; outline: none; }\n"
    "QDialog#QVLSettingsWnd { background: #242424; }\n"
    "QLabel#labelTitle { font-size: 20px; color: #ffffff; }\n"
    "QWidget#widget_top_panel { border-bottom: 2px solid black; }\n"
    "QPushButton#btnOK { font-size: 14px; font-weight: bold; color: #ffffff; }\n"
    "QPushButton#btnSave { font-size: 14px; font-weight: bold; color: #ffffff;"
    " border-image: url(:/res/res/button/gray_blue/on_up.png) 4 4 4 4 stretch stretch; }\n"
    "QPushButton#btnSave:hover { border-image: url(:/res/res/button/gray_blue/on_over.png) 4 4 4 4 stretch"
    " stretch; }\n"
    "QPushButton#btnSave:pressed { border-image: url(:/res/res/button/gray_blue/on_down.png) 4 4 4 4 stretch"
    " stretch; }\n"
    "QComboBox { border-image: url(:/res/res/combo/combo_up.png) 6 30 6 6 stretch stretch;"
    " border-width: 6px 30px 6px 6px; font-size: 11px; color: #bfbfbf; padding-left: 6px; }\n"
    "QComboBox:hover { border-image: url(:/res/res/combo/combo_hover.png) 6 30 6 6 stretch stretch; }\n"
    "QComboBox:on { border-image: url(:/res/res/combo/combo_open.png) 6 30 6 6 stretch stretch; }\n"
    "QComboBox:disabled { border-image: url(:/res/res/combo/combo_disabled.png) 6 30 6 6 stretch stretch;"
    " color: #525252; }\n"
    "QComboBox::drop-down { border: none; width: 0px; }\n"
    "QComboBox::down-arrow { image: none; }\n"
    "QComboBox QAbstractItemView { background: black; color: #ffffff; selection-background-color: #3a3a3a;"
    " selection-color: #ffffff; border-image: url(:/res/res/list_border.png) 1 1 1 1 stretch stretch;"
    " border-width: 1px; }\n"
    "QCheckBox, QRadioButton { font-size: 11px; color: #bfbfbf; }\n"
    "QCheckBox:disabled, QRadioButton:disabled { color: #525252; }\n"
    "QCheckBox::indicator, QRadioButton::indicator { width: 20px; height: 20px; }\n"
    "QCheckBox::indicator:unchecked { image: url(:/res/res/check/un_up.png); }\n"
    "QCheckBox::indicator:unchecked:hover { image: url(:/res/res/check/un_over.png); }\n"
    "QCheckBox::indicator:unchecked:pressed { image: url(:/res/res/check/un_down.png); }\n"
    "QCheckBox::indicator:unchecked:disabled { image: url(:/res/res/check/un_disabled.png); }\n"
    "QCheckBox::indicator:checked { image: url(:/res/res/check/ch_up.png); }\n"
    "QCheckBox::indicator:checked:hover { image: url(:/res/res/check/ch_over.png); }\n"
    "QCheckBox::indicator:checked:pressed { image: url(:/res/res/check/ch_down.png); }\n"
    "QCheckBox::indicator:checked:disabled { image: url(:/res/res/check/ch_disabled.png); }\n"
    "QRadioButton::indicator:unchecked { image: url(:/res/res/check_ball/un_norm.png); }\n"
    "QRadioButton::indicator:unchecked:hover { image: url(:/res/res/check_ball/un_hover.png); }\n"
    "QRadioButton::indicator:unchecked:pressed { image: url(:/res/res/check_ball/un_down.png); }\n"
    "QRadioButton::indicator:unchecked:disabled { image: url(:/res/res/check_ball/un_disabled.png); }\n"
    "QRadioButton::indicator:checked { image: url(:/res/res/check_ball/ch_norm.png); }\n"
    "QRadioButton::indicator:checked:hover { image: url(:/res/res/check_ball/ch_hover.png); }\n"
    "QRadioButton::indicator:checked:pressed { image: url(:/res/res/check_ball/ch_down.png); }\n"
    "QRadioButton::indicator:checked:disabled { image: url(:/res/res/check_ball/ch_disabled.png); }\n"
    "QScrollBar:vertical { width: 17px; margin: 0; border-image: url(:/res/res/scrollbar/v_bg.png); }\n"
    "QScrollBar::handle:vertical { min-height: 15px;"
    " border-image: url(:/res/res/scrollbar/v_handle_up.png) 4 0 4 0 stretch stretch; border-width: 4px 0; }\n"
    "QScrollBar::handle:vertical:hover { border-image: url(:/res/res/scrollbar/v_handle_over.png) 4 0 4 0"
    " stretch stretch; }\n"
    "QScrollBar::handle:vertical:pressed { border-image: url(:/res/res/scrollbar/v_handle_down.png) 4 0 4 0"
    " stretch stretch; }\n"
    "QScrollBar::sub-page:vertical { border-image: url(:/res/res/scrollbar/v_bg_top.png); }\n"
    "QScrollBar::add-page:vertical { border-image: url(:/res/res/scrollbar/v_bg_bot.png); }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }\n"
    "QLineEdit { border-image: url(:/res/res/input-fadespeed.png) 4 4 4 4 stretch stretch; border-width: 4px;"
    " font-size: 11px; color: #bfbfbf; }\n"
    "QLineEdit:focus { color: #ffffff; }\n"
    "QLineEdit:disabled { border-image: url(:/res/res/input-fadespeed-disabled.png) 4 4 4 4 stretch stretch; }";
} // namespace

void Ui_QVLSettingsWnd::setupUi(QDialog* dialog)
{
    // A name is assigned only when the caller has not set one. The QDialog#QVLSettingsWnd
    // background rule matches only that name, so a dialog arriving with a different name keeps its
    // default background.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVLSettingsWnd"));
    // Equal minimum and maximum sizes pin the dialog at 619 by 700, so it cannot be resized. The
    // absolute x positions in setupTopPanel depend on that 619 width.
    dialog->resize(619, 700);
    dialog->setMinimumSize(619, 700);
    dialog->setMaximumSize(619, 700);
    // The shared gray-blue button style comes first and kDialogStyle is appended after it. Under
    // Qt style-sheet rules, a later rule of equal specificity wins, so any property both set on
    // the same selector takes this file's value.
    dialog->setStyleSheet(QString::fromLatin1(kGrayBlueButtonStyle) + QString::fromLatin1(kDialogStyle));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Zero spacing and margins make the top panel and the scroll area meet edge to edge and touch
    // the dialog's border.
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    setupTopPanel(dialog);
    setupScrollArea(dialog);

    // Texts are applied only after both helpers have created labelTitle, btnSave and btnOK,
    // because retranslateUi dereferences them.
    retranslateUi(dialog);
    // Making SAVE the default button means Enter in the dialog activates SAVE rather than OK.
    btnSave->setDefault(true);
    // Auto-connection matches dialog slots named on_<objectName>_<signal>, so it has to follow
    // every setObjectName call above.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLSettingsWnd::setupTopPanel(QDialog* dialog)
{
    widget_top_panel = new QWidget(dialog);
    widget_top_panel->setObjectName(QStringLiteral("widget_top_panel"));
    // The panel is 68 px tall and its children use setGeometry with no layout. Each button's 30 px
    // height at y=20 leaves 18 px below it, and the 48 px tall spacer widgets at y=10 sit inside
    // the panel.
    widget_top_panel->setFixedHeight(68);
    // A plain QWidget ignores style-sheet backgrounds and borders unless this attribute is set.
    // Without it the 2 px black bottom border from kDialogStyle would not be drawn.
    widget_top_panel->setAttribute(Qt::WA_StyledBackground);
    labelTitle = new QLabel(widget_top_panel);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelTitle->setGeometry(30, 20, 390, 23);
    widget_2 = new QWidget(widget_top_panel);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    // widget_2 and widget hold space between the title and the buttons. widget_2 spans x 420 to
    // 454, overlapping SAVE, which starts at 450.
    widget_2->setGeometry(420, 10, 34, 48);
    btnSave = new QPushButton(widget_top_panel);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setGeometry(450, 20, 63, 30);
    btnSave->setMinimumSize(63, 30);
    // Fixed policies keep the buttons at their geometry sizes. The minimum sizes repeat the
    // geometry width and height so a style cannot shrink them.
    btnSave->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget = new QWidget(widget_top_panel);
    widget->setObjectName(QStringLiteral("widget"));
    // SAVE ends at 450 + 63 = 513, this 8 px widget covers 514 to 522, and OK runs from 524 to
    // 601. That leaves 18 px to the 619 px edge.
    widget->setGeometry(514, 10, 8, 48);
    widget->setFixedWidth(8);
    btnOK = new QPushButton(widget_top_panel);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(524, 20, 77, 30);
    btnOK->setMinimumSize(77, 30);
    btnOK->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    verticalLayout->addWidget(widget_top_panel);
}

void Ui_QVLSettingsWnd::setupScrollArea(QDialog* dialog)
{
    widget_scrollArea = new QWidget(dialog);
    widget_scrollArea->setObjectName(QStringLiteral("widget_scrollArea"));
    verticalLayout_2 = new QVBoxLayout(widget_scrollArea);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    // One pixel of right margin and five of bottom margin keep the scroll area off the dialog's
    // right and bottom edges.
    verticalLayout_2->setContentsMargins(0, 0, 1, 5);
    scrollArea = new QScrollArea(widget_scrollArea);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The horizontal bar is always off and the contents follow the viewport width, because
    // setWidgetResizable is set. Only vertical scrolling can occur.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    // The contents widget is created without a parent. setScrollArea->setWidget below gives it to
    // the scroll area, which then owns it.
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The contents widget gets its own background rule because the scroll area's viewport would
    // otherwise show through behind the column.
    scrollAreaWidgetContents->setStyleSheet(QStringLiteral("QWidget#scrollAreaWidgetContents{ background: #242424; }"));
    verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    CaptureDevicesWidget = new QWidget(scrollAreaWidgetContents);
    CaptureDevicesWidget->setObjectName(QStringLiteral("CaptureDevicesWidget"));
    // The 600 px cap keeps the device column within the 619 px dialog minus the vertical scroll
    // bar's 17 px width from kDialogStyle.
    CaptureDevicesWidget->setMaximumWidth(600);
    CaptureDevicesWidget->setStyleSheet(
        QStringLiteral("QWidget#CaptureDevicesWidget { background: #242424; }\n"
                       "QLabel { color: #cccccc; font-size: 11px; font-weight: bold; }"));
    verticalLayout_devices = new QVBoxLayout(CaptureDevicesWidget);
    verticalLayout_devices->setObjectName(QStringLiteral("verticalLayout_devices"));
    verticalLayout_devices->setSpacing(0);
    // Inner padding is 23 px on the left, 15 px on top, and 30 px on the right and bottom.
    verticalLayout_devices->setContentsMargins(23, 15, 30, 30);
    // The expanding spacer takes the spare height, so anything placed ahead of it in this layout
    // stays packed toward the top. Its 500 px hint gives the column height to scroll over.
    verticalLayout_devices->addItem(new QSpacerItem(20, 500, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_3->addWidget(CaptureDevicesWidget);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_2->addWidget(scrollArea);
    // Adding the scroll area's host to the outer layout after the top panel puts it below the
    // panel and lets it take the remaining 632 px of height.
    verticalLayout->addWidget(widget_scrollArea);
}

// Every string is looked up under the "QVLSettingsWnd" translation context. The method can be
// called again after a language change to refresh the texts, but only after setupUi has created
// the widgets.
void Ui_QVLSettingsWnd::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("QVLSettingsWnd", "VL Fieldcast Settings"));
    labelTitle->setText(QCoreApplication::translate("QVLSettingsWnd", "Velmora Mixdesk Fieldcast Settings"));
    btnSave->setText(QCoreApplication::translate("QVLSettingsWnd", "SAVE"));
    btnOK->setText(QCoreApplication::translate("QVLSettingsWnd", "OK"));
}
