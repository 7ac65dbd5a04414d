#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

// The waiting dialog's form: a title bar with the button, then the progress bar and message line.
class Ui_QWaitingDialog {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    QHBoxLayout* horizontalLayout;
    QLabel* title;
    QPushButton* btn_close;
    QWidget* widget_2;
    QVBoxLayout* verticalLayout_2;
    QProgressBar* progressBar;
    QHBoxLayout* horizontalLayout_2;
    QLabel* lbl_message;
    QLabel* lbl_progress;

    void setupUi(QDialog* dialog);

private:
    void setupTitleBar(QDialog* dialog);
    void setupBody(QDialog* dialog);
};
