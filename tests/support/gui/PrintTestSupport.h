// Printing in tests: printers described by the tests (no system printer needed), and PDF
// files read back with poppler's tools (pdfinfo, pdftotext, pdftoppm).
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Printers.h"

// A printer at `resolution` pixels per inch offering A4, A5 and a paper "Odd" of
// 1234 x 2345, the bins 7 "Auto" and 4 "Manual", and A4 (as a size) by default.
TPrinterDescription TestPrinterDescription(const std::string& name, int resolution = 1200);

// Runs a tool and gives its standard output; a tool that fails or hangs fails the test.
QString RunTool(const QString& program, const QStringList& arguments);
// Page sizes in points as pdfinfo reports them, rounded.
std::vector<std::pair<int, int>> PdfPageSizes(const std::string& file);
// A field of pdfinfo's report ("Title", "Pages", ...), trimmed.
std::string PdfField(const std::string& file, const QString& field);
// The PDF's pages as pdftotext lays them out (-layout), one text per page.
std::vector<std::string> PdfPageTexts(const std::string& pdf);
