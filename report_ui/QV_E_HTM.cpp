/*
 * Writes the report as one HTML table whose columns come from the left and right edges of all its
 * objects. Those edges are known only after the last page, so OnEndPage spools each row with its
 * raw edges, and OnEndDoc sorts the edges into columns and turns the spooled rows into cells.
 * Pictures gathered by OnData become staged files and records among the texts at the end of their
 * page, and get their file names only once the table is written. OnBeginDoc must come first, as it
 * creates the spool, and OnAbortDoc drops whatever a failed export has left. The buffer m_page is
 * shared by the spooling and the final writing, which never overlap.
 */
#include "report_ui/QV_E_HTM.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/StagedFiles.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Jpeg.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 54830;
constexpr int kStrKillEmptyLines = 54801;
constexpr int kStrExportPictures = 54821;
constexpr int kStrDescription = 55220;
// The rows are handed to the stream in pieces of about this many bytes.
constexpr std::size_t kWriteSize = 1 << 16;

// Linux browsers do not assume Windows-1251: the document says what it is written in.
// Frames of neighbouring cells share their line, and a cell holds one line of the report,
// as the page shows it.
constexpr char kHead[] = "<HTML>\r\n"
                         "<Head><Meta http-equiv=\"Content-Type\" "
                         "content=\"text/html; charset=windows-1251\"></Head>\r\n"
                         "<Body bgColor=\"#FFFFFF\">\r\n"
                         "<Table style=\"border-collapse:collapse;white-space:nowrap\">\r\n";
constexpr char kTail[] = "</Table>\r\n</Body>\r\n</HTML>\r\n";

// The HTML size (1 to 7) of a point size; 10 to 13 points are the default size, 0.
int HtmlSize(int points) {
    // The default range is tested first, so the later tests need only an upper bound: 9 gives 2
    // and 14 gives 4. The result 0 makes PutTextContent leave the Size attribute out.
    if (points >= 10 && points <= 13) {
        return 0;
    }
    if (points < 8) {
        return 1;
    }
    if (points < 10) {
        return 2;
    }
    if (points < 18) {
        return 4;
    }
    if (points < 24) {
        return 5;
    }
    if (points < 36) {
        return 6;
    }
    return 7;
}

// Writes the low byte of `value` as two digits; the caller makes the room.
void PutHex2(TByteBuffer& out, int value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out.Put(kDigits[(value >> 4) & 0xF]);
    out.Put(kDigits[value & 0xF]);
}

// "&", "<", ">" and '"' as entities.
TByteForms MakeHtmlForms() {
    TByteForms forms = PlainByteForms();
    // The number after the bytes is the entity's length and must match them.
    forms['&'] = {{'&', 'a', 'm', 'p', ';'}, 5};
    forms['<'] = {{'&', 'l', 't', ';'}, 4};
    forms['>'] = {{'&', 'g', 't', ';'}, 4};
    forms['"'] = {{'&', 'q', 'u', 'o', 't', ';'}, 6};
    return forms;
}

// The text with its mark-up characters as entities, into room made by EscapedRoom.
void PutEscaped(TByteBuffer& out, std::string_view text) {
    static const TByteForms kHtmlForms = MakeHtmlForms();
    out.PutForms(kHtmlForms, text);
}

std::size_t EscapedRoom(std::string_view text) {
    // Eight bytes for each character cover the longest entity, the six of a double quote.
    return 8 * text.size();
}

// What a cell's style attribute says: the frame lines of its object (1 right, 2 bottom,
// 4 left, 8 top) in bits 0-3, and its text's alignment in its columns from bit 4.
int StyleKey(const TqvTextRec& item) {
    // A negative FrameTyp, such as a picture's -1, counts as no frame; without the test its low
    // bits would read as all four sides.
    return (item.FrameTyp > 0 ? item.FrameTyp & 15 : 0) | (item.Alignment & kAlignHorizontal) << 4;
}

// The style attribute of each key (empty for a key of neither frame nor alignment).
std::array<std::string, 64> MakeStyles() {
    std::array<std::string, 64> styles;
    for (int key = 0; key < 64; ++key) {
        std::string& style = styles[static_cast<std::size_t>(key)];
        // The first part opens the attribute and later ones follow a semicolon; the closing quote
        // is added once, at the end. Frame bits 3 give border-right, then border-bottom.
        auto add = [&](std::string_view part) {
            style += style.empty() ? " style=\"" : ";";
            style += part;
        };
        const int alignment = key >> 4;
        if (alignment == kAlignRight) {
            add("text-align:right");
        } else if (alignment == kAlignCenter) {
            add("text-align:center");
        }
        if ((key & 15) == 15) {
            add("border:1px solid #000");
        } else {
            static constexpr std::pair<int, std::string_view> kSides[] = {
                {8, "border-top:1px solid #000"},
                {1, "border-right:1px solid #000"},
                {2, "border-bottom:1px solid #000"},
                {4, "border-left:1px solid #000"}};
            for (const auto& [bit, side] : kSides) {
                if ((key & bit) != 0) {
                    add(side);
                }
            }
        }
        if (!style.empty()) {
            style += '"';
        }
    }
    return styles;
}

// What stands in a text cell: the font tag, the style tags and the escaped text.
void PutTextContent(TByteBuffer& out, const TqvTextRec& item) {
    // White shows in the browser's default colour; system colours are the palette's.
    TColor color = item.FontColor == clNone ? 0 : ColorToRGB(item.FontColor) & 0xFFFFFF;
    // From here on 0 means that no Color attribute is written, which serves both black and white.
    if (color == clWhite) {
        color = 0;
    }
    const int size = HtmlSize(item.FontSize);
    // The tags before the text take 38 bytes at the longest, so 64 leaves room to spare.
    out.Room(64 + EscapedRoom(item.Text));
    if (color != 0 || size != 0) {
        out.Put("<Font ");
        if (color != 0) {
            out.Put("Color=\"#");
            // A TColor holds red in its lowest byte while HTML wants red first, so the bytes go
            // out from the lowest up: 0x0000FF becomes FF0000.
            PutHex2(out, color & 0xFF);
            PutHex2(out, (color >> 8) & 0xFF);
            PutHex2(out, (color >> 16) & 0xFF);
            out.Put('"');
        }
        if (size != 0) {
            out.Put(" Size=");
            out.PutInt(size);
        }
        out.Put('>');
    }
    if ((item.FontStyle & 1) != 0) {
        out.Put("<i>");
    }
    if ((item.FontStyle & 2) != 0) {
        out.Put("<b>");
    }
    if ((item.FontStyle & 4) != 0) {
        out.Put("<u>");
    }
    PutEscaped(out, item.Text);
}

void PutPictureContent(TByteBuffer& out, const TqvTextRec& item) {
    out.Room(96 + EscapedRoom(item.Text));
    out.Put("<img src=\"");
    PutEscaped(out, item.Text);
    out.Put("\" width=\"");
    // For a picture's record Right and Bottom hold its width and height, as WritePictures sets
    // them, not the far edges.
    out.PutInt(item.DrawRect.Right);
    out.Put("\" height=\"");
    out.PutInt(item.DrawRect.Bottom);
    out.Put("\">");
}

} // namespace

TqvHTMExportForm::TqvHTMExportForm(TComponent* owner)
    : TqvExportOptionsForm(owner, "qvHTMExportForm", kStrCaption) {
    CB1 = AddOption("CB1", kStrKillEmptyLines);
    CB2 = AddOption("CB2", kStrExportPictures);
    AddScales(false);
    FinishLayout();
}

TqvHTMExport::TqvHTMExport(TComponent* owner) : TqvTextExport(owner, false) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription) + " (*.htm)", "*.htm");
    ForgetEdges();
}

TqvHTMExport::~TqvHTMExport() {
    UnregisterExportFilter(this);
}

int TqvHTMExport::ShowModal() {
    if (!ShowDialog) {
        return mrOk;
    }
    TqvHTMExportForm form(nullptr);
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ExportPictures);
    form.ShowScales(ScaleX, ScaleY);
    const int result = form.ShowModal();
    form.ReadScales(ScaleX, ScaleY);
    KillEmptyLines = form.CB1->isChecked();
    ExportPictures = form.CB2->isChecked();
    return result;
}

void TqvHTMExport::OnBeginDoc() {
    Pictures.clear();
    // Images finished by an earlier export are forgotten, not deleted, so that aborting this one
    // leaves them in place.
    m_writtenImages.clear();
    m_images.reset();
    ForgetEdges();
    // Rows go to a spool file because no cell can be given its column before every page's edges
    // are in.
    m_rows = std::make_unique<TSpoolFile>();
    WriteToStream(kHead);
    PictureCount = 0;
}

void TqvHTMExport::OnData(int x, int y, TqvView* view) {
    auto* picture = dynamic_cast<TqvPictureView*>(view);
    if (!ExportPictures || picture == nullptr) {
        return;
    }
    const TGraphic* graphic = picture->Picture.Graphic();
    if (graphic == nullptr || graphic->Empty()) {
        return;
    }
    TqvHTMPicture item{x, y, picture->Width, picture->Height, false, {}};
    std::vector<std::uint8_t> bytes;
    // A JPEG stays a JPEG; other graphics are turned into 24-bit bitmaps, and the flag later picks
    // the file extension.
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(graphic)) {
        TMemoryStream stream;
        jpeg->SaveToStream(stream);
        item.Jpeg = true;
        item.Bytes.assign(reinterpret_cast<const char*>(stream.Memory()),
                          static_cast<std::size_t>(stream.Size()));
    } else {
        bytes = GraphicToBmp24(*graphic);
        item.Bytes.assign(bytes.begin(), bytes.end());
    }
    Pictures.push_back(std::move(item));
}

void TqvHTMExport::WritePictures() {
    const std::filesystem::path folder =
        std::filesystem::path(AnsiToFileName(FileName)).parent_path();
    for (const TqvHTMPicture& picture : Pictures) {
        const char* extension = picture.Jpeg ? ".jpg" : ".bmp";
        std::string name;
        std::filesystem::path path;
        // Numbers whose file exists (an earlier export's, say) are skipped.
        for (;; ++PictureCount) {
            // The name is kept without its folder for the image's src, so the link is relative to
            // the document's own folder.
            name = "htm" + IntToStr(PictureCount) + extension;
            path = folder / name;
            std::error_code error;
            // When the check itself fails, exists returns false, so the loop ends here instead of
            // running on.
            if (!std::filesystem::exists(path, error)) {
                break;
            }
        }
        // The image waits without a name until the document is complete.
        if (!m_images) {
            m_images = std::make_unique<TStagedFiles>(AnsiToFileName(FileName));
        }
        if (const int code = m_images->Add(path.string(), picture.Bytes); code != 0) {
            throw EFCreateError(FileErrorText("Cannot create file", path, code), code);
        }
        std::unique_ptr<TqvTextRec> item = NewTextRec();
        item->X = picture.X;
        item->Text = name;
        item->DrawRect = {picture.X, picture.Y, picture.Width, picture.Height};
        // This value marks the record as a picture: SpoolRow then writes an image tag where a text
        // would stand.
        item->FrameTyp = -1;
        InsertTextRec(std::move(item), SlotOf(picture.Y));
        // A staged image is not yet on disk under its name, so the exists test cannot see it;
        // stepping on keeps the next picture from taking the same number.
        ++PictureCount;
    }
}

void TqvHTMExport::NameImages() {
    if (!m_images || m_images->Names().empty()) {
        return;
    }
    // The images share one folder, listed once for all of them.
    TStaleTempNames stale(FolderOf(m_images->Names().front()));
    for (const std::string& image : m_images->Names()) {
        int code = 0;
        // A raised EOSError and a returned code end in the same variable, so both kinds of failure
        // are reported by the one throw below.
        try {
            TPendingFile file(image, stale);
            code = m_images->CopyTo(image, file.Descriptor());
            if (code == 0) {
                code = file.Create();
            }
        } catch (const EOSError& e) {
            code = e.ErrorCode();
        }
        if (code != 0) {
            throw EFCreateError(FileErrorText("Cannot create file", image, code), code);
        }
        // Noted only once the file has been created, so an abort removes just the images this
        // export made.
        m_writtenImages.emplace_back(image);
    }
    m_images.reset();
}

void TqvHTMExport::OnEndPage() {
    // Pictures go before LastUsedSlot is asked, because their records are inserted into the line
    // slots too and may lie below the last text.
    if (ExportPictures) {
        try {
            WritePictures();
        } catch (...) {
            // OnAbortDoc does not touch Pictures, so they are dropped here.
            Pictures.clear();
            OnAbortDoc();
            throw;
        }
    }
    Pictures.clear();
    const int last = LastUsedSlot();
    for (int slot = 0; slot <= last; ++slot) {
        SpoolRow(Lines[static_cast<std::size_t>(slot)].get());
    }
}

void TqvHTMExport::SpoolRow(const TqvTextRec* first) {
    // With KillEmptyLines off, an empty slot is spooled as a count of 0 and becomes a table row
    // without cells.
    if (KillEmptyLines && first == nullptr) {
        return;
    }
    // In the order of their cells.
    ItemsByObject(first, m_items);
    // A spooled row is its item count, then style key, left edge, right edge and content for each
    // item. OnEndDoc reads the values back in this order, so the two must change together.
    m_rows->WriteInt(static_cast<int>(m_items.size()));
    for (const TqvTextRec* item : m_items) {
        const auto [left, right] = ObjectEdges(*item);
        AddEdge(left);
        AddEdge(right);
        m_page.Clear();
        if (item->FrameTyp == -1) {
            PutPictureContent(m_page, *item);
            m_rows->WriteInt(0);
        } else {
            PutTextContent(m_page, *item);
            m_rows->WriteInt(StyleKey(*item));
        }
        m_rows->WriteInt(left);
        m_rows->WriteInt(right);
        m_rows->WriteText(m_page.View());
    }
}

void TqvHTMExport::AddEdge(int edge) {
    // The edges of a report's columns repeat on every row: those met lately are passed
    // over, and the list is kept short by sorting out the repeated ones now and then.
    long long& recent = m_recentEdges[static_cast<unsigned>(edge) % m_recentEdges.size()];
    // Two edges that fall into one slot push each other out and are then listed again; that costs
    // only space, since SortEdges removes the duplicates.
    if (recent == edge) {
        return;
    }
    recent = edge;
    m_edges.push_back(edge);
    // The limit grows with the number of distinct edges: the first sort comes at 64 entries, and
    // after one that leaves 100 the next comes at 264. Sorting thus stays rare even in a long
    // report.
    if (m_edges.size() >= m_sortedEdges * 2 + 64) {
        SortEdges();
    }
}

void TqvHTMExport::ForgetEdges() {
    m_edges.clear();
    m_sortedEdges = 0;
    // The marker lies below the range of int, so no edge can equal it; a marker of 0 would make
    // AddEdge pass over a real edge at 0.
    m_recentEdges.fill(std::numeric_limits<long long>::min());
}

void TqvHTMExport::SortEdges() {
    std::sort(m_edges.begin(), m_edges.end());
    m_edges.erase(std::unique(m_edges.begin(), m_edges.end()), m_edges.end());
    m_sortedEdges = m_edges.size();
}

void TqvHTMExport::OnEndDoc() {
    // The last edges added may still be unsorted or repeated, and ColumnOf searches by halving, so
    // the list must be in order before any row is read.
    SortEdges();
    const std::vector<int>& edges = m_edges;
    TByteBuffer& out = m_page;
    out.Clear();
    if (edges.size() > 1) {
        out.Room(16);
        out.Put("<Colgroup>");
        // Neighbouring edges bound one column, so n edges give n - 1 of them: 0, 50 and 120 give
        // widths of 50 and 70.
        for (std::size_t i = 1; i < edges.size(); ++i) {
            out.Room(40);
            out.Put("<Col width=\"");
            // Widened before subtracting, so that edges far apart cannot overflow an int.
            out.PutInt(static_cast<std::int64_t>(edges[i]) - edges[i - 1]);
            out.Put("\">");
        }
        out.Room(16);
        out.Put("</Colgroup>\r\n");
    }
    std::vector<TqvHTMCell> cells;
    std::int32_t count = 0;
    if (m_rows) {
        m_rows->Rewind();
    }
    // The failed read of a count marks the end of the spool, as the rows carry no total.
    while (m_rows && m_rows->Read(&count, sizeof count)) {
        cells.resize(static_cast<std::size_t>(std::max(count, 0)));
        for (TqvHTMCell& cell : cells) {
            // The mask keeps the key inside the table of 64 styles that PutCellStart indexes.
            cell.Style = m_rows->ReadInt() & 63;
            const int left = m_rows->ReadInt();
            const int right = m_rows->ReadInt();
            // With edges 10, 60 and 200, an object from 10 to 200 has First 0 and End 2, so its
            // cell spans two columns.
            cell.First = ColumnOf(edges, left);
            cell.End = ColumnOf(edges, right);
            m_rows->ReadText(cell.Content);
        }
        // The row is appended to m_page, the buffer `out` stands for, so the size test below sees
        // it.
        WriteRow(cells);
        if (out.Size() >= kWriteSize) {
            WriteToStream(out.View());
            out.Clear();
        }
    }
    WriteToStream(out.View());
    m_rows.reset();
    ForgetEdges();
    WriteToStream(kTail);
    Pictures.clear();
    // The images get their names after the whole table is written and before the base class ends
    // the document; if one fails, OnAbortDoc removes those already named.
    try {
        NameImages();
    } catch (...) {
        OnAbortDoc();
        throw;
    }
    TqvTextExport::OnEndDoc();
}

int TqvHTMExport::ColumnOf(const std::vector<int>& edges, int edge) {
    // The position found is exact, not merely the nearest, because SpoolRow passes both edges of
    // every item to AddEdge.
    return static_cast<int>(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin());
}

void TqvHTMExport::WriteRow(const std::vector<TqvHTMCell>& cells) {
    // Cells from left to right, as spooled; texts that start in one column share its cell,
    // and a cell ends where the next one starts.
    TByteBuffer& out = m_page;
    out.Room(8);
    out.Put("<tr>");
    // The first column that the cells written so far have not filled.
    int column = 0;
    for (std::size_t i = 0; i < cells.size();) {
        const TqvHTMCell& cell = cells[i];
        std::size_t next = i + 1;
        int end = cell.End;
        while (next < cells.size() && cells[next].First == cell.First) {
            end = std::max(end, cells[next].End);
            ++next;
        }
        // Overlapping objects are cut so that later cells keep their columns: with one over
        // columns 0 to 2 and the next starting at 2, the first spans just 0 and 1.
        if (next < cells.size()) {
            end = std::min(end, cells[next].First);
        }
        // A gap is filled by one empty cell, without which the browser would move the text left.
        // From column 1 to a cell at 3 it spans two.
        if (cell.First > column) {
            PutCellStart(out, cell.First - column, 0);
            out.Room(8);
            out.Put("</td>");
        }
        // Texts sharing a cell all take the style of the first, since a cell has only one style
        // attribute.
        PutCellStart(out, end - cell.First, cell.Style);
        for (std::size_t k = i; k < next; ++k) {
            out.Room(cells[k].Content.size() + 1);
            if (k > i) {
                out.Put(' ');
            }
            out.Put(cells[k].Content);
        }
        out.Room(8);
        out.Put("</td>");
        column = end;
        i = next;
    }
    out.Room(8);
    out.Put("</tr>\r\n");
}

void TqvHTMExport::PutCellStart(TByteBuffer& out, int columns, int styleKey) {
    static const std::array<std::string, 64> kStyles = MakeStyles();
    const std::string& style = kStyles[static_cast<std::size_t>(styleKey)];
    out.Room(40 + style.size());
    out.Put("<td");
    // A cell spans one column by default, so the attribute is written only for more.
    if (columns > 1) {
        out.Put(" colspan=\"");
        out.PutInt(columns);
        out.Put('"');
    }
    out.Put(style);
    out.Put('>');
}

void TqvHTMExport::OnAbortDoc() noexcept {
    m_rows.reset();
    m_images.reset();
    ForgetEdges();
    // Errors are ignored so that one image that cannot be removed does not keep the others. The
    // list is emptied afterwards, so a second call finds nothing to remove.
    for (const std::filesystem::path& image : m_writtenImages) {
        std::error_code ignored;
        std::filesystem::remove(image, ignored);
    }
    m_writtenImages.clear();
}
