// Helpers of the drawing tests: white bitmaps, ink bounds and pixel counts of images.
#pragma once

#include <QImage>
#include <QRect>
#include <memory>

#include "platform/gui/Bitmaps.h"

// A white bitmap of the size.
std::unique_ptr<TBitmap> WhiteBitmap(int width, int height);
// The bounding box of the pixels that differ from `background` (empty when none).
QRect InkBounds(const QImage& image, QRgb background = qRgb(255, 255, 255));
// Pixels of exactly this colour within `area` (the whole image when null).
int CountColor(const QImage& image, QRgb color, QRect area = QRect());
// Answers true when both images have the same size and pixels.
bool SamePixels(const QImage& a, const QImage& b);
