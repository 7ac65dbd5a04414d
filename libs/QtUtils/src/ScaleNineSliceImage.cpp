/*
 * Scales an image to width x height in nine pieces: the corners set by left, top, right and bottom
 * are copied unscaled, the edge strips stretch along one axis and the middle stretches along both.
 */
#include "QtUtils/ScaleNineSliceImage.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {
bool IsPaintable(QImage::Format format)
{
    return format != QImage::Format_Invalid && format != QImage::Format_Mono && format != QImage::Format_MonoLSB &&
           format != QImage::Format_Indexed8;
}

// Copies source rect s into target rect t; equal sizes copy unscaled.
void DrawPiece(QPainter& painter, const QImage& source, const QRect& t, const QRect& s)
{
    if (t.width() <= 0 || t.height() <= 0 || s.width() <= 0 || s.height() <= 0)
        return;
    painter.drawImage(t, source, s);
}
} // namespace

QImage scaleNineSliceImage(const QImage& source, int width, int height, int left, int top, int right, int bottom)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return QImage();
    // QPainter cannot paint onto monochrome or indexed images, so those sources get an ARGB32
    // premultiplied result.
    const QImage::Format format = IsPaintable(source.format()) ? source.format() : QImage::Format_ARGB32_Premultiplied;
    QImage result(width, height, format);
    result.fill(0);

    const int sw = source.width(), sh = source.height();
    // Negative insets count as zero.
    const int L = std::max(0, left), T = std::max(0, top), R = std::max(0, right), B = std::max(0, bottom);
    const int smw = sw - L - R, smh = sh - T - B;        // source middle
    // For a 17-wide source with left and right of 8 drawn 100 wide, smw is 1 and tmw is 84, so one
    // column fills 84. A target narrower than L + R makes tmw negative and DrawPiece skips the
    // middle pieces.
    const int tmw = width - L - R, tmh = height - T - B; // target middle

    QPainter painter(&result);
    // Source mode copies alpha as it is instead of blending over the cleared result.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    DrawPiece(painter, source, QRect(0, 0, L, T), QRect(0, 0, L, T));
    DrawPiece(painter, source, QRect(L, 0, tmw, T), QRect(L, 0, smw, T));
    DrawPiece(painter, source, QRect(width - R, 0, R, T), QRect(sw - R, 0, R, T));
    DrawPiece(painter, source, QRect(0, T, L, tmh), QRect(0, T, L, smh));
    DrawPiece(painter, source, QRect(L, T, tmw, tmh), QRect(L, T, smw, smh));
    DrawPiece(painter, source, QRect(width - R, T, R, tmh), QRect(sw - R, T, R, smh));
    DrawPiece(painter, source, QRect(0, height - B, L, B), QRect(0, sh - B, L, B));
    DrawPiece(painter, source, QRect(L, height - B, tmw, B), QRect(L, sh - B, smw, B));
    DrawPiece(painter, source, QRect(width - R, height - B, R, B), QRect(sw - R, sh - B, R, B));
    return result;
}
