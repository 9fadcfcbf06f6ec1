// The printer: the system's printers (or a list that a test sets), the current printer's
// device-mode record, its page metrics, and print jobs through QPrinter to the printer
// or to a PDF file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/gui/Canvas.h"

class QPainter;
class QPrinter;

class EPrinter : public Exception {
public:
    using Exception::Exception;
};

// The paper code of a size given by width and height.
inline constexpr int kPaperUser = 256;

// Which fields of a TDeviceMode are set.
enum TDeviceModeField : std::uint32_t {
    dmOrientation = 0x1,
    dmPaperSize = 0x2,
    dmPaperLength = 0x4,
    dmPaperWidth = 0x8,
    dmCopies = 0x100,
    dmDefaultSource = 0x200,
};

enum TDeviceModeOrientation { dmoPortrait = 1, dmoLandscape = 2 };

// A printer's settings as the platform exchanges them. Sizes are tenths of a
// millimetre in portrait; a width and length set in Fields give the paper, else the
// paper code does (through the paper table). Any code is kept as it was set.
struct TDeviceMode {
    std::uint32_t Fields = 0;
    int Orientation = dmoPortrait;
    int PaperSize = 0;
    int PaperLength = 0;
    int PaperWidth = 0;
    int Copies = 1;
    int DefaultSource = 0;
};

// A paper: its code (0 in a printer description: the first code of its size in the
// paper table, else kPaperUser), name and portrait size in tenths of a millimetre.
struct TPaperSize {
    int Code = 0;
    std::string Name;
    int Width = 0;
    int Height = 0;
};

struct TPaperBin {
    int Code = 0;
    std::string Name;
};

// What a printer offers: resolution, unprintable margins (tenths of a millimetre),
// papers, bins, and its default settings.
struct TPrinterDescription {
    std::string Name;
    int Resolution = 600;
    int MarginLeft = 50;
    int MarginTop = 50;
    int MarginRight = 50;
    int MarginBottom = 50;
    std::vector<TPaperSize> Papers;
    std::vector<TPaperBin> Bins;
    TDeviceMode Defaults;
};

enum TPrinterOrientation { poPortrait, poLandscape };

class TPrinter;

// The printer's canvas: its device's pixels from the printable area's top-left corner;
// fonts at the printer's resolution. Drawing raises EPrinter while no document is open.
class TPrinterCanvas : public TCanvas {
public:
    explicit TPrinterCanvas(TPrinter& printer);

protected:
    void Perform(const TCanvasCommand& command) override;
    std::optional<QRegion> DeviceRegion() const override;

private:
    friend class TPrinter;
    TPrinter& m_printer;
};

// Without any printer (PrinterIndex -1) a document can still go to a PDF file: A4 at
// 1200 pixels per inch with 5 mm margins unless SetPrinter says otherwise.
//
// A PDF file is written to a temporary file beside it and renamed over it by EndDoc;
// Abort removes it, so a cancelled job leaves no file and an older file as it was.
class TPrinter {
public:
    // Reads the system's printers (QPrinterInfo).
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The printers' names (Windows-1251).
    std::vector<std::string> Printers() const;
    // -1 when there is no printer.
    int PrinterIndex() const { return m_index; }
    // Selects a printer with its default settings; -1 selects the default printer.
    // Raises EPrinter "Printer index out of range" and while printing.
    void SetPrinterIndex(int index);
    // Replaces the system's printers by these (the first is the default).
    void SetPrinterDescriptions(std::vector<TPrinterDescription> printers);
    // Back to the system's printers.
    void UseSystemPrinters();
    // The current printer's description; nullptr without a printer.
    const TPrinterDescription* Description() const;

    // Paper codes and their sizes (the engine's paper table); maps codes to sizes and
    // sizes coming from the system to codes. A current paper that came from the system
    // as a size takes its code from the new table.
    void SetPaperTable(std::vector<TPaperSize> table);
    // The size of a code; false for an unknown code.
    bool PaperSizeOfCode(int code, int& width, int& height) const;
    // The first code of a size (within a tenth of a millimetre), else kPaperUser.
    int PaperCodeOfSize(int width, int height) const;

    // The current printer's names and settings; false without a printer. The driver and
    // port are empty.
    bool GetPrinter(std::string& device, std::string& driver, std::string& port,
                    TDeviceMode& mode) const;
    // Selects the printer named `device` (the current one when empty) and takes the
    // fields of `mode` that its Fields name. While printing, a new paper applies from
    // the next page on. Raises EPrinter for an unknown printer.
    void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                    const TDeviceMode& mode);
    // The papers and bins the current printer offers (codes resolved).
    std::vector<TPaperSize> Papers() const;
    std::vector<TPaperBin> Bins() const;

    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation orientation);
    int Copies() const { return m_mode.Copies; }
    void SetCopies(int copies);
    const std::string& Title() const { return m_title; }
    void SetTitle(std::string title) { m_title = std::move(title); }
    // Empty: jobs go to the printer; else to this PDF file (a file-system name).
    const std::string& OutputFileName() const { return m_outputFileName; }
    void SetOutputFileName(std::string fileName) { m_outputFileName = std::move(fileName); }

    // Metrics of the current paper in device pixels.
    int PixelsPerInchX() const { return Resolution(); }
    int PixelsPerInchY() const { return Resolution(); }
    int PhysicalWidth() const;
    int PhysicalHeight() const;
    int PhysicalOffsetX() const;
    int PhysicalOffsetY() const;
    // The printable area.
    int PageWidth() const;
    int PageHeight() const;

    bool Printing() const { return m_printing; }
    bool Aborted() const { return m_aborted; }
    int PageNumber() const { return m_pageNumber; }
    // Opens a document with its first page. Raises EPrinter while printing, when the
    // printer or file cannot be opened, and for a printer that only a test described
    // when no output file is set.
    void BeginDoc();
    // Starts the next page (with the paper set meanwhile).
    void NewPage();
    // Ends the document; the PDF file is then complete under its name.
    void EndDoc();
    // Ends the document without output.
    void Abort();
    TCanvas& Canvas() { return *m_canvas; }

    // Settings for Qt's printer dialogs: the current printer's name (for a system
    // printer), paper, orientation, margins and copies.
    void ConfigureQPrinter(QPrinter& printer) const;
    // What a Qt dialog chose: the printer (when it is one of the list), the paper (the
    // current code is kept while its size still matches), orientation and copies.
    void TakeQPrinterSettings(const QPrinter& printer);

private:
    friend class TPrinterCanvas;

    void Select(int index);
    int Resolution() const;
    // The paper in tenths of a millimetre in the current orientation.
    void PaperInTenths(int& width, int& height) const;
    int ToPixels(int tenths) const;
    void ApplyPageLayout();
    void SetPageTransform();
    void FinishJob();
    void Check(bool printing) const;

    std::vector<TPrinterDescription> m_printers;
    std::vector<bool> m_system;
    int m_index = -1;
    TDeviceMode m_mode;
    // The current paper's code was found from its size (not set by a caller).
    bool m_codeFromSize = false;
    std::vector<TPaperSize> m_paperTable;
    std::string m_title;
    std::string m_outputFileName;
    std::string m_temporaryFileName;
    bool m_printing = false;
    bool m_aborted = false;
    int m_pageNumber = 0;
    std::unique_ptr<QPrinter> m_qprinter;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<TPrinterCanvas> m_canvas;
};

// The program's printer, created on first use (needs the Qt application).
TPrinter& Printer();
