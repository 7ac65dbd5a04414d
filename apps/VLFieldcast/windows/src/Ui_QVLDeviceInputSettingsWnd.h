/*
 * Declares the widget pointers of the audio-input dialog's form and the steps that build them;
 * setupUi assigns every field, so none may be read before it runs. The widgets belong to their Qt
 * parents, not to this class. The private helpers assume setupUi's order: the layout first, then
 * the top panel, then the stacked widget's two pages.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>

// The audio-input dialog's form: a top bar with caption and buttons, then the strips or the
// no-audio page.
class Ui_QVLDeviceInputSettingsWnd {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget_top_panel;
    QHBoxLayout* horizontalLayout;
    QLabel* label_caption;
    QPushButton* btnCancel;
    QPushButton* btnSave;
    // Page 0 is audio_channels_page and page 1 is no_audio.
    QStackedWidget* audioStackedWidget;
    QWidget* audio_channels_page;
    QVBoxLayout* verticalLayout_7;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* verticalLayout_2;
    // Empty after setupUi; anything shown on the channels page goes into this row.
    QHBoxLayout* audio_channels;
    QWidget* no_audio;
    QVBoxLayout* verticalLayout_9;
    QLabel* image;
    QLabel* label;
    QLabel* text;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

private:
    void setupTopPanel(QDialog* dialog);
    void setupChannelsPage();
    void setupNoAudioPage();
};
