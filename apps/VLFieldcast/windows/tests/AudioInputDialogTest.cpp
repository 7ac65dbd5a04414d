/*
 * Google Test suite for the audio-input dialog, driven through its public setters. A FakeOwner
 * implementing Dialog::IControl records each channel, channel-set and gain report, and the tests
 * check both what the dialog shows and what it reports back. The fixture's Open gives the dialog a
 * caption and a channel count, shows it, and collects the 16 strips ordered by id. Setters must
 * stay silent, while user clicks and dial moves must report. The screenshot test also checks
 * routing, meters, overload lamps and text room on the rendered image.
 */
#include "windows/QVLDeviceInputSettingsWnd.h"
#include "windows/QVLDeviceRawAudioChannel.h"

#include "QtTestApp.h"
#include "Shots.h"

#include <QtUtils/QTrackValueSlider.h>
#include <widgets/QVLDrawButton.h>

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Dialog = QVLDeviceInputSettingsWnd;

namespace {

// Each callback appends to its own record, so tests can check both how many reports arrived and
// their order.
class FakeOwner : public Dialog::IControl {
public:
    void OnAudioChannelsChanged(int left, int right) override { channels.emplace_back(left, right); }
    void OnAudioChannelSetsChanged(const Dialog::ChannelSets&) override { ++sets; }
    void OnAudioGainsChanged(const Dialog::Gains& value) override { gains.push_back(value); }

    std::vector<std::pair<int, int>> channels;
    std::vector<Dialog::Gains> gains;
    int sets = 0;
};

// Fills every channel slot, not just the first count, with the same level, peak and clip count, so
// stray reads of slots beyond the count stay harmless.
SAudioLevels Levels(std::uint64_t count, double level = -72.0, std::uint64_t clips = 0)
{
    SAudioLevels levels;
    levels.channel_count = count;
    for (auto& channel : levels.channels)
        channel = {level, level, clips};
    return levels;
}

// Searching by id from 0 to kChannels - 1 returns the strips in channel order whatever their child
// order is. An id with no strip is skipped, and a duplicated id is added twice.
std::vector<QVLDeviceRawAudioChannel*> Strips(Dialog& dialog)
{
    std::vector<QVLDeviceRawAudioChannel*> strips;
    for (int i = 0; i < Dialog::kChannels; ++i) {
        for (auto* strip : dialog.findChildren<QVLDeviceRawAudioChannel*>()) {
            if (strip->GetId() == i)
                strips.push_back(strip);
        }
    }
    return strips;
}

QVLDrawButton* Button(QVLDeviceRawAudioChannel* strip, const char* name)
{
    return strip->findChild<QVLDrawButton*>(QString::fromLatin1(name));
}

class AudioInputDialog : public testing::Test {
protected:
    void Open(std::uint64_t channels)
    {
        m_Dialog.SetCaption("Card 1 audio inputs settings");
        m_Dialog.SetAudioChannels(Levels(channels));
        m_Dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Dialog));
        m_Strips = Strips(m_Dialog);
        ASSERT_EQ(m_Strips.size(), 16u);
    }

    FakeOwner m_Owner;
    // The owner is declared first, so it is built before the dialog and destroyed after it, which
    // keeps the dialog's owner pointer valid for its whole life.
    Dialog m_Dialog{&m_Owner};
    std::vector<QVLDeviceRawAudioChannel*> m_Strips;
};

} // namespace

TEST_F(AudioInputDialog, NoChannelsShowsTheNoAudioPage)
{
    // With zero channels the dialog shows the "no_audio" page, hides every strip, shrinks to 400
    // by 350 and hides btnCancel.
    Open(0);
    auto* stack = m_Dialog.findChild<QStackedWidget*>("audioStackedWidget");
    EXPECT_EQ(stack->currentWidget()->objectName(), "no_audio");
    EXPECT_EQ(m_Dialog.findChild<QWidget*>("no_audio")->findChild<QLabel*>("label")->text(), "No Audio Signal");
    EXPECT_FALSE(m_Dialog.findChild<QLabel*>("image")->pixmap(Qt::ReturnByValue).isNull());
    for (auto* strip : m_Strips)
        EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(m_Dialog.width(), 400);
    EXPECT_EQ(m_Dialog.height(), 350);
    EXPECT_FALSE(m_Dialog.findChild<QPushButton*>("btnCancel")->isVisible());
    SaveShot(m_Dialog, "audio-input-dialog-no-audio");
}

TEST_F(AudioInputDialog, ChannelCountsChooseStripsAndWidth)
{
    Open(2);
    EXPECT_TRUE(m_Strips[0]->isVisible());
    EXPECT_TRUE(m_Strips[1]->isVisible());
    EXPECT_FALSE(m_Strips[2]->isVisible());
    EXPECT_EQ(m_Strips[1]->findChild<QLineEdit*>("edit_input_name")->text(), "INPUT 2");
    // Nine channels take 738 px, and the horizontal scroll bar appears for the strips beyond that
    // width.
    m_Dialog.SetAudioChannels(Levels(9));
    EXPECT_EQ(m_Dialog.width(), 738);
    QScrollBar* bar = m_Dialog.findChild<QScrollArea*>("scrollArea")->horizontalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 2000));
}

TEST_F(AudioInputDialog, CountsAboveSixteenAreClamped)
{
    // A count of 1000 is clamped to 16, and ~0ull levels are clamped as well. The width stays at
    // 738, the same as with nine channels, so the width stops growing there.
    Open(1000);
    for (auto* strip : m_Strips)
        EXPECT_TRUE(strip->isVisible());
    m_Dialog.UpdateAudioLevels(Levels(~0ull, -10.0, 6));
    EXPECT_EQ(m_Dialog.width(), 738);
}

TEST_F(AudioInputDialog, LeftSelectionMovesAndClears)
{
    Open(4);
    // Setting the selection does not report to the owner.
    m_Dialog.SetSelectedChannels(1, 2);
    EXPECT_TRUE(m_Owner.channels.empty());
    EXPECT_TRUE(Button(m_Strips[1], "btn_left")->isChecked());
    QTest::mouseClick(Button(m_Strips[3], "btn_left"), Qt::LeftButton);
    ASSERT_EQ(m_Owner.channels.size(), 1u);
    // The left channel moves from input 1 to input 3. The report gives (left, right) as (3, 2),
    // and input 1 loses both its left and mono marks.
    EXPECT_EQ(m_Owner.channels[0], std::make_pair(3, 2));
    EXPECT_FALSE(Button(m_Strips[1], "btn_left")->isChecked());
    EXPECT_FALSE(Button(m_Strips[1], "btn_mono")->isChecked());
    EXPECT_TRUE(Button(m_Strips[3], "btn_left")->isChecked());
    QTest::mouseClick(Button(m_Strips[3], "btn_left"), Qt::LeftButton);
    // Clicking the checked left button again clears the left channel, which is reported as -1.
    EXPECT_EQ(m_Owner.channels.back(), std::make_pair(-1, 2));
    for (auto* strip : m_Strips)
        EXPECT_FALSE(Button(strip, "btn_left")->isChecked());
    QTest::mouseClick(Button(m_Strips[2], "btn_left"), Qt::LeftButton);
    // Left may share an input with right. Input 2 then carries both, and its right mark stays
    // checked.
    EXPECT_EQ(m_Owner.channels.back(), std::make_pair(2, 2));
    EXPECT_TRUE(Button(m_Strips[2], "btn_right")->isChecked());
    EXPECT_EQ(m_Owner.sets, 0);
}

TEST_F(AudioInputDialog, GainsReportTheWholeArray)
{
    Open(2);
    Dialog::Gains gains;
    gains.fill(0.5);
    // SetAudioGains is silent, and 0.5 puts the dial at -60.
    m_Dialog.SetAudioGains(gains);
    EXPECT_TRUE(m_Owner.gains.empty());
    auto* dial = m_Strips[1]->findChild<QTrackValueSlider*>("dial");
    EXPECT_EQ(dial->value(), -60);
    dial->setValue(-59);
    dial->setValue(-58);
    // Each dial move reports the whole gain array, so two moves give two reports. Channel 0 keeps
    // its 0.5, and channel 1 holds the gain for position -58.
    ASSERT_EQ(m_Owner.gains.size(), 2u);
    EXPECT_NEAR(m_Owner.gains[1][1], QVLDeviceRawAudioChannel::PositionToGain(-58), 1e-12);
    EXPECT_EQ(m_Owner.gains[1][0], 0.5);
}

TEST_F(AudioInputDialog, OkClosesWithoutReport)
{
    Open(2);
    // The button named btnSave is the one that closes the dialog, and it sends no channel or gain
    // report.
    QTest::mouseClick(m_Dialog.findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_FALSE(m_Dialog.isVisible());
    EXPECT_TRUE(m_Owner.channels.empty());
    EXPECT_TRUE(m_Owner.gains.empty());
}

TEST_F(AudioInputDialog, ChannelSetsChooseMonoOrStereo)
{
    Open(4);
    Dialog::ChannelSet sets[2] = {{1}, {2}};
    // With only the first set {1} in effect, input 1 shows as mono: its mono button is visible and
    // checked and its left button is hidden. Input 2 is not marked right.
    m_Dialog.SetAudioChannelSets(sets, 1);
    EXPECT_TRUE(Button(m_Strips[1], "btn_mono")->isVisible());
    EXPECT_FALSE(Button(m_Strips[1], "btn_left")->isVisible());
    EXPECT_TRUE(Button(m_Strips[1], "btn_mono")->isChecked());
    EXPECT_FALSE(Button(m_Strips[2], "btn_right")->isChecked());
    // With both sets, inputs 1 and 2 show as a left and right pair, and none of this reaches the
    // owner as a channel report.
    m_Dialog.SetAudioChannelSets(sets, 2);
    EXPECT_TRUE(Button(m_Strips[2], "btn_right")->isChecked());
    EXPECT_TRUE(Button(m_Strips[1], "btn_left")->isVisible());
    EXPECT_TRUE(m_Owner.channels.empty());
}

TEST_F(AudioInputDialog, Screenshot)
{
    Open(6);
    m_Dialog.SetSelectedChannels(0, 1);
    SAudioLevels levels = Levels(6);
    const double values[6] = {-8.0, -14.0, -30.0, -50.0, -1.0, -72.0};
    for (int i = 0; i < 6; ++i)
        levels.channels[i] = {values[i], values[i] + 4.0, i == 4 ? 9u : 0u};
    m_Dialog.UpdateAudioLevels(levels);
    Dialog::Gains gains;
    gains.fill(1.0);
    // Gains of 0.25 and 3.0 give inputs 3 and 4 visibly different dial positions in the shot.
    gains[2] = 0.25;
    gains[3] = 3.0;
    m_Dialog.SetAudioGains(gains);
    QCoreApplication::sendPostedEvents();
    const QImage shot = m_Dialog.grab().toImage();
    SaveShot(m_Dialog, "audio-input-dialog");

    const auto part = [&](QVLDeviceRawAudioChannel* strip, const char* name) {
        return PartOf(shot, m_Dialog, *strip->findChild<QWidget*>(QString::fromLatin1(name)));
    };
    // The routed channels stand out of the others: left on input 1, right on input 2.
    const QImage unrouted = part(m_Strips[2], "btn_left");
    const int area = unrouted.width() * unrouted.height();
    // Buttons differ when more than half their pixels are apart by over 24, and match when no more
    // than a twentieth are.
    EXPECT_GE(PixelsApart(part(m_Strips[0], "btn_left"), unrouted, 24), area / 2);
    EXPECT_GE(PixelsApart(part(m_Strips[1], "btn_right"), part(m_Strips[2], "btn_right"), 24), area / 2);
    EXPECT_LE(PixelsApart(part(m_Strips[0], "btn_right"), part(m_Strips[2], "btn_right"), 24), area / 20);
    // Meters: -1 dB fills nearly all, -50 dB under a third, -72 dB nothing.
    EXPECT_TRUE(LitAt(part(m_Strips[4], "ppm"), 0.05));
    EXPECT_FALSE(LitAt(part(m_Strips[3], "ppm"), 0.6));
    EXPECT_TRUE(LitAt(part(m_Strips[3], "ppm"), 0.8));
    EXPECT_FALSE(LitAt(part(m_Strips[5], "ppm"), 0.5));
    // Overload lamp: only input 5, which had more than five full-scale samples, is lit red.
    for (int i = 0; i < 6; ++i) {
        const QImage lamp = part(m_Strips[i], "ovr");
        EXPECT_EQ(qRed(lamp.pixel(3, 2)) > 180, i == 4) << i;
    }
    // Texts have their room.
    EXPECT_TRUE(TextFits(*m_Dialog.findChild<QLabel*>("label_caption")));
    for (int i = 0; i < 6; ++i) {
        auto* name = m_Strips[i]->findChild<QLineEdit*>("edit_input_name");
        EXPECT_LT(name->fontMetrics().horizontalAdvance(name->text()), name->width() - 8) << i;
    }
}
