#pragma once

#include <QtCore/QList>
#include <QtGui/QPixmap>
#include <QtWidgets/QDialog>

#include <memory>

class QPushButton;
class Ui_QVLMessageWindow;

// Codes of the action that closed a message window.
enum QVLMessageWindowState {
    QVLMessageWindow_OK = 1,
    QVLMessageWindow_CANCEL = 2,
    QVLMessageWindow_YES = 3,
    QVLMessageWindow_NO = 4,
    QVLMessageWindow_ABORT = 5,
    QVLMessageWindow_RETRY = 6,
    QVLMessageWindow_IGNORE = 7,
    QVLMessageWindow_ALWAYSNEWER = 8
};
Q_DECLARE_METATYPE(QVLMessageWindowState)

// Button sets of a message window.
enum QVLMessageWindowButtons {
    QVLMessageWindow_OkCancel = 1,
    QVLMessageWindow_RetryCancel = 2,
    QVLMessageWindow_YesNo = 3,
    QVLMessageWindow_YesNoCancel = 4,
    QVLMessageWindow_YesNoAlwaysNewer = 5,
    QVLMessageWindow_Ok = 6,
    QVLMessageWindow_Cancel = 7,
    QVLMessageWindow_RecoverFirmwareCancel = 8
};

// The kit's frameless message box: a caption coloured by the message kind with its icon, a
// scrollable message, an optional check box and a row of buttons chosen by a button-set code.
// Qt::RichText marks markup the caller built itself; any other format shows the text as it is.
class QVLMessageWindow : public QDialog {
    Q_OBJECT

public:
    struct SButtonInfo {
        QPushButton* button;
        bool alignRight;
        bool isDefault;
        bool highlighted;
    };

    enum EKind { Kind_Plain = 0, Kind_Success = 1, Kind_Info = 2, Kind_Warning = 3, Kind_Error = 4 };

    QVLMessageWindow(QWidget* parent, const QString& title, const QString& message, int buttons,
                     Qt::TextFormat format = Qt::RichText, Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint,
                     const QSize& fixedSize = QSize());
    ~QVLMessageWindow() override;

    int ExecSuccess();
    int ExecError();
    void SetKind(int kind);
    void SetCheckBox(const QString& text, bool checked);
    bool IsChecked() const;
    int Result() const { return m_Result; }

    QSize sizeHint() const override;

signals:
    void onUserAction(QVLMessageWindowState state);

public slots:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();
    void OnBtnYesClicked();
    void OnBtnNoClicked();
    void OnBtnAbortClicked();
    void OnBtnRetryClicked();
    void OnBtnIgnoreClicked();
    void OnBtnAlwaysClicked();
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateButtons(int buttons);
    void AddButton(const QString& caption, bool alignRight, bool isDefault, bool highlighted);
    void LayoutButtons();
    void BuildBackground(const QSize& size);
    void Close(QVLMessageWindowState state);

    QList<SButtonInfo> m_Buttons;
    int m_Result = 0;
    QPixmap m_Background;
    bool m_CheckBoxShown = false;
    std::unique_ptr<Ui_QVLMessageWindow> m_Ui;
};
