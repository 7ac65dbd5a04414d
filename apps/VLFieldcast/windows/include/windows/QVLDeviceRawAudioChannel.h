#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <array>

class QVLPopupMenu;
class Ui_QVLDeviceRawAudioChannel;

// Linear gain to dB relative to unity, and back.
double GainToDb(double gain);
double DbToGain(double db);

// One input channel of the audio-input dialog: gain dial, level meter with overload lamp, and the
// buttons that route the channel to the left or right output. Signals carry the channel index.
class QVLDeviceRawAudioChannel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinPosition = -900;
    static constexpr int kMaxPosition = 900;
    static constexpr double kMeterMin = -72.0;
    static constexpr double kMeterMax = 0.0;

    explicit QVLDeviceRawAudioChannel(int channel, QWidget* parent = nullptr);
    ~QVLDeviceRawAudioChannel() override;

    int GetId() const { return m_Channel; }
    // Silent: moves the dial and the tip text only.
    void SetGain(double gain);
    void SetSelection(bool left, bool right);
    void SetSideSelected(int side, bool checked);
    void SetMonoMode(bool mono);
    void SetLevels(bool overload, double level, double peak);

    // A gain of 0 or below, or NaN, gives the lowest position, a huge one the highest.
    static int GainToPosition(double gain);
    static double PositionToGain(int position);
    static QString GainText(double gain);

signals:
    void OnLeftChannelClick(int id, bool checked);
    void OnRightChannelClick(int id, bool checked);
    void OnGainChanged(int id, double value);

private slots:
    void on_btn_left_clicked();
    void on_btn_right_clicked();
    void on_btn_mono_clicked();
    void on_dial_valueChanged(int value);
    void on_dial_sliderPressed();
    void on_dial_sliderReleased();
    void on_dial_sliderMoved(int position);
    void OnResetVolumeClick();
    void OnHideResetVolumePopup();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetupValueTip();
    void SetupResetPopup();
    void ShowValueTip();
    bool WheelSlider(QWheelEvent* event);
    bool IsOverDial(const QPoint& globalPos) const;
    void PlaceScaleMarks();

    Ui_QVLDeviceRawAudioChannel* m_Ui;
    bool m_Overload = true;
    int m_Channel;
    QVLPopupMenu* m_ResetPopup = nullptr;
    std::array<QLabel*, 9> m_ScaleMarks{};
    QWidget m_TipWindow;
    QLabel m_TipLabel;
    int m_TipTimer = -1;
    bool m_DialPressed = false;

    friend class QVLDeviceRawAudioChannelTesting;
};
