/*
 * Builds the after-update popup on the shared frame: a title bar with the message line, and a
 * button bar with OK on the right.
 */
#include "Ui_QVLFirstAfterUpdatePopupWnd.h"

#include "PopupParts.h"

#include <QtCore/QCoreApplication>

void Ui_QVLFirstAfterUpdatePopupWnd::setupUi(QDialog* dialog)
{
    // The popup is locked at 546 by 135; the extra rule styles only the message label.
    verticalLayout = SetUpPopup(dialog, "QVLFirstAfterUpdatePopupWnd", QSize(546, 135),
                                QStringLiteral("QLabel#label_title { font: normal 18px \"Arial\"; color: #ffffff; }"));
    widget_title = NewStyledWidget(dialog, "widget_title");
    horizontalLayout = new QHBoxLayout(widget_title);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // A value of -1 leaves the top, right and bottom at the style's default margins; only the left
    // inset is set, to 22.
    horizontalLayout->setContentsMargins(22, -1, -1, -1);
    label_title = new QLabel(widget_title);
    label_title->setObjectName(QStringLiteral("label_title"));
    horizontalLayout->addWidget(label_title);
    verticalLayout->addWidget(widget_title);

    widget_buttons = NewStyledWidget(dialog, "widget_buttons");
    horizontalLayout_2 = new QHBoxLayout(widget_buttons);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addStretch();
    btn_ok = NewOkButton(widget_buttons);
    // With a maximum equal to NewOkButton's minimum, OK is exactly 83 by 32.
    btn_ok->setMaximumSize(83, 32);
    horizontalLayout_2->addWidget(btn_ok);
    verticalLayout->addWidget(widget_buttons);

    retranslateUi(dialog);
    // OK is not connected here; the dialog class wires it.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLFirstAfterUpdatePopupWnd::retranslateUi(QDialog* dialog)
{
    const char* context = "QVLFirstAfterUpdatePopupWnd";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Dialog"));
    label_title->setText(QCoreApplication::translate(context, "Velmora Mixdesk Fieldcast was updated successfully."));
    btn_ok->setText(QCoreApplication::translate(context, "OK"));
}
