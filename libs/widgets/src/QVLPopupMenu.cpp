#include "widgets/QVLPopupMenu.h"

#include "Ui_QVLPopupMenu.h"
#include "widgets/QVLPopupMenuItem.h"
#include "widgets/WidgetsKit.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAction>

#include <algorithm>

namespace {
constexpr int kMenuStyle = 2;
constexpr int kMinimumRowHeight = 36;

const char* const kListRules =
    "QListWidget#listWidget::item:alternate, QListWidget#listWidget::item:selected:!active, "
    "QListWidget#listWidget::item:focus,  QListWidget#listWidget::item:edit-focus{border: 0px "
    "transparent; outline: 0;}"
    "QListWidget#listWidget::item:hover, "
    "QListWidget#listWidget::item:pressed,QListWidget#listWidget::item:selected:active{background: "
    "#2d2d2d; outline: 0; color: white;}"
    "QListWidget#listWidget::item{ background: transparent; border: none; text-align:right; "
    "border-image: none; outline: 0;}";

const char* const kRowStyle =
    "QPushButton#QVLPopupMenuItem{ border-image: none; border-left: 1px solid black; border-top: "
    "1px transparent; border-right: 1px solid transparent; border-bottom: 2px solid black; }";

bool HasPicture(const QPixmap& icon) { return icon.width() >= 1 && icon.height() >= 1; }
} // namespace

QString QVLPopupMenu::FontDeclaration(const QFont& font)
{
    const QString size = font.pixelSize() >= 1 ? QStringLiteral("%1px").arg(font.pixelSize())
                                               : QStringLiteral("%1pt").arg(font.pointSize());
    return QStringLiteral("font: %1 %2 \"%3\";")
        .arg(font.weight() < 75 ? QStringLiteral("normal") : QStringLiteral("bold"), size, font.family());
}

QVLPopupMenu::QVLPopupMenu(QWidget* parent, const QFont& font, bool keepOffset, int direction)
    : QPopupBase(parent, direction, keepOffset, kMenuStyle), m_Ui(std::make_unique<Ui_QVLPopupMenu>()), m_Font(font),
      m_ExtraHeight(direction == 1 ? 27 : 16)
{
    InitWidgetsKit();
    m_Ui->setupUi(this);
    if (parent)
        parent->installEventFilter(this);
    connect(this, &QPopupBase::deactivated, this, &QVLPopupMenu::deactivatedPopup);
    setStyleSheet(QStringLiteral("QListWidget#listWidget{") + FontDeclaration(m_Font) +
                  QStringLiteral(" outline: 0; color:#bfbfbf; border-top: 1px solid black; "
                                 "border-right:1px solid black; background-image: "
                                 "url(:/res/res/popup_list_bg.png);}") +
                  QLatin1String(kListRules));
}

QVLPopupMenu::~QVLPopupMenu() = default;

QAction* QVLPopupMenu::AddAction(const QString& text, const QPixmap& rightIcon, const QPixmap& leftIcon, int iconSize)
{
    const int iconWidth = iconSize < 5 ? 26 : iconSize - 2;
    int allowance = 16;
    allowance += HasPicture(rightIcon) ? iconWidth : 0;
    allowance += HasPicture(leftIcon) ? iconWidth : 0;
    if (!HasPicture(rightIcon) && !HasPicture(leftIcon))
        allowance += 8;
    const QFontMetrics metrics(m_Font);
    m_WidestRow = std::max(m_WidestRow, metrics.horizontalAdvance(text) + allowance);

    auto* row = new QVLPopupMenuItem(text, FontDeclaration(m_Font), rightIcon, leftIcon, iconSize);
    const int textHeight = metrics.boundingRect(text).height();
    auto* item = new QListWidgetItem();
    item->setSizeHint(QSize(0, std::max(kMinimumRowHeight, textHeight + textHeight / 2)));
    m_Ui->listWidget->addItem(item);
    m_Ui->listWidget->setItemWidget(item, row);
    row->setGeometry(0, 0, m_WidestRow, item->sizeHint().height());

    auto* action = new QAction(text, this);
    m_Actions.append(action);
    row->setProperty("QVLPopupMenuItem_Id", m_Actions.size() - 1);
    connect(action, &QAction::changed, this, &QVLPopupMenu::OnActionChanged);

    int rowsHeight = 0;
    for (int i = 0; i < m_Ui->listWidget->count(); ++i)
        if (!m_Ui->listWidget->item(i)->isHidden())
            rowsHeight += m_Ui->listWidget->item(i)->sizeHint().height();
    setFixedWidth(std::max(m_WidestRow, kMinimumWidth) + 20);
    setFixedHeight(m_ExtraHeight + rowsHeight);

    connect(row, &QPushButton::clicked, this, &QVLPopupMenu::OnSelectItem);
    row->setStyleSheet(QLatin1String(kRowStyle));
    return action;
}

void QVLPopupMenu::CloseMenu()
{
    emit hidePopupMenu();
    hide();
}

void QVLPopupMenu::OnSelectItem()
{
    const QObject* row = sender();
    if (!row)
        return;
    bool ok = false;
    const int index = row->property("QVLPopupMenuItem_Id").toInt(&ok);
    if (!ok || index < 0 || index >= m_Actions.size())
        return;
    QAction* action = m_Actions.at(index);
    if (!action->isVisible() || !action->isEnabled())
        return;
    action->trigger();
    CloseMenu();
    emit deactivated();
}

void QVLPopupMenu::OnActionChanged()
{
    const int index = m_Actions.indexOf(qobject_cast<QAction*>(sender()));
    if (index < 0 || index >= m_Ui->listWidget->count())
        return;
    QAction* action = m_Actions.at(index);
    QListWidgetItem* item = m_Ui->listWidget->item(index);
    auto* row = qobject_cast<QVLPopupMenuItem*>(m_Ui->listWidget->itemWidget(item));
    if (row)
        row->SetText(action->text());
    item->setFlags(action->isEnabled() ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    if (row)
        row->SetEnabled(action->isEnabled());
    const int rowHeight = item->sizeHint().height();
    if (action->isVisible() && item->isHidden()) {
        setFixedHeight(minimumHeight() + rowHeight);
        item->setHidden(false);
    } else if (!action->isVisible() && !item->isHidden()) {
        setFixedHeight(minimumHeight() - rowHeight);
        item->setHidden(true);
    }
}

void QVLPopupMenu::deactivatedPopup()
{
    if (isActiveWindow() || !isVisible())
        return;
    CloseMenu();
}

bool QVLPopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && isVisible()) {
        if (event->type() == QEvent::Hide) {
            CloseMenu();
        } else if (event->type() == QEvent::ParentChange) {
            QWidget* grandParent = parentWidget() ? parentWidget()->parentWidget() : nullptr;
            if (grandParent)
                grandParent->activateWindow();
        }
    }
    return QPopupBase::eventFilter(watched, event);
}

void QVLPopupMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        CloseMenu();
    else
        event->ignore();
}
