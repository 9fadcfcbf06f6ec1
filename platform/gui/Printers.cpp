/*
 * Keeps the list of printers and one current device-mode record, turns that record into page
 * metrics in device pixels, and runs print jobs by painting on a QPrinter. Choosing a printer
 * rebuilds the record from its defaults, and later settings are laid over it; metrics, dialogs and
 * jobs all read the same record. A job goes from BeginDoc through canvas commands and NewPage to
 * EndDoc or Abort, and the printing flag guards that order. Output to a file is painted into a
 * temporary file, which takes the final name only when the job ends well.
 */
#include "platform/gui/Printers.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"
#include "platform/gui/QtText.h"

namespace {

// These four stand in when no printer is selected. The resolution is in pixels per inch; the
// margin and paper sizes are tenths of a millimetre, so 50 is 5 mm.
constexpr int kFileResolution = 1200;
constexpr int kFileMargin = 50;
constexpr int kA4Width = 2100;
constexpr int kA4Height = 2970;

struct TSourceCode {
    QPrinter::PaperSource source;
    int code;
};

// The platform's bin codes of Qt's paper sources. Qt lists no sources of a system
// printer here, so its printers have no bins; a bin set in the device mode still
// reaches the job.
constexpr TSourceCode kSources[] = {
    {QPrinter::OnlyOne, 1},      {QPrinter::Lower, 2},          {QPrinter::Middle, 3},
    {QPrinter::Manual, 4},       {QPrinter::Envelope, 5},       {QPrinter::EnvelopeManual, 6},
    {QPrinter::Auto, 7},         {QPrinter::Tractor, 8},        {QPrinter::SmallFormat, 9},
    {QPrinter::LargeFormat, 10}, {QPrinter::LargeCapacity, 11}, {QPrinter::Cassette, 14},
    {QPrinter::FormSource, 15},
};

// Rounds to the nearest tenth instead of cutting off, so 215.9 mm gives 2159 even if the product
// falls just below it in floating point.
int Tenths(qreal millimetres) {
    return static_cast<int>(std::lround(millimetres * 10));
}

// The code stays 0 because Qt's size carries none of the paper table's codes; Papers and Select
// find one from the size.
TPaperSize PaperOf(const QPageSize& size) {
    QSizeF mm = size.size(QPageSize::Millimeter);
    return {0, FromQString(size.name()), Tenths(mm.width()), Tenths(mm.height())};
}

// Builds the record of one system printer. A temporary QPrinter is needed because the resolution
// and the minimum margins are read from it, not from QPrinterInfo.
TPrinterDescription Describe(const QPrinterInfo& info) {
    TPrinterDescription d;
    d.Name = FromQString(info.printerName());
    QPrinter printer(info, QPrinter::HighResolution);
    d.Resolution = printer.resolution() > 0 ? printer.resolution() : 600;
    QPageLayout layout = printer.pageLayout();
    // The layout reports margins in its current units, so this must come before minimumMargins or
    // Tenths would be fed something other than millimetres.
    layout.setUnits(QPageLayout::Millimeter);
    QMarginsF margins = layout.minimumMargins();
    d.MarginLeft = Tenths(margins.left());
    d.MarginTop = Tenths(margins.top());
    d.MarginRight = Tenths(margins.right());
    d.MarginBottom = Tenths(margins.bottom());
    for (const QPageSize& size : info.supportedPageSizes()) {
        d.Papers.push_back(PaperOf(size));
    }
    TPaperSize paper = PaperOf(info.defaultPageSize().isValid() ? info.defaultPageSize()
                                                                : QPageSize(QPageSize::A4));
    // PaperSize is left at 0 on purpose: it tells Select to derive the code from the width and
    // length given here.
    d.Defaults.Fields = dmOrientation | dmPaperLength | dmPaperWidth | dmCopies;
    d.Defaults.PaperWidth = paper.Width;
    d.Defaults.PaperLength = paper.Height;
    return d;
}

} // namespace

// Asks the printer for its resolution at once, so a printer, or -1, must have been selected before
// the canvas is made.
TPrinterCanvas::TPrinterCanvas(TPrinter& printer)
    : TCanvas(printer.Resolution()), m_printer(printer) {}

void TPrinterCanvas::Perform(const TCanvasCommand& command) {
    if (!m_printer.m_printing || !m_printer.m_painter) {
        throw EPrinter("Printer is not currently printing");
    }
    PerformCommand(*m_printer.m_painter, command);
}

// The canvas origin is the corner of the printable area, so the sheet begins at negative
// coordinates. With no printer and portrait A4 the region starts at (-236, -236) and measures 9921
// by 14031 pixels.
std::optional<QRegion> TPrinterCanvas::DeviceRegion() const {
    return QRegion(-m_printer.PhysicalOffsetX(), -m_printer.PhysicalOffsetY(),
                   m_printer.PhysicalWidth(), m_printer.PhysicalHeight());
}

TPrinter::TPrinter() {
    // Runs before the canvas exists: the canvas reads the selected printer's resolution, and
    // Select skips its font update while m_canvas is null.
    UseSystemPrinters();
    m_canvas = std::make_unique<TPrinterCanvas>(*this);
}

TPrinter::~TPrinter() {
    if (m_printing) {
        Abort();
    }
}

std::vector<std::string> TPrinter::Printers() const {
    std::vector<std::string> names;
    for (const TPrinterDescription& p : m_printers) {
        names.push_back(p.Name);
    }
    return names;
}

// Raises unless the printing state is the wanted one. The text describes the actual state, so one
// check serves both the calls barred during a job and those that need one.
void TPrinter::Check(bool printing) const {
    if (m_printing != printing) {
        throw EPrinter(m_printing ? "Printing in progress" : "Printer is not currently printing");
    }
}

// Replaces the whole mode record, so orientation, copies, paper and bin set for the former printer
// are lost. The index is not checked here; one without a description gives portrait A4.
void TPrinter::Select(int index) {
    m_index = index;
    TDeviceMode mode;
    if (const TPrinterDescription* d = Description()) {
        mode = d->Defaults;
    } else {
        mode.Fields = dmOrientation | dmPaperLength | dmPaperWidth | dmCopies;
        mode.PaperWidth = kA4Width;
        mode.PaperLength = kA4Height;
    }
    // Remembers that the code is derived, which lets SetPaperTable work it out again. While the
    // table is empty the derived code is kPaperUser.
    m_codeFromSize = mode.PaperSize == 0;
    if (mode.PaperSize == 0) {
        int width = mode.PaperWidth;
        int height = mode.PaperLength;
        if (width <= 0 || height <= 0) {
            width = kA4Width;
            height = kA4Height;
        }
        mode.PaperSize = PaperCodeOfSize(width, height);
        mode.PaperWidth = width;
        mode.PaperLength = height;
    }
    mode.Fields |= dmPaperSize | dmOrientation | dmCopies;
    // A code other than kPaperUser governs the paper by itself, so the size bits are dropped. The
    // numbers stay in the record as a fallback for a code the table does not hold.
    if (mode.PaperSize != kPaperUser) {
        mode.Fields &= ~static_cast<std::uint32_t>(dmPaperLength | dmPaperWidth);
    }
    if (mode.Copies < 1) {
        mode.Copies = 1;
    }
    m_mode = mode;
    if (m_canvas) {
        m_canvas->SetFontPixelsPerInch(Resolution());
    }
}

void TPrinter::SetPrinterIndex(int index) {
    Check(false);
    if (index == -1) {
        index = m_printers.empty() ? -1 : 0;
    } else if (index < 0 || index >= static_cast<int>(m_printers.size())) {
        throw EPrinter("Printer index out of range");
    }
    Select(index);
}

void TPrinter::SetPrinterDescriptions(std::vector<TPrinterDescription> printers) {
    Check(false);
    m_printers = std::move(printers);
    // m_system runs parallel to m_printers and must keep the same length. False means the printer
    // is unknown to Qt: its name is never passed to a QPrinter and BeginDoc accepts it only with
    // an output file.
    m_system.assign(m_printers.size(), false);
    Select(m_printers.empty() ? -1 : 0);
}

void TPrinter::UseSystemPrinters() {
    Check(false);
    m_printers.clear();
    int defaultIndex = -1;
    QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        if (info.printerName() == defaultName) {
            // The size before the push is the index this printer is about to get.
            defaultIndex = static_cast<int>(m_printers.size());
        }
        m_printers.push_back(Describe(info));
    }
    m_system.assign(m_printers.size(), true);
    Select(defaultIndex >= 0 ? defaultIndex : (m_printers.empty() ? -1 : 0));
}

// The pointer leads into m_printers and is no longer valid once the list is replaced.
const TPrinterDescription* TPrinter::Description() const {
    return m_index >= 0 && m_index < static_cast<int>(m_printers.size())
               ? &m_printers[static_cast<std::size_t>(m_index)]
               : nullptr;
}

void TPrinter::SetPaperTable(std::vector<TPaperSize> table) {
    m_paperTable = std::move(table);
    // A code that a caller set is kept even if the new table lacks it; only a derived one is
    // looked up again.
    if (!m_codeFromSize) {
        return;
    }
    int width = m_mode.PaperWidth;
    int height = m_mode.PaperLength;
    m_mode.PaperSize = PaperCodeOfSize(width, height);
    if (m_mode.PaperSize == kPaperUser) {
        m_mode.Fields |= dmPaperLength | dmPaperWidth;
    } else {
        m_mode.Fields &= ~static_cast<std::uint32_t>(dmPaperLength | dmPaperWidth);
    }
}

// Leaves width and height untouched when it returns false; PaperInTenths relies on that to keep
// the stored size. Entries without a positive size are passed over.
bool TPrinter::PaperSizeOfCode(int code, int& width, int& height) const {
    for (const TPaperSize& paper : m_paperTable) {
        if (paper.Code == code && paper.Width > 0 && paper.Height > 0) {
            width = paper.Width;
            height = paper.Height;
            return true;
        }
    }
    return false;
}

int TPrinter::PaperCodeOfSize(int width, int height) const {
    for (const TPaperSize& paper : m_paperTable) {
        // One tenth either way absorbs rounding between units: 2159 by 2794 matches an entry of
        // 2160 by 2794. Entries coded kPaperUser are skipped, since that code stands for having no
        // match.
        if (paper.Code != kPaperUser && std::abs(paper.Width - width) <= 1 &&
            std::abs(paper.Height - height) <= 1) {
            return paper.Code;
        }
    }
    return kPaperUser;
}

bool TPrinter::GetPrinter(std::string& device, std::string& driver, std::string& port,
                          TDeviceMode& mode) const {
    const TPrinterDescription* d = Description();
    if (!d) {
        return false;
    }
    device = d->Name;
    driver.clear();
    port.clear();
    mode = m_mode;
    return true;
}

void TPrinter::SetPrinter(const std::string& device, const std::string& /*driver*/,
                          const std::string& /*port*/, const TDeviceMode& mode) {
    // Changing the printer is refused during a job, while changes to the current one are allowed.
    // An unknown name raises before any setting has changed, and Select runs first so that the
    // fields of `mode` land on the new printer's defaults.
    if (!device.empty() && (!Description() || Description()->Name != device)) {
        Check(false);
        int found = -1;
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            if (m_printers[i].Name == device) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found < 0) {
            throw EPrinter("Printer \"" + device + "\" is not installed");
        }
        Select(found);
    }
    // Select has already set the bits for orientation, paper code and copies, so below only the
    // size and bin bits of m_mode need changing. Any orientation other than landscape becomes
    // portrait.
    if (mode.Fields & dmOrientation) {
        m_mode.Orientation = mode.Orientation == dmoLandscape ? dmoLandscape : dmoPortrait;
    }
    if (mode.Fields & dmPaperSize) {
        m_mode.PaperSize = mode.PaperSize;
        m_codeFromSize = false;
    }
    std::uint32_t custom = dmPaperLength | dmPaperWidth;
    // A size counts only when both bits are set and both numbers are positive; it then outranks
    // the code. A width alone is ignored.
    if ((mode.Fields & custom) == custom && mode.PaperLength > 0 && mode.PaperWidth > 0) {
        m_mode.PaperLength = mode.PaperLength;
        m_mode.PaperWidth = mode.PaperWidth;
        m_mode.Fields |= custom;
    } else if (mode.Fields & dmPaperSize) {
        // A code without a size takes over, so the size bits go. The table's size is copied into
        // the record for GetPrinter; a code missing from the table leaves the former numbers in
        // place.
        m_mode.Fields &= ~custom;
        int width = 0;
        int height = 0;
        if (PaperSizeOfCode(m_mode.PaperSize, width, height)) {
            m_mode.PaperWidth = width;
            m_mode.PaperLength = height;
        }
    }
    if ((mode.Fields & dmCopies) && mode.Copies > 0) {
        m_mode.Copies = mode.Copies;
    }
    if (mode.Fields & dmDefaultSource) {
        m_mode.DefaultSource = mode.DefaultSource;
        m_mode.Fields |= dmDefaultSource;
    }
    if (m_printing) {
        ApplyPageLayout();
    }
}

std::vector<TPaperSize> TPrinter::Papers() const {
    std::vector<TPaperSize> papers;
    if (const TPrinterDescription* d = Description()) {
        // Taken by value: the code is filled in on the copy, and the description keeps its 0, so a
        // later paper table gives fresh codes.
        for (TPaperSize paper : d->Papers) {
            if (paper.Code == 0) {
                paper.Code = PaperCodeOfSize(paper.Width, paper.Height);
            }
            papers.push_back(paper);
        }
    }
    return papers;
}

std::vector<TPaperBin> TPrinter::Bins() const {
    const TPrinterDescription* d = Description();
    return d ? d->Bins : std::vector<TPaperBin>{};
}

TPrinterOrientation TPrinter::Orientation() const {
    return m_mode.Orientation == dmoLandscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation orientation) {
    TDeviceMode mode;
    mode.Fields = dmOrientation;
    mode.Orientation = orientation == poLandscape ? dmoLandscape : dmoPortrait;
    // The empty device name means the current printer, and the single bit leaves other settings
    // alone. Going through SetPrinter also updates the layout of a job in progress.
    SetPrinter({}, {}, {}, mode);
}

void TPrinter::SetCopies(int copies) {
    m_mode.Copies = copies > 0 ? copies : 1;
}

int TPrinter::Resolution() const {
    const TPrinterDescription* d = Description();
    return d ? d->Resolution : kFileResolution;
}

void TPrinter::PaperInTenths(int& width, int& height) const {
    width = m_mode.PaperWidth;
    height = m_mode.PaperLength;
    // The order of choice is the explicit size, the table's size for the code, the stored numbers,
    // and last A4. The lookup runs only when the width bit is clear, and A4 is used only if the
    // stored numbers are not positive.
    if (!(m_mode.Fields & dmPaperWidth) && !PaperSizeOfCode(m_mode.PaperSize, width, height) &&
        (width <= 0 || height <= 0)) {
        width = kA4Width;
        height = kA4Height;
    }
    // Sizes are stored in portrait, so landscape swaps them: 2100 by 2970 comes out as 2970 by
    // 2100.
    if (m_mode.Orientation == dmoLandscape) {
        std::swap(width, height);
    }
}

// An inch is 254 tenths of a millimetre. At 1200 pixels per inch 2100 tenths give 9921.26, rounded
// to 9921, and a margin of 50 gives 236.
int TPrinter::ToPixels(int tenths) const {
    return static_cast<int>(std::lround(tenths * static_cast<double>(Resolution()) / 254.0));
}

int TPrinter::PhysicalWidth() const {
    int width = 0;
    int height = 0;
    PaperInTenths(width, height);
    return ToPixels(width);
}

int TPrinter::PhysicalHeight() const {
    int width = 0;
    int height = 0;
    PaperInTenths(width, height);
    return ToPixels(height);
}

int TPrinter::PhysicalOffsetX() const {
    const TPrinterDescription* d = Description();
    return ToPixels(d ? d->MarginLeft : kFileMargin);
}

int TPrinter::PhysicalOffsetY() const {
    const TPrinterDescription* d = Description();
    return ToPixels(d ? d->MarginTop : kFileMargin);
}

// Subtracts the margins after each has been rounded to pixels, so the parts add up exactly to the
// physical width: 9921 - 236 - 236 = 9449 for A4 without a printer.
int TPrinter::PageWidth() const {
    const TPrinterDescription* d = Description();
    return PhysicalWidth() - PhysicalOffsetX() - ToPixels(d ? d->MarginRight : kFileMargin);
}

int TPrinter::PageHeight() const {
    const TPrinterDescription* d = Description();
    return PhysicalHeight() - PhysicalOffsetY() - ToPixels(d ? d->MarginBottom : kFileMargin);
}

// Serves both the jobs and Qt's dialogs, so it reads only the mode record and the description and
// changes nothing in TPrinter.
void TPrinter::ConfigureQPrinter(QPrinter& printer) const {
    const TPrinterDescription* d = Description();
    if (d && m_index < static_cast<int>(m_system.size()) &&
        m_system[static_cast<std::size_t>(m_index)]) {
        printer.setPrinterName(ToQString(d->Name));
    }
    int width = 0;
    int height = 0;
    PaperInTenths(width, height);
    // Undoes the swap made by PaperInTenths: the page size must be portrait because the layout
    // below applies the orientation itself.
    if (m_mode.Orientation == dmoLandscape) {
        std::swap(width, height);
    }
    QMarginsF margins(d ? d->MarginLeft / 10.0 : kFileMargin / 10.0,
                      d ? d->MarginTop / 10.0 : kFileMargin / 10.0,
                      d ? d->MarginRight / 10.0 : kFileMargin / 10.0,
                      d ? d->MarginBottom / 10.0 : kFileMargin / 10.0);
    // Whole points, matched to Qt's sizes by points: Qt's own point sizes of some papers
    // (C3 envelope, A5 extra) lie 2 points off their millimetres.
    QPageSize size(QSize(static_cast<int>(std::lround(width * 72 / 254.0)),
                         static_cast<int>(std::lround(height * 72 / 254.0))),
                   QString(), QPageSize::ExactMatch);
    QPageLayout layout(
        size, m_mode.Orientation == dmoLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
        margins, QPageLayout::Millimeter);
    // In full-page mode the margins do not move the painter's origin; SetPageTransform does that
    // shift, and without this mode it would be applied twice.
    layout.setMode(QPageLayout::FullPageMode);
    printer.setPageLayout(layout);
    // Qt does not accept a new copy count once a job is active, but this method also runs then,
    // when the paper changes between pages.
    if (printer.printerState() != QPrinter::Active) {
        printer.setCopyCount(m_mode.Copies);
    }
    if (m_mode.Fields & dmDefaultSource) {
        for (const TSourceCode& known : kSources) {
            // A code that is not in the table leaves the paper source as it was.
            if (known.code == m_mode.DefaultSource) {
                printer.setPaperSource(known.source);
            }
        }
    }
}

void TPrinter::TakeQPrinterSettings(const QPrinter& printer) {
    // The printer's name matters only for native output; a dialog set to write a file leaves the
    // current printer selected.
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        std::string name = FromQString(printer.printerName());
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            if (m_printers[i].Name == name && static_cast<int>(i) != m_index) {
                Select(static_cast<int>(i));
            }
        }
    }
    QPageLayout layout = printer.pageLayout();
    QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    int width = Tenths(mm.width());
    int height = Tenths(mm.height());
    int codeWidth = 0;
    int codeHeight = 0;
    // Several codes may share one size, and PaperCodeOfSize returns the first. If the current code
    // is the second of two entries of 2100 by 2970, this test keeps it. It must follow Select,
    // which may have replaced the mode.
    bool sameAsCode = m_mode.PaperSize != kPaperUser &&
                      PaperSizeOfCode(m_mode.PaperSize, codeWidth, codeHeight) &&
                      std::abs(codeWidth - width) <= 1 && std::abs(codeHeight - height) <= 1;
    TDeviceMode mode;
    mode.Fields = dmOrientation | dmPaperSize | dmCopies;
    mode.Orientation = layout.orientation() == QPageLayout::Landscape ? dmoLandscape : dmoPortrait;
    mode.PaperSize = sameAsCode ? m_mode.PaperSize : PaperCodeOfSize(width, height);
    if (mode.PaperSize == kPaperUser) {
        mode.Fields |= dmPaperLength | dmPaperWidth;
        mode.PaperWidth = width;
        mode.PaperLength = height;
    }
    mode.Copies = printer.copyCount();
    SetPrinter({}, {}, {}, mode);
}

// Needs an existing m_qprinter, so it is called only while a job is being opened or is running.
void TPrinter::ApplyPageLayout() {
    ConfigureQPrinter(*m_qprinter);
}

void TPrinter::SetPageTransform() {
    // A translation adds to the transform already there, so without the reset each page would be
    // shifted further than the one before.
    m_painter->resetTransform();
    m_painter->translate(PhysicalOffsetX(), PhysicalOffsetY());
}

// Checks everything that can be refused before creating anything. The printing state is set last,
// so a failed start leaves the object ready for another try.
void TPrinter::BeginDoc() {
    Check(false);
    const TPrinterDescription* d = Description();
    bool toFile = !m_outputFileName.empty();
    bool system = d && m_system[static_cast<std::size_t>(m_index)];
    if (!toFile && !d) {
        throw EPrinter("There is no default printer currently selected");
    }
    if (!toFile && !system) {
        throw EPrinter("Printer \"" + d->Name + "\" can only print to a file");
    }
    if (toFile) {
        // Named as every careful writer names its work, so that the next job of the name
        // removes what a killed one left.
        std::string temporary;
        const TFileDescriptor created(CreateTempFileBeside(m_outputFileName, 0666, temporary));
        if (created.Get() < 0) {
            throw EPrinter(FileErrorText("Cannot create file", m_outputFileName, errno));
        }
        m_temporaryFileName = temporary;
        m_qprinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_qprinter->setOutputFormat(QPrinter::PdfFormat);
        m_qprinter->setOutputFileName(QString::fromLocal8Bit(temporary.c_str()));
    } else {
        m_qprinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(ToQString(d->Name)),
                                                QPrinter::HighResolution);
    }
    // The pixel metrics are computed from this resolution, and Qt takes it only before the painter
    // begins.
    m_qprinter->setResolution(Resolution());
    m_qprinter->setFullPage(true);
    m_qprinter->setDocName(ToQString(m_title));
    m_qprinter->setCreator(QStringLiteral("traffic"));
    ApplyPageLayout();
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_qprinter.get())) {
        // The painter goes before the device it refers to, and the temporary file is removed after
        // the QPrinter that was to write it.
        m_painter.reset();
        m_qprinter.reset();
        if (!m_temporaryFileName.empty()) {
            std::remove(m_temporaryFileName.c_str());
            m_temporaryFileName.clear();
        }
        throw EPrinter("The printer could not start the document");
    }
    SetPageTransform();
    m_canvas->SetFontPixelsPerInch(Resolution());
    m_printing = true;
    m_aborted = false;
    // Starting the painter already opens the first page, so no newPage call is made for it.
    m_pageNumber = 1;
}

void TPrinter::NewPage() {
    Check(true);
    // The new page takes the layout last given to the QPrinter, including a paper set during the
    // page before. The transform is set afterwards so that it fits the new page.
    m_qprinter->newPage();
    SetPageTransform();
    ++m_pageNumber;
}

// The painter must be destroyed before the printer it paints on. The temporary file's name is left
// for EndDoc or Abort to deal with.
void TPrinter::FinishJob() {
    m_painter.reset();
    m_qprinter.reset();
    m_printing = false;
}

void TPrinter::EndDoc() {
    Check(true);
    bool ended = m_painter->end();
    // Destroying the QPrinter first ensures it is done with the temporary file before that file is
    // renamed or removed.
    FinishJob();
    // The name moves to a local so that the member is empty even if an error is raised below, and
    // the next job starts afresh.
    std::string temporary = std::move(m_temporaryFileName);
    m_temporaryFileName.clear();
    if (temporary.empty()) {
        if (!ended) {
            throw EPrinter("The printer could not finish the document");
        }
        return;
    }
    // The rename is tried only for a document that ended properly; otherwise 0 is just a filler,
    // and the message below is chosen by `ended`.
    const int error = ended ? ReplaceKeepingMode(temporary, m_outputFileName) : 0;
    if (!ended || error != 0) {
        std::remove(temporary.c_str());
        throw EPrinter("Cannot create file \"" + m_outputFileName + "\". " +
                       (ended ? std::strerror(error) : "The document could not be written"));
    }
}

void TPrinter::Abort() {
    Check(true);
    // Only a job sent to a printer is cancelled through Qt. A file job is ended normally, and its
    // temporary file is removed once the QPrinter is gone.
    if (m_temporaryFileName.empty()) {
        m_qprinter->abort();
    }
    m_painter->end();
    FinishJob();
    if (!m_temporaryFileName.empty()) {
        std::remove(m_temporaryFileName.c_str());
        m_temporaryFileName.clear();
    }
    // Stays true after the job is over, until the next BeginDoc succeeds in starting one.
    m_aborted = true;
}

namespace {

// A pointer is kept, not the printer itself, so that it can be freed before static objects are
// destroyed.
std::unique_ptr<TPrinter>& ProgramPrinter() {
    static std::unique_ptr<TPrinter> printer;
    return printer;
}

// The printer holds Qt objects, which must go before the application object does.
void FreeProgramPrinter() {
    ProgramPrinter().reset();
}

} // namespace

TPrinter& Printer() {
    std::unique_ptr<TPrinter>& printer = ProgramPrinter();
    if (!printer) {
        printer = std::make_unique<TPrinter>();
        // Qt runs the routine when the application object is destroyed. It is registered only when
        // a printer has been created, so a program that never prints adds none.
        qAddPostRoutine(FreeProgramPrinter);
    }
    return *printer;
}
