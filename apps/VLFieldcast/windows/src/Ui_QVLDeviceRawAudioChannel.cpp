/*
 * Builds one audio channel strip in code. A header holds a read-only name field. Below it a body
 * stacks a gain slider with end labels, a level meter with an overload lamp beside a scale column,
 * and three checkable routing buttons. setupUi creates verticalLayout_5, and body with
 * verticalLayout_4, before the helpers: setupHeader appends to the first, while setupDial,
 * setupMeter and setupButtons append to the second in that top-to-bottom order. retranslateUi runs
 * last and needs the name field, the scale labels and the L and R buttons to exist.
 */
#include "Ui_QVLDeviceRawAudioChannel.h"

#include <QtUtils/QTrackValueSlider.h>
#include <render/QRenderPpm.h>
#include <widgets/QVLDrawButton.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QSpacerItem>

namespace {
// Background images are keyed on the object names dialWidget, widget_ppm and ovr; border-image
// with 5 5 5 5 stretch keeps a 5-pixel frame of each image unscaled and stretches the rest.
const char kStripStyle[] =
    "QWidget#QVLDeviceRawAudioChannel { background-color: #262626; border-image: none;"
    " border-right: 2px solid black; }\n"
    "QLineEdit#edit_input_name { font: bold 12px \"Arial\"; color: #c8c8c8; background: transparent;"
    " border: none; }\n"
    "QWidget#dialWidget { border-image: url(:/res/res/AudioMixerLine/audiomixer-background-gain.png) 5 5 5 5"
    " stretch stretch; }\n"
    "QWidget#dialWidget QLabel { color: #505050; font: 9px \"Arial\"; }\n"
    "QWidget#widget_ppm { border-image: url(:/res/res/AudioMixerLine/audiomixer-background-ppms.png) 5 5 5 5"
    " stretch stretch; }\n"
    "QWidget#widget_ppm QLabel { color: #505050; font: 9px \"Arial\"; }\n"
    "QWidget#ovr { background-image: url(:/res/res/ppm/ppm_ovr_on_color.png); }";

// Each button goes onto layout as it is made, so call order is left-to-right order: L, mono, R.
// NoFocus keeps clicks from taking keyboard focus.
QVLDrawButton* RoutingButton(QWidget* parent, QHBoxLayout* layout, const char* name, QVLDrawButton::EVlStyle style)
{
    auto* button = new QVLDrawButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setVlStyle(style);
    layout->addWidget(button);
    return button;
}
} // namespace

void Ui_QVLDeviceRawAudioChannel::setupUi(QWidget* strip)
{
    if (strip->objectName().isEmpty())
        strip->setObjectName(QStringLiteral("QVLDeviceRawAudioChannel"));
    // Only a starting size; the width may range from 92 to 222 while the height expands.
    strip->resize(92, 273);
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    strip->setMinimumSize(92, 0);
    strip->setMaximumWidth(222);
    strip->setStyleSheet(QString::fromLatin1(kStripStyle));
    verticalLayout_5 = new QVBoxLayout(strip);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    // Margins are 10 left, 12 right and 10 bottom; the header sits flush with the top.
    verticalLayout_5->setContentsMargins(10, 0, 12, 10);
    setupHeader(strip);

    body = new QWidget(strip);
    body->setObjectName(QStringLiteral("body"));
    verticalLayout_4 = new QVBoxLayout(body);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    setupDial();
    setupMeter();
    setupButtons();
    verticalLayout_5->addWidget(body);

    retranslateUi(strip);
    QMetaObject::connectSlotsByName(strip);
}

void Ui_QVLDeviceRawAudioChannel::setupHeader(QWidget* strip)
{
    header = new QWidget(strip);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(40);
    verticalLayout_6 = new QVBoxLayout(header);
    verticalLayout_6->setObjectName(QStringLiteral("verticalLayout_6"));
    verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    edit_input_name = new QLineEdit(header);
    edit_input_name->setObjectName(QStringLiteral("edit_input_name"));
    // Disabled and unfocusable, the field only shows the name; code can still set its text.
    edit_input_name->setEnabled(false);
    edit_input_name->setFocusPolicy(Qt::NoFocus);
    QFont font;
    font.setBold(true);
    font.setWeight(75);
    edit_input_name->setFont(font);
    edit_input_name->setAlignment(Qt::AlignCenter);
    verticalLayout_6->addWidget(edit_input_name);
    verticalLayout_5->addWidget(header);
}

void Ui_QVLDeviceRawAudioChannel::setupDial()
{
    dialWidget = new QWidget(body);
    dialWidget->setObjectName(QStringLiteral("dialWidget"));
    // 40 high, minus the 5 top and 5 bottom margins and the 16-high slider, leaves 14 for the row
    // of end labels.
    dialWidget->setFixedHeight(40);
    verticalLayout = new QVBoxLayout(dialWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(3, 5, 2, 5);
    dial = new QTrackValueSlider(dialWidget);
    dial->setObjectName(QStringLiteral("dial"));
    dial->setOrientation(Qt::Horizontal);
    dial->setTracking(true);
    dial->setFixedHeight(16);
    dial->setFocusPolicy(Qt::NoFocus);
    // Only the top of the range is set here; the -90 and +30 labels come from retranslateUi as
    // plain text.
    dial->setMaximum(100);
    verticalLayout->addWidget(dial);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    // Insets of 7 and 8 move the end labels in from the widget's sides.
    horizontalLayout->setContentsMargins(7, -1, 8, -1);
    label_13 = new QLabel(dialWidget);
    label_13->setObjectName(QStringLiteral("label_13"));
    horizontalLayout->addWidget(label_13);
    horizontalLayout->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    label_14 = new QLabel(dialWidget);
    label_14->setObjectName(QStringLiteral("label_14"));
    horizontalLayout->addWidget(label_14);
    verticalLayout->addLayout(horizontalLayout);
    verticalLayout_4->addWidget(dialWidget);
}

void Ui_QVLDeviceRawAudioChannel::setupMeter()
{
    widget_ppm = new QWidget(body);
    widget_ppm->setObjectName(QStringLiteral("widget_ppm"));
    widget_ppm->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    horizontalLayout_3 = new QHBoxLayout(widget_ppm);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(15);
    horizontalLayout_3->setContentsMargins(15, 5, 15, 10);

    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(13);
    verticalLayout_3->setContentsMargins(-1, 5, -1, -1);
    ovr = new QWidget(widget_ppm);
    ovr->setObjectName(QStringLiteral("ovr"));
    // The lamp is 7 by 4, as wide as the meter below it.
    ovr->setFixedSize(7, 4);
    verticalLayout_3->addWidget(ovr);
    ppm = new QRenderPpm(widget_ppm);
    ppm->setObjectName(QStringLiteral("ppm"));
    ppm->setFixedWidth(7);
    // Stretch 1000 gives the meter the column's spare height below the lamp.
    verticalLayout_3->addWidget(ppm, 1000);
    horizontalLayout_3->addLayout(verticalLayout_3);

    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(-1, 1, -1, -1);
    label = new QLabel(widget_ppm);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumWidth(20);
    label->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(label);
    // An empty widget filling the scale column under the OVR label, stretched by 1000.
    widget_db_list = new QWidget(widget_ppm);
    widget_db_list->setObjectName(QStringLiteral("widget_db_list"));
    verticalLayout_2->addWidget(widget_db_list, 1000);
    // Stretch 1000 gives the scale column the spare width, while the meter column stays about 7
    // wide.
    horizontalLayout_3->addLayout(verticalLayout_2, 1000);
    verticalLayout_4->addWidget(widget_ppm);
}

void Ui_QVLDeviceRawAudioChannel::setupButtons()
{
    stereo_widget = new QWidget(body);
    stereo_widget->setObjectName(QStringLiteral("stereo_widget"));
    // 40 high with a 10 top margin leaves 30, the buttons' minimum height.
    stereo_widget->setFixedHeight(40);
    stereo_layout = new QHBoxLayout(stereo_widget);
    stereo_layout->setObjectName(QStringLiteral("stereo_layout"));
    stereo_layout->setSpacing(10);
    stereo_layout->setContentsMargins(0, 10, 0, 0);
    btn_left = RoutingButton(stereo_widget, stereo_layout, "btn_left", QVLDrawButton::VlStyle_DarkGray);
    btn_mono = RoutingButton(stereo_widget, stereo_layout, "btn_mono", QVLDrawButton::VlStyle_Gray);
    // Two images are registered for the icon's Off and On states, both at 20 by 20.
    QIcon icon;
    icon.addFile(QStringLiteral(":/res/res/AudioMixerLine/icons/audiomixer-icon-volume-off.png"), QSize(20, 20),
                 QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral(":/res/res/AudioMixerLine/icons/audiomixer-icon-volume-on.png"), QSize(20, 20),
                 QIcon::Normal, QIcon::On);
    btn_mono->SetIcon(icon);
    btn_mono->setIconSize(QSize(20, 20));
    // Icon only, so retranslateUi sets no text on btn_mono.
    btn_mono->setIconPos(QVLDrawButton::IconPos_IconOnly);
    btn_right = RoutingButton(stereo_widget, stereo_layout, "btn_right", QVLDrawButton::VlStyle_Gray);
    verticalLayout_4->addWidget(stereo_widget);
}

void Ui_QVLDeviceRawAudioChannel::retranslateUi(QWidget* strip)
{
    strip->setWindowTitle(QCoreApplication::translate("QVLDeviceRawAudioChannel", "Form"));
    // A default name, set again on each retranslateUi call.
    edit_input_name->setText(QCoreApplication::translate("QVLDeviceRawAudioChannel", "INPUT 1"));
    // The scale ends are plain strings, not passed through translation.
    label_13->setText(QStringLiteral("-90"));
    label_14->setText(QStringLiteral("+30"));
    label->setText(QCoreApplication::translate("QVLDeviceRawAudioChannel", "OVR"));
    btn_left->setText(QCoreApplication::translate("QVLDeviceRawAudioChannel", "L"));
    btn_right->setText(QCoreApplication::translate("QVLDeviceRawAudioChannel", "R"));
}
