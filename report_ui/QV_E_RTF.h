// The RTF export: each line slot of a page becomes a paragraph with a tab stop per text,
// or a table row with a cell per text, with every text's font, size, style and colour;
// pictures can be embedded as positioned frames.
#pragma once

#include <array>
#include <cstdint>

#include "report_ui/QV_E_RTF_Doc.h"
#include "report_ui/QV_E_TXT.h"

// The options dialog of the RTF export.
class TqvRTFExportForm : public TqvExportOptionsForm {
public:
    explicit TqvRTFExportForm(TComponent* owner);

    QCheckBox* CB1;
    QCheckBox* CB2;
    QCheckBox* CB3;
    QCheckBox* CB5;
};

// A horizontal position x becomes Round(x / (1.3 / ScaleX) x 20) twips (20 a report unit
// at ScaleX 1.3), but never more than the report unit's real size (kRtfTwipsPerUnit) and
// never beyond the paper: the document has the first page's paper and no side margins, so
// every row of a page stays one line. The head goes to Stream at the start; the font and
// colour tables and the body at the end.
class TqvRTFExport : public TqvTextExport, public TqvRtfDocument {
public:
    // Registers the filter as "Rich Text file (*.rtf)".
    explicit TqvRTFExport(TComponent* owner = nullptr);
    ~TqvRTFExport() override;

    // The options dialog when ShowDialog is set (its result), else 1.
    int ShowModal() override;
    void OnBeginDoc() override;
    // With ExportBitmaps, collects a picture object whose picture is not empty.
    void OnData(int x, int y, TqvView* view) override;
    // The page break, the pictures and the rows go to the body.
    void OnEndPage() override;
    void OnEndDoc() override;
    void OnAbortDoc() noexcept override;

    bool ExportBitmaps = false;
    bool ConvertToTable = false;

private:
    // Twips of a horizontal position.
    std::int64_t Twips(std::int64_t x) const;
    // The line of one slot, or nothing for an empty slot with KillEmptyLines.
    void AppendRow(const TqvTextRec* first);
    // The table row of a slot: a cell over each text's object, at its alignment, and empty
    // cells between; a blank paragraph of a twip before it when the row before had other
    // cells (readers lay a run of rows out on the first row's cells).
    void AppendTableRow(const TqvTextRec* first);
    // Empties the row's words and texts and begins the words with `head`.
    void BeginRowBuffers(std::string_view head);
    // The width in twips a cell needs for the item's text.
    std::int64_t TextWidth(const TqvTextRec& item);
    // The font words of an item: all of them, or those that differ from the item before.
    void PutFormat(TByteBuffer& out, const TqvTextRec& item, const TqvTextRec* previous);

    // Writes Twips(x) (up to 20 bytes).
    void PutTwips(TByteBuffer& out, std::int64_t x);

    // 1.3 / ScaleX for the page being written.
    double m_unitsPerTwentyTwips = 1.0;
    // The paper's width.
    std::int64_t m_paperTwips = 0;
    // The cells of the table row written last (table mode), empty after anything else.
    std::string m_previousPara;
    // Table mode's cells measure their texts.
    TqvRtfTextMeasure m_measure;
    TFont m_font;
    std::vector<std::string> m_textLine{1};
    // The twips of the positions met lately, as text: the texts of a report column share
    // their position on every row.
    struct TTwipsText {
        std::int64_t X = 0;
        char Digits[20] = {};
        std::uint8_t Length = 0;
        bool Known = false;
    };
    std::array<TTwipsText, 64> m_twips{};
    // The tab stops or cell edges, and the texts, of the row being made.
    TByteBuffer m_para;
    TByteBuffer m_content;
};
