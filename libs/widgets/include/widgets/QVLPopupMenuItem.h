#pragma once

#include <QtWidgets/QPushButton>

#include <memory>

class Ui_QVLPopupMenuItem;

// One row of a popup menu: a left icon, a text and a right icon on a flat push button.
class QVLPopupMenuItem : public QPushButton {
    Q_OBJECT

public:
    QVLPopupMenuItem(const QString& text, const QString& styleFragment, const QPixmap& rightIcon,
                     const QPixmap& leftIcon, int iconSize, QWidget* parent = nullptr);
    ~QVLPopupMenuItem() override;

    void SetText(const QString& text);
    void SetEnabled(bool enabled);
    QString Text() const;

signals:
    // The pointer has stayed on the row for 100 ms.
    void openRequest();

public slots:
    void checkItemSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui_QVLPopupMenuItem> m_Ui;
    QString m_StyleFragment;
    bool m_Hovered = false;
};
