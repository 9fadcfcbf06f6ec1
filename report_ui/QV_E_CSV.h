// The CSV export: each line slot of a page becomes one row, and the horizontal position of
// a text's object its field number, so that texts standing one under another share a column.
#pragma once

#include "report_ui/QV_E_TXT.h"

// The options dialog of the CSV export.
class TqvCSVExportForm : public TqvExportOptionsForm {
public:
    explicit TqvCSVExportForm(TComponent* owner);

    QCheckBox* CB1;
    QCheckBox* CB2;
    // "&CSV delimiter", whose focus control is E3.
    QLabel* Label4;
    QLineEdit* E3;
};

// One field is 64 / ScaleX report units wide, and a text's field is the one of its object's
// left edge, whatever its alignment, so that figures stand under their headings; the texts
// of one field are joined. A field
// that a spreadsheet would take for a formula (first "=", "+", "-", "@", a tab or CR, but
// not a negative figure such as "-1 234,50") starts with an apostrophe, which marks it as
// text. A field holding the delimiter, a double quote, CR or LF is written between double
// quotes with its inner quotes doubled. The rows of all pages follow each other with
// nothing between pages.
class TqvCSVExport : public TqvTextExport {
public:
    // Registers the filter as "CSV File (*.csv)".
    explicit TqvCSVExport(TComponent* owner = nullptr);
    ~TqvCSVExport() override;

    // The options dialog when ShowDialog is set (its result), else 1. A delimiter typed as
    // a double quote, CR or LF would break the quoting: the old one stays.
    int ShowModal() override;
    void OnEndPage() override;

    char Delimiter = ';';

private:
    // The field being joined and the items of the row (kept for their room).
    std::string m_field;
    std::vector<const TqvTextRec*> m_items;
};
