#pragma once

#include "QtUtils/QPopupBase.h"

#include <QtCore/QList>
#include <QtGui/QFont>

#include <memory>

class QAction;
class Ui_QVLPopupMenu;

// A list menu on the popup base: each row is backed by a QAction that the menu makes; choosing an
// enabled, visible row triggers its action and closes the menu. Rows take no keyboard focus;
// Escape closes the menu.
class QVLPopupMenu : public QPopupBase {
    Q_OBJECT

public:
    QVLPopupMenu(QWidget* parent, const QFont& font, bool keepOffset, int direction);
    ~QVLPopupMenu() override;

    QAction* AddAction(const QString& text, const QPixmap& rightIcon = QPixmap(), const QPixmap& leftIcon = QPixmap(),
                       int iconSize = 0);

    // "font: <weight> <size> "<family>";" for a style sheet.
    static QString FontDeclaration(const QFont& font);

signals:
    void hidePopupMenu();

public slots:
    void OnSelectItem();
    void OnActionChanged();
    void deactivatedPopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CloseMenu();

    std::unique_ptr<Ui_QVLPopupMenu> m_Ui;
    QList<QAction*> m_Actions;
    QFont m_Font;
    int m_WidestRow = -1;
    int m_ExtraHeight;
    static constexpr int kMinimumWidth = 150;
};
