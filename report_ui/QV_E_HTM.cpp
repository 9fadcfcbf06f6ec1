#include "report_ui/QV_E_HTM.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cstring>

#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "platform/core/NumberText.h"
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

// Linux browsers do not assume Windows-1251: the document says what it is written in.
constexpr char kHead[] = "<HTML>\r\n"
                         "<Head><Meta http-equiv=\"Content-Type\" "
                         "content=\"text/html; charset=windows-1251\"></Head>\r\n"
                         "<Body bgColor=\"#FFFFFF\">\r\n"
                         "<Table>\r\n";
constexpr char kTail[] = "</Table>\r\n</Body>\r\n</HTML>\r\n";

// The HTML size (1 to 7) of a point size; 10 to 13 points are the default size, 0.
int HtmlSize(int points) {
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

void PutHex2(TByteBuffer& out, int value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out.Put(kDigits[(value >> 4) & 0xF]);
    out.Put(kDigits[value & 0xF]);
}

// "&", "<", ">" and '"' as entities.
TByteForms MakeHtmlForms() {
    TByteForms forms = PlainByteForms();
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
    return 8 * text.size();
}

void PutTextCell(TByteBuffer& out, const TqvTextRec& item) {
    // White shows in the browser's default colour; system colours are the palette's.
    TColor color = item.FontColor == clNone ? 0 : ColorToRGB(item.FontColor) & 0xFFFFFF;
    if (color == clWhite) {
        color = 0;
    }
    const int size = HtmlSize(item.FontSize);
    out.Room(64 + EscapedRoom(item.Text));
    out.Put("<td>");
    if (color != 0 || size != 0) {
        out.Put("<Font ");
        if (color != 0) {
            out.Put("Color=\"#");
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
    out.Put("</td>");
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
    m_writtenImages.clear();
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
            name = "htm" + IntToStr(PictureCount) + extension;
            path = folder / name;
            std::error_code error;
            if (!std::filesystem::exists(path, error) && CreateNewFile(path, picture.Bytes)) {
                break;
            }
        }
        m_writtenImages.push_back(path);
        std::unique_ptr<TqvTextRec> item = NewTextRec();
        item->X = picture.X;
        item->Text = name;
        item->DrawRect = {picture.X, picture.Y, picture.Width, picture.Height};
        item->FrameTyp = -1;
        InsertTextRec(std::move(item), SlotOf(picture.Y));
        ++PictureCount;
    }
}

void TqvHTMExport::OnEndPage() {
    if (ExportPictures) {
        try {
            WritePictures();
        } catch (...) {
            Pictures.clear();
            OnAbortDoc();
            throw;
        }
    }
    Pictures.clear();
    const int last = LastUsedSlot();
    m_page.Clear();
    for (int slot = 0; slot <= last; ++slot) {
        AppendRow(Lines[static_cast<std::size_t>(slot)].get());
    }
    WriteToStream(m_page.View());
}

void TqvHTMExport::AppendRow(const TqvTextRec* first) {
    if (KillEmptyLines && first == nullptr) {
        return;
    }
    TByteBuffer& out = m_page;
    out.Room(8);
    out.Put("<tr>");
    for (const TqvTextRec* item = first; item != nullptr; item = item->Next.get()) {
        if (item->FrameTyp == -1) {
            out.Room(96 + EscapedRoom(item->Text));
            out.Put("<td><img src=\"");
            PutEscaped(out, item->Text);
            out.Put("\" width=\"");
            out.PutInt(item->DrawRect.Right);
            out.Put("\" height=\"");
            out.PutInt(item->DrawRect.Bottom);
            out.Put("\"></td>");
        } else {
            PutTextCell(out, *item);
        }
    }
    out.Room(8);
    out.Put("</tr>\r\n");
}

void TqvHTMExport::OnEndDoc() {
    WriteToStream(kTail);
    Pictures.clear();
    m_writtenImages.clear();
    TqvTextExport::OnEndDoc();
}

void TqvHTMExport::OnAbortDoc() noexcept {
    for (const std::filesystem::path& image : m_writtenImages) {
        std::error_code ignored;
        std::filesystem::remove(image, ignored);
    }
    m_writtenImages.clear();
}
