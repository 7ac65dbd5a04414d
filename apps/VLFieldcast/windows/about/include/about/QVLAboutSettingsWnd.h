#pragma once

#include <QtWidgets/QDialog>

class Ui_QVLAboutSettingsWnd;

// The about box: product name, version, the visit button and the third-party notices.
class QVLAboutSettingsWnd : public QDialog {
    Q_OBJECT

public:
    explicit QVLAboutSettingsWnd(QWidget* parent = nullptr);
    ~QVLAboutSettingsWnd() override;

    void SetVersionText(const QString& text);
    void SetProductName(const QString& name);

public slots:
    void OnVisitWebsiteClick();

private:
    Ui_QVLAboutSettingsWnd* m_Ui;
};
