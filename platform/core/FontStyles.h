// The style set of a font, kept apart from the canvas so that code without Qt (stream
// routines, stored templates) can read and write it.
#pragma once

#include <cstdint>

#include "platform/core/Set.h"

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, std::uint8_t>;
