/*
 * Declares the modal dialog that routes a device's audio channels to the left and right outputs
 * and sets each channel's gain. It has one strip per channel, and their click and gain signals
 * arrive at the private slots. The dialog keeps the chosen left and right channel, the channel
 * sets and the gains, and passes each change to IControl, which it holds only as a raw pointer.
 * The owner fills the dialog through the virtual setters.
 */
#pragma once

#include "windows/SAudioLevels.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>
#include <set>

class QVLDeviceRawAudioChannel;
class Ui_QVLDeviceInputSettingsWnd;

// Modal dialog that routes a device's audio channels to the left and right outputs and sets each
// channel's gain; every change is reported to the owner at once.
class QVLDeviceInputSettingsWnd : public QDialog {
    Q_OBJECT

public:
    // kChannels sizes every per-channel array here: the strips, the channel sets and the gains.
    static constexpr int kChannels = 16;
    using ChannelSet = std::set<std::uint64_t>;
    using ChannelSets = std::array<ChannelSet, kChannels>;
    using Gains = std::array<double, kChannels>;

    class IControl {
    public:
        // Channels -1 stand for none.
        virtual void OnAudioChannelsChanged(int left, int right) = 0;
        // Never called by the dialog.
        virtual void OnAudioChannelSetsChanged(const ChannelSets& sets) = 0;
        virtual void OnAudioGainsChanged(const Gains& gains) = 0;

    protected:
        // The destructor is protected and non-virtual, so an implementation cannot be deleted
        // through an IControl pointer.
        ~IControl() = default;
    };

    QVLDeviceInputSettingsWnd(IControl* control, QWidget* parent = nullptr);
    ~QVLDeviceInputSettingsWnd() override;

    void SetCaption(const QString& text);
    void SetChannelsEnabled(bool enabled);

    virtual void SetAudioGains(const Gains& gains);
    // The count is a uint8_t, so at most 255 sets can be passed.
    virtual void SetAudioChannelSets(const ChannelSet* sets, std::uint8_t count);
    virtual void SetAudioChannels(const SAudioLevels& levels);
    virtual void SetSelectedChannels(int left, int right);
    virtual void UpdateAudioLevels(const SAudioLevels& levels);

signals:
    void StreamCaptionChanged(ulong input_id, QString caption);

private slots:
    void OnAudioChannel0Click(int j, bool checked);
    void OnAudioChannel1Click(int j, bool checked);
    void OnAudioGainChanged(int j, double value);
    void on_btnCancel_clicked();
    void on_btnSave_clicked();

private:
    void SelectSide(int side, int j, bool checked);
    void ShowSelection();

    // The strips are value-initialised to null.
    std::array<QVLDeviceRawAudioChannel*, kChannels> m_Strips{};
    Ui_QVLDeviceInputSettingsWnd* m_Ui;
    IControl* m_Control;
    // -1 means no channel is chosen, the same "none" convention that OnAudioChannelsChanged uses.
    int m_LeftChannel = -1;
    int m_RightChannel = -1;
    ChannelSets m_ChannelSets;
    Gains m_Gains;
};
