#include "Ui_QVLEncoderSettingsWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace {
QWidget* CaptionColumn(QWidget* form, const char* name, QVBoxLayout*& layout, const char* layoutName)
{
    QWidget* column = new QWidget(form);
    column->setObjectName(QString::fromLatin1(name));
    column->setMinimumWidth(110);
    column->setMaximumWidth(110);
    layout = new QVBoxLayout(column);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return column;
}

QLabel* Caption(QWidget* parent, const char* name)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QRadioButton* Radio(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    QRadioButton* button = new QRadioButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}
} // namespace

void Ui_QVLEncoderSettingsWidget::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("QVLEncoderSettingsWidget"));
    form->resize(400, 179);
    form->setStyleSheet(QStringLiteral("QLabel#lbl_encoder_settings, QLabel#lbl_encoder_framerate"
                                       "{ font: 12px \"Arial\"; color: #ffffff; }"));
    verticalLayout_3 = new QVBoxLayout(form);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(20);
    verticalLayout_3->setContentsMargins(0, 20, 0, 0);
    setupQuality(form);
    setupFramerate(form);
    verticalLayout_3->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    QualityGroup = new QButtonGroup(form);
    QualityGroup->setObjectName(QStringLiteral("QualityGroup"));
    QualityGroup->addButton(rbtnHighQuality1080);
    QualityGroup->addButton(rbtnHighQuality);
    QualityGroup->addButton(rbtnNormalQuality);
    FramerateGroup = new QButtonGroup(form);
    FramerateGroup->setObjectName(QStringLiteral("FramerateGroup"));
    FramerateGroup->addButton(rbtnHalfSpeed);
    FramerateGroup->addButton(rbtnFullSpeed);

    retranslateUi(form);
    QMetaObject::connectSlotsByName(form);
}

void Ui_QVLEncoderSettingsWidget::setupQuality(QWidget* form)
{
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(15);
    widget = CaptionColumn(form, "widget", verticalLayout_2, "verticalLayout_2");
    lbl_encoder_settings = Caption(widget, "lbl_encoder_settings");
    verticalLayout_2->addWidget(lbl_encoder_settings);
    verticalLayout_2->addItem(new QSpacerItem(20, 22, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addWidget(widget);

    widget_encoder_settings = new QWidget(form);
    widget_encoder_settings->setObjectName(QStringLiteral("widget_encoder_settings"));
    widget_encoder_settings->setMinimumWidth(100);
    verticalLayout = new QVBoxLayout(widget_encoder_settings);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    rbtnHighQuality1080 = Radio(widget_encoder_settings, verticalLayout, "rbtnHighQuality1080");
    rbtnHighQuality = Radio(widget_encoder_settings, verticalLayout, "rbtnHighQuality");
    rbtnNormalQuality = Radio(widget_encoder_settings, verticalLayout, "rbtnNormalQuality");
    horizontalLayout->addWidget(widget_encoder_settings);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout);
}

void Ui_QVLEncoderSettingsWidget::setupFramerate(QWidget* form)
{
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(15);
    widget_2 = CaptionColumn(form, "widget_2", verticalLayout_4, "verticalLayout_4");
    lbl_encoder_framerate = Caption(widget_2, "lbl_encoder_framerate");
    verticalLayout_4->addWidget(lbl_encoder_framerate);
    verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_2->addWidget(widget_2);

    widget_3 = new QWidget(form);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    verticalLayout_5 = new QVBoxLayout(widget_3);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(10);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    rbtnHalfSpeed = Radio(widget_3, verticalLayout_5, "rbtnHalfSpeed");
    rbtnFullSpeed = Radio(widget_3, verticalLayout_5, "rbtnFullSpeed");
    horizontalLayout_2->addWidget(widget_3);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_3->addLayout(horizontalLayout_2);
}

void Ui_QVLEncoderSettingsWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("QVLEncoderSettingsWidget", "Form"));
    lbl_encoder_settings->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Encoder Quality"));
    rbtnHighQuality1080->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "HD 1080p"));
    rbtnHighQuality->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "HD 720p"));
    rbtnNormalQuality->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "SD 480p"));
    lbl_encoder_framerate->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Encoder Framerate"));
    rbtnHalfSpeed->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Half-speed FPS (30p)"));
    rbtnFullSpeed->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Full-speed FPS"));
}
