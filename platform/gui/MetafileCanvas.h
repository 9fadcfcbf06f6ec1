// A recording canvas: it keeps every drawing command with its settings, replays them
// onto another canvas (the same pixels as drawing there directly) and lists its texts.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Canvas.h"

// A text drawn on a recording: the number of its command among all recorded commands,
// the text, the point it was drawn at and the bounds of its cell on the canvas.
struct TMetafileText {
    int Index = 0;
    std::string Text;
    TPoint Position;
    TRect Bounds;
};

// Measures at 96 pixels per inch like a bitmap. Without a size the recording has no
// bounds: everything is visible to RectVisible.
class TMetafileCanvas : public TCanvas {
public:
    TMetafileCanvas() = default;
    // A recording of `width` by `height` pixels from (0, 0).
    TMetafileCanvas(int width, int height);

    bool IsMetafileCanvas() const override { return true; }

    const std::vector<TCanvasCommand>& Records() const { return m_records; }
    std::vector<TMetafileText> Texts() const;
    void Clear() { m_records.clear(); }
    // Draws every command onto `target` in recorded order; the target's own font, pen,
    // brush and clip region are left as they were.
    void Replay(TCanvas& target) const;

protected:
    void Perform(const TCanvasCommand& command) override;
    std::optional<QRegion> DeviceRegion() const override;

private:
    std::optional<TRect> m_bounds;
    std::vector<TCanvasCommand> m_records;
};
