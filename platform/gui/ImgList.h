// Image lists: images of one size kept with a mask, drawn with their masked pixels
// left out.
#pragma once

#include <QImage>
#include <vector>

#include "platform/gui/Graphics.h"

class TBitmap;
class TCanvas;

// Indexes count from 0. An image comes from the top-left Width x Height pixels of a
// bitmap (pixels a smaller bitmap lacks are masked). An index outside the list raises
// EInvalidOperation.
class TImageList {
public:
    TImageList(int width, int height);
    virtual ~TImageList() = default;
    TImageList(const TImageList&) = delete;
    TImageList& operator=(const TImageList&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // Adds the image with the pixels of `maskColor` masked; clDefault masks the colour of
    // the image's top-left pixel, clNone masks nothing. Answers the new index.
    int AddMasked(const TBitmap& image, TColor maskColor);
    // Puts an image in place of the one at `index`, masked as AddMasked does.
    void ReplaceMasked(int index, const TBitmap& image, TColor maskColor);

    // Draws the image with its top-left corner at (x, y): masked pixels leave the canvas
    // as it is, or show `background` when that is not clNone.
    void Draw(TCanvas& canvas, int x, int y, int index, TColor background = clNone) const;

    // The image with its masked pixels fully transparent.
    const QImage& Image(int index) const;

private:
    QImage Masked(const TBitmap& image, TColor maskColor) const;
    void CheckIndex(int index) const;

    int m_width;
    int m_height;
    std::vector<QImage> m_images;
};
