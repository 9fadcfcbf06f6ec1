/*
 * Records drawing commands instead of drawing them, and later performs them on another canvas.
 * Every command carries its own clip region, so a replay needs no setup, and list positions serve
 * as the numbers reported for texts.
 */
#include "platform/gui/MetafileCanvas.h"

TMetafileCanvas::TMetafileCanvas(int width, int height) : m_bounds(Bounds(0, 0, width, height)) {}

std::vector<TMetafileText> TMetafileCanvas::Texts() const {
    std::vector<TMetafileText> texts;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (const auto* text = std::get_if<TTextCommand>(&m_records[i].Op)) {
            texts.push_back({static_cast<int>(i), text->Text, text->Origin, TextBounds(*text)});
        }
    }
    return texts;
}

void TMetafileCanvas::Replay(TCanvas& target) const {
    for (const TCanvasCommand& command : m_records) {
        if (!target.m_clip) {
            target.Perform(command);
            continue;
        }
        // The target's own clip region still applies.
        TCanvasCommand clipped = command;
        // Works on a copy so that the recording stays reusable. A command without a clip takes the
        // target's region; otherwise only the overlap is drawn.
        clipped.Clip = command.Clip ? command.Clip->intersected(*target.m_clip) : *target.m_clip;
        target.Perform(clipped);
    }
}

void TMetafileCanvas::Perform(const TCanvasCommand& command) {
    m_records.push_back(command);
}

std::optional<QRegion> TMetafileCanvas::DeviceRegion() const {
    if (!m_bounds) {
        return std::nullopt;
    }
    return QRegion(m_bounds->Left, m_bounds->Top, m_bounds->Width(), m_bounds->Height());
}
