#include "Ui_QVLMessageWindow.h"

namespace {
const char* const kStyleSheet = R"(
* { background: transparent; border: none; border-image: none; }
QLabel#label_message { color: #999999; font-size: 12px; font-weight: normal; font-family: "ArialMT"; }
QPushButton {
  border-image: url(:/res/res/button/gray_blue/off_up.png) 4 4 4 4 stretch stretch;
  border-width: 4px; font-family: "Arial"; font-size: 11px; font-weight: bold; color: #bfbfbf;
  image-position: center; padding: 0px 10px;
}
QPushButton:hover { border-image: url(:/res/res/button/gray_blue/off_over.png) 4 4 4 4 stretch stretch; }
QPushButton:pressed { border-image: url(:/res/res/button/gray_blue/off_down.png) 4 4 4 4 stretch stretch; }
QPushButton[btn_style="blue"] {
  border-image: url(:/res/res/button/gray_blue/on_up.png) 4 4 4 4 stretch stretch; color: #ffffff;
}
QPushButton[btn_style="blue"]:hover { border-image: url(:/res/res/button/gray_blue/on_over.png) 4 4 4 4 stretch stretch; }
QPushButton[btn_style="blue"]:pressed { border-image: url(:/res/res/button/gray_blue/on_down.png) 4 4 4 4 stretch stretch; }
QCheckBox { font-family: "Arial"; font-size: 11px; font-weight: bold; color: #bfbfbf; spacing: 6px; }
QCheckBox:disabled { color: #525252; }
QCheckBox::indicator { width: 20px; height: 20px; }
QCheckBox::indicator:unchecked { image: url(:/res/res/check/un_up.png); }
QCheckBox::indicator:unchecked:hover { image: url(:/res/res/check/un_over.png); }
QCheckBox::indicator:unchecked:pressed { image: url(:/res/res/check/un_down.png); }
QCheckBox::indicator:checked { image: url(:/res/res/check/ch_up.png); }
QCheckBox::indicator:checked:hover { image: url(:/res/res/check/ch_over.png); }
QCheckBox::indicator:checked:pressed { image: url(:/res/res/check/ch_down.png); }
QScrollBar:vertical { width: 17px; margin: 0px; border-image: url(:/res/res/scrollbar/v_bg.png) 0 0 0 0 stretch stretch; }
QScrollBar::handle:vertical { min-height: 24px; border-image: url(:/res/res/scrollbar/v_handle_up.png) 6 0 6 0 stretch stretch; border-width: 6px 0px; }
QScrollBar::handle:vertical:hover { border-image: url(:/res/res/scrollbar/v_handle_over.png) 6 0 6 0 stretch stretch; }
QScrollBar::handle:vertical:pressed { border-image: url(:/res/res/scrollbar/v_handle_down.png) 6 0 6 0 stretch stretch; }
QScrollBar:horizontal { height: 17px; margin: 0px; border-image: url(:/res/res/scrollbar/h_bg.png) 0 0 0 0 stretch stretch; }
QScrollBar::handle:horizontal { min-width: 24px; border-image: url(:/res/res/scrollbar/h_handle_up.png) 0 6 0 6 stretch stretch; border-width: 0px 6px; }
QScrollBar::handle:horizontal:hover { border-image: url(:/res/res/scrollbar/h_handle_over.png) 0 6 0 6 stretch stretch; }
QScrollBar::handle:horizontal:pressed { border-image: url(:/res/res/scrollbar/h_handle_down.png) 0 6 0 6 stretch stretch; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; border-image: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; border-image: none; }
)";
} // namespace

void Ui_QVLMessageWindow::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVLMessageWindow"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(420, 226);
    dialog->setMinimumSize(QSize(420, 0));
    dialog->setMaximumSize(QSize(900, 720));
    dialog->setAutoFillBackground(false);
    dialog->setStyleSheet(QString::fromLatin1(kStyleSheet));
    dialog->setWindowTitle(QStringLiteral("Velmora Mixdesk"));

    mainLayout = new QVBoxLayout(dialog);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(31, 26, 11, 15);
    setupTitle(dialog);
    setupMessage(dialog);
    setupCheckBox(dialog);
    setupButtonRow(dialog);
    button_list->raise();
    scrollArea->raise();
    check_box_widget->raise();
}

void Ui_QVLMessageWindow::setupTitle(QDialog* dialog)
{
    titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->setSpacing(10);
    titleLayout->setContentsMargins(0, 0, 20, 18);
    icon_message = new QLabel(dialog);
    icon_message->setObjectName(QStringLiteral("icon_message"));
    icon_message->setMinimumHeight(24);
    titleLayout->addWidget(icon_message);
    label_caption = new QLabel(dialog);
    label_caption->setObjectName(QStringLiteral("label_caption"));
    QFont font(QStringLiteral("ArialMT"));
    font.setWeight(QFont::Normal);
    label_caption->setFont(font);
    label_caption->setStyleSheet(
        QStringLiteral("QLabel{ font-size: 16px; font-weight: normal; font-family: \"ArialMT\"; color: #f6db35; }"));
    label_caption->setWordWrap(false);
    label_caption->setText(QStringLiteral("TextLabel"));
    titleLayout->addWidget(label_caption, 1);
    mainLayout->addLayout(titleLayout);
}

void Ui_QVLMessageWindow::setupMessage(QDialog* dialog)
{
    scrollArea = new QScrollArea(dialog);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollArea->setMinimumHeight(20);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setMinimumHeight(20);
    scrollAreaLayout = new QVBoxLayout(scrollAreaWidgetContents);
    scrollAreaLayout->setObjectName(QStringLiteral("scrollAreaLayout"));
    scrollAreaLayout->setSpacing(0);
    scrollAreaLayout->setContentsMargins(0, 0, 20, 0);
    label_message = new QLabel(scrollAreaWidgetContents);
    label_message->setObjectName(QStringLiteral("label_message"));
    label_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label_message->setMouseTracking(true);
    label_message->setMidLineWidth(1);
    label_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_message->setWordWrap(true);
    label_message->setText(QStringLiteral("<html><head/><body><p>Message</p></body></html>"));
    scrollAreaLayout->addWidget(label_message);
    scrollArea->setWidget(scrollAreaWidgetContents);
    mainLayout->addWidget(scrollArea);
}

void Ui_QVLMessageWindow::setupCheckBox(QDialog* dialog)
{
    check_box_widget = new QWidget(dialog);
    check_box_widget->setObjectName(QStringLiteral("check_box_widget"));
    check_box_widget->setMaximumHeight(62);
    verticalLayout_3 = new QVBoxLayout(check_box_widget);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(10);
    verticalLayout_3->setContentsMargins(0, 17, 20, 20);
    checkBox = new QCheckBox(check_box_widget);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setFocusPolicy(Qt::NoFocus);
    verticalLayout_3->addWidget(checkBox);
    mainLayout->addWidget(check_box_widget);
}

void Ui_QVLMessageWindow::setupButtonRow(QDialog* dialog)
{
    button_list = new QWidget(dialog);
    button_list->setObjectName(QStringLiteral("button_list"));
    button_list->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button_list->setMinimumHeight(62);
    button_list->setMaximumHeight(62);
    horizontalLayout_3 = new QHBoxLayout(button_list);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 1, 0, 1);
    layout_btn = new QHBoxLayout();
    layout_btn->setObjectName(QStringLiteral("layout_btn"));
    layout_btn->setSpacing(10);
    horizontalLayout_3->addLayout(layout_btn);
    horizontalLayout_3->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout_btn_right = new QHBoxLayout();
    layout_btn_right->setObjectName(QStringLiteral("layout_btn_right"));
    layout_btn_right->setSpacing(10);
    layout_btn_right->setContentsMargins(0, 0, 20, 0);
    horizontalLayout_3->addLayout(layout_btn_right);
    mainLayout->addWidget(button_list);
}
