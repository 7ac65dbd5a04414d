/*
 * Form-holder declaration for the encoder settings widget. It exposes public pointers to the
 * layouts, captions, container widgets, five radio buttons and two QButtonGroup objects, so the
 * owning widget can reach each control directly. setupUi builds onto a host widget and
 * retranslateUi relabels it; both take that host, as do the two private helpers.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpacerItem>
#include <QtWidgets/QWidget>

// The encoder widget's form: quality and frame-rate captions beside their radio buttons.
class Ui_QVLEncoderSettingsWidget {
public:
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout;
    QWidget* widget;
    QVBoxLayout* verticalLayout_2;
    QLabel* lbl_encoder_settings;
    QWidget* widget_encoder_settings;
    QVBoxLayout* verticalLayout;
    QRadioButton* rbtnHighQuality1080;
    QRadioButton* rbtnHighQuality;
    QRadioButton* rbtnNormalQuality;
    QHBoxLayout* horizontalLayout_2;
    QWidget* widget_2;
    QVBoxLayout* verticalLayout_4;
    QLabel* lbl_encoder_framerate;
    QWidget* widget_3;
    QVBoxLayout* verticalLayout_5;
    QRadioButton* rbtnHalfSpeed;
    QRadioButton* rbtnFullSpeed;
    // None of these pointers has an initializer, so none may be read before setupUi has run.
    QButtonGroup* QualityGroup;
    QButtonGroup* FramerateGroup;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

private:
    void setupQuality(QWidget* form);
    void setupFramerate(QWidget* form);
};
