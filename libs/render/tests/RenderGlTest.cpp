#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/SharedObj.h"
#include "gl/GlContextTesting.h"
#include "gl/GlWindowHost.h"
#include "render/COpenGlException.h"
#include "render/QRenderForm.h"
#include "render/QRenderFrame.h"
#include "render/RenderGl.h"
#include "render/RenderGlslProgram.h"
#include "render/RenderQuad.h"
#include "render/RenderSurface.h"
#include "render/RenderThread.h"

// Sizes in test failures as width x height.
void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

namespace {

struct SRgb {
    int r, g, b;
};

// The conversion the shaders state (BT.709, limited range), on 8-bit values.
SRgb Bt709(int y, int u, int v)
{
    const double c = y / 255.0 - 0.0625, d = u / 255.0 - 0.5, e = v / 255.0 - 0.5;
    const auto to8 = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return {to8(1.164 * c + 1.793 * e), to8(1.164 * c - 0.213 * d - 0.534 * e), to8(1.164 * c + 2.115 * d)};
}

// A shown OpenGL form whose context the test makes current on its own thread (no render thread).
class RenderGlReadBack : public ::testing::Test {
protected:
    void SetUpForm(int width, int height)
    {
        m_Form = std::make_unique<QRenderForm>(nullptr, false);
        m_Form->resize(width, height);
        m_Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Form.get()));
        m_Backend = dynamic_cast<RenderGl*>(m_Form->GetBackend());
        ASSERT_NE(m_Backend, nullptr);
        m_Backend->MakeCurrent();
        m_Form->ProcessMessages();
    }
    void TearDown() override
    {
        if (m_Backend)
            m_Backend->DoneCurrent();
    }
    // Draws the surface over the whole form and reads the picture back, top row first.
    QImage DrawAndRead(RenderSurface* surface)
    {
        m_Form->SetViewSurface(m_Form->GetRootViewId(), surface, 0);
        m_Form->Render();
        const int w = m_Form->width(), h = m_Form->height();
        QImage image(w, h, QImage::Format_RGBA8888);
        m_Backend->Gl()->glReadBuffer(GL_BACK);
        m_Backend->Gl()->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_Backend->Gl()->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        return image.mirrored();
    }
    // Counts the pixels that differ from `expected` by more than 2 in a channel.
    static int Mismatches(const QImage& image, const std::function<bool(int, int, SRgb&)>& expected)
    {
        int bad = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                SRgb want{};
                if (!expected(x, y, want))
                    continue;
                const QColor got = image.pixelColor(x, y);
                if (std::abs(got.red() - want.r) > 2 || std::abs(got.green() - want.g) > 2 ||
                    std::abs(got.blue() - want.b) > 2)
                    ++bad;
            }
        }
        return bad;
    }

    std::unique_ptr<QRenderForm> m_Form;
    RenderGl* m_Backend = nullptr;
};

// Colour blocks of 16 x 16 pixels, each with its own Y, U and V.
int BlockY(int x, int y) { return 40 + ((x / 16) * 37 + (y / 16) * 53) % 180; }
int BlockU(int x, int y) { return 60 + ((x / 16) * 71 + (y / 16) * 29) % 140; }
int BlockV(int x, int y) { return 60 + ((x / 16) * 43 + (y / 16) * 83) % 140; }

TEST_F(RenderGlReadBack, UyvyPairsShowTheirOwnChroma)
{
    const int w = 64, h = 48, stride = w * 2 + 16;
    SetUpForm(w, h);
    std::vector<unsigned char> uyvy(stride * h, 0xEE);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Luma differs per pixel, chroma per pair: a wrong chroma position shows at once.
            uyvy[y * stride + 2 * x] = static_cast<unsigned char>(x % 2 ? BlockV(x, y) : BlockU(x, y));
            uyvy[y * stride + 2 * x + 1] = static_cast<unsigned char>(BlockY(x, y) + (x % 4) * 5);
        }
    }
    const base::CSharedObj<RenderSurface> surface(m_Form->CreateSurface(w, h, 16));
    surface->Upload(uyvy.data(), stride);
    const QImage image = DrawAndRead(surface.Get());
    image.save(SCREENSHOT_DIR "/render-uyvy.png");
    EXPECT_EQ(Mismatches(image,
                         [](int x, int y, SRgb& want) {
                             want = Bt709(BlockY(x, y) + (x % 4) * 5, BlockU(x & ~1, y), BlockV(x | 1, y));
                             return true;
                         }),
              0);
}

TEST_F(RenderGlReadBack, PlanarPicturesStayInsideTheirPlanes)
{
    const int w = 64, h = 48, stride = 80;
    SetUpForm(w, h);
    std::vector<unsigned char> planes(stride * h + (stride / 2) * (h / 2) * 2, 0xEE);
    unsigned char* u = planes.data() + stride * h;
    unsigned char* v = u + (stride / 2) * (h / 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            planes[y * stride + x] = static_cast<unsigned char>(BlockY(x, y));
    }
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            u[y * (stride / 2) + x] = static_cast<unsigned char>(BlockU(2 * x, 2 * y));
            v[y * (stride / 2) + x] = static_cast<unsigned char>(BlockV(2 * x, 2 * y));
        }
    }
    const base::CSharedObj<RenderSurface> surface(m_Form->CreateSurface(w, h, 8));
    surface->Upload(planes.data(), stride);
    const QImage image = DrawAndRead(surface.Get());
    image.save(SCREENSHOT_DIR "/render-planar.png");
    // Chroma is interpolated between samples: block interiors carry the block's colour, the
    // picture's edges included (nothing of the neighbouring plane bleeds in).
    EXPECT_EQ(Mismatches(image,
                         [](int x, int y, SRgb& want) {
                             if (x % 16 == 0 || x % 16 == 15 || y % 16 == 0 || y % 16 == 15)
                                 return false;
                             want = Bt709(BlockY(x, y), BlockU(x, y), BlockV(x, y));
                             return true;
                         }),
              0);
}

TEST_F(RenderGlReadBack, BgraWithOddWidthAndPaddedRows)
{
    const int w = 33, h = 20;
    SetUpForm(w, h);
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            picture.setPixelColor(x, y, QColor(x * 7, y * 12, (x + y) * 4));
    }
    ASSERT_GT(picture.bytesPerLine(), w * 4 - 1);
    const base::CSharedObj<RenderSurface> surface(m_Form->SurfaceFromImage(picture));
    const QImage image = DrawAndRead(surface.Get());
    EXPECT_EQ(Mismatches(image,
                         [&picture](int x, int y, SRgb& want) {
                             const QColor c = picture.pixelColor(x, y);
                             want = {c.red(), c.green(), c.blue()};
                             return true;
                         }),
              0);

    std::vector<unsigned char> padded((w * 4 + 12) * h);
    for (int y = 0; y < h; ++y)
        std::copy_n(picture.constScanLine(y), w * 4, padded.data() + y * (w * 4 + 12));
    const base::CSharedObj<RenderSurface> strided(m_Form->CreateSurface(w, h, 32));
    strided->Upload(padded.data(), w * 4 + 12);
    EXPECT_EQ(DrawAndRead(strided.Get()), image) << "a padded row does not shear the picture";
}

TEST_F(RenderGlReadBack, RestartRebuildsViewsAndTheirPictures)
{
    SetUpForm(64, 48);
    auto* frame = new QRenderFrame(m_Form.get());
    frame->setGeometry(0, 0, 64, 48);
    frame->show();
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(30, 160, 220));
    frame->SetBackgroundImage(picture, 0);
    m_Form->ProcessMessages();
    m_Backend->DoneCurrent();
    m_Backend = dynamic_cast<RenderGl*>(m_Form->Restart());
    ASSERT_NE(m_Backend, nullptr);
    m_Backend->MakeCurrent();
    m_Form->Render();
    unsigned char pixel[4] = {};
    m_Backend->Gl()->glReadPixels(32, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(QColor(pixel[0], pixel[1], pixel[2]), QColor(30, 160, 220));
}

// Swaps never wait for the vertical blank: the render thread paces the vsync client itself, and a
// blocking swap under its lock would slow every other client down with it.
TEST_F(RenderGlReadBack, EveryBackendSwapsWithoutWaitingForTheVerticalBlank)
{
    SetUpForm(32, 32);
    for (int restarts = 0; restarts < 2; ++restarts) {
        SCOPED_TRACE(restarts ? "restarted back end" : "first back end");
        const QOpenGLContext* context = QOpenGLContext::currentContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->format().swapInterval(), 0);
        ASSERT_NE(context->surface(), nullptr);
        EXPECT_EQ(context->surface()->format().swapInterval(), 0);
        m_Backend->DoneCurrent();
        m_Backend = dynamic_cast<RenderGl*>(m_Form->Restart());
        ASSERT_NE(m_Backend, nullptr);
        m_Backend->MakeCurrent();
    }
}

// Whatever a draw needs for its surface, it leaves behind: blending off, no program, no texture.
TEST_F(RenderGlReadBack, DrawQuadLeavesNoStateBehind)
{
    SetUpForm(32, 32);
    QOpenGLFunctions_2_1* gl = m_Backend->Gl();
    const base::CSharedObj<RenderQuad> quads(m_Backend->CreateQuad(1));
    quads->SetTexturedQuad(0, 0, 0, 32, 32, 0, 0, 1, 1);
    for (const int bits : {0, 8, 16, 24, 32}) {
        SCOPED_TRACE("bits per pixel " + std::to_string(bits));
        const base::CSharedObj<RenderSurface> surface(bits ? m_Backend->CreateSurface(16, 16, bits, 0) : nullptr);
        m_Backend->DrawQuad(quads.Get(), surface.Get());
        GLint program = -1, texture = -1;
        gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        EXPECT_EQ(gl->glIsEnabled(GL_BLEND), GL_FALSE);
        EXPECT_EQ(gl->glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(texture, 0);
        EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Only the back end that holds the vsync flag waits between presents; presenting always succeeds.
TEST_F(RenderGlReadBack, OnlyTheVsyncBackendWaitsAndPresentAlwaysSucceeds)
{
    SetUpForm(32, 32);
    std::vector<std::chrono::steady_clock::duration> waits;
    gl_context_testing::SetSleep([&waits](std::chrono::steady_clock::duration d) { waits.push_back(d); });
    for (const int vsync : {0, 1, 0}) {
        SCOPED_TRACE("vsync " + std::to_string(vsync));
        waits.clear();
        m_Backend->SetVsync(vsync);
        for (int frame = 0; frame < 5; ++frame) {
            m_Backend->Clear();
            EXPECT_TRUE(m_Backend->Present());
        }
        if (vsync) {
            // Back-to-back presents: each after the first waits out the rest of its 16 ms.
            EXPECT_GE(waits.size(), 1u);
            for (const auto wait : waits)
                EXPECT_LE(wait, std::chrono::milliseconds(16));
        } else {
            EXPECT_TRUE(waits.empty());
        }
    }
    gl_context_testing::SetSleep(nullptr);
}

TEST_F(RenderGlReadBack, AShaderThatDoesNotCompileThrowsWithItsLog)
{
    SetUpForm(32, 32);
    const std::string prefix = "OpenGl CompileShader error: ";
    try {
        RenderGlslProgram* program = new RenderGlslProgram(m_Backend->Gl(), "void main() { not glsl }");
        program->Release();
        FAIL() << "the shader compiled";
    } catch (const COpenGlException& e) {
        const std::string text = e.what();
        ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        EXPECT_NE(text.find("error", prefix.size()), std::string::npos) << "the compiler's log follows: " << text;
    }
}

// A restart runs on the render thread: it touches no widget there. The window host was handed
// over on the GUI thread, and the size is the root view's until the pending resize is applied.
TEST_F(RenderGlReadBack, RestartOnAnotherThreadUsesWhatTheGuiThreadHandedOver)
{
    SetUpForm(64, 48);
    m_Backend->DoneCurrent();
    m_Backend = nullptr;
    m_Form->resize(100, 80);
    std::mutex mutex; // what the thread found, handed to the test
    QSize restarted, resized;
    bool hostFound = true;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        RenderBase* backend = m_Form->Restart();
        const QSize first(backend->Width(), backend->Height());
        backend->MakeCurrent();
        m_Form->ProcessMessages();
        backend->DoneCurrent();
        const std::lock_guard<std::mutex> lock(mutex);
        restarted = first;
        resized = QSize(backend->Width(), backend->Height());
        hostFound = gl_layer::GlWindowHost::For(m_Form.get()) != nullptr;
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(20000));
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(restarted, QSize(64, 48));
    EXPECT_EQ(resized, QSize(100, 80));
    EXPECT_FALSE(hostFound) << "off the GUI thread the host is not looked up among the widget's children";
}

TEST_F(RenderGlReadBack, NullImageIsATransparentSquare)
{
    SetUpForm(32, 32);
    const base::CSharedObj<RenderSurface> surface(m_Form->SurfaceFromImage(QImage()));
    EXPECT_EQ(surface->GetWidth(), 16);
    EXPECT_EQ(surface->GetHeight(), 16);
    EXPECT_EQ(surface->GetBitsPerPixel(), 32);
}

} // namespace

namespace {

// A preview client as the device panels are: it applies the form's messages and draws it. It
// notes when each frame ends, and its frame step can be told to fail once.
class CFormObserver : public RenderThread::RenderThreadObserver {
public:
    using Clock = std::chrono::steady_clock;

    explicit CFormObserver(QRenderForm& form) : m_Form(form) {}

    void PrepareFrame() override
    {
        if (m_FailOnce.exchange(false))
            throw std::runtime_error("frame step failed");
        m_Form.ProcessMessages();
    }
    void Render() override { m_Form.Render(); }
    void AfterPresent() override
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_FrameEnds.push_back(Clock::now());
        m_Changed.notify_all();
    }
    RenderBase* RecreateBackend(int lostCount) override
    {
        RenderBase* backend = m_Form.Restart();
        backend->SetDeviceGeneration(lostCount);
        const std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Recreations;
        m_Changed.notify_all();
        return backend;
    }

    void FailOnce() { m_FailOnce = true; }
    // Waits until `count` frames have ended since the observer was made.
    bool WaitForFrames(std::size_t count)
    {
        return WaitFor([&] { return m_FrameEnds.size() >= count; });
    }
    bool WaitForRecreation()
    {
        return WaitFor([&] { return m_Recreations > 0; });
    }
    std::size_t Frames()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_FrameEnds.size();
    }
    // The time from the end of frame `first` to the end of frame `last`.
    Clock::duration Span(std::size_t first, std::size_t last)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_FrameEnds.at(last) - m_FrameEnds.at(first);
    }

private:
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), done);
    }

    QRenderForm& m_Form;
    std::atomic<bool> m_FailOnce{false};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Clock::time_point> m_FrameEnds;
    int m_Recreations = 0;
};

// A client registered with the render thread for the scope's life.
class CRegistration {
public:
    CRegistration(RenderThread& thread, CFormObserver& observer, RenderBase* backend)
        : m_Thread(thread), m_Observer(observer)
    {
        m_Thread.AddObserver(&m_Observer, backend, true);
    }
    ~CRegistration() { m_Thread.RemoveObserver(&m_Observer); }
    CRegistration(const CRegistration&) = delete;
    CRegistration& operator=(const CRegistration&) = delete;

private:
    RenderThread& m_Thread;
    CFormObserver& m_Observer;
};

// The whole road: messages from the GUI thread, drawing on the render thread, shown on screen.
TEST(RenderThreadWithForm, DrawsTheFormsViewsOnTheRenderThread)
{
    RenderThread thread;
    QRenderForm form(nullptr, false);
    form.resize(160, 120);
    // The check reads the screen: stay clear of the windows of tests running beside this one,
    // which open at the origin or the centre.
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    form.move(screenArea.right() - 200, screenArea.bottom() - 160);
    auto* frame = new QRenderFrame(&form);
    frame->setGeometry(40, 30, 80, 60);
    QImage picture(80, 60, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 90));
    frame->SetBackgroundImage(picture, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    CFormObserver observer(form);
    QImage screen;
    {
        const CRegistration registration(thread, observer, form.GetBackend());
        ASSERT_TRUE(observer.WaitForFrames(10));
        const QPoint origin = form.mapToGlobal(QPoint(0, 0));
        screen = QGuiApplication::primaryScreen()
                     ->grabWindow(0, origin.x(), origin.y(), form.width(), form.height())
                     .toImage();
    }
    screen.save(SCREENSHOT_DIR "/render-thread-form.png");
    EXPECT_EQ(screen.pixelColor(80, 60), QColor(200, 40, 90));
    EXPECT_EQ(screen.pixelColor(10, 10), QColor(0, 0, 0));
    EXPECT_EQ(thread.LostCount(), 0);
}

// After a lost device the rebuilt clients keep the pace of one frame per 16 ms: the form whose
// frame step failed, the same form hidden, and with a second form registered after the loss.
struct SLossCase {
    const char* name;
    bool hidden;
    bool secondForm;
};

void PrintTo(const SLossCase& lossCase, std::ostream* out) { *out << lossCase.name; }

class RenderThreadAfterLoss : public ::testing::TestWithParam<SLossCase> {};

TEST_P(RenderThreadAfterLoss, KeepsOneFramePer16Ms)
{
    RenderThread thread;
    QRenderForm form(nullptr, false);
    form.resize(160, 120);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    CFormObserver observer(form);
    const CRegistration registration(thread, observer, form.GetBackend());
    ASSERT_TRUE(observer.WaitForFrames(3));
    observer.FailOnce();
    ASSERT_TRUE(observer.WaitForRecreation());
    EXPECT_EQ(thread.LostCount(), 1);

    std::unique_ptr<QRenderForm> second;
    std::unique_ptr<CFormObserver> secondObserver;
    std::unique_ptr<CRegistration> secondRegistration;
    if (GetParam().secondForm) {
        second = std::make_unique<QRenderForm>(nullptr, false);
        second->resize(120, 90);
        second->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
        secondObserver = std::make_unique<CFormObserver>(*second);
        secondRegistration = std::make_unique<CRegistration>(thread, *secondObserver, second->GetBackend());
        ASSERT_TRUE(secondObserver->WaitForRecreation()) << "its back end was made before the loss";
    }
    if (GetParam().hidden) {
        const QWindow* window = gl_layer::GlWindowHost::For(&form)->Window();
        form.hide();
        ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isExposed(); }));
    }

    // Frame ends are stamped on the render thread: however loaded the machine, the one paced
    // client's swaps lie at least 16 ms apart, and each frame's swaps follow the previous frame's end.
    constexpr std::size_t kFrames = 30;
    const std::size_t first = observer.Frames();
    ASSERT_TRUE(observer.WaitForFrames(first + kFrames + 1));
    const auto spanUs =
        std::chrono::duration_cast<std::chrono::microseconds>(observer.Span(first, first + kFrames)).count();
    RecordProperty("span_of_30_frames_us", std::to_string(spanUs));
    EXPECT_GE(spanUs, (kFrames - 1) * 16000) << kFrames << " frames in " << spanUs << " us";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderThreadAfterLoss,
                         ::testing::Values(SLossCase{"OneForm", false, false}, SLossCase{"Hidden", true, false},
                                           SLossCase{"SecondFormAddedAfterTheLoss", false, true}),
                         [](const ::testing::TestParamInfo<SLossCase>& info) { return info.param.name; });

} // namespace
