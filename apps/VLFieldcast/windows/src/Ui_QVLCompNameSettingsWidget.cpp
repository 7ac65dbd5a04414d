/*
 * Builds the computer-name settings form. A label sits in a fixed 110 px column beside a line edit
 * at most 220 px wide, in one horizontal row. That row sits in a vertical layout with an expanding
 * spacer below it. The label text and window title are then set, and slots are auto-connected by
 * object name.
 */
#include "Ui_QVLCompNameSettingsWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QSpacerItem>

void Ui_QVLCompNameSettingsWidget::setupUi(QWidget* form)
{
    // An object name already set by the owner is kept. Only an empty one gets the default.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("QVLCompNameSettingsWidget"));
    form->resize(400, 87);
    // The style rule matches the label by the object name lbl_name_settings, which is given below.
    form->setStyleSheet(QStringLiteral("QLabel#lbl_name_settings{ font: 12px \"Arial\"; color: #ffffff; }"));
    verticalLayout_3 = new QVBoxLayout(form);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    // The form has margins of 20 px above and 10 px below, with none at the sides.
    verticalLayout_3->setContentsMargins(0, 20, 0, 10);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(15);

    widget = new QWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    // Equal minimum and maximum widths fix the label column at 110 px.
    widget->setMinimumWidth(110);
    widget->setMaximumWidth(110);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    lbl_name_settings = new QLabel(widget);
    lbl_name_settings->setObjectName(QStringLiteral("lbl_name_settings"));
    lbl_name_settings->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_2->addWidget(lbl_name_settings);
    horizontalLayout->addWidget(widget);

    widget_encoder_settings = new QWidget(form);
    widget_encoder_settings->setObjectName(QStringLiteral("widget_encoder_settings"));
    verticalLayout = new QVBoxLayout(widget_encoder_settings);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    edt_comp_name = new QLineEdit(widget_encoder_settings);
    edt_comp_name->setObjectName(QStringLiteral("edt_comp_name"));
    edt_comp_name->setMinimumHeight(30);
    edt_comp_name->setMaximumWidth(220);
    verticalLayout->addWidget(edt_comp_name);
    horizontalLayout->addWidget(widget_encoder_settings);

    verticalLayout_3->addLayout(horizontalLayout);
    // The expanding spacer takes the spare height, keeping the row at the top.
    verticalLayout_3->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // retranslateUi sets the label's text, so it must run after the label is created.
    retranslateUi(form);
    // This connects form slots named on_<object>_<signal> to the children created above, matched
    // by their object names.
    QMetaObject::connectSlotsByName(form);
}

void Ui_QVLCompNameSettingsWidget::retranslateUi(QWidget* form)
{
    // Texts are looked up in the QVLCompNameSettingsWidget translation context.
    form->setWindowTitle(QCoreApplication::translate("QVLCompNameSettingsWidget", "Form"));
    lbl_name_settings->setText(QCoreApplication::translate("QVLCompNameSettingsWidget", "Computer Name"));
}
