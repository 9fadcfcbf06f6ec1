// Prepared pages: a build's result. A page keeps its paper and a stream of evaluated
// object records, read back into objects only to be drawn, hit-tested or exported. Draw,
// reached through DrawShownPage, is the one painter of a whole page for the preview, its
// search and printing; it paints each object with DrawObject, which the image export also
// paints each replayed object with. Also the prepared-report file (".qvp").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/core/Streams.h"
#include "report/QV_Prntr.h"

class QUrl;
class TCanvas;
class TqvPage;
class TqvReport;
class TqvView;

// The version byte of a prepared page's object stream and of the prepared-report file.
inline constexpr std::uint8_t kPreparedVersion = 25;

struct TqvPageInfo {
    // The page's place in the preview, in pixels before scrolling; kept for the preview.
    TRect LayoutRect;
    std::int16_t PaperSize = 0;
    // Tenths of a millimetre.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t Orientation = 0;
    std::int32_t Bin = 0;
    bool UseMargins = false;
    // Report units.
    TRect Margins;
    // Filled for this page's paper.
    TqvPrnInfo PrnInfo;
    // On screen or being printed; while False, drawing only frees the cached page.
    bool VisibleNow = false;
    // The version byte, then per printed object its type byte (the class name for an
    // add-in) and its record in the prepared form.
    TMemoryStream Stream;
    // The objects read back from Stream, or nil.
    std::unique_ptr<TqvPage> Page;
};

// Opens the address of a clicked link (see LinkTarget); the preview library installs the
// desktop's opener (InstallReportDialogs).
using TqvUrlOpener = std::function<void(const QUrl& url)>;
// Empty: a link opens nothing.
void SetUrlOpener(TqvUrlOpener opener);

class TqvEMFPages : public TObject {
public:
    explicit TqvEMFPages(TqvReport& report) : m_report(report) {}
    ~TqvEMFPages() override;

    int Count() const { return static_cast<int>(m_pages.size()); }
    // EListError outside 0 to Count - 1.
    TqvPageInfo& Pages(int index) const;
    void Clear() { m_pages.clear(); }
    void Delete(int index);
    // A new page at `index` (appended past the end) with the template page's paper,
    // margins and printer information; its stream holds the version byte.
    void Insert(int index, const TqvPage& page);
    // Insert at the end, then OnBeginPage(PageNo) of the current report (and of the
    // master report when another). The page appended before is trimmed to its size.
    void Add(const TqvPage& page);
    // Every stream trimmed to its size (after a build).
    void Trim();

    // Reads the objects of the page into its cached page unless it has one.
    void LoadPageObjects(int index);
    // Writes the cached page's objects back into the stream.
    void SavePageObjects(int index);
    // Draws the page's objects scaled into `rect` of the canvas, leaving out objects
    // outside the clip region (not on the printer's canvas nor on a recording). A page
    // that is not VisibleNow only frees its cached page. Callers paint through the two
    // functions below, which set VisibleNow for them.
    void Draw(int index, TCanvas& canvas, const TRect& rect);
    // A page that is shown (on screen, printed or searched): marked VisibleNow and drawn as
    // Draw draws it. Its objects stay read until ReleasePageObjects.
    void DrawShownPage(int index, TCanvas& canvas, const TRect& rect);
    // A page no longer shown: VisibleNow cleared and its cached page freed; the next
    // DrawShownPage reads its objects from the stream again.
    void ReleasePageObjects(int index);
    // One object of a page drawn as Draw draws it: at scale kx, ky, moved by `offset`
    // (device pixels), for the printer's canvas when `printing`. Also what the image export
    // draws each replayed object with.
    static void DrawObject(TqvView& view, TCanvas& canvas, double kx, double ky, TPoint offset,
                           bool printing);
    // Reads the page's objects one by one and lets each export itself into the current
    // report's filter.
    void ExportData(int index);
    // The topmost object at `point` (report units on the page): a click calls
    // OnObjectClick and, for an object named "URL...", returns a Tag that IsPageLink in
    // `link`, or else opens it when LinkTarget allows; hovering calls OnMouseOverObject
    // and, for a "URL" object, gives the hand cursor and its Tag. False when nothing
    // answered.
    bool DoClick(int index, TPoint point, std::string& link, int& cursor, bool click);

    // The prepared-report file. Reading refuses compressed files and the oldest layout
    // (Windows metafile pages) and keeps the pages it had when the file cannot be read.
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

private:
    TqvReport& m_report;
    std::vector<std::unique_ptr<TqvPageInfo>> m_pages;
};
