/*
 * Holds the gray-blue push-button style sheet that several forms share, and a helper that paints a
 * widget's style sheet background from its paint handler.
 */
#include "FormStyles.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QWidget>

// Each state has its own border image, with 4-pixel slices stretched on both axes. The checked
// states use the on_ images and the rest use the off_ images.
const char kGrayBlueButtonStyle[] =
    "QPushButton { border-image: url(:/res/res/button/gray_blue/off_up.png) 4 4 4 4 stretch stretch;"
    " border-width: 4px; font-size: 11px; color: #bfbfbf; }\n"
    "QPushButton:hover { border-image: url(:/res/res/button/gray_blue/off_over.png) 4 4 4 4 stretch stretch; }\n"
    "QPushButton:pressed { border-image: url(:/res/res/button/gray_blue/off_down.png) 4 4 4 4 stretch stretch; }\n"
    "QPushButton:disabled { border-image: url(:/res/res/button/gray_blue/off_disabled.png) 4 4 4 4 stretch"
    " stretch; color: #525252; }\n"
    "QPushButton:checked { border-image: url(:/res/res/button/gray_blue/on_up.png) 4 4 4 4 stretch stretch;"
    " color: #ffffff; }\n"
    "QPushButton:checked:hover { border-image: url(:/res/res/button/gray_blue/on_over.png) 4 4 4 4 stretch"
    " stretch; }\n"
    "QPushButton:checked:pressed { border-image: url(:/res/res/button/gray_blue/on_down.png) 4 4 4 4 stretch"
    " stretch; }\n"
    "QPushButton:checked:disabled { border-image: url(:/res/res/button/gray_blue/on_disabled.png) 4 4 4 4"
    " stretch stretch; color: #525252; }\n";

// initFrom copies the widget's state, palette and rect into the option. Clipping to the event
// region keeps the PE_Widget primitive inside the area Qt asked to repaint.
void PaintStyleSheetBackground(QWidget& widget, const QPaintEvent& event)
{
    QStyleOption option;
    option.initFrom(&widget);
    QPainter painter(&widget);
    painter.setClipRegion(event.region());
    widget.style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, &widget);
}
