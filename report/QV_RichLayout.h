// Rich text laid out at 96 pixels per inch with the canvas's whole-pixel advances, so
// that measuring, splitting over pages and drawing at any scale agree; and drawn as
// text runs through the canvas, so that recordings, PDF files and searches hold it.
//
// Lines break at blanks and after hyphens (a word wider than the line is cut), take the
// height of their largest font, and are placed by the paragraph's indents, alignment,
// spacing before and after and tab stops (every half inch without stops). Bullets and
// numbers stand at the first line's indent. Characters the code page lacks show as "?".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/gui/Graphics.h"

class QTextDocument;
class TCanvas;

// A font of the text, with its measures at 96 pixels per inch.
struct TqvRichFont {
    std::string Name;
    // Em height in pixels at 96 per inch.
    int Em = 0;
    TFontStyles Style;
    TColor Color = clBlack;
    // clNone: none.
    TColor Background = clNone;
    int Ascent = 0;
    int Descent = 0;
    std::array<int, 256> Advances{};
};

// Text of one font on a line. Positions are pixels from the text area's left edge.
struct TqvRichRun {
    int X = 0;
    int Width = 0;
    int Font = 0;
    std::string Text;
    // Justified lines: blanks of the run and the pixels they gain together.
    int Blanks = 0;
    int Extra = 0;
};

struct TqvRichLine {
    // Document positions: the first character and the one after the line (the
    // paragraph's mark belongs to its last line).
    int Start = 0;
    int End = 0;
    // Pixels from the top of the text; the baseline lies Ascent below Top.
    int Top = 0;
    int Height = 0;
    int Ascent = 0;
    // The paragraph's spacing: before its first line, after its last.
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    bool FirstInBlock = false;
    bool LastInBlock = false;
    std::vector<TqvRichRun> Runs;
};

// What fits into a height from a character on: the first character that did not fit
// (the text's length when all did), the lines that fit and the height they take.
struct TqvRichFit {
    int CharTo = 0;
    int FirstLine = 0;
    int LineCount = 0;
    int Used = 0;
};

class TqvRichLayout {
public:
    // Lays the document out `width` pixels wide (at least one character per line).
    TqvRichLayout(const QTextDocument& document, int width);

    int Width() const { return m_width; }
    int TextLength() const { return m_textLength; }
    const std::vector<TqvRichLine>& Lines() const { return m_lines; }
    const std::vector<TqvRichFont>& Fonts() const { return m_fonts; }

    // The height of the text from the line holding `from` to the end, its last
    // paragraph's spacing after included. 0 for an empty text.
    int HeightFrom(int from) const;
    // The lines from the one holding `from` that fit into `height`. With `atLeastOne`,
    // the first line counts as fitting whatever its height.
    TqvRichFit Fit(int from, int height, bool atLeastOne = false) const;

    // Draws the lines of `fit` (transparent, clipped to `clip`): the text area's
    // top-left corner at `origin`, lengths scaled by the factors (fonts by the vertical
    // one). Font heights are set in the canvas's own pixels.
    void Draw(TCanvas& canvas, const TqvRichFit& fit, TPoint origin, double scaleX, double scaleY,
              const TRect& clip) const;

private:
    int LineIndexAt(int position) const;
    // The top of the line's part when a part starts with it: with its paragraph's
    // spacing before when it is the paragraph's first line.
    int PartTop(int line) const;

    int m_width;
    int m_textLength;
    std::vector<TqvRichLine> m_lines;
    std::vector<TqvRichFont> m_fonts;
};
