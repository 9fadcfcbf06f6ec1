// The HTML export: one document holding a single table, every line slot of every page a
// table row and every text a cell with its colour, size and style; pictures can be written
// beside the document as image files referenced from cells.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SpoolFile.h"

#include "report_ui/QV_E_TXT.h"

class TStagedFiles;

// The options dialog of the HTML export: only the vertical scale (E2).
class TqvHTMExportForm : public TqvExportOptionsForm {
public:
    explicit TqvHTMExportForm(TComponent* owner);

    QCheckBox* CB1;
    QCheckBox* CB2;
};

// A picture of the page being exported: its place and size in report units and its image
// file's bytes (a JPEG image stays JPEG, any other graphic is a 24-bit BMP file).
struct TqvHTMPicture {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    bool Jpeg = false;
    std::string Bytes;
};

// A cell of a row being written: its first column and the column after its last, what its
// style attribute says (frame bits, alignment from bit 4) and what stands in it.
struct TqvHTMCell {
    int First = 0;
    int End = 0;
    int Style = 0;
    std::string Content;
};

// Text is written as the document's Windows-1251 bytes, with "&", "<", ">" and '"' as
// entities. Image files are named "htm" + a number + ".bmp" or ".jpg" in the folder of
// FileName; a name that is taken is skipped, so no file is ever replaced. The images wait
// without a name (TStagedFiles) and take their names at the end of the document, so that an
// export killed before leaves none of them.
//
// The table's columns are the left and right edges of all the document's objects, so that
// every text stands in the columns its object covers on the page, under the texts above
// it: a row gives the room before a text to an empty cell, a cell spans its object's
// columns (up to the next text of its row), texts that start in one column share a cell,
// a right or centred text keeps its alignment and a framed object its frame lines. The rows
// wait in a spool (a temporary file) until the last page has given its edges; the table's
// columns and rows are written at the end of the document.
class TqvHTMExport : public TqvTextExport {
public:
    // Registers the filter as "HTML file (*.htm)".
    explicit TqvHTMExport(TComponent* owner = nullptr);
    ~TqvHTMExport() override;

    // The options dialog when ShowDialog is set (its result), else 1.
    int ShowModal() override;
    // Writes the head; the picture numbers start at 0.
    void OnBeginDoc() override;
    // With ExportPictures, collects a picture object whose picture is not empty.
    void OnData(int x, int y, TqvView* view) override;
    // Keeps the page's images (see above) and spools its rows. A failure to keep an image
    // drops the images of this export and raises EFCreateError.
    void OnEndPage() override;
    // Writes the columns, every row and the tail, then gives the images their names. A name
    // taken meanwhile, or any failure to write an image, removes the images of this export
    // and raises EFCreateError naming the image.
    void OnEndDoc() override;
    // Removes the image files this export wrote (also those of a document written whole, whose
    // own file then failed) and the spooled rows.
    void OnAbortDoc() noexcept override;

    bool ExportPictures = false;
    // The current page's pictures.
    std::vector<TqvHTMPicture> Pictures;
    // The number after the last image file's "htm"; 0 at the start of an export.
    int PictureCount = 0;

private:
    void WritePictures();
    // The kept images written under their names.
    void NameImages();
    // The row of one slot, or nothing for an empty slot with KillEmptyLines, into the spool.
    void SpoolRow(const TqvTextRec* first);
    // The row's cells, from left to right, at the end of m_page.
    void WriteRow(const std::vector<TqvHTMCell>& cells);
    static int ColumnOf(const std::vector<int>& edges, int edge);
    static void PutCellStart(TByteBuffer& out, int columns, int styleKey);

    // The items of the slot being spooled, in the order of their objects.
    std::vector<const TqvTextRec*> m_items;
    // The images of the export under way not yet named, and those written under their names.
    std::unique_ptr<TStagedFiles> m_images;
    std::vector<std::filesystem::path> m_writtenImages;
    void AddEdge(int edge);
    void SortEdges();
    void ForgetEdges();

    // The rows of the pages so far, and the edges of their objects: sorted and without
    // repeats up to m_sortedEdges, as they came after it.
    std::unique_ptr<TSpoolFile> m_rows;
    std::vector<int> m_edges;
    std::size_t m_sortedEdges = 0;
    // Edges met lately, by their value (none: the smallest number, which no edge is).
    std::array<long long, 16> m_recentEdges{};
};
