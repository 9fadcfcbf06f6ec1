/*
 * Turns drawing calls into commands that carry the state they need: resolved colours, pen, font
 * face and text settings. Execute adds the clip region and hands the command to Perform, where the
 * device class carries it out. The font and brush can change between calls, so the cached face and
 * the background mode are compared with revision counters whenever they are needed. Clip queries
 * combine m_clip with the region the device reports.
 */
#include "platform/gui/Canvas.h"

#include <algorithm>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphic.h"

TCanvas::TCanvas(int pixelsPerInch) {
    m_font.SetPixelsPerInch(pixelsPerInch);
    m_font.SetSize(8);
    // Counts the initial brush as already seen, so m_bkMode keeps its initial value until the
    // brush changes.
    m_brushRevision = m_brush.Revision();
}

TCanvas::~TCanvas() = default;

// The reference is to the cache itself, whose content is replaced by the first call after a font
// change.
const std::shared_ptr<const TFontFace>& TCanvas::Face() {
    if (!m_face || m_faceRevision != m_font.Revision()) {
        m_face = FontFaceOf(m_font);
        m_faceRevision = m_font.Revision();
    }
    return m_face;
}

// The later of two events wins: a brush change sets the mode from the brush style and overrides an
// earlier SetBkMode.
TBkMode TCanvas::BkMode() {
    if (m_brushRevision != m_brush.Revision()) {
        m_bkMode = m_brush.Style() == bsClear ? bkTransparent : bkOpaque;
        m_brushRevision = m_brush.Revision();
    }
    return m_bkMode;
}

void TCanvas::SetBkMode(TBkMode mode) {
    m_bkMode = mode;
    // Marks the current brush as seen; otherwise BkMode would overwrite the new mode if the brush
    // had changed before this call.
    m_brushRevision = m_brush.Revision();
}

TBackgroundState TCanvas::Background() {
    TBkMode mode = BkMode();
    return {mode, m_brush.Style() == bsClear ? clNone : ColorToRGB(m_brush.Color())};
}

TPenState TCanvas::PenState() const {
    return {ColorToRGB(m_pen.Color()), m_pen.Width(), m_pen.Style(), m_pen.Mode()};
}

void TCanvas::Execute(TCanvasOp op) {
    Perform(TCanvasCommand{std::move(op), m_clip});
}

void TCanvas::LineTo(int x, int y) {
    TPoint from = m_penPos;
    m_penPos = {x, y};
    Execute(TLineCommand{from, m_penPos, PenState(), Background()});
}

// A null image means that the brush has no pattern bitmap.
QImage TCanvas::BrushPattern() const {
    return m_brush.Bitmap() != nullptr ? m_brush.Bitmap()->Image() : QImage();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    // A clear brush still produces a command, unlike in FillRect, because the outline is drawn
    // with the pen; clNone stands for no filling.
    TColor fill = m_brush.Style() == bsClear ? clNone : ColorToRGB(m_brush.Color());
    Execute(TRectangleCommand{Rect(x1, y1, x2, y2), PenState(), fill, BrushPattern()});
}

void TCanvas::FillRect(const TRect& r) {
    QImage pattern = BrushPattern();
    // A pattern bitmap fills even when the style is bsClear.
    if (m_brush.Style() == bsClear && pattern.isNull()) {
        return;
    }
    Execute(TFillCommand{r, ColorToRGB(m_brush.Color()), pattern});
}

TTextCommand TCanvas::MakeText(int x, int y, std::string_view text) {
    TTextCommand command;
    command.Origin = {x, y};
    command.Text = std::string(text);
    command.Face = Face();
    command.Color = ColorToRGB(m_font.Color());
    command.Underline = m_font.Style().Contains(fsUnderline);
    command.StrikeOut = m_font.Style().Contains(fsStrikeOut);
    command.Escapement = m_font.Escapement();
    command.CharacterExtra = m_characterExtra;
    command.JustifyExtra = m_justifyExtra;
    command.JustifyCount = m_justifyCount;
    command.RightToLeft = m_rightToLeft;
    command.Background = Background();
    return command;
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
    TTextCommand command = MakeText(x, y, text);
    // Measured before the command is moved from. The pen position ends to the right of the text at
    // the same y, whereas TextRect leaves it alone.
    int width = LayoutText(command).Width;
    Execute(std::move(command));
    m_penPos = {x + width, y};
}

void TCanvas::TextRect(const TRect& clip, int x, int y, std::string_view text) {
    TTextCommand command = MakeText(x, y, text);
    command.ClipRect = clip;
    Execute(std::move(command));
}

// The extra spacing counts once per byte, the last included: 5 characters with an extra of 2 add
// 10. Justification is not included.
int TCanvas::TextWidth(std::string_view text) {
    return Face()->Width(text) + m_characterExtra * static_cast<int>(text.size());
}

std::array<int, 256> TCanvas::CharWidths() {
    const TFontFace& face = *Face();
    std::array<int, 256> widths{};
    for (int c = 0; c < 256; ++c) {
        widths[static_cast<std::size_t>(c)] =
            face.Advance(static_cast<unsigned char>(c)) + m_characterExtra;
    }
    return widths;
}

int TCanvas::TextHeight(std::string_view /*text*/) {
    return Face()->Height();
}

TSize TCanvas::TextExtent(std::string_view text) {
    return {TextWidth(text), TextHeight(text)};
}

TSize TCanvas::MultiLineTextExtent(std::string_view text) {
    int lines = 1;
    int widest = 0;
    std::size_t start = 0;
    // Runs one step past the end so that the last line is measured like the others. "ab\r\ncd" is
    // two lines because \r\n counts as one break; a break at the end adds an empty line, and empty
    // text is one line high.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        widest = std::max(widest, TextWidth(text.substr(start, i - start)));
        if (i == text.size()) {
            break;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        ++lines;
        start = i + 1;
    }
    return {widest, lines * TextHeight(text)};
}

void TCanvas::SetTextJustification(int extra, int count) {
    // A count of 0 or less switches justification off, whatever extra is.
    m_justifyExtra = count > 0 ? extra : 0;
    m_justifyCount = std::max(count, 0);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    if (!graphic.Empty()) {
        // The graphic draws itself by calling back into this canvas; a TBitmap, for one, calls
        // StretchDrawImage.
        graphic.Draw(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
    }
}

void TCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
    if (!graphic.Empty()) {
        graphic.Draw(*this, r);
    }
}

void TCanvas::StretchDrawImage(const TRect& r, const QImage& image) {
    Execute(TImageCommand{r, image});
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    // The pixels are grabbed before the command runs. A bitmap canvas returns a separate copy, so
    // copying within one bitmap works with overlapping rectangles.
    Execute(TImageCommand{dest, source.GrabImage(sourceRect)});
}

// The default for canvases that cannot be read back; those that can override it.
QImage TCanvas::GrabImage(const TRect& /*r*/) {
    throw ECanvasError("Canvas does not allow copying its pixels");
}

TColor TCanvas::Pixels(int x, int y) {
    return ReadPixel(x, y);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
    Execute(TPixelCommand{{x, y}, ColorToRGB(color)});
}

QRegion TCanvas::VisibleRegion() {
    std::optional<QRegion> device = DeviceRegion();
    if (m_clip && device) {
        return m_clip->intersected(*device);
    }
    if (m_clip) {
        return *m_clip;
    }
    // A device without bounds: the largest rectangle that keeps QRegion's arithmetic sound.
    return device ? *device : QRegion(-0x3FFFFFFF, -0x3FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFE);
}

bool TCanvas::RectVisible(const TRect& r) {
    if (r.IsEmpty()) {
        return false;
    }
    return VisibleRegion().intersects(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

TRect TCanvas::ClipRect() {
    QRect box = VisibleRegion().boundingRect();
    return Bounds(box.x(), box.y(), box.width(), box.height());
}

void TCanvas::IntersectClipRect(const TRect& r) {
    // A negative size counts as empty. An empty region clips everything away, while an unset
    // m_clip means no clipping at all.
    QRegion region(QRect(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0)));
    m_clip = m_clip ? m_clip->intersected(region) : region;
}

void TCanvas::ExcludeClipRect(const TRect& r) {
    QRegion region(QRect(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0)));
    // Starts from VisibleRegion because without a clip there is nothing to subtract from. The new
    // clip therefore also contains the present bounds of the device.
    m_clip = VisibleRegion().subtracted(region);
}

void TPainterCanvas::Perform(const TCanvasCommand& command) {
    PerformCommand(m_painter, command);
}

std::optional<QRegion> TPainterCanvas::DeviceRegion() const {
    QPaintDevice* device = m_painter.device();
    if (!device) {
        return std::nullopt;
    }
    // The device's pixels are mapped back through the painter's transform, since commands and
    // clipRegion use logical coordinates: at a scale of 2, a device 200 wide is 100 wide here.
    QRegion region =
        m_painter.transform().inverted().map(QRegion(0, 0, device->width(), device->height()));
    if (m_painter.hasClipping()) {
        region = region.intersected(m_painter.clipRegion());
    }
    return region;
}
