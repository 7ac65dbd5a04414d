/*
 * Widget tests for QRenderForm and its frames. They cover view ids and the message queue, frames
 * mirrored as views that post only real changes, and press/click/double-click/drag routing under a
 * fake millisecond clock. They also cover the wheel passing to ancestors and teardown (hide events
 * and the override cursor), plus the placeholder form and the standalone QRenderPpm meter. The
 * fixture installs the clock in its constructor and removes it in its destructor.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <string>
#include <vector>

#include "render/QRenderForm.h"
#include "render/QRenderFormTesting.h"
#include "render/QRenderFrame.h"
#include "render/QRenderPpm.h"
#include "render/RenderViewMessage.h"

namespace {

// A frame that logs the hooks the form calls, and answers the wheel as told.
class CLoggingFrame : public QRenderFrame {
public:
    // Entries go into a vector shared by all frames of a test, prefixed with the frame's name, so
    // order is checked across frames.
    CLoggingFrame(QWidget* parent, std::vector<std::string>& log, const char* name)
        : QRenderFrame(parent), m_Log(log), m_Name(name)
    {
    }
    // Press, release, click and double click forward to QRenderFrame after logging, so the base
    // frame's handling still takes place.
    void OnLeftPress(const QPoint& p, Qt::KeyboardModifiers m) override
    {
        Log("press");
        QRenderFrame::OnLeftPress(p, m);
    }
    bool OnLeftRelease(const QPoint& p, Qt::KeyboardModifiers m) override
    {
        Log("release");
        return QRenderFrame::OnLeftRelease(p, m);
    }
    void OnClick(const QPoint& p, Qt::KeyboardModifiers m) override
    {
        Log("click");
        QRenderFrame::OnClick(p, m);
    }
    void OnDoubleClick(const QPoint& p, Qt::KeyboardModifiers m) override
    {
        Log("double");
        QRenderFrame::OnDoubleClick(p, m);
    }
    // Logs only the x coordinate, in the frame's own coordinates, and does not forward.
    void OnMouseMove(const QPoint& p, Qt::KeyboardModifiers) override { Log("move " + std::to_string(p.x())); }
    // The return value tells the form whether the wheel was taken; false passes it on to the
    // parent frame.
    bool OnWheel(const QPoint&, int, Qt::KeyboardModifiers) override
    {
        Log("wheel");
        return m_TakesWheel;
    }

    bool m_TakesWheel = false;

private:
    void Log(const std::string& text) { m_Log.push_back(m_Name + " " + text); }

    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Records the order in which messages are applied; one of them posts another while applied.
class COrderMessage : public RenderViewMessage {
public:
    COrderMessage(std::vector<int>& applied, int n, bool postsAnother)
        : RenderViewMessage(0), m_Applied(applied), m_N(n), m_PostsAnother(postsAnother)
    {
    }
    void Apply(QRenderForm* form) override
    {
        m_Applied.push_back(m_N);
        if (m_PostsAnother) {
            // The follow-up is numbered n * 10 and released right after posting, the same pattern
            // the fixture's Post uses.
            auto* next = new COrderMessage(m_Applied, m_N * 10, false);
            form->PostMessage(next);
            next->Release();
        }
    }

private:
    std::vector<int>& m_Applied;
    int m_N;
    bool m_PostsAnother;
};

class RenderForms : public ::testing::Test {
protected:
    RenderForms()
    {
        // The form reads the time from m_NowMs, so Click's advance sets the spacing between
        // clicks.
        render_form_testing::SetClockMs([this] { return m_NowMs; });
        m_Form.resize(200, 100);
        m_Form.show();
    }
    // Removed so that later tests fall back to the real clock.
    ~RenderForms() override { render_form_testing::SetClockMs(nullptr); }

    void Post(RenderViewMessage* message)
    {
        m_Form.PostMessage(message);
        message->Release();
    }
    void Click(const QPoint& at, qint64 advanceMs)
    {
        // The clock moves before the press, so the advance is the gap since the previous click.
        m_NowMs += advanceMs;
        QTest::mousePress(&m_Form, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&m_Form, Qt::LeftButton, Qt::NoModifier, at);
    }

    qint64 m_NowMs = 1000000;
    // false makes a real form, unlike the placeholder test, which passes true.
    QRenderForm m_Form{nullptr, false};
};

TEST_F(RenderForms, ViewIdsAndMessagesInPostingOrder)
{
    // The root is id 1 and requested views get 2 and 3 in request order.
    EXPECT_EQ(m_Form.GetRootViewId(), 1);
    EXPECT_EQ(m_Form.RequestView(0, 1, 0, 0, 10, 10, true), 2);
    EXPECT_EQ(m_Form.RequestView(0, 1, 0, 0, 10, 10, true), 3);
    std::vector<int> applied;
    // Message 1 posts message 10 while it is applied; 10 runs only on the next ProcessMessages.
    Post(new COrderMessage(applied, 1, true));
    Post(new COrderMessage(applied, 2, false));
    m_Form.ProcessMessages();
    EXPECT_EQ(applied, std::vector<int>({1, 2})) << "a message posted while a batch is applied waits";
    // Views requested earlier exist once the queue has been processed.
    EXPECT_NE(m_Form.FindView(3), nullptr);
    m_Form.ProcessMessages();
    EXPECT_EQ(applied, std::vector<int>({1, 2, 10}));
    Post(new RenderViewMessageCreate(9, 7, 1, 0, 0, 1, 1, true));
    // A create message that the form rejects makes ProcessMessages throw.
    EXPECT_THROW(m_Form.ProcessMessages(), std::runtime_error);
}

TEST_F(RenderForms, FramesBecomeViewsAndPostOnlyChanges)
{
    m_Form.resize(200, 100);
    auto* frame = new QRenderFrame(&m_Form);
    // The first frame on the form takes the id after the root's.
    EXPECT_EQ(frame->GetViewId(), 2);
    EXPECT_FALSE(frame->mask().isEmpty());
    m_Form.ProcessMessages();
    // Processed first so that only posts made after this point are counted.
    const std::size_t before = m_Form.PendingMessages();
    frame->SetBorderImageIndex(0);
    frame->SetBackgroundImageIndex(0);
    EXPECT_EQ(m_Form.PendingMessages(), before) << "index 0 is already selected";
    frame->SetBorderImageIndex(3);
    // Repeating the same index posts nothing more, hence one message for both calls.
    frame->SetBorderImageIndex(3);
    EXPECT_EQ(m_Form.PendingMessages(), before + 1);

    auto* inner = new QRenderFrame(frame);
    frame->setGeometry(20, 30, 100, 50);
    inner->setGeometry(5, 6, 10, 10);
    frame->show();
    inner->show();
    m_Form.ProcessMessages();
    RenderView* innerView = m_Form.FindView(inner->GetViewId());
    ASSERT_NE(innerView, nullptr);
    // The absolute position is the frame's (20, 30) plus the inner frame's (5, 6).
    EXPECT_EQ(innerView->GetAbsX(), 25);
    EXPECT_EQ(innerView->GetAbsY(), 36);
    EXPECT_EQ(m_Form.FindView(frame->GetViewId())->GetWidth(), 100);

    QWidget plain;
    QRenderFrame lonely(&plain);
    // A frame outside any form gets view id 0 and an empty mask.
    EXPECT_EQ(lonely.GetViewId(), 0);
    EXPECT_TRUE(lonely.mask().isEmpty());
    lonely.SetBorderImageIndex(4); // posts nothing, has nowhere to post
}

TEST_F(RenderForms, ClicksAndDoubleClicksReachTheFrameUnderThePointer)
{
    m_Form.resize(200, 100);
    std::vector<std::string> log;
    auto* frame = new CLoggingFrame(&m_Form, log, "f");
    frame->setGeometry(10, 10, 50, 50);
    frame->show();
    QSignalSpy clicked(frame, &QRenderFrame::clicked);
    QSignalSpy doubled(frame, &QRenderFrame::dbl_clicked);
    Click(QPoint(20, 20), 0);
    // 399 ms after the first click counts as a double: "double" comes between the second press and
    // release, and a click still follows.
    Click(QPoint(20, 20), 399);
    EXPECT_EQ(log, std::vector<std::string>(
                       {"f press", "f release", "f click", "f press", "f double", "f release", "f click"}));
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(doubled.count(), 1);

    log.clear();
    Click(QPoint(20, 20), 1000);
    // At 400 ms apart the clicks stay single.
    Click(QPoint(20, 20), 400);
    EXPECT_EQ(std::count(log.begin(), log.end(), "f double"), 0) << "400 ms apart is no double click";

    log.clear();
    m_NowMs += 1000;
    QTest::mousePress(&m_Form, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Dragged to x 150 with the button held, the frame at x 10 sees x 140.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&m_Form, &move);
    QTest::mouseRelease(&m_Form, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
    // The release outside the frame gives no click.
    EXPECT_EQ(log, std::vector<std::string>({"f press", "f move 140", "f release"}))
        << "the pressed frame keeps the mouse; a release outside it is no click";
}

TEST_F(RenderForms, WheelIsOfferedToAncestorsInTurn)
{
    m_Form.resize(200, 100);
    std::vector<std::string> log;
    auto* outer = new CLoggingFrame(&m_Form, log, "outer");
    outer->setGeometry(0, 0, 100, 100);
    auto* inner = new CLoggingFrame(outer, log, "inner");
    inner->setGeometry(10, 10, 20, 20);
    outer->show();
    inner->show();
    // Only the outer frame takes the wheel; the inner one declines it.
    outer->m_TakesWheel = true;
    // (15, 15) lies inside the inner frame, which spans 10 to 30.
    QWheelEvent wheel(QPointF(15, 15), QPointF(15, 15), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&m_Form, &wheel);
    EXPECT_EQ(log, std::vector<std::string>({"inner wheel", "outer wheel"}));
    // Accepted because the outer frame took it.
    EXPECT_TRUE(wheel.isAccepted());
}

// A form that tells when its teardown begins.
class CDyingForm : public QRenderForm {
public:
    explicit CDyingForm(bool& dying) : QRenderForm(nullptr, false), m_Dying(dying) {}
    // Runs before the QRenderForm and QWidget destructors delete the children, so the flag is up
    // for every hide they cause.
    ~CDyingForm() override { m_Dying = true; }

private:
    bool& m_Dying;
};

// A frame that counts the hide events it gets while its form goes, and those that still find it.
class CHideCountingFrame : public QRenderFrame {
public:
    CHideCountingFrame(QWidget* parent, const bool& formDying, int& hides, int& withForm)
        : QRenderFrame(parent), m_FormDying(formDying), m_Hides(hides), m_WithForm(withForm)
    {
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        // Only hides that happen during the form's teardown are counted.
        if (m_FormDying) {
            ++m_Hides;
            // Counts hides that still find their form; the test expects none.
            m_WithForm += Form() != nullptr;
        }
        QRenderFrame::hideEvent(event);
    }

private:
    const bool& m_FormDying;
    int& m_Hides;
    int& m_WithForm;
};

TEST(RenderFormTeardown, FramesHiddenByTheGoingFormNoLongerReachIt)
{
    bool dying = false;
    int hides = 0, withForm = 0;
    auto* form = new CDyingForm(dying);
    form->resize(200, 100);
    auto* outer = new CHideCountingFrame(form, dying, hides, withForm);
    new CHideCountingFrame(outer, dying, hides, withForm);
    // The third frame sits under a plain widget inside the form and is still reached.
    new CHideCountingFrame(new QWidget(form), dying, hides, withForm);
    form->show();
    // Waits until the form is really shown, so deleting it hides the frames.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    delete form;
    EXPECT_EQ(hides, 3) << "a visible form hides its frames as it goes";
    EXPECT_EQ(withForm, 0);
}

// The frame's cursor is the whole application's while the pointer is over it; it goes with the
// form, whether the hovered frame went first or not.
TEST(RenderFormTeardown, NoOverrideCursorOutlivesTheForm)
{
    // Runs once with the form destroyed while the frame is hovered and once with the frame deleted
    // first.
    for (const bool frameGoesFirst : {false, true}) {
        SCOPED_TRACE(frameGoesFirst ? "hovered frame destroyed first" : "form destroyed while hovered");
        auto form = std::make_unique<QRenderForm>(nullptr, false);
        form->resize(200, 100);
        auto* frame = new QRenderFrame(form.get());
        frame->setGeometry(10, 10, 50, 50);
        frame->setCursor(Qt::PointingHandCursor);
        form->show();
        QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The move over the frame makes it hovered and sets its cursor as the application's
        // override cursor.
        QCoreApplication::sendEvent(form.get(), &move);
        ASSERT_TRUE(frame->IsHovered());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        if (frameGoesFirst)
            delete frame;
        form.reset();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Clears any leftover override cursor so that a failing pass cannot affect the next one.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

TEST(RenderFormPlaceholder, PaintsGreyWithItsPictureAndHasNoBackend)
{
    // true makes the placeholder form.
    QRenderForm form(nullptr, true);
    form.resize(300, 200);
    EXPECT_EQ(form.GetBackend(), nullptr);
    const QImage image = form.grab().toImage();
    // Grey (96, 96, 96) away from the picture, at the bottom-right pixel.
    EXPECT_EQ(image.pixelColor(299, 199), QColor(96, 96, 96));
    EXPECT_NE(image.pixelColor(51, 30), QColor(96, 96, 96)) << "the picture is drawn at the top left";
}

// The meter of the audio strip paints itself outside any form.
TEST(RenderPpm, PaintsLevelAndPeakAndGreyWhenDisabled)
{
    QRenderPpm meter(nullptr);
    meter.resize(10, 100);
    meter.SetMinMax(-72, 0);
    // Below the minimum, the level is clamped to -72.
    meter.SetPpm(-80);
    EXPECT_EQ(meter.GetLevel(), -72);
    // A value just inside a bound reads back as the bound, as -71.95 and later -0.05 show.
    meter.SetPpm(-71.95);
    EXPECT_EQ(meter.GetLevel(), -72);
    meter.SetPpm(-36);
    EXPECT_EQ(meter.GetLevel(), -36);
    meter.SetPeak(-0.05);
    EXPECT_EQ(meter.GetPeak(), 0);

    QImage image = meter.grab().toImage();
    // The level -36 on a height of 100 fills rows 50 to 99 in (127, 255, 0), and row 49 stays
    // black.
    EXPECT_EQ(image.pixelColor(5, 50), QColor(127, 255, 0));
    EXPECT_EQ(image.pixelColor(5, 99), QColor(127, 255, 0));
    EXPECT_EQ(image.pixelColor(5, 49), QColor(0, 0, 0));
    // A peak at the maximum marks the top row.
    EXPECT_EQ(image.pixelColor(5, 0), QColor(255, 255, 0)) << "the peak mark at the top";

    meter.setEnabled(false);
    image = meter.grab().toImage();
    // A disabled meter paints grey.
    EXPECT_EQ(image.pixelColor(5, 60), QColor(124, 124, 124));
    meter.setEnabled(true);

    meter.SetPeak(-71.95);
    EXPECT_EQ(meter.GetPeak(), -72);
    // Minimum equal to maximum is an empty range.
    meter.SetMinMax(-10, -10);
    image = meter.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 99), QColor(0, 0, 0)) << "an empty range shows an empty bar";
}

} // namespace
