// The text export: every text line of a prepared page placed on a character grid (one
// line slot per row), written with CR LF line ends, optionally with frames in ASCII or DOS
// box characters and a form feed after every page. The CSV, HTML and RTF exports build on
// its page grid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "report/QV_Class_Export.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Scales of the text-grid exports are finite numbers from 0.01 to 100.
inline constexpr double kMinExportScale = 0.01;
inline constexpr double kMaxExportScale = 100.0;
// The scale, or 1.0 for a value outside that range (no number, zero, infinite), so that
// no division by zero and no absurdly wide grid can follow.
double ExportScale(double scale);
// A scale as typed in an options dialog, either "," or "." as decimal separator; 1.0 when
// the text is no number or the number is out of range.
double ScaleFromText(const std::string& text);
// A scale as an options dialog shows it: the platform's float-to-text.
std::string ScaleToText(double scale);

// One output row of a page: its characters, and per character the frame code drawn there
// (0 for text). Frame cells hold a blank in Text.
struct TqvTextRow {
    std::string Text;
    std::string Frame;
};

// What the options dialogs of the text-grid exports share: the options in the group box
// GroupBox1, the scaling factor (the caption Label1, "X" Label2 with E1 where the export has
// a horizontal scale, "Y" Label3 with E2) below them, and under the box Button1 "OK"
// (default, modal result 1) and Button2 "Cancel" (modal result 2).
class TqvExportOptionsForm : public TForm {
public:
    QGroupBox* GroupBox1;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* E1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* E2 = nullptr;
    QPushButton* Button1;
    QPushButton* Button2;

    // Shows the scales (ScaleX only where there is E1).
    void ShowScales(double scaleX, double scaleY);
    // Reads the scales back (ScaleFromText).
    void ReadScales(double& scaleX, double& scaleY) const;

protected:
    // The window named `name` with the caption of `captionId`, the group box and buttons.
    TqvExportOptionsForm(TComponent* owner, const char* name, int captionId);

    // A check box with the text of `stringId` as the next option, indented under the
    // option before when `indented`.
    QCheckBox* AddOption(const char* name, int stringId, bool indented = false);
    // The scaling factor after the options.
    void AddScales(bool withX);
    // Lays the window out once its options are added.
    void FinishLayout();

    QVBoxLayout* m_options;
};

// The options dialog of the text export. Clicking CB3 enables CB4 exactly when CB3 is
// checked.
class TqvTXTExportForm : public TqvExportOptionsForm {
public:
    explicit TqvTXTExportForm(TComponent* owner);

    QCheckBox* CB1;
    QCheckBox* CB2;
    QCheckBox* CB3;
    QCheckBox* CB4;
    QCheckBox* CB5;

    void CB3Click();
};

// Per page Lines holds at least 201 line slots; a line's slot is Round(y / (14 / ScaleY)),
// its column Round(x / (6.5 / ScaleX)). Every page is written to Stream at its end (which
// must be set by then); nothing is written at the start or the end of the document.
class TqvTextExport : public TqvExportFilter {
public:
    // Registers the filter as "ASCII Text file (*.txt)".
    explicit TqvTextExport(TComponent* owner = nullptr);
    ~TqvTextExport() override;

    // The options dialog when ShowDialog is set (its result), else 1.
    int ShowModal() override;
    // Empties Lines and gives it 201 empty slots.
    void OnBeginPage() override;
    // Lays the page out on the grid and writes its rows.
    void OnEndPage() override;
    // Stores one text line of a text object (nothing without a view).
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;

    // Links the item into the slot's chain before the first item whose X is not smaller
    // (so of equal X the later item comes first). A slot past the list grows it; a slot
    // below 0 is slot 0.
    void InsertTextRec(std::unique_ptr<TqvTextRec> item, int slot);

    double ScaleX = 1.0;
    double ScaleY = 1.0;
    bool KillEmptyLines = true;
    bool ConvertToOEM = false;
    bool ExportFrames = false;
    bool UsePseudographic = false;
    bool PageBreaks = true;
    // The rows of the page written last.
    std::vector<TqvTextRow> PageLines;

protected:
    // For the exports built on the page grid: no "ASCII Text file" entry.
    TqvTextExport(TComponent* owner, bool registerFilter);

    // The line slot of a vertical position, and the grid column of a horizontal one at
    // `unitsPerColumn` report units a column (times 1 / ScaleX), both within bounds that
    // keep a damaged position from asking for an absurd grid.
    int SlotOf(int y) const;
    std::int64_t ColumnOf(std::int64_t x, double unitsPerColumn) const;
    // The last slot that holds an item; -1 for none.
    int LastUsedSlot() const;

private:
    // Draws the item's frame lines around row `current` (moving it when rows are added).
    void DrawFrame(const TqvTextRec& item, std::int64_t& current);
    // The page's rows as bytes: OEM conversion, frame characters, CR LF.
    std::string PageText() const;

    bool m_registered;
};
