#pragma once

#include <QtWidgets/QWidget>

class Ui_QVLCompNameSettingsWidget;

// A one-line edit for the computer name; reports when the user finishes editing.
class QVLCompNameSettingsWidget : public QWidget {
    Q_OBJECT

public:
    explicit QVLCompNameSettingsWidget(QWidget* parent = nullptr);
    ~QVLCompNameSettingsWidget() override;

    void SetCompName(const QString& name);
    QString GetCompName() const;

signals:
    void CompNameChanged();

private:
    Ui_QVLCompNameSettingsWidget* m_Ui;
};
