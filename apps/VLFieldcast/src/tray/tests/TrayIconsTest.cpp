/*
 * Checks that every tray picture stays visible on light and dark menu panels. The pictures are the
 * idle and connected icons and each frame of the blinking GIF. Each picture is drawn at 22 px over
 * a panel colour, and its opaque pixels are counted. At least 30 % of them must differ in
 * luminance from the panel by 90 or more. A sheet of all renderings, one column per picture and
 * one row per panel, is saved under the temp folder's "vl-shots" for viewing.
 */
#include "TrayResources.h"

#include <QtTestApp.h>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <vector>

namespace {

const int kTraySize = 22; // what a panel shows of the icon

// Integer form of the 0.299/0.587/0.114 weights, giving 0..255. White gives
// (255*299+255*587+255*114)/1000 = 255, and (48,48,48) gives 48.
int Luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// The icon as a panel of the given colour shows it.
QImage OnPanel(const QImage& icon, const QColor& panel)
{
    QImage shown(kTraySize, kTraySize, QImage::Format_RGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown.rect(), icon);
    return shown;
}

// Of the pixels the icon covers, the share that stands out clearly from the panel.
double ShareThatStandsOut(const QImage& icon, const QColor& panel)
{
    // Only the alpha of this scaled copy is used: it marks which of the 22×22 cells the icon
    // covers, while the colours are taken from the rendering on the panel.
    const QImage scaled = icon.scaled(kTraySize, kTraySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    const QImage shown = OnPanel(icon, panel);
    int covered = 0, clear = 0;
    for (int y = 0; y < kTraySize; ++y) {
        for (int x = 0; x < kTraySize; ++x) {
            // Pixels below half opacity count as background and are neither covered nor clear.
            if (qAlpha(scaled.pixel(x, y)) < 128)
                continue;
            ++covered;
            // On the (48,48,48) panel, with luminance 48, a covered pixel counts only if the
            // rendering reaches luminance 138 or more.
            if (std::abs(Luminance(shown.pixel(x, y)) - Luminance(panel.rgb())) >= 90)
                ++clear;
        }
    }
    // An icon with no pixel at half opacity or more gives 0 and so fails the 0.3 threshold.
    return covered ? double(clear) / covered : 0.0;
}

std::vector<std::pair<QString, QImage>> TrayPictures()
{
    // Runs before any ":/images/" path is opened by the images and the reader below.
    InitTrayResources();
    std::vector<std::pair<QString, QImage>> pictures = {
        {"idle", QImage(QStringLiteral(":/images/fieldcast-icon_osx.png"))},
        {"connected", QImage(QStringLiteral(":/images/fieldcast-icon-on_osx.png"))}};
    QImageReader blink(QStringLiteral(":/images/fieldcast-icon-blinking_osx.gif"));
    // Frames are read until the reader has none left, and each is labelled by its position so that
    // a failing frame can be named.
    for (int frame = 0; blink.canRead(); ++frame)
        pictures.emplace_back(QStringLiteral("blink frame %1").arg(frame), blink.read());
    return pictures;
}

TEST(TrayIcons, ReadOnLightAndDarkPanels)
{
    const QColor panels[] = {QColor(242, 242, 242), QColor(200, 200, 200), QColor(48, 48, 48), QColor(0, 0, 0)};
    const auto pictures = TrayPictures();
    // At least the two still icons and one blink frame must be present.
    ASSERT_GE(pictures.size(), 3u);
    QImage sheet(kTraySize * int(pictures.size()), kTraySize * 4, QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_FALSE(pictures[i].second.isNull()) << pictures[i].first.toStdString();
        for (int p = 0; p < 4; ++p) {
            EXPECT_GE(ShareThatStandsOut(pictures[i].second, panels[p]), 0.3)
                << pictures[i].first.toStdString() << " on " << panels[p].name().toStdString();
            painter.drawImage(kTraySize * int(i), kTraySize * p, OnPanel(pictures[i].second, panels[p]));
        }
    }
    painter.end();
    const QString dir = QDir::temp().filePath(QStringLiteral("vl-shots"));
    QDir().mkpath(dir);
    // The sheet is enlarged four times, so each 22 px cell becomes 88 px; whether the save
    // succeeds is not checked.
    sheet.scaled(sheet.size() * 4).save(QDir(dir).filePath(QStringLiteral("fieldcast-tray-icons.png")));
}

} // namespace
