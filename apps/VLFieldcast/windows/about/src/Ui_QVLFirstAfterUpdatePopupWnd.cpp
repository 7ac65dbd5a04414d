#include "Ui_QVLFirstAfterUpdatePopupWnd.h"

#include "PopupStyle.h"

#include <QtCore/QCoreApplication>

void Ui_QVLFirstAfterUpdatePopupWnd::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVLFirstAfterUpdatePopupWnd"));
    dialog->resize(546, 135);
    dialog->setMinimumSize(546, 135);
    dialog->setMaximumSize(546, 135);
    dialog->setStyleSheet(QString::fromLatin1(PopupStyleSheet()) +
                          QStringLiteral("QLabel#label_title { font: normal 18px \"Arial\"; color: #ffffff; }"));

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    widget_title = new QWidget(dialog);
    widget_title->setObjectName(QStringLiteral("widget_title"));
    widget_title->setAttribute(Qt::WA_StyledBackground);
    horizontalLayout = new QHBoxLayout(widget_title);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(22, -1, -1, -1);
    label_title = new QLabel(widget_title);
    label_title->setObjectName(QStringLiteral("label_title"));
    horizontalLayout->addWidget(label_title);
    verticalLayout->addWidget(widget_title);

    widget_buttons = new QWidget(dialog);
    widget_buttons->setObjectName(QStringLiteral("widget_buttons"));
    widget_buttons->setAttribute(Qt::WA_StyledBackground);
    horizontalLayout_2 = new QHBoxLayout(widget_buttons);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addStretch();
    btn_ok = new QPushButton(widget_buttons);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setMinimumSize(83, 32);
    btn_ok->setMaximumSize(83, 32);
    horizontalLayout_2->addWidget(btn_ok);
    verticalLayout->addWidget(widget_buttons);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLFirstAfterUpdatePopupWnd::retranslateUi(QDialog* dialog)
{
    const char* context = "QVLFirstAfterUpdatePopupWnd";
    dialog->setWindowTitle(QCoreApplication::translate(context, "Dialog"));
    label_title->setText(QCoreApplication::translate(context, "Velmora Mixdesk Fieldcast was updated successfully."));
    btn_ok->setText(QCoreApplication::translate(context, "OK"));
}
