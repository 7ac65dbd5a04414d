/*
 * Helpers that the welcome and after-update forms share to build their frame: a fixed-size styled
 * dialog with a margin-free vertical layout, styled child panels and the OK button.
 */
#include "PopupParts.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

QVBoxLayout* SetUpPopup(QDialog* dialog, const char* name, const QSize& size, const QString& extraStyle)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QString::fromLatin1(name));
    dialog->resize(size);
    // Setting the minimum and the maximum to the same size locks the dialog, so it cannot be
    // resized.
    dialog->setMinimumSize(size);
    dialog->setMaximumSize(size);
    dialog->setStyleSheet(QString::fromLatin1(PopupStyleSheet()) + extraStyle);
    auto* layout = new QVBoxLayout(dialog);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QWidget* NewStyledWidget(QWidget* parent, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    // Without WA_StyledBackground a plain QWidget does not paint its style sheet's background and
    // border, so the bars would not show.
    widget->setAttribute(Qt::WA_StyledBackground);
    return widget;
}

QPushButton* NewOkButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("btn_ok"));
    button->setMinimumSize(83, 32);
    return button;
}
