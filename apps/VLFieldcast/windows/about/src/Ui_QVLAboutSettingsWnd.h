#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>

// The about box's form: name, version, visit button, the notices in a scroll area, OK.
class Ui_QVLAboutSettingsWnd {
public:
    QGridLayout* gridLayout;
    QLabel* lbl_name;
    QLabel* lbl_version;
    QPushButton* btn_visit_website;
    QLabel* label_5;
    QScrollArea* scrollAreaNotes;
    QWidget* scrollAreaWidgetContents;
    QGridLayout* gridLayout_2;
    QLabel* licenseNotes;
    QPushButton* btn_ok;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};
