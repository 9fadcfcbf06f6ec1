// The report objects: text, band and subreport placeholders, pictures and lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/gui/Pictures.h"
#include "report/QV_Class.h"
#include "report/QV_Class_MemoWrap.h"

// Alignment bits of a text object: horizontal (0 left, 1 right, 2 centre, 3 justified),
// rotation by 90 degrees, vertical (0 top, 8 centre, 16 bottom).
inline constexpr int kAlignHorizontal = 3;
inline constexpr int kAlignRight = 1;
inline constexpr int kAlignCenter = 2;
inline constexpr int kAlignJustify = 3;
inline constexpr int kAlignRotated = 4;
inline constexpr int kAlignVCenter = 8;
inline constexpr int kAlignBottom = 16;

// The style a text object takes while its highlight condition holds.
struct TqvHighlight {
    // The engine's font-style code (2 bold).
    std::uint16_t FontStyle = 2;
    TColor FontColor = clBlack;
    TColor FillColor = clWhite;
};

// The text object: lines whose [expression] parts are replaced by values, wrapped to the
// object's width at 96 pixels per inch, aligned, optionally rotated, highlighted by a
// condition, and split over pages by band printing.
class TqvMemoView : public TqvStretcheable {
public:
    TqvMemoView();

    int NeededWidth() override;
    void Draw(TCanvas* canvas) override;
    void Print(TStream& stream) override;
    // OnData, then OnText for each line (nothing is drawn).
    void ExportData() override;
    void LoadFromBlob(TField* field) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    int CalcHeight() override;
    int MinHeight() override;
    int RemainHeight() override;

    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override;
    void RegisterProperties() override;

    // Memo's lines expanded into ExpandedMemo (unless text only).
    void ExpandMemo();
    // ExpandedMemo wrapped into the engine's EngineStrings; sets LineStep and
    // TextBlockHeight.
    void WrapMemo();
    // The width the lines need, in report units, gaps and frame included.
    int CalcWidth(const TStrings& lines);
    // The canvas takes the font at the drawing scale, transparent.
    void AssignFont(TCanvas* canvas);
    // Forgets the value printed last (a suppressed value prints again).
    void ForgetLastValue() { LastValue.clear(); }

    TFont Font;
    // Text printed last, for Suppress.
    std::string LastValue;
    // The lines are already wrapped (they carry line-end marks).
    bool PreWrapped = false;
    // Height of the wrapped block with the gaps (width for rotated text).
    int TextBlockHeight = 0;
    // Output stops at the first line that passes DrawRect's bottom.
    bool ClipLines = false;
    int LineStep = 0;
    // The line being output; afterwards the number of lines output.
    int LineIndex = 0;
    // Lines go to the export filter instead of the canvas.
    bool Exporting = false;
    int Alignment = 0;
    TqvHighlight Highlight;
    // An expression (its postfix form while a report is built); empty: no highlight.
    std::string HighlightCondition;
    // Extra space between lines and between characters, report units.
    int LineSpacing = 2;
    int CharSpacing = 0;

private:
    void DrawUnderlines();
    void DrawLines();
    // Outputs one horizontal line; false when it does not fit.
    bool OutputLine(const std::string& text, int y);
    // The highlight style when the condition holds; errors leave the normal style.
    void ApplyHighlight();
    // The line step for splitting: at least 1.
    int UnscaledLineStep();
    std::string ExpandedText() const;

    // DrawRect narrowed for text output.
    TRect m_clip;
};

// Make the band's text objects forget the values they printed last.
void ForgetLastValues(const TqvBand& band);

// A band's area on a template page with the band's settings; during a build its
// geometry, visibility and options act on its band.
class TqvBandView : public TqvView {
public:
    TqvBandView();

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override;
    void RegisterProperties() override;

    // Name of the band view of the child band.
    std::string ChildBand;
    // A group header's data band view.
    std::string Master;
    int Columns = 1;
    int ColumnWidth = 200;
    int ColumnGap = 20;
    int NewColumnAfter = 1;
};

// Stands for another template page, printed in its place inside a band.
class TqvSubReportView : public TqvView {
public:
    TqvSubReportView();

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // Zero-based index of the page it prints.
    std::int32_t PageIndex = 0;
};

// Format of a picture in a database field.
enum TqvBlobType : std::uint8_t { btBMP, btJPG, btICO, btWMF };

// A picture (bitmap, metafile, icon or JPEG image) kept in the object's record.
class TqvPictureView : public TqvView {
public:
    TqvPictureView();
    ~TqvPictureView() override;

    void Draw(TCanvas* canvas) override;
    void LoadFromBlob(TField* field) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override;
    void RegisterProperties() override;

    // "PICTURE" reads and sets a picture by this handle; handles live as long as their
    // picture objects.
    int PictureHandle() const { return m_handle; }

    TPicture Picture;
    std::uint8_t BlobType = btBMP;

private:
    void DrawImage(const TRect& target);

    int m_handle;
};

// The picture object whose handle this is; nil for an unknown handle.
TqvPictureView* FindPictureByHandle(int handle);

// A horizontal or vertical line drawn with the frame settings.
class TqvLineView : public TqvStretcheable {
public:
    TqvLineView();

    void Draw(TCanvas* canvas) override;
    int CalcHeight() override { return Height; }
    int MinHeight() override { return 1; }
    int RemainHeight() override { return 0; }
    void RegisterProperties() override;
};
