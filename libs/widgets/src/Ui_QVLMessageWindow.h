/*
 * Declares public pointers to the message window's layouts, labels, scroll area, check box and
 * button-row widgets, plus one public setupUi and four private helpers, each taking the dialog.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpacerItem>

// The message window's form: caption row, scrollable message, check-box row and button row.
class Ui_QVLMessageWindow {
public:
    QVBoxLayout* mainLayout;
    QHBoxLayout* titleLayout;
    QLabel* icon_message;
    QLabel* label_caption;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* scrollAreaLayout;
    QLabel* label_message;
    QWidget* check_box_widget;
    QVBoxLayout* verticalLayout_3;
    QCheckBox* checkBox;
    QWidget* button_list;
    QHBoxLayout* horizontalLayout_3;
    QHBoxLayout* layout_btn;
    QHBoxLayout* layout_btn_right;

    // The class declares no constructor or member initialisers, so in a default-initialised object
    // every pointer above starts indeterminate.
    void setupUi(QDialog* dialog);

private:
    void setupTitle(QDialog* dialog);
    void setupMessage(QDialog* dialog);
    void setupCheckBox(QDialog* dialog);
    void setupButtonRow(QDialog* dialog);
};
