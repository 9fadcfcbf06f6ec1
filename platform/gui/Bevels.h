// Three-dimensional frames in the platform's system colours: the one-pixel 3D frame,
// the edges of sunken and raised borders, and the standard push-button face.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/gui/Graphics.h"

class TCanvas;

// A frame of `width` rings just inside `rect`: the top and left sides in `topColor`,
// the bottom and right sides (with the top-right and bottom-left corners) in
// `bottomColor`. `rect` shrinks by `width` on every side. The canvas's pen changes.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width);

// The parts of a border, combined with |: the outer and inner rings, each raised or
// sunken.
enum TEdgeFlags : unsigned {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
};

// Draws the rings of `edge` around `rect`, outer first, and shrinks `rect` by one pixel
// per ring drawn. Raised outer: 3D light over 3D dark shadow; raised inner: highlight over
// shadow; sunken outer: shadow over highlight; sunken inner: 3D dark shadow over 3D light.
void DrawEdge(TCanvas& canvas, TRect& rect, unsigned edge);

// The standard push button: a raised (or, pressed, sunken) two-ring edge over a face of
// the button-face colour. Answers the rectangle for the content, shifted one pixel right
// and down when pressed.
TRect DrawButtonFace(TCanvas& canvas, const TRect& rect, bool pressed);
