#include "widgets/QWaitingDialog.h"

#include "QtUtils/ScaleNineSliceImage.h"
#include "Ui_QWaitingDialog.h"
#include "widgets/WidgetsKit.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <climits>

QWaitingDialog::QWaitingDialog(const QString& title, QWidget* parent, bool showCancel, bool allowReject)
    : QDialog(parent, Qt::WindowFlags()), m_Ui(std::make_unique<Ui_QWaitingDialog>()), m_AllowReject(allowReject)
{
    InitWidgetsKit();
    m_Ui->setupUi(this);
    setWindowTitle(title);
    m_Ui->title->setText(title);
    if (!showCancel)
        m_Ui->btn_close->hide();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_Ui->btn_close, &QPushButton::clicked, this, &QWaitingDialog::terminate);
    BuildBackground(size());
}

QWaitingDialog::~QWaitingDialog() = default;

void QWaitingDialog::SetMessage(const QString& text) { m_Ui->lbl_message->setText(text); }

void QWaitingDialog::SetTitle(const QString& text) { m_Ui->title->setText(text); }

void QWaitingDialog::SetFinalMessage(const QString& text)
{
    m_Ui->lbl_progress->setText(QString());
    m_Ui->lbl_message->setText(text);
}

void QWaitingDialog::SetButtonText(const QString& text) { m_Ui->btn_close->setText(text); }

void QWaitingDialog::ShowPercentText(const QString& text)
{
    QLabel* label = m_Ui->lbl_progress;
    label->ensurePolished();
    label->setFixedSize(label->fontMetrics().horizontalAdvance(text) + 10, label->height());
    label->setText(text);
}

void QWaitingDialog::setProgress(qint64 current, qint64 total)
{
    QProgressBar* bar = m_Ui->progressBar;
    if (total <= 0) {
        ShowPercentText(QString());
        bar->setRange(0, 0);
        return;
    }
    const int percent = int(double(current) * 100.0 / double(total));
    ShowPercentText(QStringLiteral("%1%  ").arg(percent));
    while (total > INT_MAX) { // keep the bar's int range for totals beyond 2 GiB
        total >>= 1;
        current >>= 1;
    }
    if (total != bar->maximum())
        bar->setMaximum(int(total));
    bar->setValue(int(current));
}

void QWaitingDialog::setRange(int minimum, int maximum) { m_Ui->progressBar->setRange(minimum, maximum); }

void QWaitingDialog::setValue(int value) { m_Ui->progressBar->setValue(value); }

void QWaitingDialog::reject()
{
    if (m_AllowReject)
        QDialog::reject();
}

void QWaitingDialog::BuildBackground(const QSize& size)
{
    const QImage frame(QStringLiteral(":res/res/waitingwnd/WaitingDialogBg.png"));
    m_Background = QPixmap::fromImage(scaleNineSliceImage(frame, size.width(), size.height(), 3, 75, 3, 3));
}

void QWaitingDialog::resizeEvent(QResizeEvent* event) { BuildBackground(event->size()); }

void QWaitingDialog::paintEvent(QPaintEvent* event)
{
    const QRect rect = event->rect();
    if (rect.width() == 10 && rect.height() == 18)
        return;
    QPainter painter(this);
    painter.setClipRect(rect);
    if (m_Background.isNull())
        painter.fillRect(rect, QColor(128, 128, 128));
    else
        painter.drawPixmap(rect, m_Background, rect);
}
