#include "widgets/QVLMessageWindow.h"

#include "QtUtils/ScaleNineSliceImage.h"
#include "Ui_QVLMessageWindow.h"
#include "widgets/WidgetsKit.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {
struct SKindStyle {
    const char* colour;
    const char* icon;
};

const SKindStyle kKinds[] = {
    {"#ffffff", nullptr},
    {"#6dc067", ":/res/res/message_icons/modal-icon-success.png"},
    {"#4085be", ":/res/res/message_icons/modal-icon-info.png"},
    {"#f6db35", ":/res/res/message_icons/modal-icon-warning.png"},
    {"#cf202e", ":/res/res/message_icons/modal-icon-error.png"},
};

QString CaptionStyle(const char* colour)
{
    return QStringLiteral("QLabel{ font: normal normal 16px \"ArialMT\"; color: %1; }").arg(QLatin1String(colour));
}

// Bounded the way a layout bounds a widget: at least the minimum, at most a sane maximum.
int Bounded(int value, int minimum, int maximum)
{
    if (minimum > 0)
        value = std::max(value, minimum);
    if (maximum >= minimum)
        value = std::min(value, maximum);
    return value;
}

int RowHeight(const QWidget& row)
{
    const int height = std::max(row.sizeHint().height(), row.minimumSizeHint().height());
    return Bounded(height, row.minimumHeight(), row.maximumHeight());
}

using Slot = void (QVLMessageWindow::*)();

Slot SlotForCaption(const QString& caption)
{
    static const std::pair<const char*, Slot> kSlots[] = {
        {"OK", &QVLMessageWindow::OnBtnOkClicked},
        {"CANCEL", &QVLMessageWindow::OnBtnCancelClicked},
        {"YES", &QVLMessageWindow::OnBtnYesClicked},
        {"NO", &QVLMessageWindow::OnBtnNoClicked},
        {"ABORT", &QVLMessageWindow::OnBtnAbortClicked},
        {"RETRY", &QVLMessageWindow::OnBtnRetryClicked},
        {"IGNORE", &QVLMessageWindow::OnBtnIgnoreClicked},
        {"ALWAYSNEWER", &QVLMessageWindow::OnBtnAlwaysClicked},
        {"RECOVER FIRMWARE", &QVLMessageWindow::OnBtnRetryClicked},
    };
    for (const auto& entry : kSlots)
        if (caption == QLatin1String(entry.first))
            return entry.second;
    return nullptr;
}
} // namespace

QVLMessageWindow::QVLMessageWindow(QWidget* parent, const QString& title, const QString& message, int buttons,
                                   Qt::TextFormat format, Qt::WindowFlags flags, const QSize& fixedSize)
    : QDialog(parent, Qt::WindowFlags()), m_Ui(std::make_unique<Ui_QVLMessageWindow>())
{
    InitWidgetsKit();
    qRegisterMetaType<QVLMessageWindowState>("QVLMessageWindowState");
    m_Ui->setupUi(this);
    if (!parent)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    if (fixedSize.width() >= 0 && fixedSize.height() >= 0)
        setFixedSize(fixedSize);
    if (!m_Ui->label_message->openExternalLinks()) {
        m_Ui->label_message->setOpenExternalLinks(true);
        disconnect(m_Ui->label_message, &QLabel::linkActivated, this, nullptr);
    }
    m_Ui->label_caption->setText(title);
    // Only markup the caller marked as such is read as markup; other text is shown as it is.
    m_Ui->label_message->setTextFormat(format == Qt::RichText ? Qt::RichText : Qt::PlainText);
    m_Ui->label_message->setText(message);
    m_Ui->check_box_widget->hide();
    BuildBackground(size());
    CreateButtons(buttons);
    LayoutButtons();
}

QVLMessageWindow::~QVLMessageWindow()
{
    for (const SButtonInfo& info : m_Buttons)
        delete info.button;
    m_Buttons.clear();
}

void QVLMessageWindow::CreateButtons(int buttons)
{
    const QString ok = QStringLiteral("OK"), cancel = QStringLiteral("CANCEL");
    const QString yes = QStringLiteral("YES"), no = QStringLiteral("NO");
    switch (buttons) {
    case QVLMessageWindow_OkCancel:
        AddButton(ok, true, true, true);
        AddButton(cancel, true, false, false);
        break;
    case QVLMessageWindow_RetryCancel:
        AddButton(QStringLiteral("RETRY"), true, true, true);
        AddButton(cancel, true, false, false);
        break;
    case QVLMessageWindow_YesNo:
        AddButton(yes, true, true, true);
        AddButton(no, true, false, false);
        break;
    case QVLMessageWindow_YesNoCancel:
        AddButton(yes, true, true, true);
        AddButton(no, true, false, false);
        AddButton(cancel, false, false, false);
        break;
    case QVLMessageWindow_YesNoAlwaysNewer:
        AddButton(yes, true, true, true);
        AddButton(no, true, false, false);
        AddButton(QStringLiteral("ALWAYSNEWER"), false, false, false);
        break;
    case QVLMessageWindow_Ok:
        AddButton(ok, true, true, false);
        break;
    case QVLMessageWindow_Cancel:
        AddButton(cancel, true, true, false);
        break;
    case QVLMessageWindow_RecoverFirmwareCancel:
        AddButton(QStringLiteral("RECOVER FIRMWARE"), true, true, true);
        AddButton(cancel, true, false, false);
        break;
    default:
        break;
    }
}

void QVLMessageWindow::AddButton(const QString& caption, bool alignRight, bool isDefault, bool highlighted)
{
    m_Buttons.append({new QPushButton(caption, m_Ui->button_list), alignRight, isDefault, highlighted});
}

void QVLMessageWindow::LayoutButtons()
{
    for (const SButtonInfo& info : m_Buttons) {
        QPushButton* button = info.button;
        if (info.highlighted)
            button->setProperty("btn_style", QStringLiteral("blue"));
        button->setMinimumHeight(30);
        button->setMaximumHeight(30);
        button->setMinimumWidth(80);
        button->setMaximumWidth(button->sizeHint().width() + 20);
        button->setFocusPolicy(Qt::NoFocus);
        if (const Slot slot = SlotForCaption(button->text()))
            connect(button, &QPushButton::clicked, this, slot, Qt::UniqueConnection);
        if (info.isDefault)
            button->setDefault(true);
        if (info.alignRight)
            m_Ui->layout_btn_right->insertWidget(0, button);
        else
            m_Ui->layout_btn->addWidget(button);
    }
}

void QVLMessageWindow::SetKind(int kind)
{
    const SKindStyle& style = kKinds[(kind >= 1 && kind <= 4) ? kind : 0];
    m_Ui->label_caption->setStyleSheet(CaptionStyle(style.colour));
    bool shown = false;
    if (style.icon) {
        const QPixmap icon(QString::fromLatin1(style.icon));
        if (icon.width() >= 1 && icon.height() >= 1) {
            m_Ui->icon_message->setPixmap(icon);
            m_Ui->icon_message->setFixedSize(icon.size());
            shown = true;
        }
    }
    m_Ui->icon_message->setVisible(shown);
    adjustSize();
}

int QVLMessageWindow::ExecSuccess()
{
    SetKind(Kind_Success);
    exec();
    return m_Result;
}

int QVLMessageWindow::ExecError()
{
    SetKind(Kind_Error);
    exec();
    return m_Result;
}

void QVLMessageWindow::SetCheckBox(const QString& text, bool checked)
{
    m_Ui->checkBox->setText(text);
    m_Ui->checkBox->setChecked(checked);
    m_Ui->check_box_widget->show();
    m_CheckBoxShown = true;
}

bool QVLMessageWindow::IsChecked() const { return m_Ui->checkBox->isChecked(); }

void QVLMessageWindow::Close(QVLMessageWindowState state)
{
    m_Result = state;
    emit onUserAction(state);
    accept();
}

void QVLMessageWindow::OnBtnOkClicked() { Close(QVLMessageWindow_OK); }
void QVLMessageWindow::OnBtnCancelClicked() { Close(QVLMessageWindow_CANCEL); }
void QVLMessageWindow::OnBtnYesClicked() { Close(QVLMessageWindow_YES); }
void QVLMessageWindow::OnBtnNoClicked() { Close(QVLMessageWindow_NO); }
void QVLMessageWindow::OnBtnAbortClicked() { Close(QVLMessageWindow_ABORT); }
void QVLMessageWindow::OnBtnRetryClicked() { Close(QVLMessageWindow_RETRY); }
void QVLMessageWindow::OnBtnIgnoreClicked() { Close(QVLMessageWindow_IGNORE); }
void QVLMessageWindow::OnBtnAlwaysClicked() { Close(QVLMessageWindow_ALWAYSNEWER); }

void QVLMessageWindow::reject()
{
    m_Result = QVLMessageWindow_CANCEL;
    emit onUserAction(QVLMessageWindow_CANCEL);
    QDialog::reject();
}

QSize QVLMessageWindow::sizeHint() const
{
    const int width =
        Bounded(std::max(QDialog::sizeHint().width(), minimumSizeHint().width()), minimumWidth(), maximumWidth());
    const QMargins main = m_Ui->mainLayout->contentsMargins();
    const int messageWidth = width - main.left() - main.right() - m_Ui->scrollAreaLayout->contentsMargins().right();
    int messageHeight = m_Ui->label_message->heightForWidth(messageWidth);
    if (messageHeight < 0)
        messageHeight = m_Ui->label_message->sizeHint().height();
    const int checkRow = m_CheckBoxShown ? RowHeight(*m_Ui->check_box_widget) : 20;
    const int height = main.top() + main.bottom() + m_Ui->titleLayout->sizeHint().height() + messageHeight +
                       RowHeight(*m_Ui->button_list) + checkRow;
    return QSize(width, Bounded(height, minimumHeight(), maximumHeight()));
}

void QVLMessageWindow::BuildBackground(const QSize& size)
{
    const QImage frame(QStringLiteral(":/VL/QVLMessageWindow.data/border_img.png"));
    m_Background = QPixmap::fromImage(scaleNineSliceImage(frame, size.width(), size.height(), 15, 10, 15, 80));
}

void QVLMessageWindow::resizeEvent(QResizeEvent* event)
{
    BuildBackground(event->size());
    QDialog::resizeEvent(event);
}

void QVLMessageWindow::paintEvent(QPaintEvent* event)
{
    const QRect rect = event->rect();
    if (rect.width() == 10 && rect.height() == 18)
        return;
    QPainter painter(this);
    if (m_Background.isNull())
        painter.fillRect(rect, QColor(128, 128, 128));
    else
        painter.drawPixmap(rect, m_Background, rect);
}
