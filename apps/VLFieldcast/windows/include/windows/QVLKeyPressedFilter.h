#pragma once

#include <QtCore/QObject>

// Swallows Return and Enter key presses on the watched object and reports them.
class QVLKeyPressedFilter : public QObject {
    Q_OBJECT

public:
    explicit QVLKeyPressedFilter(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void ReturnKeyPressed();
};
