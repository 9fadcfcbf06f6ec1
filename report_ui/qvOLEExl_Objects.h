// The spreadsheet export's collected objects: of each object of the selected pages what the
// sheet needs of it, kept page by page in a spool, so that a report of any size is collected
// in little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/SpoolFile.h"
#include "platform/gui/Graphics.h"

// A text object, or another object drawn into a picture. Places are report units on the
// stacked pages.
struct TqvSheetObject {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Picture = false;
    // The length of the text object's text (its lines joined by CR LF): objects of one place
    // are placed in the order of it.
    std::size_t TextLength = 0;
    // The cell's text (its lines as CleanCellText leaves them), or the picture's PNG bytes.
    std::string Text;
    std::string FontName;
    int FontSize = 10;
    // TFontStyles bits.
    std::uint8_t FontStyle = 0;
    TColor FontColor = 0;
    int Alignment = 0;
    int FrameTyp = 0;
    TColor FillColor = clNone;
};

// The objects in pages, each page with its end (the lowest bottom edge so far when it
// ended). The pages go to a spool (a temporary file) as they end; reading gives them back
// in order.
class TqvSheetObjects {
public:
    // Forgets every object.
    void Clear();
    // Adds an object to the page being collected.
    void Add(TqvSheetObject object);
    // Ends the page being collected (nothing for a page without objects). Raises when the
    // spool cannot be written.
    void EndPage(int pageEnd);
    // The objects added.
    std::size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }

    // Ends the page being collected and starts reading at the first page.
    void Rewind(int pageEnd);
    // Frees the spool once it was read; Count stays.
    void Free() { m_spool.reset(); }
    // The next page's objects (in the order they were added) and end; false after the last.
    bool NextPage(std::vector<TqvSheetObject>& objects, int& pageEnd);

private:
    std::unique_ptr<TSpoolFile> m_spool;
    std::vector<TqvSheetObject> m_page;
    std::size_t m_count = 0;
};
