/*
 * Checks how two windows draw under the WithoutPictures fixture. A shown message window and a
 * shown waiting dialog must each paint grey 128 at pixel (2, 2). An error-kind message window must
 * also hide its icon label and give its caption a style sheet containing #cf202e.
 */
#include "widgets/QVLMessageWindow.h"
#include "widgets/QWaitingDialog.h"

#include "QtTestApp.h"
#include "WithoutPictures.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace {
using MissingPictures = WithoutPictures;

TEST_F(MissingPictures, MessageWindowPaintsGreyAndHidesTheIcon)
{
    QVLMessageWindow box(nullptr, QStringLiteral("Velmora Mixdesk Fieldcast"), QStringLiteral("Text"), 6);
    box.SetKind(QVLMessageWindow::Kind_Error);
    box.show();
    // Grabbing only after exposure makes sure a real paint has taken place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixel(2, 2), qRgb(128, 128, 128));
    auto* icon = box.findChild<QLabel*>(QStringLiteral("icon_message"));
    auto* caption = box.findChild<QLabel*>(QStringLiteral("label_caption"));
    EXPECT_FALSE(icon->isVisible());
    EXPECT_TRUE(caption->styleSheet().contains(QLatin1String("#cf202e")));
}

TEST_F(MissingPictures, WaitingDialogPaintsGrey)
{
    QWaitingDialog dialog(QStringLiteral("Download Progress"), nullptr, true, true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.grab().toImage().pixel(2, 2), qRgb(128, 128, 128));
}
} // namespace
