/*
 * Holds raw pointers to the layouts, nested widgets, caption label and one-line edit of a
 * computer-name form, with setupUi and retranslateUi taking that form widget.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

// The computer-name widget's form: a caption beside a one-line edit.
class Ui_QVLCompNameSettingsWidget {
public:
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout;
    QWidget* widget;
    QVBoxLayout* verticalLayout_2;
    QLabel* lbl_name_settings;
    QWidget* widget_encoder_settings;
    QVBoxLayout* verticalLayout;
    QLineEdit* edt_comp_name;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};
