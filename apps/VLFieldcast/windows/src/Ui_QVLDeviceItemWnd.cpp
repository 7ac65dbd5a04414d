/*
 * Builds a capture-device panel in code. At the top is a bar with a caption, a check box and a
 * settings button; below it is a settings grid of five caption and combo rows, an audio-inputs
 * row, and a preview row holding a render form with a render frame inside. setupUi creates
 * verticalLayout_2 first because setupTopPanel and setupSettings both append to it, the top bar
 * and then the grid. setupSettings creates gridLayout and device_settings_widget, and
 * setupAudioInputs and setupPreview, called from it, put their rows 5 and 6 into that grid.
 * retranslateUi runs last and needs every label and button created.
 */
#include "Ui_QVLDeviceItemWnd.h"

#include <render/QRenderForm.h>
#include <render/QRenderFrame.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QSpacerItem>

namespace {
// Matches only the default object name QVLDeviceItemWnd, so a form with another name gets no
// transparent-background rule.
const char kPanelStyle[] = "QWidget#QVLDeviceItemWnd { background: transparent; }\n"
                           "QLabel#lbl_capture_device { font: bold 12px \"Arial\"; color: #ffffff; }";

// Captions are right-aligned against their field; the vertical alignment defaults to centred,
// while the preview row passes AlignTop so its caption lines up with the top of the tall preview.
QLabel* RowLabel(QWidget* parent, const char* name, Qt::Alignment vertical = Qt::AlignVCenter)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | vertical);
    return label;
}

// A vertical Fixed policy with a 30 minimum keeps every combo at its size hint but never under 30
// high, so the rows share one height.
QComboBox* Combo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    combo->setMinimumHeight(30);
    return combo;
}
} // namespace

void Ui_QVLDeviceItemWnd::setupUi(QWidget* form)
{
    // A form that already has another name keeps it, but then the transparent-background rule no
    // longer matches.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("QVLDeviceItemWnd"));
    form->resize(704, 479);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    form->setStyleSheet(QString::fromLatin1(kPanelStyle));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // A spacing of 10 separates verticalLayout_2 from the bottom spacer added last.
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    setupTopPanel(form);
    setupSettings(form);
    verticalLayout->addLayout(verticalLayout_2);
    // A zero-height expanding spacer absorbs the spare height, keeping the panel's rows at the
    // top.
    verticalLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui_QVLDeviceItemWnd::setupTopPanel(QWidget* form)
{
    top_panel = new QWidget(form);
    top_panel->setObjectName(QStringLiteral("top_panel"));
    // 50 high, minus a 10 top and a 10 bottom margin, leaves 30 for the row, the same as
    // btnShowSettings' minimum height.
    top_panel->setFixedHeight(50);
    horizontalLayout = new QHBoxLayout(top_panel);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(15);
    horizontalLayout->setContentsMargins(0, 10, 0, 10);
    widget_caption = new QWidget(top_panel);
    widget_caption->setObjectName(QStringLiteral("widget_caption"));
    // A fixed 110 width makes the check box start at the same x whatever the caption's translated
    // length.
    widget_caption->setFixedWidth(110);
    verticalLayout_caption = new QVBoxLayout(widget_caption);
    verticalLayout_caption->setObjectName(QStringLiteral("verticalLayout_caption"));
    verticalLayout_caption->setContentsMargins(0, 0, 0, 0);
    lbl_capture_device = new QLabel(widget_caption);
    lbl_capture_device->setObjectName(QStringLiteral("lbl_capture_device"));
    lbl_capture_device->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_caption->addWidget(lbl_capture_device);
    horizontalLayout->addWidget(widget_caption);
    cbxDeviceName = new QCheckBox(top_panel);
    cbxDeviceName->setObjectName(QStringLiteral("cbxDeviceName"));
    horizontalLayout->addWidget(cbxDeviceName);
    // The expanding spacer keeps btnShowSettings at the right end.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnShowSettings = new QPushButton(top_panel);
    btnShowSettings->setObjectName(QStringLiteral("btnShowSettings"));
    btnShowSettings->setMinimumSize(120, 30);
    horizontalLayout->addWidget(btnShowSettings);
    verticalLayout_2->addWidget(top_panel);
}

void Ui_QVLDeviceItemWnd::setupSettings(QWidget* form)
{
    device_settings_widget = new QWidget(form);
    device_settings_widget->setObjectName(QStringLiteral("device_settings_widget"));
    gridLayout = new QGridLayout(device_settings_widget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(15);
    gridLayout->setVerticalSpacing(6);
    // The 50 left margin indents the grid under the top bar.
    gridLayout->setContentsMargins(50, 0, 0, 10);
    // Each entry holds the addresses of the two fields to fill, so the loop sets the members
    // directly. Table order is grid order: video input row 0, video format 1, audio source 2, left
    // channel 3, right channel 4.
    const struct {
        QLabel** label;
        const char* labelName;
        QComboBox** combo;
        const char* comboName;
    } rows[] = {
        {&lbl_video_input, "lbl_video_input", &cbxVideoInput, "cbxVideoInput"},
        {&lbl_video_format, "lbl_video_format", &cbxVideoFormat, "cbxVideoFormat"},
        {&lbl_audio_source, "lbl_audio_source", &cbxAudioSource, "cbxAudioSource"},
        {&lbl_audio_channel_left, "lbl_audio_channel_left", &cbxAudioChannelLeft, "cbxAudioChannelLeft"},
        {&lbl_audio_channel_right, "lbl_audio_channel_right", &cbxAudioChannelRight, "cbxAudioChannelRight"},
    };
    int row = 0;
    for (const auto& entry : rows) {
        *entry.label = RowLabel(device_settings_widget, entry.labelName);
        *entry.combo = Combo(device_settings_widget, entry.comboName);
        gridLayout->addWidget(*entry.label, row, 0);
        gridLayout->addWidget(*entry.combo, row, 1);
        // After the five entries, row is 5.
        ++row;
    }
    // Both helpers use fixed rows 5 and 6, which follow the table only while it has five entries.
    setupAudioInputs();
    setupPreview();
    // row + 2 is 7, the row below the preview; its expanding spacer takes the spare grid height.
    gridLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), row + 2, 1);
    verticalLayout_2->addWidget(device_settings_widget);
}

void Ui_QVLDeviceItemWnd::setupAudioInputs()
{
    lbl_audio_inputs = RowLabel(device_settings_widget, "lbl_audio_inputs");
    widget_audio_inputs = new QWidget(device_settings_widget);
    widget_audio_inputs->setObjectName(QStringLiteral("widget_audio_inputs"));
    // The 30 minimum matches the combos above.
    widget_audio_inputs->setMinimumHeight(30);
    horizontalLayout_audio_inputs = new QHBoxLayout(widget_audio_inputs);
    horizontalLayout_audio_inputs->setObjectName(QStringLiteral("horizontalLayout_audio_inputs"));
    horizontalLayout_audio_inputs->setContentsMargins(0, 0, 0, 0);
    btnShowAudioInputs = new QPushButton(widget_audio_inputs);
    btnShowAudioInputs->setObjectName(QStringLiteral("btnShowAudioInputs"));
    btnShowAudioInputs->setFixedWidth(120);
    btnShowAudioInputs->setMinimumHeight(30);
    horizontalLayout_audio_inputs->addWidget(btnShowAudioInputs);
    // An empty widget that takes the width to the right of the 120-wide button.
    widget_audio_inputs_rest = new QWidget(widget_audio_inputs);
    widget_audio_inputs_rest->setObjectName(QStringLiteral("widget_audio_inputs_rest"));
    horizontalLayout_audio_inputs->addWidget(widget_audio_inputs_rest);
    gridLayout->addWidget(lbl_audio_inputs, 5, 0);
    gridLayout->addWidget(widget_audio_inputs, 5, 1);
}

void Ui_QVLDeviceItemWnd::setupPreview()
{
    lbl_preview = RowLabel(device_settings_widget, "lbl_preview", Qt::AlignTop);
    widget_preview = new QWidget(device_settings_widget);
    widget_preview->setObjectName(QStringLiteral("widget_preview"));
    horizontalLayout_preview = new QHBoxLayout(widget_preview);
    horizontalLayout_preview->setObjectName(QStringLiteral("horizontalLayout_preview"));
    horizontalLayout_preview->setContentsMargins(0, 0, 0, 0);
    render_form = new QRenderForm(widget_preview, false);
    render_form->setObjectName(QStringLiteral("render_form"));
    // The preview is at least 100 high; render_frame fills it through a margin-free layout.
    render_form->setMinimumHeight(100);
    verticalLayout_render = new QVBoxLayout(render_form);
    verticalLayout_render->setObjectName(QStringLiteral("verticalLayout_render"));
    verticalLayout_render->setContentsMargins(0, 0, 0, 0);
    render_frame = new QRenderFrame(render_form);
    render_frame->setObjectName(QStringLiteral("render_frame"));
    verticalLayout_render->addWidget(render_frame);
    horizontalLayout_preview->addWidget(render_form);
    // The stretch takes the leftover width, keeping the render form at the left of the row.
    horizontalLayout_preview->addStretch();
    gridLayout->addWidget(lbl_preview, 6, 0);
    gridLayout->addWidget(widget_preview, 6, 1);
}

void Ui_QVLDeviceItemWnd::retranslateUi(QWidget* form)
{
    // One translation context for every string of this form.
    const auto tr = [](const char* text) { return QCoreApplication::translate("QVLDeviceItemWnd", text); };
    form->setWindowTitle(tr("Form"));
    lbl_capture_device->setText(tr("Capture Devices"));
    cbxDeviceName->setText(tr("Desktop"));
    // The settings grid is visible after setup, so the button starts out offering to hide it.
    btnShowSettings->setText(tr("Hide Settings"));
    lbl_video_input->setText(tr("Video Input"));
    lbl_video_format->setText(tr("Video Format"));
    lbl_audio_source->setText(tr("Audio Source"));
    lbl_audio_channel_left->setText(tr("Left Audio Channel"));
    lbl_audio_channel_right->setText(tr("Right Audio Channel"));
    lbl_audio_inputs->setText(tr("Audio Inputs"));
    btnShowAudioInputs->setText(tr("CONFIGURE"));
    lbl_preview->setText(tr("Preview"));
}
