#include "widgets/QVLPopupMenuItem.h"

#include "Ui_QVLPopupMenu.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

namespace {
int IconLabelWidth(int iconSize) { return iconSize < 5 ? 24 : iconSize - 4; }

void PutIcon(QLabel* label, const QPixmap& icon)
{
    if (icon.width() < 1 || icon.height() < 1) {
        label->hide();
        return;
    }
    label->setPixmap(icon);
}
} // namespace

QVLPopupMenuItem::QVLPopupMenuItem(const QString& text, const QString& styleFragment, const QPixmap& rightIcon,
                                   const QPixmap& leftIcon, int iconSize, QWidget* parent)
    : QPushButton(parent), m_Ui(std::make_unique<Ui_QVLPopupMenuItem>()), m_StyleFragment(styleFragment)
{
    m_Ui->setupUi(this);
    setFocusPolicy(Qt::NoFocus);
    installEventFilter(this);
    m_Ui->lbl_text->setText(text);
    if (!styleFragment.isEmpty())
        m_Ui->lbl_text->setStyleSheet(QStringLiteral("QLabel#lbl_text{") + styleFragment +
                                      QStringLiteral(" color:#bfbfbf; margin-left: 5px;} "));
    m_Ui->lbl_icon_left->setFixedWidth(IconLabelWidth(iconSize));
    m_Ui->lbl_icon->setFixedWidth(IconLabelWidth(iconSize));
    PutIcon(m_Ui->lbl_icon, rightIcon);
    PutIcon(m_Ui->lbl_icon_left, leftIcon);
}

QVLPopupMenuItem::~QVLPopupMenuItem() = default;

void QVLPopupMenuItem::SetText(const QString& text) { m_Ui->lbl_text->setText(text); }

QString QVLPopupMenuItem::Text() const { return m_Ui->lbl_text->text(); }

void QVLPopupMenuItem::SetEnabled(bool enabled)
{
    const QString colour = enabled ? QStringLiteral(" margin-left: 5px; color:#bfbfbf; } ")
                                   : QStringLiteral(" margin-left: 5px; color:#666666; } ");
    m_Ui->lbl_text->setStyleSheet(QStringLiteral("QLabel#lbl_text{") + m_StyleFragment + colour);
    setEnabled(enabled);
}

void QVLPopupMenuItem::checkItemSelection()
{
    if (m_Hovered)
        emit openRequest();
}

// The plain widget handling comes first; the button's own runs only for what it does not take.
bool QVLPopupMenuItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QPushButton::eventFilter(watched, event);
    if (event->type() == QEvent::Enter) {
        m_Hovered = true;
        QTimer::singleShot(100, this, &QVLPopupMenuItem::checkItemSelection);
    } else if (event->type() == QEvent::Leave) {
        m_Hovered = false;
    }
    return QWidget::event(event);
}
