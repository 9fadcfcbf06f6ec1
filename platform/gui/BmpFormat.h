// The BMP file format: a reader that checks every header field and size against the
// data before it trusts it, and a writer of 24-bit files.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes a BMP file: core, version 3, 4 and 5 info headers; 1, 4, 8, 16, 24 and 32
// bits per pixel; uncompressed, bit fields, RLE4 and RLE8; bottom-up and top-down. The
// result is an RGB32 image. Raises EInvalidGraphic "Bitmap image is not valid" for
// anything damaged or out of range.
QImage DecodeBmp(const std::uint8_t* data, std::size_t size);

// A bottom-up 24-bit uncompressed BMP file of the image: 14-byte file header, 40-byte
// info header, no palette, rows padded to four bytes.
std::vector<std::uint8_t> EncodeBmp24(const QImage& image);
