/*
 * Builds the encoder settings form in code: a quality row with three radio buttons above a
 * framerate row with two. Each row is a fixed 110-wide caption column, a radio column and a
 * trailing spacer. Free helpers build these pieces and hand back the created layouts and labels
 * through reference parameters, which fills the form's fields. Once both rows exist, setupUi
 * groups the radios into QualityGroup and FramerateGroup, then sets the texts.
 */
#include "Ui_QVLEncoderSettingsWidget.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace {
// A widget with a vertical layout without margins.
QWidget* Column(QWidget* form, const char* name, QVBoxLayout*& layout, const char* layoutName, int spacing)
{
    // layout is a reference to the caller's field, so the field is already set when this returns.
    QWidget* column = new QWidget(form);
    column->setObjectName(QString::fromLatin1(name));
    layout = new QVBoxLayout(column);
    layout->setObjectName(QString::fromLatin1(layoutName));
    layout->setSpacing(spacing);
    layout->setContentsMargins(0, 0, 0, 0);
    return column;
}

// A caption column 110 wide: the caption above an expanding spacer of the given height.
QWidget* CaptionColumn(QWidget* form, const char* name, QVBoxLayout*& layout, const char* layoutName, QLabel*& caption,
                       const char* captionName, int spacerHeight)
{
    QWidget* column = Column(form, name, layout, layoutName, 0);
    column->setMinimumWidth(110);
    column->setMaximumWidth(110);
    caption = new QLabel(column);
    caption->setObjectName(QString::fromLatin1(captionName));
    caption->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(caption);
    // The spacer under the caption pushes it to the top of its column: 22 high for the quality
    // row, 40 for framerate.
    layout->addItem(new QSpacerItem(20, spacerHeight, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return column;
}

// Appended in call order, so the first call gives the top button.
QRadioButton* Radio(QWidget* parent, QVBoxLayout* layout, const char* name)
{
    QRadioButton* button = new QRadioButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

// Caption column, radio column and a trailing spacer side by side.
QHBoxLayout* Row(const char* name, QWidget* captions, QWidget* radios)
{
    // Created without a parent; the caller's addLayout takes it over.
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    row->setSpacing(15);
    row->addWidget(captions);
    row->addWidget(radios);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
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
    // 20 above the first row and 20 between the rows.
    verticalLayout_3->setContentsMargins(0, 20, 0, 0);
    setupQuality(form);
    setupFramerate(form);
    // The expanding spacer keeps both rows at the top.
    verticalLayout_3->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // A QButtonGroup is exclusive by default, so one quality and one framerate are chosen
    // independently; the groups are made after both rows because they need the buttons.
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
    widget = CaptionColumn(form, "widget", verticalLayout_2, "verticalLayout_2", lbl_encoder_settings,
                           "lbl_encoder_settings", 22);
    widget_encoder_settings = Column(form, "widget_encoder_settings", verticalLayout, "verticalLayout", 10);
    // A 100 minimum stops the quality options from narrowing below that width.
    widget_encoder_settings->setMinimumWidth(100);
    rbtnHighQuality1080 = Radio(widget_encoder_settings, verticalLayout, "rbtnHighQuality1080");
    rbtnHighQuality = Radio(widget_encoder_settings, verticalLayout, "rbtnHighQuality");
    rbtnNormalQuality = Radio(widget_encoder_settings, verticalLayout, "rbtnNormalQuality");
    horizontalLayout = Row("horizontalLayout", widget, widget_encoder_settings);
    verticalLayout_3->addLayout(horizontalLayout);
}

void Ui_QVLEncoderSettingsWidget::setupFramerate(QWidget* form)
{
    widget_2 = CaptionColumn(form, "widget_2", verticalLayout_4, "verticalLayout_4", lbl_encoder_framerate,
                             "lbl_encoder_framerate", 40);
    widget_3 = Column(form, "widget_3", verticalLayout_5, "verticalLayout_5", 10);
    rbtnHalfSpeed = Radio(widget_3, verticalLayout_5, "rbtnHalfSpeed");
    rbtnFullSpeed = Radio(widget_3, verticalLayout_5, "rbtnFullSpeed");
    horizontalLayout_2 = Row("horizontalLayout_2", widget_2, widget_3);
    verticalLayout_3->addLayout(horizontalLayout_2);
}

void Ui_QVLEncoderSettingsWidget::retranslateUi(QWidget* form)
{
    // All strings share the QVLEncoderSettingsWidget context.
    form->setWindowTitle(QCoreApplication::translate("QVLEncoderSettingsWidget", "Form"));
    lbl_encoder_settings->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Encoder Quality"));
    rbtnHighQuality1080->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "HD 1080p"));
    rbtnHighQuality->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "HD 720p"));
    rbtnNormalQuality->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "SD 480p"));
    lbl_encoder_framerate->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Encoder Framerate"));
    rbtnHalfSpeed->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Half-speed FPS (30p)"));
    rbtnFullSpeed->setText(QCoreApplication::translate("QVLEncoderSettingsWidget", "Full-speed FPS"));
}
