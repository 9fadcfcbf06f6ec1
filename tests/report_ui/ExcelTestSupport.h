// Feeding the spreadsheet export as an export does: text objects made for a test, and
// pages replayed into a filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/QV_Class_Views.h"

class TqvExportFilter;

using ExcelPage = std::vector<std::unique_ptr<TqvView>>;

// A text object with all four frame lines unless told otherwise.
std::unique_ptr<TqvMemoView> MakeMemo(int x, int y, int width, int height, const std::string& text,
                                      int alignment = 0, int frame = 15);

// OnBeginDoc, per page OnBeginPage, OnData per object in order and OnEndPage, OnEndDoc,
// then FinishExport with the name.
void ReplayAndFinish(TqvExportFilter& filter, const std::vector<ExcelPage>& pages,
                     const std::string& fileName);
