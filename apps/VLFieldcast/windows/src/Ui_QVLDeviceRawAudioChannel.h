/*
 * Declares the channel strip's form: raw pointers to the header, dial, meter and routing buttons
 * with their layouts, and the steps that build them. setupUi assigns every field and runs the
 * private helpers in a fixed order.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

// Forward declarations are enough for pointer fields; the .cpp includes the full headers.
class QRenderPpm;
class QTrackValueSlider;
class QVLDrawButton;

// The channel strip's form: name, gain dial, meter with overload lamp and scale, routing buttons.
class Ui_QVLDeviceRawAudioChannel {
public:
    QVBoxLayout* verticalLayout_5;
    QWidget* header;
    QVBoxLayout* verticalLayout_6;
    QLineEdit* edit_input_name;
    QWidget* body;
    QVBoxLayout* verticalLayout_4;
    QWidget* dialWidget;
    QVBoxLayout* verticalLayout;
    QTrackValueSlider* dial;
    QHBoxLayout* horizontalLayout;
    QLabel* label_13;
    QLabel* label_14;
    QWidget* widget_ppm;
    QHBoxLayout* horizontalLayout_3;
    QVBoxLayout* verticalLayout_3;
    QWidget* ovr;
    QRenderPpm* ppm;
    QVBoxLayout* verticalLayout_2;
    QLabel* label;
    QWidget* widget_db_list;
    QWidget* stereo_widget;
    QHBoxLayout* stereo_layout;
    QVLDrawButton* btn_left;
    QVLDrawButton* btn_mono;
    QVLDrawButton* btn_right;

    void setupUi(QWidget* strip);
    void retranslateUi(QWidget* strip);

private:
    void setupHeader(QWidget* strip);
    void setupDial();
    void setupMeter();
    void setupButtons();
};
