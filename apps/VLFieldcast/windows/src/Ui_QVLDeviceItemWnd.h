/*
 * Declares the device panel's form: raw pointers to its layouts, the top bar, the settings grid
 * and the preview, plus the steps that build them. setupUi assigns every field. The private
 * helpers depend on setupUi's call order, since they add to layouts created before them.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

// Only pointers are held, so forward declarations are enough here; the .cpp includes the render
// headers.
class QRenderForm;
class QRenderFrame;

// The device panel's form: the device's check box and settings button, the card's settings grid
// and its preview.
class Ui_QVLDeviceItemWnd {
public:
    QVBoxLayout* verticalLayout;
    QVBoxLayout* verticalLayout_2;
    QWidget* top_panel;
    QHBoxLayout* horizontalLayout;
    QWidget* widget_caption;
    QVBoxLayout* verticalLayout_caption;
    QLabel* lbl_capture_device;
    QCheckBox* cbxDeviceName;
    QPushButton* btnShowSettings;
    QWidget* device_settings_widget;
    // Rows 0 to 4 hold caption and combo pairs, row 5 the audio inputs, row 6 the preview and row
    // 7 a spacer.
    QGridLayout* gridLayout;
    QLabel* lbl_video_input;
    QComboBox* cbxVideoInput;
    QLabel* lbl_video_format;
    QComboBox* cbxVideoFormat;
    QLabel* lbl_audio_source;
    QComboBox* cbxAudioSource;
    QLabel* lbl_audio_channel_left;
    QComboBox* cbxAudioChannelLeft;
    QLabel* lbl_audio_channel_right;
    QComboBox* cbxAudioChannelRight;
    QLabel* lbl_audio_inputs;
    QWidget* widget_audio_inputs;
    QHBoxLayout* horizontalLayout_audio_inputs;
    QPushButton* btnShowAudioInputs;
    QWidget* widget_audio_inputs_rest;
    QLabel* lbl_preview;
    QWidget* widget_preview;
    QHBoxLayout* horizontalLayout_preview;
    QRenderForm* render_form;
    QVBoxLayout* verticalLayout_render;
    QRenderFrame* render_frame;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

private:
    void setupTopPanel(QWidget* form);
    void setupSettings(QWidget* form);
    void setupAudioInputs();
    void setupPreview();
};
