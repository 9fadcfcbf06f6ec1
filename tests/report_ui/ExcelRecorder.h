// A stand-in for the spreadsheet program that writes down every call it receives, one
// line per call ("Range A1:B2", "Font.Size 10", "Merge"), with the last values assigned.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report_ui/qvOLEExl_Excel.h"

struct ExcelCalls {
    std::vector<std::string> Lines;
    // The values of every SetValues in turn, row by row, cells joined by "|".
    std::vector<std::string> Values;
    // Called with each line once it is written down.
    std::function<void(const std::string& line)> OnCall;

    // The lines that start with `prefix`, in order.
    std::vector<std::string> Starting(const std::string& prefix) const;
    // The lines from the first one equal to `from` on, up to but without `to`.
    std::vector<std::string> Between(const std::string& from, const std::string& to) const;
    // Each line that starts with `prefix`, after the cells of the range it acts on:
    // "A1:C1 HorizontalAlignment -4152".
    std::vector<std::string> Applied(const std::string& prefix) const;
};

class ExcelRecorder : public TqvExcelSink {
public:
    explicit ExcelRecorder(ExcelCalls& calls) : m_calls(calls) {}

    // A factory whose sinks write into `calls`.
    static TqvExcelSinkFactory Factory(ExcelCalls& calls);

    void Start() override { Write("Start"); }
    void SetWrapText(bool wrap) override;
    void SetVisible(bool visible) override;
    void SetRange(const std::string& first, const std::string& last) override;
    void Select() override { Write("Select"); }
    void SetColumnWidth(int column, double width) override;
    void SetRowHeight(int row, double height) override;
    void SetPageBreak(int row) override;
    void SetPageSetup(int orientation, double left, double right, double top,
                      double bottom) override;
    void SetPaperSize(int paperSize) override;
    void SetFitToPagesWide(int pages) override;
    void Merge() override { Write("Merge"); }
    void SetFontName(const std::string& name) override { Write("Font.Name " + name); }
    void SetFontSize(int size) override;
    void SetFontColor(int color) override;
    void SetFontStyle(bool bold, bool italic, bool underline) override;
    void SetHorizontalAlignment(int alignment) override;
    void SetVerticalAlignment(int alignment) override;
    void SetOrientation(int degrees) override;
    void SetBorder(int edge) override;
    void SetFillColor(int color) override;
    void SetNumberFormat(const std::string& format) override { Write("NumberFormat " + format); }
    void SetValues(const TqvValueArray& values) override;
    void PastePicture(const std::string& png) override;
    void SetPictureSize(int index, double width, double height) override;
    void CompleteRows(int lastRow) override;
    void SaveAs(const std::string& fileName) override { Write("SaveAs " + fileName); }
    void Quit() override { Write("Quit"); }

private:
    void Write(const std::string& line);

    ExcelCalls& m_calls;
};

// A number as the recorder writes it: up to four decimals, no trailing zeros ("15.3846").
std::string Num(double value);
