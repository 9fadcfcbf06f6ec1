// A report shaped like the rules report of the main window (page header, group header,
// master data of three columns, group footer and master footer with totals) over an
// in-memory data set, built on the virtual printer, for the benchmarks of the report engine
// and of what uses its prepared pages.
#pragma once

#include "platform/gui/Forms.h"
#include "report/QV_Class.h"

class TCanvas;
class TqvEMFPages;
struct TRect;

// Paints prepared page `index` into `rect` of `canvas` as the preview paints a page in view,
// then lets it go out of view, which releases the objects the paint loaded.
void PaintPreparedPage(TqvEMFPages& pages, int index, TCanvas& canvas, const TRect& rect);

class RulesReport {
public:
    // `rows` records of twelve to a rule.
    explicit RulesReport(int rows);

    // As a preparation does: the template saved, built, and read back. The seconds the build
    // took; a failed build ends the program.
    double Build();

    TForm form{nullptr};
    TqvReport* report;
};
