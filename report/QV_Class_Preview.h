// What the report component knows of its previews: the zoom and buttons it hands them,
// the panel a report can show its pages in, and the preview window that the preview
// library makes for a report without such a panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Set.h"
#include "platform/gui/ExtCtrls.h"

class TqvReport;

enum TqvPreviewZoom : std::uint8_t { pzDefault, pzPageWidth, pzOnePage, pzTwoPages };

enum TqvPreviewButton : std::uint8_t {
    pbZoom,
    pbLoad,
    pbSave,
    pbPrint,
    pbFind,
    pbHelp,
    pbExit,
    pbPageSetup
};
using TqvPreviewButtons = TSet<TqvPreviewButton, std::uint8_t>;
// Every button but page setup.
inline constexpr TqvPreviewButtons kDefaultPreviewButtons = TqvPreviewButtons::FromBits(127);

// A panel on an application's window that shows a report's prepared pages (the preview
// library's TqvPreview). While connected it holds the pages and the report an empty
// list; printing and exporting borrow them back.
class TqvCustomPreview : public TPanel {
public:
    using TPanel::TPanel;

    // Takes the report's prepared pages (freeing those held before) and shows them from
    // the first page at the zoom the report asks for.
    virtual void Connect(TqvReport* report) = 0;
    // Gives the pages back to the report they came from.
    virtual void Disconnect() = 0;
    // Takes the pages given back by Disconnect again, keeping zoom and position.
    virtual void Reconnect(TqvReport* report) = 0;
    // The report whose pages it shows; nil when none.
    virtual TqvReport* ConnectedReport() const = 0;
};

// Makes a preview window for the report (owned by it) with the caption and shows it,
// modally when the report asks so. Installed by the preview library; without one a
// report without a panel shows nothing.
using TqvPreviewWindowFactory = std::function<void(TqvReport& report, const std::string& caption)>;
void SetPreviewWindowFactory(TqvPreviewWindowFactory factory);
const TqvPreviewWindowFactory& PreviewWindowFactory();
