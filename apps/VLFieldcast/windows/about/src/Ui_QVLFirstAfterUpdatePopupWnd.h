/*
 * Holds pointers to the after-update form's layouts and widgets; setupUi fills them, and
 * retranslateUi needs setupUi to have run first.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

// The after-update popup's form: the message line and OK.
class Ui_QVLFirstAfterUpdatePopupWnd {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_title;
    QHBoxLayout* horizontalLayout;
    QLabel* label_title;
    QWidget* widget_buttons;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* btn_ok;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
