/*
 * Renders the device panel's preview, with the test thread acting as the render thread: it makes
 * the GL backend's context current, calls the panel's PrepareFrame and Render, and reads the back
 * buffer into a QImage. Pictures are single-colour UYVY frames. Each is checked by comparing its
 * centre pixel with the colour the BT.709 conversion predicts. The placeholder signs are found by
 * counting grey and red pixels. The tests cover the no-signal sign, dropping pictures not newer
 * than a signal loss, how many pictures wait, the defunct sign, surface and form resizing, backend
 * recreation, and the core's preview records.
 */
#include "windows/QVLDeviceItemWnd.h"

#include "DeviceRecords.h"
#include "QtTestApp.h"
#include "Shots.h"

#include <render/QRenderForm.h>
#include <render/RenderGl.h>

#include <gl/GlWindowHost.h>

#include <QtGui/QWindow>

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace window_tests;

namespace {

// An owner whose callbacks do nothing, because these tests check only pixels.
class NullOwner : public QVLDeviceItemWnd::IControl {
public:
    void OnSettingsChanged(const std::string&) override {}
    void OnMonitoringParamsChanged(const std::string&) override {}
    void OnDeviceSettingsChanged(const std::string&) override {}
};

// Counts the panel's posted resize events.
class ResizeCounter : public QObject {
public:
    // Returning false lets every event go on to the panel. Only resize-preview events are counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QVLDeviceItemWnd::OnResizePreviewEvent::kType)
            ++count;
        return false;
    }
    int count = 0;
};

// BT.709 limited range, as the renderer's shader converts.
QColor Bt709(int y, int u, int v)
{
    // The luma offset 16/255 is 0.0625, and chroma is centred on 0.5. For (82, 90, 240): c =
    // 0.259, d = −0.147, e = 0.441.
    const double c = y / 255.0 - 0.0625, d = u / 255.0 - 0.5, e = v / 255.0 - 0.5;
    // Clamps to 0..1 before rounding. For (82, 90, 240), red 1.093 clips to 255, green 0.097 gives
    // 25, and blue −0.009 gives 0.
    const auto to8 = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return QColor(to8(1.164 * c + 1.793 * e), to8(1.164 * c - 0.213 * d - 0.534 * e), to8(1.164 * c + 2.115 * d));
}

bool Near(const QColor& a, const QColor& b)
{
    // Allows 3 steps per channel for shader rounding.
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

struct SSigns {
    int grey = 0; // the no-signal camera
    int red = 0;  // the defunct warning (and the no-signal stroke)
};

// A pixel is grey if red is between 121 and 179 and green and blue are within 7 of it. It is red
// if red is above 150 and green below 100. A pixel can count as neither.
SSigns CountSigns(const QImage& image)
{
    SSigns signs;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 120 && c.red() < 180 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8)
                ++signs.grey;
            if (c.red() > 150 && c.green() < 100)
                ++signs.red;
        }
    }
    return signs;
}

// The panel drawn by the test itself, as the render thread would, with the form's context current
// on the test's thread; each pass is read back from the back buffer.
class PanelPreview : public testing::Test {
protected:
    // The click's posted events are delivered before the form is sized. Then the test waits for
    // the panel and its GL window to be exposed at the form's size. A backend other than RenderGl
    // fails the set-up.
    void SetUp() override
    {
        m_Panel.SetDevice(m_Card.get());
        m_Panel.findChild<QPushButton*>("btnShowSettings")->click();
        QCoreApplication::sendPostedEvents(&m_Panel);
        m_Form = m_Panel.findChild<QRenderForm*>("render_form");
        m_Form->setFixedSize(320, 180); // sized before it shows: a later resize reaches X late
        m_Panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Panel));
        QWindow* window = gl_layer::GlWindowHost::For(m_Form)->Window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isExposed() && window->size() == m_Form->size(); }, 5000));
        m_Backend = dynamic_cast<RenderGl*>(m_Form->GetBackend());
        ASSERT_NE(m_Backend, nullptr);
        // The drawing window's new size reaches the X server a little later.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage image = Pass();
                // A black pixel near the top-right corner shows the pass now covers the window's
                // full width.
                return image.pixelColor(image.width() - 2, 2).rgb() == qRgb(0, 0, 0);
            },
            5000));
    }
    void TearDown() override
    {
        // Releases the context only if set-up got as far as finding the backend.
        if (m_Backend)
            m_Backend->DoneCurrent();
    }
    QImage Pass()
    {
        m_Backend->MakeCurrent(); // as the render thread does: picks up the window's size
        m_Panel.PrepareFrame();
        m_Panel.Render();
        const int w = m_Form->width(), h = m_Form->height();
        QImage image(w, h, QImage::Format_RGBA8888);
        // The image is read before Present, because the back buffer's contents are undefined after
        // a swap.
        m_Backend->Gl()->glReadBuffer(GL_BACK);
        // RGBA rows are four bytes per pixel, so there is no row padding and QImage's rows match.
        m_Backend->Gl()->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_Backend->Gl()->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        m_Backend->Present(); // the next pass draws at the window's current size
        // GL returns rows from the bottom up, so the image is flipped to top-down.
        return image.mirrored();
    }
    // A pass after one that queued view changes.
    QImage Settled()
    {
        // The first image is thrown away.
        Pass();
        return Pass();
    }
    QColor Centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }
    // Feeds one picture in a single colour, with matching parameters and the given time stamp.
    void Feed(int y, int u, int v, std::int64_t time, int width = 64, int height = 36)
    {
        m_Panel.OnPreviewFrame(Picture(width, height, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(u),
                                       static_cast<std::uint8_t>(v)),
                               Params(width, height), time);
    }

    NullOwner m_Owner;
    // The card is declared before the panel, so it outlives the panel.
    std::shared_ptr<SDeviceInfo> m_Card = Card("card");
    QVLDeviceItemWnd m_Panel{&m_Owner, nullptr, nullptr, nullptr};
    QRenderForm* m_Form = nullptr;
    RenderGl* m_Backend = nullptr;
};

// By the trace above, about (255, 25, 0).
const QColor kRed = Bt709(82, 90, 240);
const QColor kGreen = Bt709(145, 54, 34);
const QColor kBlue = Bt709(41, 240, 110);

} // namespace

TEST_F(PanelPreview, WithoutPicturesTheNoSignalSignShows)
{
    // Without any picture, the corner stays black and the grey camera sign is drawn.
    const QImage image = Settled();
    SaveImage(image, "device-preview-no-signal");
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), qRgb(0, 0, 0));
    EXPECT_GT(CountSigns(image).grey, 50);
}

// After a loss at 200, a picture stamped 200 is dropped and 201 is shown. After that, even 150 is
// drawn in a single pass.
TEST_F(PanelPreview, PicturesAfterASignalLossOnlyWhenNewer)
{
    Feed(82, 90, 240, 100);
    EXPECT_TRUE(Near(Centre(Settled()), kRed)) << "the view shows the picture from the next pass on";
    m_Panel.OnDeviceSignalLost(200);
    EXPECT_GT(CountSigns(Settled()).grey, 50);
    Feed(145, 54, 34, 200);
    EXPECT_GT(CountSigns(Settled()).grey, 50) << "stamped at the loss: dropped";
    Feed(145, 54, 34, 201);
    EXPECT_TRUE(Near(Centre(Settled()), kGreen));
    Feed(41, 240, 110, 150);
    EXPECT_TRUE(Near(Centre(Pass()), kBlue)) << "the loss time was reset by the newer picture";
}

// With three pictures waiting, the first pass already shows the newest (13). With two waiting (14,
// 15), each pass shows the next one in order.
TEST_F(PanelPreview, AtMostTwoPicturesWait)
{
    Feed(145, 54, 34, 10);
    Settled();
    Feed(82, 90, 240, 11);
    Feed(145, 54, 34, 12);
    Feed(41, 240, 110, 13);
    EXPECT_TRUE(Near(Centre(Pass()), kBlue));
    EXPECT_TRUE(Near(Centre(Pass()), kBlue));
    Feed(82, 90, 240, 14);
    Feed(145, 54, 34, 15);
    EXPECT_TRUE(Near(Centre(Pass()), kRed));
    EXPECT_TRUE(Near(Centre(Pass()), kGreen));
}

// The defunct sign replaces the picture and has no grey. A later signal loss brings back the grey
// no-signal sign.
TEST_F(PanelPreview, DefunctSignUntilTheNextSignalLoss)
{
    Feed(82, 90, 240, 1);
    Pass();
    m_Panel.SetDeviceDefunct();
    const QImage defunct = Settled();
    SaveImage(defunct, "device-preview-defunct");
    const SSigns signs = CountSigns(defunct);
    EXPECT_GT(signs.red, 50);
    EXPECT_EQ(signs.grey, 0);
    m_Panel.OnDeviceSignalLost(10);
    EXPECT_GT(CountSigns(Settled()).grey, 50);
}

// Posted resize events reach the filter only when they are delivered, so each check first flushes
// them. Changing only scan and frame duration keeps the surface, while a new size (32×18) posts a
// second resize.
TEST_F(PanelPreview, ANewSizeMakesANewSurfaceAndResizesTheForm)
{
    ResizeCounter counter;
    m_Panel.installEventFilter(&counter);
    Feed(82, 90, 240, 1, 64, 36);
    EXPECT_TRUE(Near(Centre(Settled()), kRed));
    QCoreApplication::sendPostedEvents(&m_Panel);
    EXPECT_EQ(counter.count, 1);
    mmedia::SVideoChannelParams interlaced = Params(64, 36);
    interlaced.scan = 1;
    interlaced.frameDuration = 1001;
    m_Panel.OnPreviewFrame(Picture(64, 36, 145, 54, 34), interlaced, 2);
    EXPECT_TRUE(Near(Centre(Pass()), kGreen));
    QCoreApplication::sendPostedEvents(&m_Panel);
    EXPECT_EQ(counter.count, 1) << "scan and rate alone keep the surface";
    Feed(41, 240, 110, 3, 32, 18);
    EXPECT_TRUE(Near(Centre(Pass()), kBlue));
    QCoreApplication::sendPostedEvents(&m_Panel);
    EXPECT_EQ(counter.count, 2);
    m_Panel.removeEventFilter(&counter);
}

TEST_F(PanelPreview, ARecreatedBackendStartsOverWithThePlaceholder)
{
    Feed(82, 90, 240, 1);
    Pass();
    // The old context is released before the panel replaces the backend, and the new one is made
    // current before drawing.
    m_Backend->DoneCurrent();
    m_Backend = dynamic_cast<RenderGl*>(m_Panel.RecreateBackend(3));
    ASSERT_NE(m_Backend, nullptr);
    EXPECT_EQ(m_Backend->GetDeviceGeneration(), 3);
    m_Backend->MakeCurrent();
    // Clearing the queued pictures returns the view to the placeholder, even though a picture was
    // shown before.
    m_Panel.ClearPreviewFrames();
    EXPECT_GT(CountSigns(Settled()).grey, 50);
    Feed(41, 240, 110, 2);
    EXPECT_TRUE(Near(Centre(Settled()), kBlue));
}

// Pictures wrapped as the core's preview records go through the same path: stamp 20 is drawn, but
// stamp 30 after a loss at 30 is not.
TEST_F(PanelPreview, TheCoresPreviewRecordsAreDrawnAlike)
{
    m_Panel.OnPreviewFrame(Record("card", Picture(64, 36, 145, 54, 34), 64, 36, 20));
    EXPECT_TRUE(Near(Centre(Settled()), kGreen));
    m_Panel.OnDeviceSignalLost(30);
    m_Panel.OnPreviewFrame(Record("card", Picture(64, 36, 41, 240, 110), 64, 36, 30));
    EXPECT_GT(CountSigns(Settled()).grey, 50) << "not newer than the loss";
}
