#pragma once

#include <QtCore/QSize>
#include <QtCore/QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The style sheet that the welcome and after-update popups share: fonts, the title and button
// bars, and the gray-blue push buttons.
inline const char* PopupStyleSheet()
{
    return R"(
* { font-family: "Arial"; color: #ffffff; outline: none; }
QWidget#widget_title { border: 2px outset #000000; background-color: #2B2B2B; font-size: 22px; }
QWidget#widget_text { border-left: 2px outset #000000; border-right: 2px outset #000000; background-color: #2B2B2B; }
QWidget#widget_buttons { border: 2px outset #000000; border-top: none; background-color: #202020; }
QPushButton, QCheckBox { font: normal 12px "Arial"; color: #bfbfbf; }
QPushButton:disabled, QCheckBox:disabled { color: #525252; }
QPushButton {
  border-image: url(:/res/res/button/gray_blue/off_up.png) 4 4 4 4 stretch stretch;
  border-width: 4px; border-style: solid; border-color: transparent;
}
QPushButton:hover { border-image: url(:/res/res/button/gray_blue/off_over.png) 4 4 4 4 stretch stretch; }
QPushButton:pressed { border-image: url(:/res/res/button/gray_blue/off_down.png) 4 4 4 4 stretch stretch; }
QPushButton:disabled { border-image: url(:/res/res/button/gray_blue/off_up.png) 4 4 4 4 stretch stretch; }
QPushButton:checked { border-image: url(:/res/res/button/gray_blue/on_up.png) 4 4 4 4 stretch stretch; }
QPushButton:checked:hover { border-image: url(:/res/res/button/gray_blue/on_over.png) 4 4 4 4 stretch stretch; }
QPushButton:checked:pressed { border-image: url(:/res/res/button/gray_blue/on_down.png) 4 4 4 4 stretch stretch; }
QCheckBox::indicator { width: 20px; height: 20px; }
QCheckBox::indicator:unchecked { image: url(:/res/res/check/un_up.png); }
QCheckBox::indicator:unchecked:hover { image: url(:/res/res/check/un_over.png); }
QCheckBox::indicator:unchecked:pressed { image: url(:/res/res/check/un_down.png); }
QCheckBox::indicator:checked { image: url(:/res/res/check/ch_up.png); }
QCheckBox::indicator:checked:hover { image: url(:/res/res/check/ch_over.png); }
QCheckBox::indicator:checked:pressed { image: url(:/res/res/check/ch_down.png); }
)";
}

// Names the popup, fixes its size, sets its style and returns its outer layout (no spacing, no
// margins).
QVBoxLayout* SetUpPopup(QDialog* dialog, const char* name, const QSize& size, const QString& extraStyle);

// A child widget that paints its style sheet's background and borders.
QWidget* NewStyledWidget(QWidget* parent, const char* name);

// The popup's OK button, at least 83 x 32.
QPushButton* NewOkButton(QWidget* parent);
