/*
 * Declares the dialog that reports a finished update; Ui_QVLFirstAfterUpdatePopupWnd builds its
 * form, and OK closes it.
 */
#pragma once

#include <QtWidgets/QDialog>

class Ui_QVLFirstAfterUpdatePopupWnd;

// The message that the update succeeded.
class QVLFirstAfterUpdatePopupWnd : public QDialog {
    Q_OBJECT

public:
    explicit QVLFirstAfterUpdatePopupWnd(QWidget* parent = nullptr);
    ~QVLFirstAfterUpdatePopupWnd() override;

public slots:
    void OnOKClick();

private:
    Ui_QVLFirstAfterUpdatePopupWnd* m_Ui;
};
