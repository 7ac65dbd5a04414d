#pragma once

#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

#include <memory>

class Ui_QWaitingDialog;

// The kit's frameless progress dialog: a title line, a progress bar with a percentage beside the
// message, and one button whose click only emits terminate().
class QWaitingDialog : public QDialog {
    Q_OBJECT

public:
    QWaitingDialog(const QString& title, QWidget* parent, bool showCancel, bool allowReject);
    ~QWaitingDialog() override;

    void SetMessage(const QString& text);
    void SetTitle(const QString& text);
    void SetFinalMessage(const QString& text);
    void SetButtonText(const QString& text);

signals:
    void terminate();

public slots:
    // A total of 0 or less (unknown length) shows a busy bar and no percentage.
    void setProgress(qint64 current, qint64 total);
    void setRange(int minimum, int maximum);
    void setValue(int value);
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildBackground(const QSize& size);
    void ShowPercentText(const QString& text);

    QPixmap m_Background;
    std::unique_ptr<Ui_QWaitingDialog> m_Ui;
    bool m_AllowReject;
};
