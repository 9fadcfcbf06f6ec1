// The export filter: the base of every component that turns prepared pages into a
// file of another format, the calls an export makes on it, and the table of filters
// that the preview's save dialog lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Geometry.h"
#include "platform/core/Streams.h"

class TqvView;

// One text item of a text-grid filter's line slot; the items of a slot are chained.
struct TqvTextRec {
    std::unique_ptr<TqvTextRec> Next;
    std::int32_t X = 0;
    std::string Text;
    std::string FontName;
    std::int32_t FontSize = 0;
    std::int32_t FontStyle = 0;
    std::int32_t FontColor = 0;
    std::int32_t FontCharset = 0;
    std::int32_t FillColor = 0;
    TRect DrawRect;
    std::int32_t FrameTyp = 0;
    std::int32_t Alignment = 0;
};

// The paper of a prepared page as an export sees it: its size in tenths of a millimetre, in
// the page's orientation (kPortrait or kLandscape of the engine's printer).
struct TqvExportPaper {
    int Width = 0;
    int Height = 0;
    std::uint8_t Orientation = 0;
};

// Before the file is created: the name may change; bContinue False stops the export.
using TBeforeExportEvent = std::function<void(std::string& fileName, bool& bContinue)>;
using TAfterExportEvent = std::function<void(const std::string& fileName)>;

class TqvExportFilter : public TComponent {
public:
    explicit TqvExportFilter(TComponent* owner = nullptr);
    // Also removes an entry of the table that names this filter, so none is left behind
    // by a filter that did not unregister itself.
    ~TqvExportFilter() override;

    // Frees every text item of every line slot and empties Lines.
    virtual void ClearLines();
    // The options dialog; 1 continues the export, anything else cancels it. 1 here.
    virtual int ShowModal();
    // The export's steps: after the file was created, after the last page, around each
    // page, one object at (x, y) in report units, and one line of a text object with
    // the object's drawing rectangle and frame bits (1 right, 2 bottom, 4 left, 8 top).
    // Nothing here.
    virtual void OnBeginDoc();
    virtual void OnEndDoc();
    virtual void OnBeginPage();
    virtual void OnEndPage();
    virtual void OnData(int x, int y, TqvView* view);
    virtual void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                        TqvView* view);
    // A filter that writes its own files: the export creates no file of the chosen name
    // for it (Stream stays nil) and, after a completed replay, calls FinishExport with
    // the name before OnAfterExport. False here.
    virtual bool WritesOwnFiles() const;
    // Writes the filter's files once every page was replayed; nothing here.
    virtual void FinishExport(const std::string& fileName);
    // The export failed after OnBeginDoc and its document is discarded: a filter removes
    // the files it wrote beside the document. Nothing here; never throws.
    virtual void OnAbortDoc() noexcept;

    // The file being written; ExportTo sets it, OnBeforeExport may change it.
    std::string FileName;
    // The file, made and freed by the export (not owned).
    TStream* Stream = nullptr;
    // The papers of the prepared pages in page order; the export fills it before
    // OnBeginDoc (filters that lay out pages by their paper read it).
    std::vector<TqvExportPaper> PagePapers;
    // Line slots of text-grid filters, each the head of a chain of items (may be nil).
    std::vector<std::unique_ptr<TqvTextRec>> Lines;
    // ShowModal shows the options dialog.
    bool ShowDialog = true;
    // Preselected in the preview's save dialog.
    bool Default = false;
    TBeforeExportEvent OnBeforeExport;
    TAfterExportEvent OnAfterExport;

protected:
    // Writes the bytes to Stream; EWriteError when the export gave none.
    void WriteToStream(std::string_view bytes);
};

struct TqvExportFilterEntry {
    TqvExportFilter* Filter = nullptr;
    std::string Description;
    std::string Mask;
};

// Appends an entry unless a filter of the same class is registered already; the table
// grows as needed.
void RegisterExportFilter(TqvExportFilter* filter, const std::string& description,
                          const std::string& mask);
// Removes the entry of the filter's class.
void UnregisterExportFilter(TqvExportFilter* filter);
const std::vector<TqvExportFilterEntry>& ExportFilters();
