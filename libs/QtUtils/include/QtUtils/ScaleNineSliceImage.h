#pragma once

#include <QtGui/QImage>

// Stretches a framed picture to width x height: the four corners keep their size, the edges
// stretch along one axis and the centre along both. The borders are the same in source and target.
// A null source, or a target without area, gives a null image.
QImage scaleNineSliceImage(const QImage& source, int width, int height, int left, int top, int right, int bottom);
