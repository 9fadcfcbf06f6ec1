// The program's three report templates as the readable descriptions in resources/reports
// say them, and the making of each into the form property that a report component reads
// (ReportForm: the engine's own template stream, written by the engine). The build runs
// the generator over the descriptions; the program carries what it wrote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Geometry.h"
#include "report/QV_Class.h"

struct TTemplatePage {
    int PaperSize = 0;
    // Tenths of a millimetre.
    int Width = 0;
    int Height = 0;
    std::uint8_t Orientation = kPortrait;
    // Report units.
    TRect Margins;
    bool UseMargins = true;
    int ColCount = 0;
    int ColGap = 0;
};

struct TTemplateBand {
    std::string Name;
    TqvBandType Type = btNone;
    int Top = 0;
    int Height = 0;
    // The record source or group condition.
    std::string Data;
};

struct TTemplateMemo {
    std::string Name;
    std::string Band;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // Windows-1251.
    std::string Text;
    int FontSize = 10;
    bool Bold = false;
    // 0 left, 1 right, 2 centre.
    int Alignment = 0;
    // A line on every side, or none.
    bool Framed = false;
    // The number format word (else the text one).
    bool Number = false;
};

struct TTemplateDescription {
    // The report component's name.
    std::string Report;
    // The printer selected when the template was saved.
    std::string Printer;
    TTemplatePage Page;
    std::vector<TTemplateBand> Bands;
    std::vector<TTemplateMemo> Memos;
};

// The Format words of the templates' values: numbers with thousands separators and 2
// decimals after ",", and text.
inline constexpr std::int32_t kNumberFormat = 0x0103022C;
inline constexpr std::int32_t kTextFormat = 0x0000022C;
// The flags of every band (OnFirstPage, OnLastPage) and of every text object (stretched,
// word wrap).
inline constexpr std::uint16_t kTemplateBandFlags = 48;
inline constexpr std::uint16_t kTemplateMemoFlags = 3;

// Reads a description (UTF-8): "report <name>", "printer <name>", and the page, band and
// object tables whose rows are "| cell | cell | ... |". Raises Exception naming the line of
// anything it cannot read.
TTemplateDescription ParseTemplateDescription(std::string_view text);

// Gives the report one page with the description's bands and text objects, everything not
// described at the objects' defaults (a band's left is 0, its width the page's).
void MakeTemplate(const TTemplateDescription& description, TqvReport& report);

// The form property of a report holding the described template: the engine's template
// stream written by a report component with StoreInDFM, while the engine printer has the
// description's printer selected (a stand-in of that name is installed in the program's
// printer for this; afterwards the engine printer is bound to the system's printers again).
// Needs the engine started.
std::string MakeReportForm(const TTemplateDescription& description);
