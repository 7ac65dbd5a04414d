#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>

// The welcome popup's form: title with the camera picture, the text, the check box and OK.
class Ui_QVLFirstLaunchPopupWnd {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_title;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QWidget* widget_icon;
    QWidget* widget_text;
    QTextBrowser* textBrowser;
    QWidget* widget_icon2;
    QWidget* widget_buttons;
    QHBoxLayout* horizontalLayout_3;
    QCheckBox* checkBox;
    QPushButton* btn_ok;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
