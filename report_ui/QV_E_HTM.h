// The HTML export: one document holding a single table, every line slot of every page a
// table row and every text a cell with its colour, size and style; pictures can be written
// beside the document as image files referenced from cells.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report_ui/QV_E_TXT.h"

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

// Text is written as the document's Windows-1251 bytes, with "&", "<", ">" and '"' as
// entities. Image files are named "htm" + a number + ".bmp" or ".jpg" in the folder of
// FileName; a name that is taken is skipped, so no file is ever replaced.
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
    // Writes the page's image files (see above), then its rows. A failure to write an
    // image removes the images of this export and raises EFCreateError.
    void OnEndPage() override;
    // Writes the tail; the images written are the document's from now on.
    void OnEndDoc() override;
    // Removes the image files this export wrote.
    void OnAbortDoc() noexcept override;

    bool ExportPictures = false;
    // The current page's pictures.
    std::vector<TqvHTMPicture> Pictures;
    // The number after the last image file's "htm"; 0 at the start of an export.
    int PictureCount = 0;

private:
    void WritePictures();
    // The row of one slot, or nothing for an empty slot with KillEmptyLines.
    void AppendRow(const TqvTextRec* first);

    // Image files written by the export under way.
    std::vector<std::filesystem::path> m_writtenImages;
};
