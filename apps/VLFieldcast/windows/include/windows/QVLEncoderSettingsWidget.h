#pragma once

#include <QtWidgets/QWidget>

#include <array>

class QRadioButton;
class Ui_QVLEncoderSettingsWidget;

// Encoder quality (three radio buttons) and frame rate (two); reports the user's clicks only.
class QVLEncoderSettingsWidget : public QWidget {
    Q_OBJECT

public:
    explicit QVLEncoderSettingsWidget(QWidget* parent = nullptr);
    ~QVLEncoderSettingsWidget() override;

    // 0 1080 lines, 1 720, 2 480; other values change nothing.
    void SetQuality(int quality);
    // Position of the checked quality button; 1 when none is checked.
    int GetQuality() const;
    // 0 half speed, above 0 full speed; negative values change nothing.
    void SetFramerate(int framerate);
    // 1 for full speed, else 0.
    int GetFramerate() const;

signals:
    void QualityChanged();
    void FramerateChanged();

private:
    Ui_QVLEncoderSettingsWidget* m_Ui;
    std::array<QRadioButton*, 3> m_QualityButtons;
};
