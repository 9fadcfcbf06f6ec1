// Picture and line objects.
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/data/Field.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Jpeg.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DBRel.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Image kinds of the record.
enum TImageKind : std::uint8_t { ikNone, ikBitmap, ikMetafile, ikIcon, ikJpeg };

int RoundInt(double value) {
    return static_cast<int>(Round(value));
}

// The live picture objects by handle, so that scripts hand pictures on by number and an
// unknown number is refused.
struct TPictureTable {
    // Pointers without ownership: the constructor of a view enters it and the destructor takes it
    // out, so an entry lives no longer than its object.
    std::unordered_map<int, TqvPictureView*> Pictures;
    // Only counts up, so the handle of a destroyed picture is not given to a later one, and 0 is
    // not handed out.
    int NextHandle = 1;
};

// The table is built on the first call, so it exists before the first view registers itself,
// whatever the order of static initialisation.
TPictureTable& PictureTable() {
    static TPictureTable table;
    return table;
}

// Gives null for ikNone and for an unknown byte; LoadFromStream then keeps no graphic and skips
// the stored data.
std::unique_ptr<TGraphic> GraphicOfKind(std::uint8_t kind) {
    switch (kind) {
    case ikBitmap:
        return std::make_unique<TBitmap>();
    case ikMetafile:
        return std::make_unique<TMetafile>();
    case ikIcon:
        return std::make_unique<TIcon>();
    case ikJpeg:
        return std::make_unique<TJPEGImage>();
    default:
        return nullptr;
    }
}

// The reverse of GraphicOfKind, used when saving. A null graphic fails all the casts and so gives
// ikNone, which needs no check beforehand.
std::uint8_t KindOf(const TGraphic* graphic) {
    if (dynamic_cast<const TBitmap*>(graphic) != nullptr) {
        return ikBitmap;
    }
    if (dynamic_cast<const TMetafile*>(graphic) != nullptr) {
        return ikMetafile;
    }
    if (dynamic_cast<const TIcon*>(graphic) != nullptr) {
        return ikIcon;
    }
    if (dynamic_cast<const TJPEGImage*>(graphic) != nullptr) {
        return ikJpeg;
    }
    return ikNone;
}

// Unlike GraphicOfKind this does not return null: an unknown type falls back to a bitmap, because
// LoadFromBlob uses the graphic without a check.
std::unique_ptr<TGraphic> GraphicOfBlobType(std::uint8_t blobType) {
    switch (blobType) {
    case btJPG:
        return std::make_unique<TJPEGImage>();
    case btICO:
        return std::make_unique<TIcon>();
    case btWMF:
        return std::make_unique<TMetafile>();
    default:
        return std::make_unique<TBitmap>();
    }
}

void SetFlag(std::uint16_t& flags, std::uint16_t bit, bool on) {
    // The operands are promoted to int, hence the cast back to 16 bits.
    flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
}

constexpr std::uint16_t kFlagCenter = 2;
constexpr std::uint16_t kFlagKeepAspect = 4;

} // namespace

// The handle is drawn from the shared counter before the body runs, and the object is then entered
// in the table under it.
TqvPictureView::TqvPictureView() : m_handle(PictureTable().NextHandle++) {
    ObjectType = kObjectPicture;
    BaseName = "Picture";
    Flags = kFlagStretched | kFlagKeepAspect;
    PictureTable().Pictures[m_handle] = this;
    // The constants let scripts write BlobType by name. They are set only once the engine has
    // started; setting them again for a further picture repeats the same values.
    if (ReportEngineStarted()) {
        ScriptConstants().SetVariable("btBMP", Variant(static_cast<int>(btBMP)));
        ScriptConstants().SetVariable("btJPG", Variant(static_cast<int>(btJPG)));
        ScriptConstants().SetVariable("btICO", Variant(static_cast<int>(btICO)));
        ScriptConstants().SetVariable("btWMF", Variant(static_cast<int>(btWMF)));
    }
}

TqvPictureView::~TqvPictureView() {
    PictureTable().Pictures.erase(m_handle);
}

TqvPictureView* FindPictureByHandle(int handle) {
    auto found = PictureTable().Pictures.find(handle);
    return found != PictureTable().Pictures.end() ? found->second : nullptr;
}

// Chooses the target rectangle from the flags and leaves the output to DrawImage. Without a usable
// graphic or canvas the background and frame are still drawn, and the coordinates are restored in
// either case.
void TqvPictureView::Draw(TCanvas* canvas) {
    ApplyBandAlign(canvas);
    ScaleCoords();
    DrawBackground();
    const TGraphic* graphic = Picture.Graphic();
    if (graphic != nullptr && !graphic->Empty() && Canvas != nullptr) {
        int imageWidth = graphic->Width();
        int imageHeight = graphic->Height();
        TRect target = DrawRect;
        if ((Flags & kFlagStretched) != 0) {
            if ((Flags & kFlagKeepAspect) != 0) {
                // The smaller factor decides, so that the whole image fits. An image of 200 by 100
                // in a view of 100 by 100 has kx 0.5 and ky 1: the full width stays and the bottom
                // moves to 50 below the top.
                double kx = static_cast<double>(Width) / imageWidth;
                double ky = static_cast<double>(Height) / imageHeight;
                if (kx >= ky) {
                    target.Right = DrawRect.Left + RoundInt(imageWidth * ky);
                } else {
                    target.Bottom = DrawRect.Top + RoundInt(imageHeight * kx);
                }
                // Shifts by half of the space left over; in the example above, 50 free units move
                // the image down by 25. A picture stretched without its aspect fills DrawRect, so
                // centring has no effect there.
                if ((Flags & kFlagCenter) != 0) {
                    target = OffsetRect(target, (DrawRect.Width() - target.Width()) / 2,
                                        (DrawRect.Height() - target.Height()) / 2);
                }
            }
        } else {
            int width = RoundInt(imageWidth * ScaleFactorX);
            int height = RoundInt(imageHeight * ScaleFactorY);
            int x = DrawRect.Left;
            int y = DrawRect.Top;
            // The offset may be negative: an image 300 wide in a rectangle of 100 starts 100 to
            // the left of it and overhangs both sides equally.
            if ((Flags & kFlagCenter) != 0) {
                x += (DrawRect.Width() - width) / 2;
                y += (DrawRect.Height() - height) / 2;
            }
            target = Bounds(x, y, width, height);
        }
        DrawImage(target);
    }
    DrawFrame();
    RestoreCoords();
}

// Needs a graphic and a canvas, which Draw has checked. On screen, and for metafiles on a printer
// too, the graphic is drawn directly; an icon is left out on a printer.
void TqvPictureView::DrawImage(const TRect& target) {
    const TGraphic& graphic = *Picture.Graphic();
    if (!OnPrinter || dynamic_cast<const TMetafile*>(&graphic) != nullptr) {
        Canvas->StretchDraw(target, graphic);
        return;
    }
    if (dynamic_cast<const TIcon*>(&graphic) != nullptr) {
        return;
    }
    // Printers get the pixels as a 24-bit image, scaled without smoothing.
    TBitmap bitmap(graphic.Width(), graphic.Height());
    bitmap.Canvas().Draw(0, 0, graphic);
    Canvas->StretchDrawImage(target, bitmap.Image().convertToFormat(QImage::Format_RGB888));
}

// The kind of graphic follows BlobType, not the content of the field. It is set before the data is
// read, and the cast to TBitmap at the end relies on that.
void TqvPictureView::LoadFromBlob(TField* field) {
    Picture.SetGraphic(GraphicOfBlobType(BlobType));
    // A missing or null field empties the picture, so that the image of the previous record does
    // not stay.
    if (field == nullptr || field->IsNull()) {
        Picture.Clear();
        return;
    }
    TMemoryStream stream;
    AssignBlobField(field, stream);
    if (BlobType != btBMP) {
        Picture.Graphic()->LoadFromStream(stream);
        return;
    }
    // Bitmap fields are not read as a plain stream: their bytes are collected first and
    // interpreted by LoadBitmapFromFieldData.
    std::string data(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(data.data(), stream.Size());
    LoadBitmapFromFieldData(static_cast<TBitmap&>(*Picture.Graphic()), data);
}

// After the fields of the base class come the kind, in later records the blob type, then the end
// of the data and the data itself. The order must match SaveToStream.
void TqvPictureView::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    std::uint8_t kind = ReadStreamByte(stream);
    // The two versions are compared as one number: 1 and 0 give 10 and have no blob type byte, 1
    // and 1 give 11 and have one.
    if (RecordVersion * 10 + ClassVersion > 10) {
        BlobType = ReadStreamByte(stream);
    }
    // The end is an absolute position in the stream, not a length, so a record can't be moved to
    // another offset without rewriting it.
    std::int32_t end = ReadStreamInt(stream);
    std::int64_t start = stream.Position();
    // An end before the data or past the stream would send the reader back or away.
    if (end < start || end > stream.Size()) {
        throw EReadError("Picture data of " + Name + " is damaged");
    }
    Picture.SetGraphic(GraphicOfKind(kind));
    if (TGraphic* graphic = Picture.Graphic()) {
        // The graphic reads from a copy of just its own bytes, so its reader starts at position 0
        // and can't run on into the next object.
        TMemoryStream data;
        if (end > start) {
            data.CopyFrom(stream, end - start);
        }
        data.SetPosition(0);
        graphic->LoadFromStream(data);
    }
    // Set from the stored end even if the kind is unknown, so that the next object is read from
    // the right place.
    stream.SetPosition(end);
}

void TqvPictureView::SaveToStream(TStream& stream) {
    ClassVersion = 0;
    TqvView::SaveToStream(stream);
    const TGraphic* graphic = Picture.Graphic();
    std::uint8_t kind = KindOf(graphic);
    stream.WriteBuffer(&kind, 1);
    stream.WriteBuffer(&BlobType, 1);
    // The end is not known until the graphic is written, so a zero holds its place and is
    // overwritten afterwards; the stream then goes back to the end for what follows.
    std::int64_t placeholder = stream.Position();
    WriteStreamInt(stream, 0);
    if (kind != ikNone) {
        graphic->SaveToStream(stream);
    }
    std::int64_t end = stream.Position();
    stream.SetPosition(placeholder);
    WriteStreamInt(stream, static_cast<std::int32_t>(end));
    stream.SetPosition(end);
}

// The base class sees the name first, then the picture's own names are compared without regard to
// case.
void TqvPictureView::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvView::SetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    if (name == "CENTER") {
        SetFlag(Flags, kFlagCenter, value.AsBoolean());
    } else if (name == "KEEPASPECT") {
        SetFlag(Flags, kFlagKeepAspect, value.AsBoolean());
    } else if (name == "BLOBTYPE") {
        BlobType = static_cast<std::uint8_t>(value.AsInteger());
    } else if (name == "PICTURE") {
        // The value is a handle as GetPropertyValue returns it. The image is copied from that
        // picture, so both remain independent objects of the table; a picture given its own handle
        // is left as it is.
        int handle = value.AsInteger();
        TqvPictureView* source = FindPictureByHandle(handle);
        if (source == nullptr) {
            throw EReportStateError("No picture has the handle " + IntToStr(handle));
        }
        if (source != this) {
            Picture.Assign(source->Picture);
        }
    }
}

void TqvPictureView::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvView::GetPropertyValue(propName, value);
    // A value found by the base class wins; the names below are tried only while the result is
    // still null.
    if (!value.IsNull()) {
        return;
    }
    std::string name = AnsiUpperCase(propName);
    if (name == "CENTER") {
        value = Variant((Flags & kFlagCenter) != 0);
    } else if (name == "KEEPASPECT") {
        value = Variant((Flags & kFlagKeepAspect) != 0);
    } else if (name == "BLOBTYPE") {
        value = Variant(static_cast<int>(BlobType));
    } else if (name == "PICTURE") {
        value = Variant(m_handle);
    }
}

// The name is compared as it comes, so it must arrive in capitals. The first parameter is the text
// of an expression, whose result is the file name.
void TqvPictureView::CallMethod(const std::string& methodName, const Variant& par1,
                                const Variant& par2, const Variant& par3, Variant& result) {
    TqvView::CallMethod(methodName, par1, par2, par3, result);
    if (methodName != "LOADFROMFILE") {
        return;
    }
    std::string fileName = VarToStr(EngineParser().Evaluate(VarToStr(par1)));
    std::error_code error;
    // With the error code a path that can't be examined counts as no file instead of throwing. An
    // empty name or a missing file then clears the picture, so no earlier image remains.
    if (!fileName.empty() && std::filesystem::is_regular_file(fileName, error)) {
        Picture.LoadFromFile(fileName);
    } else {
        Picture.Clear();
    }
}

void TqvPictureView::RegisterProperties() {
    TqvView::RegisterProperties();
    AddProperty("Picture", pkEditor);
    for (const char* name : {"Stretched", "Center", "KeepAspect"}) {
        AddProperty(name, pkBoolean);
    }
    AddProperty("DataField", pkEditor | pkOneObject | pkText);
    // Names and numbers are paired by position, and the numbers are what SetPropertyValue stores
    // in BlobType.
    AddEnumProperty("BlobType", "btBMP;btJPG;btICO;btWMF",
                    {Variant(0), Variant(1), Variant(2), Variant(3)});
}

TqvLineView::TqvLineView() {
    ObjectType = kObjectLine;
    FrameTyp = kFrameLeft;
    FillColor = clWhite;
    BaseName = "Line";
}

// A line is drawn as one side of the frame, with the shorter dimension set to 0. A size of 100 by
// 5 becomes a horizontal line; 5 by 100, or equal sides, a vertical one. This happens before
// scaling, so that the scaled coordinates follow it.
void TqvLineView::Draw(TCanvas* canvas) {
    ApplyBandAlign(canvas);
    if (Height < Width) {
        Height = 0;
        FrameTyp = kFrameTop;
    } else {
        Width = 0;
        FrameTyp = kFrameLeft;
    }
    ScaleCoords();
    DrawFrame();
    RestoreCoords();
}

void TqvLineView::RegisterProperties() {
    TqvView::RegisterProperties();
    AddProperty("Stretched", pkBoolean);
}
