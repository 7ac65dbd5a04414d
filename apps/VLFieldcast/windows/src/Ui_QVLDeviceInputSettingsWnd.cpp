/*
 * Builds the audio-input settings dialog in code. setupUi sizes and styles the dialog, then
 * appends a top bar with a caption and Cancel and OK buttons, and below it a stacked widget with
 * two pages. Page 0 is a scroll area around the empty horizontal row audio_channels. Page 1 is the
 * no-audio notice with an image and two text labels, and the indexes follow the order the pages
 * are added. The private helpers write into verticalLayout and audioStackedWidget, so setupUi
 * creates both first; retranslateUi then fills the texts, and connectSlotsByName runs last, once
 * every object name is set.
 */
#include "Ui_QVLDeviceInputSettingsWnd.h"

#include "FormStyles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QSpacerItem>

namespace {
// Rules are keyed on object names (the dialog's default name, scrollAreaWidgetContents, label,
// text), so renaming those objects drops their styling. Zero-width add-line and sub-line hide the
// scroll bar's arrow buttons, leaving only the track and the handle.
const char kDialogStyle[] =
    "QDialog#QVLDeviceInputSettingsWnd { background-color: #232324; border-left: 2px solid black;"
    " border-top: 2px solid black; border-bottom: 2px solid black; }\n"
    "QWidget#scrollAreaWidgetContents { background-color: #232324; }\n"
    "QPushButton { font: bold 11px \"Arial\"; }\n"
    "QLabel { color: #ffffff; }\n"
    "QLabel#label { font: bold 16px \"Arial\"; }\n"
    "QLabel#text { font: 500 13px \"Arial\"; color: rgb(130, 130, 130); }\n"
    "QScrollBar:horizontal { height: 17px; border-image: url(:/res/res/scrollbar/h_bg.png); margin: 0; }\n"
    "QScrollBar::handle:horizontal { min-width: 15px;"
    " border-image: url(:/res/res/scrollbar/h_handle_up.png) 0 4 0 4 stretch stretch; border-width: 0 4px; }\n"
    "QScrollBar::handle:horizontal:hover { border-image: url(:/res/res/scrollbar/h_handle_over.png) 0 4 0 4"
    " stretch stretch; }\n"
    "QScrollBar::handle:horizontal:pressed { border-image: url(:/res/res/scrollbar/h_handle_down.png) 0 4 0 4"
    " stretch stretch; }\n"
    "QScrollBar::sub-page:horizontal { border-image: url(:/res/res/scrollbar/h_bg_left.png); }\n"
    "QScrollBar::add-page:horizontal { border-image: url(:/res/res/scrollbar/h_bg_right.png); }\n"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; border: none; }";

// Creates a margin-free label on parent and names it so the QLabel#label and QLabel#text rules can
// match; the caller still adds it to a layout.
QLabel* NoAudioLabel(QWidget* parent, const char* name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    label->setMargin(0);
    return label;
}
} // namespace

void Ui_QVLDeviceInputSettingsWnd::setupUi(QDialog* dialog)
{
    // An existing name is kept, but the QDialog#QVLDeviceInputSettingsWnd rule in kDialogStyle
    // matches only this default name.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVLDeviceInputSettingsWnd"));
    // Only a starting size; after this the layouts and the 400 by 50 minimum decide the size.
    dialog->resize(737, 355);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    dialog->setMinimumSize(400, 50);
    QFont font;
    // Children inherit this 1-point font unless a style sheet rule gives them a font, as the
    // QPushButton rule, the named QLabel rules and label_caption's own sheet do.
    font.setPointSize(1);
    dialog->setFont(font);
    // kDialogStyle comes second, so where selectors are equally specific its rules win over the
    // shared button style.
    dialog->setStyleSheet(QString::fromLatin1(kGrayBlueButtonStyle) + QString::fromLatin1(kDialogStyle));
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // There is no right margin because the dialog's sheet draws only left, top and bottom borders;
    // the right 2px border comes from widget_top_panel and no_audio.
    verticalLayout->setContentsMargins(2, 2, 0, 2);
    // Runs after verticalLayout exists, so the top bar becomes its first item, above the stacked
    // pages.
    setupTopPanel(dialog);

    // Created before the two page helpers, which add their pages to it: the channels page becomes
    // index 0 and the no-audio page index 1.
    audioStackedWidget = new QStackedWidget(dialog);
    audioStackedWidget->setObjectName(QStringLiteral("audioStackedWidget"));
    audioStackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setupChannelsPage();
    setupNoAudioPage();
    verticalLayout->addWidget(audioStackedWidget);

    // Must follow the helpers, since it writes to btnCancel, btnSave, label and text.
    retranslateUi(dialog);
    // Opens on the channels page; showing the no-audio notice means switching to index 1.
    audioStackedWidget->setCurrentIndex(0);
    // Links dialog slots named on_<object>_<signal> to the matching children, which is why every
    // child gets an object name above.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVLDeviceInputSettingsWnd::setupTopPanel(QDialog* dialog)
{
    widget_top_panel = new QWidget(dialog);
    widget_top_panel->setObjectName(QStringLiteral("widget_top_panel"));
    // The 68 cap keeps the bar from taking extra height; the expanding stacked widget below takes
    // it instead.
    widget_top_panel->setMaximumHeight(68);
    widget_top_panel->setStyleSheet(
        QStringLiteral("QWidget#widget_top_panel { border-bottom: 2px solid black; border-right: 2px solid black; }\n"
                       "QPushButton#btnSave, QPushButton#btnCancel { font: bold 14px \"Arial\"; color: #ffffff; }"));
    horizontalLayout = new QHBoxLayout(widget_top_panel);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // -1 keeps the style's default top and bottom margins; 30 left and 15 right inset the caption
    // and the buttons.
    horizontalLayout->setContentsMargins(30, -1, 15, -1);
    label_caption = new QLabel(widget_top_panel);
    label_caption->setObjectName(QStringLiteral("label_caption"));
    label_caption->setStyleSheet(QStringLiteral("font: 14px \"Arial\"; color: #ffffff; border: none;"));
    horizontalLayout->addWidget(label_caption);
    // The expanding spacer pushes Cancel and OK to the right end while the caption stays left.
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btnCancel = new QPushButton(widget_top_panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The Fixed policy holds the button at its size hint, with 77 by 30 as the floor; OK below
    // uses 63 by 30.
    btnCancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnCancel->setMinimumSize(77, 30);
    horizontalLayout->addWidget(btnCancel);
    btnSave = new QPushButton(widget_top_panel);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnSave->setMinimumSize(63, 30);
    horizontalLayout->addWidget(btnSave);
    verticalLayout->addWidget(widget_top_panel);
}

void Ui_QVLDeviceInputSettingsWnd::setupChannelsPage()
{
    // Created without a parent; adding it to audioStackedWidget at the end reparents it, so the
    // stack owns it.
    audio_channels_page = new QWidget();
    audio_channels_page->setObjectName(QStringLiteral("audio_channels_page"));
    verticalLayout_7 = new QVBoxLayout(audio_channels_page);
    verticalLayout_7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout_7->setSpacing(0);
    verticalLayout_7->setContentsMargins(0, 0, 0, 0);
    scrollArea = new QScrollArea(audio_channels_page);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setLineWidth(0);
    // With resizable contents the inner widget follows the viewport, so the 735 by 303 geometry
    // below is only a starting size.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 735, 303);
    verticalLayout_2 = new QVBoxLayout(scrollAreaWidgetContents);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    // Left empty by this setup; items later added sit side by side with no spacing, and -1 keeps
    // the default right margin.
    audio_channels = new QHBoxLayout();
    audio_channels->setObjectName(QStringLiteral("audio_channels"));
    audio_channels->setSpacing(0);
    audio_channels->setContentsMargins(0, 0, -1, 0);
    // The row is nested in verticalLayout_2 inside the scrolled widget, so a row wider than the
    // viewport scrolls horizontally under the styled scroll bar.
    verticalLayout_2->addLayout(audio_channels);
    scrollArea->setWidget(scrollAreaWidgetContents);
    verticalLayout_7->addWidget(scrollArea);
    audioStackedWidget->addWidget(audio_channels_page);
}

void Ui_QVLDeviceInputSettingsWnd::setupNoAudioPage()
{
    // Parentless like the channels page until addWidget below; its border-right rule supplies the
    // right edge that the dialog's sheet leaves out.
    no_audio = new QWidget();
    no_audio->setObjectName(QStringLiteral("no_audio"));
    no_audio->setStyleSheet(QStringLiteral("QWidget#no_audio { border-right: 2px solid black; }"));
    verticalLayout_9 = new QVBoxLayout(no_audio);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    // The image and the caption align to the bottom and the text to the top, so the three meet
    // near one line; the image's fixed 102 height and the caption's 35 minimum set their spacing.
    image = NoAudioLabel(no_audio, "image", Qt::AlignHCenter | Qt::AlignBottom);
    image->setFixedHeight(102);
    image->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    image->setPixmap(QPixmap(QStringLiteral(":/res/res/converter/no_audio.png")));
    verticalLayout_9->addWidget(image);
    label = NoAudioLabel(no_audio, "label", Qt::AlignHCenter | Qt::AlignBottom);
    label->setMinimumHeight(35);
    verticalLayout_9->addWidget(label);
    text = NoAudioLabel(no_audio, "text", Qt::AlignHCenter | Qt::AlignTop);
    verticalLayout_9->addWidget(text);
    // The trailing expanding spacer takes the spare height, keeping the image and texts near the
    // top of the page.
    verticalLayout_9->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    audioStackedWidget->addWidget(no_audio);
}

void Ui_QVLDeviceInputSettingsWnd::retranslateUi(QDialog* dialog)
{
    // All strings use the QVLDeviceInputSettingsWnd context, which translation entries must match;
    // the embedded newlines break the notice into three lines.
    dialog->setWindowTitle(QCoreApplication::translate("QVLDeviceInputSettingsWnd", "CameraSetting"));
    btnCancel->setText(QCoreApplication::translate("QVLDeviceInputSettingsWnd", "CANCEL"));
    btnSave->setText(QCoreApplication::translate("QVLDeviceInputSettingsWnd", "OK"));
    label->setText(QCoreApplication::translate("QVLDeviceInputSettingsWnd", "No Audio Signal"));
    text->setText(QCoreApplication::translate("QVLDeviceInputSettingsWnd",
                                              "There is no audio signal coming from the selected input.\n"
                                              "Try checking your connection and returning here when\n"
                                              "the issue is fixed."));
}
