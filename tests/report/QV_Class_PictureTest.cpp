// Picture objects: images kept in the record, loaded from fields and files, handed on
// by handle, and drawn on a printer.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Jpeg.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/RecordBytes.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using Pictures = ReportFixture;

std::unique_ptr<TBitmap> RedAndBlue(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>(width, height);
    bitmap->Canvas().Brush().SetColor(clRed);
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    // One corner differs from the rest, so a test that looks at single pixels notices an image
    // that came back mirrored, upside down or in one color.
    bitmap->Canvas().SetPixels(0, 0, clBlue);
    return bitmap;
}

// The picture's record followed by one more byte, read back into a new picture object;
// the reader must stop before that byte.
std::unique_ptr<TqvPictureView> ThroughRecord(TqvPictureView& picture) {
    Engine.StreamVersion = 25;
    TMemoryStream stream;
    picture.SaveToStream(stream);
    // This byte stands for whatever follows the picture in a real stream; a reader that goes too
    // far would swallow it and spoil the next record.
    std::uint8_t next = 0x5A;
    stream.WriteBuffer(&next, 1);
    stream.SetPosition(0);
    auto back = std::make_unique<TqvPictureView>();
    back->LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size() - 1);
    return back;
}

// A picture record (version 25) with the image part given.
RecordBytes PictureRecord(int kind, const std::string& data, int endDelta = 0) {
    RecordBytes bytes;
    // The 2 after the name is the record's version. From 2 on, a blob type byte stands between the
    // image kind and the end position; version 1 records go without it.
    bytes.Str("Picture1").U8(2).U8(0).Block(0, 0, 10, 10, 5, 0, 1, 0, 0).I32(0x1FFFFFFF);
    bytes.I32(0x200).Str("").List({}).List({}).U16(0xFFFF).U16(0).Str("").I32(2).I32(1).U8(0);
    // The end is a position in the stream, not a length: what is written so far, then 6 bytes for
    // kind, blob type and the end itself, then the data. It holds because the record starts at
    // position 0. A nonzero endDelta makes it wrong on purpose.
    auto end = static_cast<std::int32_t>(bytes.Bytes().size() + 6 + data.size()) + endDelta;
    bytes.U8(kind).U8(0).I32(end);
    for (char c : data) {
        // Passing through unsigned char keeps bytes from 0x80 up from turning negative where char
        // is signed.
        bytes.U8(static_cast<unsigned char>(c));
    }
    return bytes;
}

} // namespace

TEST_F(Pictures, BitmapsAndJpegImagesTravelInTheRecord) {
    TqvPictureView picture;
    picture.Picture.SetGraphic(RedAndBlue(4, 3));
    // The blob type is stored apart from the image and need not agree with it: a bitmap marked
    // btJPG must come back as a bitmap with the mark kept.
    picture.BlobType = btJPG;
    auto back = ThroughRecord(picture);
    auto* bitmap = dynamic_cast<TBitmap*>(back->Picture.Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 4);
    EXPECT_EQ(bitmap->Height(), 3);
    EXPECT_EQ(bitmap->Canvas().Pixels(0, 0), clBlue);
    EXPECT_EQ(bitmap->Canvas().Pixels(3, 2), clRed);
    EXPECT_EQ(back->BlobType, btJPG);

    auto jpeg = std::make_unique<TJPEGImage>();
    // JPEG compression changes colors, so for this image the class and the size are compared and
    // no pixels.
    jpeg->Assign(*RedAndBlue(16, 8));
    picture.Picture.SetGraphic(std::move(jpeg));
    back = ThroughRecord(picture);
    auto* image = dynamic_cast<TJPEGImage*>(back->Picture.Graphic());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 16);
    EXPECT_EQ(image->Height(), 8);

    // An empty picture also makes a full record, and reading it gives no graphic instead of an
    // error.
    picture.Picture.Clear();
    back = ThroughRecord(picture);
    EXPECT_EQ(back->Picture.Graphic(), nullptr);
}

TEST_F(Pictures, DamagedRecordsRaiseErrors) {
    Engine.StreamVersion = 25;
    TMemoryStream bmp;
    RedAndBlue(2, 2)->SaveToStream(bmp);
    std::string damagedBmp = StreamBytes(bmp);
    // A BMP file starts with the letters BM; with the first one changed the data is no longer
    // recognized as a bitmap.
    damagedBmp[0] = 'X';
    TMemoryStream jpg;
    TJPEGImage jpeg;
    jpeg.Assign(*RedAndBlue(8, 8));
    jpeg.SaveToStream(jpg);
    std::string cutJpeg = StreamBytes(jpg).substr(0, 40);
    struct Case {
        const char* name;
        RecordBytes bytes;
        bool graphicError;
    };
    // Two kinds of failure are told apart. Bad image data within correct bounds raises
    // EInvalidGraphic; an end position that cannot be right raises EReadError, whether it lies one
    // byte before the data begins or one byte past the end of the stream.
    const Case cases[] = {
        {"damaged bitmap", PictureRecord(1, damagedBmp), true},
        {"cut JPEG", PictureRecord(4, cutJpeg), true},
        {"end before the data", PictureRecord(0, "", -1), false},
        {"end past the stream", PictureRecord(1, StreamBytes(bmp), 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        c.bytes.Into(stream);
        TqvPictureView picture;
        if (c.graphicError) {
            EXPECT_THROW(picture.LoadFromStream(stream), EInvalidGraphic);
        } else {
            EXPECT_THROW(picture.LoadFromStream(stream), EReadError);
        }
    }
}

TEST_F(Pictures, AnUnknownKindLeavesThePictureEmptyAtTheEndPosition) {
    // Kind 5 is not one the reader knows. It has to skip the three data bytes by the stored end
    // position and stop at the extra byte.
    RecordBytes bytes = PictureRecord(5, "abc");
    bytes.U8(0x5A);
    TMemoryStream stream;
    bytes.Into(stream);
    Engine.StreamVersion = 25;
    TqvPictureView picture;
    // The picture is filled first, to show that loading empties it and does not leave the old
    // image in place.
    picture.Picture.SetGraphic(RedAndBlue(1, 1));
    picture.LoadFromStream(stream);
    EXPECT_EQ(picture.Picture.Graphic(), nullptr);
    EXPECT_EQ(stream.Position(), stream.Size() - 1);
}

TEST_F(Pictures, OldRecordsHaveNoBlobType) {
    RecordBytes bytes;
    bytes.Str("Picture1").U8(1).U8(0).Block(0, 0, 10, 10, 5, 0, 1, 0, 0).I32(0x1FFFFFFF);
    bytes.I32(0x200).Str("").List({}).List({}).U16(0xFFFF).U16(0).Str("").I32(2).I32(1);
    // Five bytes here and not six, as this version has no blob type: one for the kind and four for
    // the end position.
    auto end = static_cast<std::int32_t>(bytes.Bytes().size()) + 5; // kind, end position
    bytes.U8(0).I32(end);
    TMemoryStream stream;
    bytes.Into(stream);
    Engine.StreamVersion = 25;
    TqvPictureView picture;
    // The record says nothing about the blob type, so the value set before loading has to survive
    // it.
    picture.BlobType = btICO;
    picture.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(picture.BlobType, btICO);
}

TEST_F(Pictures, FieldsFilesAndHandlesFillThePicture) {
    // The form is the owner and frees the data set, so the test does not delete it.
    TMemDataSet* photos = new TMemDataSet(&form);
    photos->SetName("Photos");
    photos->AddColumn("IMG", ftBlob);
    TMemoryStream bmp;
    RedAndBlue(3, 2)->SaveToStream(bmp);
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte.
    std::string header("\x01\x00\x00\x01", 4);
    std::string size(4, '\0');
    auto length = static_cast<std::uint32_t>(bmp.Size());
    for (int i = 0; i < 4; ++i) {
        // The image's length is written as four bytes, lowest first: 0x01A2 would become A2 01 00
        // 00. With the four bytes before it, the field holds an 8-byte header ahead of the bitmap.
        size[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    photos->AddRow({Variant(header + size + StreamBytes(bmp))});
    photos->AddRow({Null()});
    photos->Open();

    TqvPictureView picture;
    picture.Name = "Picture1";
    picture.LoadFromBlob(photos->FindField("IMG"));
    ASSERT_NE(picture.Picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Picture.Width(), 3);
    photos->Next();
    picture.LoadFromBlob(photos->FindField("IMG"));
    EXPECT_EQ(picture.Picture.Graphic(), nullptr); // a null field empties it

    picture.Picture.SetGraphic(RedAndBlue(5, 5));
    TqvPictureView copy;
    Variant handle;
    // The property's value is a number standing for the picture, and setting it on another object
    // gives that object the image. A number that belongs to no picture raises an error instead of
    // emptying the target.
    picture.GetPropertyValue("PICTURE", handle);
    copy.SetPropertyValue("Picture", handle);
    EXPECT_EQ(copy.Picture.Width(), 5);
    EXPECT_THROW(copy.SetPropertyValue("Picture", Variant(987654)), EReportStateError);

    std::string file = (std::filesystem::temp_directory_path() / "qv_picture_test.bmp").string();
    RedAndBlue(7, 2)->SaveToFile(file);
    Variant result;
    // The argument is an expression, so the path needs quotes of its own to be taken as a string.
    copy.CallMethod("LOADFROMFILE", Variant("'" + file + "'"), Variant(), Variant(), result);
    EXPECT_EQ(copy.Picture.Width(), 7);
    std::filesystem::remove(file);
    copy.CallMethod("LOADFROMFILE", Variant("'" + file + "'"), Variant(), Variant(), result);
    EXPECT_EQ(copy.Picture.Graphic(), nullptr); // a missing file empties it
    EXPECT_EQ(ScriptConstants().Variable("btICO").AsInteger(), 2);
}

TEST_F(Pictures, PrintersGetBitmapsScaledWithoutSmoothing) {
    Engine.RunTime = true;
    TBitmap page(40, 40);
    TqvPictureView picture;
    picture.SetBounds(0, 0, 20, 20);
    picture.Flags = kFlagStretched;
    picture.OnPrinter = true;
    picture.Picture.SetGraphic(RedAndBlue(2, 2));
    // Two pixels stretched to 20 make blocks of 10, so the blue one covers 0 to 9 in both
    // directions. Smoothing would blend its edge at 9,9 with the red beside it; a pure blue there
    // shows that pixels were just repeated.
    picture.Draw(&page.Canvas());
    EXPECT_EQ(page.Canvas().Pixels(0, 0), clBlue); // scaled without smoothing
    EXPECT_EQ(page.Canvas().Pixels(9, 9), clBlue);
    EXPECT_EQ(page.Canvas().Pixels(15, 15), clRed);
}
