/*
 * Builds the options dialog in code: three groups of controls, a check box for opening the
 * workbook, and the two closing buttons, then the layouts that arrange them. The constructor sets
 * captions but no option values; the controls are public so that the caller can fill them before
 * showing the dialog and read them afterwards. The two preset buttons only change check boxes,
 * which the user can still alter one by one.
 */
#include "report_ui/qvOLEExl_Set.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowKit.h"
#include "report_ui/QV_Dialogs.h"

namespace {

// Ids of the captions, looked up through EngineText while the dialog is built; those of the page
// range group lie outside the run of the others.
constexpr int kStrCaption = 54844;
constexpr int kStrPageProperties = 54845;
constexpr int kStrTopMargin = 54846;
constexpr int kStrLeftMargin = 54847;
constexpr int kStrScaleX = 54848;
constexpr int kStrScaleY = 54849;
constexpr int kStrPageRange = 53044;
constexpr int kStrPages = 53047;
constexpr int kStrRangeHint = 53048;
constexpr int kStrQuality = 54850;
constexpr int kStrMerged = 54851;
constexpr int kStrAlign = 54852;
constexpr int kStrFillColor = 54853;
constexpr int kStrBorders = 54854;
constexpr int kStrWordsWrap = 54855;
constexpr int kStrFontName = 54856;
constexpr int kStrFontSize = 54857;
constexpr int kStrFontStyle = 54858;
constexpr int kStrFontColor = 54859;
constexpr int kStrPageBreaks = 54860;
constexpr int kStrBetter = 54861;
constexpr int kStrFaster = 54862;
constexpr int kStrPictures = 54863;
constexpr int kStrOpenExcel = 54864;

} // namespace

// Each control gets a parent as it is made or when its layout is installed, and Qt deletes
// children with their parent, so the plain pointers in the class own nothing. The order matters: a
// group box must exist before the controls inside it.
TqvOLEExcelSet::TqvOLEExcelSet(TComponent* owner) : TForm(owner) {
    SetName("qvOLEExcelSet");
    setWindowTitle(EngineText(kStrCaption));

    GroupPageSettings =
        Named(new QGroupBox(EngineText(kStrPageProperties), this), "GroupPageSettings");
    auto label = [](QWidget* parent, int id, const char* name) {
        return Named(new QLabel(EngineText(id), parent), name);
    };
    auto edit = [](QWidget* parent, const char* name) {
        auto* field = Named(new QLineEdit(parent), name);
        field->setFixedWidth(60);
        return field;
    };
    TopM = label(GroupPageSettings, kStrTopMargin, "TopM");
    E_TMargin = edit(GroupPageSettings, "E_TMargin");
    LeftM = label(GroupPageSettings, kStrLeftMargin, "LeftM");
    E_LMargin = edit(GroupPageSettings, "E_LMargin");
    ScX = label(GroupPageSettings, kStrScaleX, "ScX");
    E_ScaleX = edit(GroupPageSettings, "E_ScaleX");
    ScY = label(GroupPageSettings, kStrScaleY, "ScY");
    E_ScaleY = edit(GroupPageSettings, "E_ScaleY");
    auto* settings = new QGridLayout(GroupPageSettings);
    // The order here is the order on screen: the index of a pair is its row in the grid.
    const std::array<std::pair<QLabel*, QLineEdit*>, 4> rows{
        {{TopM, E_TMargin}, {LeftM, E_LMargin}, {ScX, E_ScaleX}, {ScY, E_ScaleY}}};
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        settings->addWidget(rows[r].first, r, 0);
        settings->addWidget(rows[r].second, r, 1);
        // A shortcut letter in the label's caption then moves the focus to its field.
        rows[r].first->setBuddy(rows[r].second);
    }
    // Rows 2 and 3 are those of the two scales in the array above; if its order changes, these
    // numbers must follow.
    settings->addWidget(new QLabel(Text("%"), GroupPageSettings), 2, 2);
    settings->addWidget(new QLabel(Text("%"), GroupPageSettings), 3, 2);

    GroupPageRange = Named(new QGroupBox(EngineText(kStrPageRange), this), "GroupPageRange");
    Pages = label(GroupPageRange, kStrPages, "Pages");
    E_Range = Named(new QLineEdit(GroupPageRange), "E_Range");
    Pages->setBuddy(E_Range);
    Descr = label(GroupPageRange, kStrRangeHint, "Descr");
    Descr->setWordWrap(true);
    auto* range = new QGridLayout(GroupPageRange);
    range->addWidget(Pages, 0, 0);
    range->addWidget(E_Range, 0, 1);
    // The hint takes both columns, under the label and its field.
    range->addWidget(Descr, 1, 0, 1, 2);

    GroupCellProp = Named(new QGroupBox(EngineText(kStrQuality), this), "GroupCellProp");
    // Uses GroupCellProp as the parent, so it may be called only after the group was made above.
    auto check = [this](int id, const char* name) {
        return Named(new QCheckBox(EngineText(id), GroupCellProp), name);
    };
    CB_Merged = check(kStrMerged, "CB_Merged");
    CB_Align = check(kStrAlign, "CB_Align");
    CB_FillColor = check(kStrFillColor, "CB_FillColor");
    CB_Borders = check(kStrBorders, "CB_Borders");
    CB_WrapWords = check(kStrWordsWrap, "CB_WrapWords");
    CB_FontName = check(kStrFontName, "CB_FontName");
    CB_FontSize = check(kStrFontSize, "CB_FontSize");
    CB_FontStyle = check(kStrFontStyle, "CB_FontStyle");
    CB_FontColor = check(kStrFontColor, "CB_FontColor");
    CB_PageBreaks = check(kStrPageBreaks, "CB_PageBreaks");
    CB_Pictures = check(kStrPictures, "CB_Pictures");
    Better = Named(new QPushButton(EngineText(kStrBetter), GroupCellProp), "Better");
    Faster = Named(new QPushButton(EngineText(kStrFaster), GroupCellProp), "Faster");
    Connect(Better, &QPushButton::clicked, this, &TqvOLEExcelSet::BetterClick);
    Connect(Faster, &QPushButton::clicked, this, &TqvOLEExcelSet::FasterClick);
    auto* quality = new QGridLayout(GroupCellProp);
    // Reads the member pointers, so it has to come after all eleven boxes are created.
    const std::array<QCheckBox*, 11> boxes = QualityBoxes();
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        // Filled downwards, six to a column: box 5 ends the first column at row 5, and box 7,
        // CB_FontStyle, lands at row 1 of the second.
        quality->addWidget(boxes[static_cast<std::size_t>(i)], i % 6, i / 6);
    }
    auto* speed = new QHBoxLayout;
    speed->addWidget(Better);
    speed->addWidget(Faster);
    // Row 6 is the first one below the six rows of boxes; more rows of boxes would need a higher
    // number here.
    quality->addLayout(speed, 6, 0, 1, 2);

    CB_OpenExcel = Named(new QCheckBox(EngineText(kStrOpenExcel), this), "CB_OpenExcel");
    OK = MakeModalButton(this, this, "OK", EngineText(kStrOK), mrOk);
    Cancel = MakeModalButton(this, this, "Cancel", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, OK, Cancel);

    auto* left = new QVBoxLayout;
    left->addWidget(GroupPageSettings);
    left->addWidget(GroupPageRange);
    auto* groups = new QHBoxLayout;
    groups->addLayout(left);
    groups->addWidget(GroupCellProp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(CB_OpenExcel);
    layout->addLayout(ButtonRow(OK, Cancel));
    MakeDialogWindow(this);
}

// Puts the focus on OK, so the dialog does not open with the cursor in a margin field.
void TqvOLEExcelSet::FormShow() {
    OK->setFocus();
}

// The one list behind both the layout and BetterClick. A new box has to be added here, with the
// array size raised in the header, in this function and in the constructor; FasterClick names its
// boxes itself and needs its own entry.
std::array<QCheckBox*, 11> TqvOLEExcelSet::QualityBoxes() const {
    return {CB_Merged,   CB_Align,     CB_FillColor, CB_Borders,    CB_WrapWords, CB_FontName,
            CB_FontSize, CB_FontStyle, CB_FontColor, CB_PageBreaks, CB_Pictures};
}

void TqvOLEExcelSet::BetterClick() {
    // CB_OpenExcel is not among these boxes, so neither preset changes it.
    for (QCheckBox* box : QualityBoxes()) {
        box->setChecked(true);
    }
}

// The two lists together name each quality box once, three on and eight off, so the result does
// not depend on what was checked before. A box missing from both would keep its old state.
void TqvOLEExcelSet::FasterClick() {
    for (QCheckBox* box : {CB_Merged, CB_WrapWords, CB_PageBreaks}) {
        box->setChecked(true);
    }
    for (QCheckBox* box : {CB_Align, CB_FillColor, CB_Borders, CB_FontName, CB_FontSize,
                           CB_FontStyle, CB_FontColor, CB_Pictures}) {
        box->setChecked(false);
    }
}
