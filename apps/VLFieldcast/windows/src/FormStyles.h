#pragma once

class QPaintEvent;
class QWidget;

// Style sheet rules that several forms share.

// Push buttons drawn from the gray-blue border images in every state, 11-pixel text #bfbfbf
// (#ffffff checked, #525252 disabled); each form adds its own font weight.
extern const char kGrayBlueButtonStyle[];

// Draws the style sheet's background of `widget`, which a QWidget subclass does not paint itself.
void PaintStyleSheetBackground(QWidget& widget, const QPaintEvent& event);
