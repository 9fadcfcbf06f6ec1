/*
 * Keeps the printer object that supplies paper sizes and page metrics, backed by an installed
 * printer or by a virtual one computed from a fixed paper table. EnginePrinter creates it on first
 * use, binds it to the platform printer and reads that printer's settings. SetPaper stores a
 * request in the public fields, and ApplySettings then sends it to the driver and reads the answer
 * back, or looks it up in the table. PrinterIndex selects between the two, so it must be set
 * before settings are applied. A failed reading ends on the virtual printer.
 */
#include "report/QV_Prntr.h"

#include <QCoreApplication>
#include <QPrinter>
#include <cstdlib>
#include <memory>

#include "platform/core/Rounding.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kPaperNameBase = 55008;
constexpr int kVirtualPrinterName = 55007;
constexpr int kDefaultBinName = 55435;
// The driver's name fields: longer names are cut.
constexpr std::size_t kPaperNameLength = 64;
constexpr std::size_t kBinNameLength = 24;
// The virtual printer's unprintable margin: 5 mm.
constexpr int kVirtualMargin = 50;

struct TPaperRow {
    int code;
    int width;
    int height;
};

// Names are looked up by row position, not by code: code 9 is row 8 and takes text 55016. Codes 48
// and 49 have no row, so code 50 is row 47. Inserting or moving a row shifts the names of the rows
// after it, and kPaperTableRows must match.
constexpr TPaperRow kPaperRows[kPaperTableRows] = {
    {1, 2159, 2794},   {2, 2159, 2794},    {3, 2794, 4318},  {4, 4318, 2794},  {5, 2159, 3556},
    {6, 1397, 2159},   {7, 1842, 2667},    {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970},
    {11, 1480, 2100},  {12, 2500, 3540},   {13, 1820, 2570}, {14, 2159, 3302}, {15, 2150, 2750},
    {16, 2540, 3556},  {17, 2794, 4318},   {18, 2159, 2794}, {19, 984, 2254},  {20, 1048, 2413},
    {21, 1143, 2635},  {22, 1207, 2794},   {23, 1270, 2921}, {24, 4318, 5588}, {25, 5588, 8636},
    {26, 8636, 11176}, {27, 1100, 2200},   {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620},  {32, 1140, 2290},   {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250},
    {36, 1100, 2300},  {37, 984, 1905},    {38, 920, 1651},  {39, 3778, 2794}, {40, 2159, 3048},
    {41, 2159, 3302},  {42, 2500, 3530},   {43, 1000, 1480}, {44, 2286, 2794}, {45, 2540, 2794},
    {46, 3810, 2794},  {47, 2200, 2200},   {50, 2355, 3048}, {51, 2355, 3810}, {52, 2969, 4572},
    {53, 2354, 3223},  {54, 2101, 2794},   {55, 2100, 2970}, {56, 2355, 3048}, {57, 2270, 3560},
    {58, 3050, 4870},  {59, 2159, 3223},   {60, 2100, 3300}, {61, 1480, 2100}, {62, 1820, 2570},
    {63, 3220, 4450},  {64, 1740, 2350},   {65, 2010, 2760}, {66, 4200, 5940}, {67, 2970, 4200},
    {68, 3220, 4450},  {kPaperUser, 0, 0},
};

int ToUnits(Extended value) {
    return static_cast<int>(Round(value));
}

std::unique_ptr<TqvPrinter>& EnginePrinterInstance() {
    static std::unique_ptr<TqvPrinter> printer;
    return printer;
}

// Set when EnginePrinter creates the object; later paper changes do not touch it.
int g_defaultPaperSize = -1;
TPageSetupRunner g_pageSetupRunner;

// The engine printer refers to the program's printer; both go before the application.
void FreeEnginePrinter() {
    EnginePrinterInstance().reset();
}

} // namespace

int TenthsToUnits(int tenths) {
    return ToUnits(tenths * kReportUnitsPerInch / 254);
}

int PixelsToUnits(int pixels, int pixelsPerInch) {
    // The double constant comes first, which keeps the division from being an integer one: 2480
    // pixels at 300 per inch are 757.44, so 757, whereas 2480 / 300 would be cut to 8.
    return ToUnits(kReportUnitsPerInch / pixelsPerInch * pixels);
}

const std::vector<TqvPaperInfo>& PaperTable() {
    static const std::vector<TqvPaperInfo> table = [] {
        std::vector<TqvPaperInfo> rows;
        for (int i = 0; i < kPaperTableRows; ++i) {
            const TPaperRow& row = kPaperRows[i];
            rows.push_back({row.code, LoadLocalizedStr(kPaperNameBase + i), row.width, row.height});
        }
        return rows;
    }();
    return table;
}

TqvPrinter::TqvPrinter() {
    PaperTable();
}

void TqvPrinter::BindPrinter(TPrinter* printer) {
    Printer = printer;
    std::vector<TPaperSize> table;
    for (const TqvPaperInfo& row : PaperTable()) {
        table.push_back({row.Code, row.Name, row.Width, row.Height});
    }
    printer->SetPaperTable(std::move(table));
    Printers.Clear();
    for (const std::string& name : printer->Printers()) {
        Printers.Add(name);
    }
    bool installed = Printers.Count() > 0;
    // With no printers installed this is 0, and Add then returns 0 for the virtual printer's line,
    // so IsVirtual holds and ApplySettings takes the virtual branch.
    PrinterIndex = installed && printer->PrinterIndex() >= 0 ? printer->PrinterIndex() : 0;
    VirtualPrinterIndex = Printers.Add(LoadLocalizedStr(kVirtualPrinterName));
    if (installed) {
        ReadSettings();
    } else {
        m_deviceModeRead = false;
        ApplySettings();
    }
}

void TqvPrinter::StartUp(TPrinter* printer) {
    try {
        BindPrinter(printer);
        // ReadSettings may have switched to the virtual printer already, in which case
        // SetPrinterIndex returns at once. PaperSize becomes -1 last, because switching looks up
        // the sheet size by the code still held there.
        if (!m_deviceModeRead) {
            SetPrinterIndex(VirtualPrinterIndex);
            PaperSize = -1;
        }
    } catch (const std::exception&) {
        // A printer that cannot be read leaves the engine without a paper of its own.
        m_deviceModeRead = false;
        PaperSize = -1;
    }
}

void TqvPrinter::SetPrinterIndex(int index) {
    if (index == PrinterIndex) {
        return;
    }
    if (index < 0 || index > VirtualPrinterIndex) {
        throw EPrinter("Printer index out of range");
    }
    if (index == VirtualPrinterIndex) {
        PrinterIndex = index;
        ApplySettings();
        return;
    }
    if (Printer != nullptr && !Printer->Printers().empty()) {
        Printer->SetPrinterIndex(index);
    }
    PrinterIndex = index;
    ReadSettings();
}

// Ends in one of two states: fields filled from the driver, or the virtual printer. A failure
// halfway clears m_deviceModeRead and falls through to the switch at the end, which rebuilds the
// paper and bin lists from the table.
void TqvPrinter::ReadSettings() {
    if (IsVirtual() || Printer == nullptr) {
        return;
    }
    std::string device;
    std::string driver;
    std::string port;
    TDeviceMode mode;
    m_deviceModeRead = Printer->GetPrinter(device, driver, port, mode) ||
                       Printer->GetPrinter(device, driver, port, mode);
    if (m_deviceModeRead) {
        try {
            Device = device;
            Driver = driver;
            Port = port;
            DevMode = mode;
            PaperSize = mode.PaperSize;
            // Pixels over pixels per inch are inches, times 254 tenths of a millimetre: 4960
            // pixels at 600 per inch are 2099.7, stored as 2100. The cast keeps the division
            // fractional.
            PaperWidth = ToUnits(static_cast<Extended>(Printer->PhysicalWidth()) /
                                 Printer->PixelsPerInchX() * 254);
            PaperHeight = ToUnits(static_cast<Extended>(Printer->PhysicalHeight()) /
                                  Printer->PixelsPerInchY() * 254);
            PaperIDs.clear();
            PaperNames.Clear();
            for (const TPaperSize& paper : Printer->Papers()) {
                PaperIDs.push_back(paper.Code);
                PaperNames.Add(paper.Name.substr(0, kPaperNameLength));
            }
            PaperSizesNum = static_cast<int>(PaperIDs.size());
            // A record without a source keeps the driver's own.
            Bin = (mode.Fields & dmDefaultSource) != 0 ? mode.DefaultSource : kDefaultBin;
            BinIDs.assign(1, kDefaultBin);
            BinNames.Clear();
            BinNames.Add(LoadLocalizedStr(kDefaultBinName));
            for (const TPaperBin& bin : Printer->Bins()) {
                BinIDs.push_back(bin.Code);
                BinNames.Add(bin.Name.substr(0, kBinNameLength));
            }
            BinsNum = static_cast<int>(BinIDs.size());
            Orientation = mode.Orientation == dmoPortrait ? kPortrait : kLandscape;
            return;
        } catch (const std::exception&) {
            m_deviceModeRead = false;
        }
    }
    SetPrinterIndex(VirtualPrinterIndex);
}

void TqvPrinter::ApplySettings() {
    if (IsVirtual()) {
        ApplyVirtualSettings();
    } else {
        ApplyDriverSettings();
    }
}

// The lists come from the paper table, and the size from the row of PaperSize, turned when
// landscape: A4 becomes 2970 x 2100. A custom size, or a code without a row, keeps the width and
// height already stored.
void TqvPrinter::ApplyVirtualSettings() {
    PaperNames.Clear();
    PaperIDs.clear();
    for (const TqvPaperInfo& row : PaperTable()) {
        PaperNames.Add(row.Name);
        PaperIDs.push_back(row.Code);
    }
    PaperSizesNum = kPaperTableRows;
    BinIDs.assign(1, kDefaultBin);
    BinNames.Clear();
    BinNames.Add(LoadLocalizedStr(kDefaultBinName));
    BinsNum = 1;
    if (PaperSize == kPaperUser) {
        return;
    }
    for (const TqvPaperInfo& row : PaperTable()) {
        if (row.Code == PaperSize) {
            PaperWidth = row.Width;
            PaperHeight = row.Height;
            if (Orientation == kLandscape) {
                std::swap(PaperWidth, PaperHeight);
            }
            return;
        }
    }
}

// Edits the driver's current record rather than building one, writes it and reads it back, so the
// fields end up with what the printer took, which may differ from what was asked.
void TqvPrinter::ApplyDriverSettings() {
    std::string device;
    std::string driver;
    std::string port;
    TDeviceMode mode;
    if (Printer == nullptr || !Printer->GetPrinter(device, driver, port, mode)) {
        SetPrinterIndex(VirtualPrinterIndex);
        return;
    }
    // These flags mark the record's length and width as valid; they are cleared for a coded paper
    // so that an old custom size does not override it.
    constexpr std::uint32_t custom = dmPaperLength | dmPaperWidth;
    if (PaperSize == kPaperUser) {
        mode.Fields |= custom;
        // The record holds the portrait sheet; the engine's size is in its orientation.
        bool landscape = Orientation == kLandscape;
        mode.PaperLength = landscape ? PaperWidth : PaperHeight;
        mode.PaperWidth = landscape ? PaperHeight : PaperWidth;
    } else {
        mode.Fields &= ~custom;
    }
    if ((mode.Fields & dmPaperSize) != 0) {
        mode.PaperSize = PaperSize;
    }
    if ((mode.Fields & dmOrientation) != 0) {
        mode.Orientation = Orientation == kLandscape ? dmoLandscape : dmoPortrait;
    }
    if ((mode.Fields & dmCopies) != 0) {
        mode.Copies = 1;
    }
    if ((mode.Fields & dmDefaultSource) != 0 && !IsDefaultBin(Bin)) {
        mode.DefaultSource = Bin;
    }
    Printer->SetPrinter(device, driver, port, mode);
    ReadSettings();
}

// Width and height are ignored for a coded paper; for a custom size the bin is ignored.
bool TqvPrinter::IsSamePaper(int size, int width, int height, int bin, int orientation) const {
    if (size != PaperSize) {
        return false;
    }
    if (size == kPaperUser) {
        return std::abs(PaperWidth - width) <= 1 && std::abs(PaperHeight - height) <= 1 &&
               Orientation == orientation;
    }
    return Orientation == orientation && (bin == Bin || IsDefaultBin(bin));
}

void TqvPrinter::SetPaper(int size, int width, int height, int bin, int orientation, bool always) {
    if (Printer != nullptr && Printer->Printing()) {
        return;
    }
    if (!always && IsSamePaper(size, width, height, bin, orientation)) {
        return;
    }
    // The request is stored before ApplySettings, which takes no arguments and works from these
    // fields in both branches.
    PaperSize = size;
    PaperWidth = width;
    PaperHeight = height;
    Bin = bin;
    Orientation = static_cast<std::uint8_t>(orientation);
    ApplySettings();
}

void TqvPrinter::GetPageMetrics(TqvPrnInfo& info) const {
    if (IsVirtual() || Printer == nullptr) {
        info.Pgw = TenthsToUnits(PaperWidth);
        info.Pgh = TenthsToUnits(PaperHeight);
        info.Ofx = TenthsToUnits(kVirtualMargin);
        info.Ofy = info.Ofx;
        // The margin is taken as equal on both sides: virtual A4 portrait has Pgw 758 and Ofx 18,
        // so Pw is 758 - 36 = 722.
        info.Pw = info.Pgw - 2 * info.Ofx;
        info.Ph = info.Pgh - 2 * info.Ofy;
        return;
    }
    PlatformPageMetrics(*Printer, info);
}

void PlatformPageMetrics(const TPrinter& printer, TqvPrnInfo& info) {
    // The two resolutions can differ, so horizontal values use rx and vertical ones ry. Units are
    // rounded value by value, so sums in units may be off by one against the pixels.
    int rx = printer.PixelsPerInchX();
    int ry = printer.PixelsPerInchY();
    info.PPgw = printer.PhysicalWidth();
    info.PPgh = printer.PhysicalHeight();
    info.Pgw = PixelsToUnits(info.PPgw, rx);
    info.Pgh = PixelsToUnits(info.PPgh, ry);
    info.POfx = printer.PhysicalOffsetX();
    info.POfy = printer.PhysicalOffsetY();
    info.Ofx = PixelsToUnits(info.POfx, rx);
    info.Ofy = PixelsToUnits(info.POfy, ry);
    info.PPw = printer.PageWidth();
    info.PPh = printer.PageHeight();
    info.Pw = PixelsToUnits(info.PPw, rx);
    info.Ph = PixelsToUnits(info.PPh, ry);
}

void TqvPrinter::ApplyPaper(int size, int width, int height, int bin, int orientation,
                            TqvPrnInfo& info) {
    try {
        SetPaper(size, width, height, bin, orientation, false);
    } catch (const std::exception&) {
        SetPaper(kPaperUser, width, height, kDefaultBin, orientation, false);
    }
    // Reports the paper in force on both paths: while a job is printing SetPaper changes nothing,
    // so info describes the current sheet, not the one asked for.
    GetPageMetrics(info);
}

void TqvPrinter::PropertiesDlg() {
    if (IsVirtual() || Printer == nullptr) {
        return;
    }
    QPrinter copy(QPrinter::HighResolution);
    Printer->ConfigureQPrinter(copy);
    if (RunPageSetupDialog(copy)) {
        Printer->TakeQPrinterSettings(copy);
    }
}

TqvPrinter& EnginePrinter() {
    std::unique_ptr<TqvPrinter>& printer = EnginePrinterInstance();
    if (!printer) {
        printer = std::make_unique<TqvPrinter>();
        // Asked for before the post routine is registered: Qt runs post routines in reverse order,
        // so one registered inside this call would run after FreeEnginePrinter, and the engine's
        // pointer would not outlive its target.
        TPrinter& platform = ::Printer();
        qAddPostRoutine(FreeEnginePrinter);
        printer->StartUp(&platform);
        g_defaultPaperSize = printer->PaperSize;
    }
    return *printer;
}

int DefaultPaperSize() {
    EnginePrinter();
    return g_defaultPaperSize;
}

bool RunPageSetupDialog(QPrinter& printer) {
    // The first test matters: calling an empty std::function throws std::bad_function_call.
    return g_pageSetupRunner && g_pageSetupRunner(printer);
}

void SetPageSetupRunner(TPageSetupRunner runner) {
    g_pageSetupRunner = std::move(runner);
}
