#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

// The settings window's form: title bar with SAVE and OK, and the scrolled column that holds the
// computer name, the device panels and the encoder settings.
class Ui_QVLSettingsWnd {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_top_panel;
    QLabel* labelTitle;
    QPushButton* btnSave;
    QPushButton* btnOK;
    QWidget* widget_2;
    QWidget* widget;
    QWidget* widget_scrollArea;
    QVBoxLayout* verticalLayout_2;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_3;
    QWidget* CaptureDevicesWidget;
    QVBoxLayout* verticalLayout_devices;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

private:
    void setupTopPanel(QDialog* dialog);
    void setupScrollArea(QDialog* dialog);
};
