// Prepared pages: adding pages while a report is built, reading a page's objects back,
// drawing, exporting and hit-testing them.
#include "report/QV_Class_EMFPages.h"

#include <QUrl>

#include "platform/core/AnsiText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Screen.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Class_Links.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Empty until SetUrlOpener fills it. OpenUrl tests it before each call, since calling an empty
// std::function throws.
TqvUrlOpener g_urlOpener;

void OpenUrl(const std::string& tag) {
    const QUrl target = LinkTarget(tag);
    if (target.isValid() && g_urlOpener) {
        g_urlOpener(target);
    }
}

// Reads a page's stream from its start and puts its position (its end, where a build
// appends) and the engine's stream version back afterwards.
class TPageReading {
public:
    // The initialiser list captures the old position and version before the body overwrites both.
    // Reading the version byte leaves the stream at the first object.
    explicit TPageReading(TMemoryStream& stream)
        : m_stream(stream), m_position(stream.Position()), m_version(Engine.StreamVersion) {
        m_stream.SetPosition(0);
        Engine.StreamVersion = ReadStreamByte(m_stream);
    }
    // A copy would put the position and version back a second time, possibly in the middle of
    // another read.
    TPageReading(const TPageReading&) = delete;
    TPageReading& operator=(const TPageReading&) = delete;
    // Runs when Next throws too, so a failed read does not leave later records being appended in
    // the middle of the stream.
    ~TPageReading() {
        m_stream.SetPosition(m_position);
        Engine.StreamVersion = m_version;
    }

    // The next object of the stream, read in its prepared form; nil at the end.
    std::unique_ptr<TqvView> Next() {
        if (m_stream.Position() >= m_stream.Size()) {
            return nullptr;
        }
        std::uint8_t typeCode = ReadStreamByte(m_stream);
        std::string className;
        // SavePageObjects writes the name between the type byte and the record for add-ins only;
        // left unread here, it would be taken for the start of the record.
        if (typeCode == kObjectAddIn) {
            ReadString(m_stream, className);
        }
        std::unique_ptr<TqvView> view = CreateObject(typeCode, className);
        // Nothing read so far tells how long the record is, so an unknown type cannot be skipped
        // and ends the read. An add-in name nobody registered raises inside CreateObject instead.
        if (!view) {
            throw EReadError("A prepared page holds an object of unknown type " +
                             std::to_string(typeCode));
        }
        view->InPrepared = true;
        view->LoadFromStream(m_stream);
        view->InPrepared = false;
        return view;
    }

private:
    TMemoryStream& m_stream;
    std::int64_t m_position;
    std::uint8_t m_version;
};

void WriteByte(TStream& stream, std::uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

} // namespace

void SetUrlOpener(TqvUrlOpener opener) {
    g_urlOpener = std::move(opener);
}

TqvEMFPages::~TqvEMFPages() = default;

// Pages are held by pointer, so a returned reference survives insertions and stays valid until
// that page itself is deleted or the list is cleared.
TqvPageInfo& TqvEMFPages::Pages(int index) const {
    if (index < 0 || index >= Count()) {
        throw EListError(index);
    }
    return *m_pages[static_cast<std::size_t>(index)];
}

void TqvEMFPages::Delete(int index) {
    // Called only for its range check: erasing at a bad index would be undefined, while this
    // raises EListError.
    Pages(index);
    m_pages.erase(m_pages.begin() + index);
}

void TqvEMFPages::Insert(int index, const TqvPage& page) {
    auto info = std::make_unique<TqvPageInfo>();
    // TPageReading takes the first byte as the version, so even a page without objects needs it.
    // The write also leaves the position at the end, ready for the first record.
    WriteByte(info->Stream, kPreparedVersion);
    info->PaperSize = static_cast<std::int16_t>(page.PaperSize);
    info->Width = page.PaperWidth;
    info->Height = page.PaperHeight;
    info->Orientation = page.Orientation;
    info->Bin = page.Bin;
    info->UseMargins = page.UseMargins;
    info->Margins = page.Margins;
    info->PrnInfo = page.PrnInfo;
    // With 3 pages, index 1 moves the later two up, while 3 or -1 appends.
    if (index < 0 || index >= Count()) {
        m_pages.push_back(std::move(info));
    } else {
        m_pages.insert(m_pages.begin() + index, std::move(info));
    }
}

void TqvEMFPages::Add(const TqvPage& page) {
    // Has to precede Insert, after which back() is the new page.
    if (!m_pages.empty()) {
        m_pages.back()->Stream.Trim();
    }
    // The page is in the list before the events run, so a handler already finds it counted.
    Insert(Count(), page);
    TqvReport& report = WorkingReport();
    if (report.OnBeginPage) {
        report.OnBeginPage(Engine.PageNo);
    }
    TqvReport& master = MasterOfWork();
    // A report that is its own master gets the event once.
    if (&master != &report && master.OnBeginPage) {
        master.OnBeginPage(Engine.PageNo);
    }
}

void TqvEMFPages::Trim() {
    for (const std::unique_ptr<TqvPageInfo>& info : m_pages) {
        info->Stream.Trim();
    }
}

void TqvEMFPages::LoadPageObjects(int index) {
    TqvPageInfo& info = Pages(index);
    if (info.Page) {
        return;
    }
    auto page = std::make_unique<TqvPage>(info.PaperSize, info.Width, info.Height, info.Bin,
                                          info.Orientation);
    page->Margins = info.Margins;
    page->UseMargins = info.UseMargins;
    // Declared after the page and so undone before it is destroyed: a read that throws does not
    // leave CurPage pointing at a freed page.
    TKeepValue<TqvPage*> current(Engine.CurPage, page.get());
    TPageReading reading(info.Stream);
    while (std::unique_ptr<TqvView> view = reading.Next()) {
        // Drawn once off the page, so that whatever drawing changes in the memo is in place before
        // DoClick or the clip test in Draw uses its bounds.
        if (dynamic_cast<TqvMemoView*>(view.get()) != nullptr &&
            (view->Flags & kFlagAutoWidth) != 0) {
            view->Draw(&Globals().WorkBitmap->Canvas());
        }
        page->Objects.push_back(std::move(view));
    }
    // Stored only after the whole stream was read; a failed read leaves no half-filled cache, and
    // the next call starts over.
    info.Page = std::move(page);
}

void TqvEMFPages::SavePageObjects(int index) {
    TqvPageInfo& info = Pages(index);
    if (!info.Page) {
        // Without a cached page the stream is the only copy of the objects, and clearing it would
        // lose them.
        return;
    }
    // Records are written in the current version, whatever version the page was read in, and must
    // agree with the byte in front of them, which sets the version for the next read.
    TKeepValue<std::uint8_t> version(Engine.StreamVersion, kPreparedVersion);
    TMemoryStream& stream = info.Stream;
    stream.Clear();
    WriteByte(stream, kPreparedVersion);
    for (const std::unique_ptr<TqvView>& view : info.Page->Objects) {
        TKeepValue<bool> prepared(view->InPrepared, true);
        WriteByte(stream, view->ObjectType);
        if (view->ObjectType == kObjectAddIn) {
            WriteStreamString(stream, view->ClassName());
        }
        // What was read into Memo is the object's evaluated text.
        view->ExpandedMemo.Assign(view->Memo);
        view->SaveToStream(stream);
    }
}

void TqvEMFPages::Draw(int index, TCanvas& canvas, const TRect& rect) {
    TPrinter& printer = ::Printer();
    // Both tests are needed: a preview painted on screen during a print job is not printing.
    bool printing = printer.Printing() && &canvas == &printer.Canvas();
    Engine.RunTime = true;
    TqvPageInfo& info = Pages(index);
    if (!info.VisibleNow) {
        info.Page.reset();
        return;
    }
    // Both sizes are divisors below; a page without them draws nothing and is not read either.
    if (info.PrnInfo.Pgw <= 0 || info.PrnInfo.Pgh <= 0) {
        return;
    }
    LoadPageObjects(index);
    TKeepValue<TqvPage*> current(Engine.CurPage, info.Page.get());
    double kx = static_cast<double>(rect.Width()) / info.PrnInfo.Pgw;
    double ky = static_cast<double>(rect.Height()) / info.PrnInfo.Pgh;
    // A recording keeps everything; only a real device's clip region leaves objects out.
    bool cull = !printing && !canvas.IsMetafileCanvas();
    for (const std::unique_ptr<TqvView>& view : info.Page->Objects) {
        if (cull) {
            // Ten device pixels of slack go on each side. With kx 0.5 and rect.Left 20, an object
            // at Left 200 and 100 wide is tested from 100 + 20 - 10 = 110 to 150 + 20 + 10 = 180.
            // The far edge is scaled as a sum, so the rounding of position and width does not add
            // up.
            TRect bounds =
                Rect(static_cast<int>(Round(view->Left * kx)) + rect.Left - 10,
                     static_cast<int>(Round(view->Top * ky)) + rect.Top - 10,
                     static_cast<int>(Round(kx * (view->Left + view->Width))) + rect.Left + 10,
                     static_cast<int>(Round(ky * (view->Top + view->Height))) + rect.Top + 10);
            if (!canvas.RectVisible(bounds)) {
                continue;
            }
        }
        DrawObject(*view, canvas, kx, ky, {rect.Left, rect.Top}, printing);
    }
}

void TqvEMFPages::DrawShownPage(int index, TCanvas& canvas, const TRect& rect) {
    // Must come before Draw, which otherwise frees the page and paints nothing.
    Pages(index).VisibleNow = true;
    Draw(index, canvas, rect);
}

// Changes made to the cached objects are lost here unless SavePageObjects wrote them to the stream
// first.
void TqvEMFPages::ReleasePageObjects(int index) {
    TqvPageInfo& info = Pages(index);
    info.VisibleNow = false;
    info.Page.reset();
}

// The scale, offset and printer flag stay on the view after the call, so each call sets them all
// anew.
void TqvEMFPages::DrawObject(TqvView& view, TCanvas& canvas, double kx, double ky, TPoint offset,
                             bool printing) {
    view.ScaleFactorX = kx;
    view.ScaleFactorY = ky;
    view.DrawOffsetX = offset.X;
    view.DrawOffsetY = offset.Y;
    view.OnPrinter = printing;
    view.Draw(&canvas);
}

void TqvEMFPages::ExportData(int index) {
    // Reads the stream and not the cached page, so changes to cached objects are exported only
    // after SavePageObjects. Each object is freed before the next is read.
    TPageReading reading(Pages(index).Stream);
    while (std::unique_ptr<TqvView> view = reading.Next()) {
        view->ExportData();
    }
}

bool TqvEMFPages::DoClick(int index, TPoint point, std::string& link, int& cursor, bool click) {
    // The link is reset on every call, whereas the cursor keeps the caller's value unless a
    // handler or a URL object changes it.
    link.clear();
    // Guarantees that info.Page below is not nil, whether or not the page was drawn before.
    LoadPageObjects(index);
    TqvPageInfo& info = Pages(index);
    const TqvPrnInfo& prn = info.PrnInfo;
    double kx = 1;
    double ky = 1;
    double offsetX = 0;
    double offsetY = 0;
    // Maps object positions into the area inside the margins. With Pw 900, Pgw 1000, side margins
    // of 50 and Ofx 10, kx is 800 / 1000 = 0.8 and offsetX is 60, so Left 100 is tested at 140. In
    // the other cases positions are used unchanged.
    if (!info.UseMargins && prn.Pgw > 0 && prn.Pgh > 0) {
        kx = static_cast<double>(prn.Pw - info.Margins.Left - info.Margins.Right) / prn.Pgw;
        ky = static_cast<double>(prn.Ph - info.Margins.Top - info.Margins.Bottom) / prn.Pgh;
        offsetX = info.Margins.Left + prn.Ofx;
        offsetY = info.Margins.Top + prn.Ofy;
    }
    const std::vector<std::unique_ptr<TqvView>>& objects = info.Page->Objects;
    // Draw paints in list order, so later objects lie on top and the search runs backwards.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        TqvView& view = **it;
        TRect bounds = Rect(static_cast<int>(Round(view.Left * kx + offsetX)),
                            static_cast<int>(Round(view.Top * ky + offsetY)),
                            static_cast<int>(Round(offsetX + kx * (view.Left + view.Width))),
                            static_cast<int>(Round(offsetY + ky * (view.Top + view.Height))));
        if (!bounds.Contains(point)) {
            continue;
        }
        bool result = false;
        bool url = view.Name.starts_with("URL");
        if (click) {
            // The handler does not replace the link: a URL object is still followed after it.
            if (m_report.OnObjectClick) {
                m_report.OnObjectClick(&view);
                result = true;
            }
            if (url) {
                // A page link is left to the caller to follow; another Tag goes to OpenUrl and
                // counts as answered even when nothing opens.
                if (IsPageLink(view.Tag)) {
                    link = view.Tag;
                } else {
                    OpenUrl(view.Tag);
                }
                result = true;
            }
        } else {
            if (m_report.OnMouseOverObject) {
                m_report.OnMouseOverObject(&view, cursor);
                result = true;
            }
            // Comes after the handler, so the hand cursor wins over a cursor that the handler
            // chose.
            if (url) {
                cursor = crHandPoint;
                link = view.Tag;
                result = true;
            }
        }
        // The first object hit ends the search even when it did not answer; objects beneath it are
        // not asked.
        return result;
    }
    return false;
}
