// The engine's printer: the installed printers plus the "Virtual printer" (paper sizes
// from the engine's paper table, so reports lay out on a machine without printers), the
// current paper, and page metrics in report units.
//
// Report units: 91.6256157635468 per inch (93 / 1.015); paper sizes are tenths of a
// millimetre. Conversions round to the nearest unit, halves to the even neighbour.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Strings.h"
#include "platform/gui/Printers.h"

inline constexpr double kReportUnitsPerInch = 91.6256157635468;

// Round(tenths x k / 254): A4's 2100 x 2970 are 758 x 1071 units.
int TenthsToUnits(int tenths);
// Round(pixels x k / pixelsPerInch).
int PixelsToUnits(int pixels, int pixelsPerInch);

// A page as the printer sees it: device pixels (P...) and report units.
struct TqvPrnInfo {
    // Paper size.
    int PPgw = 0;
    int PPgh = 0;
    int Pgw = 0;
    int Pgh = 0;
    // Unprintable margin at the left and top.
    int POfx = 0;
    int POfy = 0;
    int Ofx = 0;
    int Ofy = 0;
    // Printable area.
    int PPw = 0;
    int PPh = 0;
    int Pw = 0;
    int Ph = 0;
    friend bool operator==(const TqvPrnInfo&, const TqvPrnInfo&) = default;
};

// A row of the paper table: the paper code of the device-mode record, its name (the
// engine text 55008 + row; empty unless a localisation supplies it) and its portrait
// size in tenths of a millimetre.
struct TqvPaperInfo {
    int Code = 0;
    std::string Name;
    int Width = 0;
    int Height = 0;
};

inline constexpr int kPaperTableRows = 67;
// The 67 rows in the engine's order; the last is 256, a size given by width and height.
// The names are loaded on first use.
const std::vector<TqvPaperInfo>& PaperTable();

// Paper bins whose low 16 bits are all set mean "the driver's own bin".
inline constexpr int kDefaultBin = -1;
inline bool IsDefaultBin(int bin) {
    return (bin & 0xFFFF) == 0xFFFF;
}

// Orientation values of the engine.
inline constexpr std::uint8_t kPortrait = 0;
inline constexpr std::uint8_t kLandscape = 1;

class TqvPrinter : public TObject {
public:
    // Loads the paper names; PaperSize 9 (A4).
    TqvPrinter();

    // Takes the platform printer's list (and its current printer), appends the virtual
    // printer and reads the current printer's settings; without printers the virtual
    // printer is current. The platform printer gets the paper table. Not owned.
    void BindPrinter(TPrinter* printer);
    // The engine's start: BindPrinter, and when no printer's settings could be read the
    // virtual printer with PaperSize -1. Errors leave it so; nothing is reported.
    void StartUp(TPrinter* printer);
    // Nothing for the current index. The virtual printer takes its settings from the paper
    // table; a real printer is selected in the platform printer and read.
    void SetPrinterIndex(int index);
    // Reads the current real printer's paper, papers and bins; a printer whose settings
    // cannot be read makes the virtual printer current (nothing is reported).
    void ReadSettings();
    // After a dialog changed the platform printer's settings.
    void Update() { ReadSettings(); }
    // Writes the paper, custom size, orientation and bin to the platform printer and
    // reads them back; the virtual printer takes the size of the paper's table row.
    void ApplySettings();
    // Whether the paper is the current one: same code and orientation, and for a custom
    // size (256) width and height within 1, else the same bin (or the default bin asked).
    bool IsSamePaper(int size, int width, int height, int bin, int orientation) const;
    // Stores and applies a paper (width and height in the given orientation) unless the
    // platform printer is printing, or unless `always` is false and it is the current one.
    void SetPaper(int size, int width, int height, int bin, int orientation, bool always);
    // The current paper in report units; the virtual printer leaves the pixel fields and
    // has 5 mm unprintable margins.
    void GetPageMetrics(TqvPrnInfo& info) const;
    // SetPaper unless it is the current paper, then GetPageMetrics; a paper the printer
    // refuses is applied as the custom size 256 of the same width and height with the
    // default bin.
    void ApplyPaper(int size, int width, int height, int bin, int orientation, TqvPrnInfo& info);
    // The page set-up dialog (RunPageSetupDialog) on a copy of the current real printer's
    // settings; OK makes them the platform printer's (call Update afterwards). Nothing for
    // the virtual printer.
    void PropertiesDlg();

    bool IsVirtual() const { return PrinterIndex == VirtualPrinterIndex; }
    // Whether the last reading obtained a printer's settings.
    bool DeviceModeRead() const { return m_deviceModeRead; }

    // The current printer's names as the platform gives them.
    std::string Device;
    std::string Driver;
    std::string Port;
    // The current real printer's settings as last read.
    TDeviceMode DevMode;
    TPrinter* Printer = nullptr;
    TStringList PaperNames;
    // Entry 0 is the default bin (engine text 55435).
    TStringList BinNames;
    // The installed printers, then "Virtual printer".
    TStringList Printers;
    int PrinterIndex = 0;
    int VirtualPrinterIndex = 0;
    std::uint8_t Orientation = kPortrait;
    // A paper code; -1 when no printer could be read at start.
    int PaperSize = 9;
    // Tenths of a millimetre in the current orientation.
    int PaperWidth = 0;
    int PaperHeight = 0;
    // A bin code, or kDefaultBin.
    int Bin = kDefaultBin;
    // The paper codes offered, in the order of PaperNames.
    std::vector<int> PaperIDs;
    int PaperSizesNum = 0;
    // Entry 0 is kDefaultBin, then the driver's bins.
    std::vector<int> BinIDs;
    int BinsNum = 0;

private:
    void ApplyVirtualSettings();
    void ApplyDriverSettings();

    bool m_deviceModeRead = false;
};

// The platform printer's current paper, in its pixels and in report units.
void PlatformPageMetrics(const TPrinter& printer, TqvPrnInfo& info);

// The engine's printer, made on first use (after the Qt application) and bound to the
// program's printer; without a readable printer the virtual printer is current and
// PaperSize is -1. Freed with the Qt application. Main thread only.
TqvPrinter& EnginePrinter();
// The paper code read at start, or -1.
int DefaultPaperSize();

// Shows a page set-up dialog for the printer; true when confirmed. The preview library
// installs the dialog (InstallReportDialogs); tests replace it.
using TPageSetupRunner = std::function<bool(QPrinter& printer)>;
// Empty removes the dialog.
void SetPageSetupRunner(TPageSetupRunner runner);
// The installed page set-up dialog on the printer; false without one (nothing changes).
bool RunPageSetupDialog(QPrinter& printer);
