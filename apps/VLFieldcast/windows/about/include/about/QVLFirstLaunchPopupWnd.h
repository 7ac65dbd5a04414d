#pragma once

#include <QtWidgets/QDialog>

class Ui_QVLFirstLaunchPopupWnd;

// The welcome popup with its "Don't show this message again" check box.
class QVLFirstLaunchPopupWnd : public QDialog {
    Q_OBJECT

public:
    explicit QVLFirstLaunchPopupWnd(QWidget* parent = nullptr);
    ~QVLFirstLaunchPopupWnd() override;

    // The check box's state when OK closed the popup; false when it closed otherwise.
    bool IsDontShowAgainChecked() const { return m_DontShowAgain; }

public slots:
    void OnOKClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PlaceSmallIcon();

    Ui_QVLFirstLaunchPopupWnd* m_Ui;
    bool m_DontShowAgain = false;
};
