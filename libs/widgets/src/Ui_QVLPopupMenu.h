/*
 * Builds two forms on widgets the caller supplies. One is a popup menu holding a single list with
 * no frame and no focus, which fills the menu inside a 1-px margin. The other is a menu row with a
 * 24-px icon label on each side of a stretching text label. Each setupUi creates its layout and
 * labels as Qt children of the given widget, which then owns them. It also stores them in public
 * pointers for the caller.
 */
#pragma once

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

// The popup menu's form: one list without frame or focus.
class Ui_QVLPopupMenu {
public:
    QVBoxLayout* verticalLayout;
    QListWidget* listWidget;

    void setupUi(QWidget* menu)
    {
        // Keeps a name the caller already set; only an unnamed widget is named QVLPopupMenu.
        if (menu->objectName().isEmpty())
            menu->setObjectName(QStringLiteral("QVLPopupMenu"));
        menu->resize(243, 376);
        menu->setWindowTitle(QStringLiteral("Frame"));
        verticalLayout = new QVBoxLayout(menu);
        verticalLayout->setSpacing(0);
        // A 1-px margin leaves a thin band of the menu showing around the list.
        verticalLayout->setContentsMargins(1, 1, 1, 1);
        listWidget = new QListWidget(menu);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        // NoFocus keeps the list from taking keyboard focus, by click or by tab.
        listWidget->setFocusPolicy(Qt::NoFocus);
        listWidget->setFrameShape(QFrame::NoFrame);
        listWidget->setLineWidth(0);
        // Editing starts only on a click on an already selected item or on the platform's edit
        // key, and only for items whose flags allow it.
        listWidget->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        listWidget->setSelectionBehavior(QAbstractItemView::SelectItems);
        listWidget->setResizeMode(QListView::Adjust);
        listWidget->setLayoutMode(QListView::SinglePass);
        listWidget->setSelectionRectVisible(false);
        verticalLayout->addWidget(listWidget);
    }
};

// A menu row's form: left icon, text, right icon.
class Ui_QVLPopupMenuItem {
public:
    QHBoxLayout* horizontalLayout;
    QLabel* lbl_icon_left;
    QLabel* lbl_text;
    QLabel* lbl_icon;

    void setupUi(QWidget* item)
    {
        if (item->objectName().isEmpty())
            item->setObjectName(QStringLiteral("QVLPopupMenuItem"));
        item->resize(199, 30);
        item->setWindowTitle(QStringLiteral("Frame"));
        item->setStyleSheet(
            QStringLiteral("QPushButton#QVLPopupMenuItem{ border-image: none; border: 2px transparent; }"));
        horizontalLayout = new QHBoxLayout(item);
        horizontalLayout->setSpacing(2);
        horizontalLayout->setContentsMargins(2, 2, 2, 2);
        lbl_icon_left = new QLabel(item);
        lbl_icon_left->setObjectName(QStringLiteral("lbl_icon_left"));
        // The left icon is fixed at 24 x 24, while the right one fixes only its width, so its
        // height follows the row.
        lbl_icon_left->setFixedSize(24, 24);
        lbl_icon_left->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(lbl_icon_left);
        lbl_text = new QLabel(item);
        lbl_text->setObjectName(QStringLiteral("lbl_text"));
        lbl_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Stretch 1 gives the text label all spare width between the two fixed icon columns.
        horizontalLayout->addWidget(lbl_text, 1);
        lbl_icon = new QLabel(item);
        lbl_icon->setObjectName(QStringLiteral("lbl_icon"));
        lbl_icon->setFixedWidth(24);
        lbl_icon->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(lbl_icon);
    }
};
