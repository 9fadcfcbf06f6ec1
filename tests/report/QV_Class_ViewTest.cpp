// What every view does: names, visibility, printing into a prepared page with its tag
// and band placement, cloning, placement by BandAlign; band views acting on their band;
// the export filter table.
#include <gtest/gtest.h>

#include "report/QV_Class_Export.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/RecordBytes.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// Supplies a current page whose bounds are easy to work out by hand. Engine is global, so the
// tests set the RunTime, StreamVersion and CurBand they depend on themselves.
class Views : public ReportFixture {
protected:
    Views() {
        AddView("Title");
        page = report->Pages().Pages(0);
        // Without margins and with a width of 1000, the placement cases can count on a left bound
        // of 0 and a right bound near 1000.
        page->UseMargins = false;
        page->PrnInfo.Pgw = 1000;
        Engine.CurPage = page;
    }

    template <class View> View& Add(const std::string& name) {
        // The page owns the view. The reference returned stays good while more views are added,
        // because the list holds pointers, and ends when the view is removed from the list.
        page->Objects.push_back(std::make_unique<View>());
        View& view = static_cast<View&>(*page->Objects.back());
        view.Name = name;
        return view;
    }

    // What Print wrote: the entries of a prepared page, read back.
    std::vector<std::unique_ptr<TqvView>> Printed(TMemoryStream& stream) {
        std::vector<std::unique_ptr<TqvView>> views;
        stream.SetPosition(0);
        // The loads below go by this global, and a test may have left another version in it.
        Engine.StreamVersion = 25;
        while (stream.Position() < stream.Size()) {
            // An entry starts with a type byte. A memo's record follows at once, while an add-in
            // entry first names its class, and that string has to be read before the record.
            std::uint8_t type = ReadStreamByte(stream);
            std::unique_ptr<TqvView> view;
            if (type == kObjectMemo) {
                view = std::make_unique<TqvMemoView>();
            } else {
                EXPECT_EQ(type, kObjectAddIn);
                EXPECT_EQ(ReadStreamString(stream), "TqvView");
                view = std::make_unique<TqvView>();
            }
            // Print writes the prepared form, so the reader has to be switched to it before
            // loading.
            view->InPrepared = true;
            view->LoadFromStream(stream);
            views.push_back(std::move(view));
        }
        return views;
    }

    TqvPage* page;
};

// A view that cannot read a record; it notes the stream version it was asked to read.
class UnreadableView : public TqvView {
public:
    void LoadFromStream(TStream& /*stream*/) override {
        // Noted before the throw, so the test can still see which version was in force during the
        // failed load.
        VersionRead = Engine.StreamVersion;
        throw Exception("unreadable record");
    }
    int VersionRead = -1;
};

} // namespace

// Numbers are counted separately for each class prefix: three memos lead to Memo4, while the first
// line is Line1. The two views being named are not on the page themselves.
TEST_F(Views, UniqueNamesTakeTheFirstFreeNumber) {
    for (const char* name : {"Memo1", "Memo2", "Memo3"}) {
        Add<TqvMemoView>(name);
    }
    TqvMemoView memo;
    memo.CreateUniqueName();
    EXPECT_EQ(memo.Name, "Memo4");
    TqvLineView line;
    line.CreateUniqueName();
    EXPECT_EQ(line.Name, "Line1");
}

TEST_F(Views, HiddenViewsWriteNothing) {
    Engine.RunTime = true;
    TqvView& view = Add<TqvView>("Box");
    view.InPrepared = true;
    Variant result;
    // Method names are passed in upper case when CallMethod is used directly.
    view.CallMethod("HIDE", Variant(), Variant(), Variant(), result);
    Variant visible;
    view.GetPropertyValue("Visible", visible);
    EXPECT_FALSE(visible.AsBoolean());
    TMemoryStream stream;
    view.Print(stream);
    EXPECT_EQ(stream.Size(), 0);

    view.CallMethod("SHOW", Variant(), Variant(), Variant(), result);
    // The stream was still empty after the first Print, so whatever it holds now comes from this
    // one.
    view.Print(stream);
    EXPECT_GT(stream.Size(), 0);
}

TEST_F(Views, TagsArePrintedExpandedAndKeptBracketed) {
    Engine.RunTime = true;
    TqvView& view = Add<TqvView>("Box");
    view.InPrepared = true;
    // Each bracketed expression is evaluated by itself and the text between them is kept, giving
    // "2 and 4". The view must keep the bracketed tag, or a later print would repeat the first
    // result.
    view.Tag = "[1+1] and [2+2]";
    view.Memo.Add("text");
    TMemoryStream stream;
    view.Print(stream);
    EXPECT_EQ(view.Tag, "[1+1] and [2+2]");
    auto printed = Printed(stream);
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0]->Tag, "2 and 4");
    EXPECT_EQ(Lines(printed[0]->Memo), (std::vector<std::string>{"text"}));
}

TEST_F(Views, ObjectsAlignedInABandTakeItsBottomTopOrWidth) {
    Engine.RunTime = true;
    TqvBand band(page, btCrossData, "Cross1");
    band.Y = 100;
    band.ComputedHeight = 40;
    band.Width = 77;
    Engine.CurBand = &band;
    struct Case {
        std::uint8_t align;
        TqvBandType type;
        int top;
        int width;
    };
    // The band starts at 100 and is 40 high, so a view 10 high aligned to the bottom goes to 100 +
    // 40 - 10 = 130, and one aligned to the top goes to 100. The width cases leave the top at 7.
    const Case cases[] = {
        {baBottom, btMasterData, 130, 50},
        {baTop, btMasterData, 100, 50},
        {baWidth, btCrossData, 7, 77},
        {baWidth, btMasterData, 7, 50}, // only cross bands give their width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        TqvBand cell(page, c.type, "Cell");
        cell.Y = 100;
        cell.ComputedHeight = 40;
        cell.Width = 77;
        // Print takes the band from Engine.CurBand, so the band type under test is chosen here and
        // not on the view.
        Engine.CurBand = &cell;
        TqvView view;
        view.InPrepared = true;
        view.SetBounds(3, 7, 50, 10);
        view.BandAlign = c.align;
        TMemoryStream stream;
        view.Print(stream);
        auto printed = Printed(stream);
        ASSERT_EQ(printed.size(), 1U);
        EXPECT_EQ(printed[0]->Top, c.top);
        EXPECT_EQ(printed[0]->Width, c.width);
    }
}

TEST_F(Views, PlacementFollowsNeighboursAndThePageBounds) {
    Engine.RunTime = true;
    TqvView& left = Add<TqvView>("LeftBox");
    left.SetBounds(100, 10, 200, 20);
    left.BandAlign = baLeft;
    TqvView& right = Add<TqvView>("RightBox");
    right.SetBounds(700, 10, 100, 20);
    right.BandAlign = baRight;
    struct Case {
        std::uint8_t align;
        int left;
        int width;
        int newLeft;
        int newWidth;
    };
    // LeftBox covers 100 to 300 and RightBox starts at 700. Aligned left, a view starts at 100 +
    // 200 = 300; aligned right, at 700 - 50 - 1 = 649, one pixel clear of its neighbour. Without a
    // neighbour the right bound gives 1000 - 50 = 950. Centring gives (1000 - 100) / 2 = 450, and
    // the rest between the boxes is 700 - 300 = 400.
    const Case cases[] = {
        {baLeft, 400, 50, 300, 50},   // right of LeftBox
        {baLeft, 50, 50, 0, 50},      // nothing to its left: the page's left bound
        {baRight, 400, 50, 649, 50},  // left of RightBox
        {baRight, 900, 50, 950, 50},  // nothing to its right: the right bound
        {baCenter, 0, 100, 450, 100}, // centred between the bounds
        {baWidth, 5, 5, 0, 999},      // outside a band: the page's width
        {baRest, 400, 10, 300, 400},  // between the neighbours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        TqvView& view = Add<TqvView>("Placed");
        view.SetBounds(c.left, 10, c.width, 20);
        view.BandAlign = c.align;
        // A null band means the view is placed against the page and its neighbours.
        view.ApplyBandAlign(nullptr);
        EXPECT_EQ(view.Left, c.newLeft);
        EXPECT_EQ(view.Width, c.newWidth);
        EXPECT_EQ(Engine.CurView, &view);
        // Destroys the placed view. Left on the page, it would be a neighbour for the cases that
        // follow and shift their results.
        page->Objects.pop_back();
    }
    // A neighbour reaching past the right bound: placed after it, width kept.
    left.SetBounds(900, 10, 300, 20);
    TqvView& view = Add<TqvView>("Placed");
    view.SetBounds(950, 10, 40, 20);
    view.BandAlign = baLeft;
    view.ApplyBandAlign(nullptr);
    EXPECT_EQ(view.Left, 1200);
    EXPECT_EQ(view.Width, 40);
}

TEST_F(Views, AssignClonesThroughTheRecord) {
    TqvMemoView source;
    source.Name = "Memo9";
    source.SetBounds(1, 2, 3, 4);
    source.Memo.Add("[Query1.NAME]");
    source.Alignment = 10;
    source.Font.SetSize(14);
    source.FrameWidth = 0.5F;
    source.Tag = "t";
    // Assign has to clear this on the source, because the prepared form would lose the format,
    // script and highlight on the way to the clone.
    source.InPrepared = true;
    source.Pending = true;
    // An old version is set on purpose: Assign has to copy through version 25 and then put this
    // value back.
    Engine.StreamVersion = 21;
    TqvMemoView clone;
    clone.Assign(source);
    EXPECT_EQ(Engine.StreamVersion, 21);
    EXPECT_FALSE(source.InPrepared);
    EXPECT_TRUE(clone.Pending);
    // Assign restored 21, so the version is raised again before the two records are written for
    // comparison.
    Engine.StreamVersion = 25;
    TMemoryStream a;
    TMemoryStream b;
    source.SaveToStream(a);
    clone.SaveToStream(b);
    EXPECT_EQ(StreamBytes(a), StreamBytes(b));
    EXPECT_EQ(clone.Name, "Memo9");
    EXPECT_EQ(clone.Font.Size(), 14);

    // A clone that cannot read the record: its error reaches the caller, the version is back.
    Engine.StreamVersion = 21;
    UnreadableView unreadable;
    try {
        unreadable.Assign(source);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "unreadable record");
    }
    EXPECT_EQ(unreadable.VersionRead, 25);
    // The version has to be restored on the error path too, or later loads would go by the wrong
    // one.
    EXPECT_EQ(Engine.StreamVersion, 21);
}

TEST_F(Views, PropertiesAndMethodsByName) {
    TqvMemoView& memo = Add<TqvMemoView>("Memo1");
    TqvPictureView& picture = Add<TqvPictureView>("Picture1");
    // The order matters for the memo: the line 'x' is added first, and the assignment to Memo then
    // replaces all lines, which is why a single line is expected below.
    for (const char* statement :
         {"Memo1.Left := 40", "Memo1.WordBreak := True", "Memo1.Font.Size := 12",
          "Memo1.Lines.Add('x')", "Memo1.Memo := 'Query1.NAME'",
          "Picture1.DataField := 'Query1.PHOTO'"}) {
        RunScript(statement);
    }
    EXPECT_EQ(memo.Left, 40);
    EXPECT_EQ(memo.Flags & kFlagWordBreak, kFlagWordBreak);
    EXPECT_EQ(memo.Font.Size(), 12);
    EXPECT_EQ(Lines(memo.Memo), (std::vector<std::string>{"Query1.NAME"}));
    // A picture has no separate field for DataField; the name is kept as its memo text.
    EXPECT_EQ(Lines(picture.Memo), (std::vector<std::string>{"Query1.PHOTO"}));
    EXPECT_EQ(Evaluate("Picture1.DataField").AsString(), "Query1.PHOTO");
    EXPECT_TRUE(Evaluate("Memo1.Stretched").AsBoolean());
    EXPECT_EQ(Evaluate("Memo1.Lines.Count").AsInteger(), 1);
    memo.Memo.Clear();
    memo.Memo.Add("Some text");
    // Wide enough for the text to stay on one line. The expected height is 16 + 2 for the line
    // plus 2 * 1 for the gaps, 20 in all; a wrapped line would add another 18.
    memo.Width = 200;
    // One line of 12 points (16 pixels and the spacing 2) and both gaps.
    EXPECT_EQ(Evaluate("Memo1.CalcHeight(0)").AsInteger(), 20);
}

TEST_F(Views, BandViewsListTheirTypesProperties) {
    TqvBandView footer;
    // RegisterProperties picks the list by band type, so the type has to be set first.
    footer.FrameTyp = btPageFooter;
    footer.RegisterProperties();
    std::vector<std::string> names;
    for (const auto& entry : footer.Properties()) {
        names.push_back(entry->Name);
    }
    // The whole list is compared in order: the common properties first, then those of a page
    // footer. A new common property therefore has to be added here as well.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "Left", "Top", "Width", "Height", "Flags",
                                        "Visible", "OnBeforePrint", "Memo.Count", "Restrictions",
                                        "OnFirstPage", "OnLastPage", "EOF"}));
    TqvBandView group;
    group.FrameTyp = btGroupHeader;
    group.RegisterProperties();
    EXPECT_NE(FindPropRec(&group, "Condition"), nullptr);
    EXPECT_NE(FindPropRec(&group, "ChildBand"), nullptr);
    EXPECT_EQ(FindPropRec(&group, "Columns"), nullptr);
    EXPECT_EQ(FindPropRec(&group, "Memo"), nullptr);
    TqvMemoView memo;
    memo.RegisterProperties();
    EXPECT_NE(FindPropRec(&memo, "FrameStyle"), nullptr);
    EXPECT_EQ(FindPropRec(&memo, "FrameStyle")->ValueNames->Count(), 6);
}

TEST_F(Views, BandViewsActOnTheirBandDuringABuild) {
    TqvBandView& view = Add<TqvBandView>("MasterData1");
    view.FrameTyp = btMasterData;
    TqvBand band(page, btMasterData, "MasterData1");
    // The link through which the view's properties and methods reach the running band.
    view.OwnerBand = &band;
    EXPECT_TRUE(Evaluate("MasterData1.EOF").AsBoolean()); // no record source
    Variant result;
    // With no record source there is nothing to advance, and the call has to return without an
    // error.
    view.CallMethod("NEXT", Variant(), Variant(), Variant(), result);

    Engine.RunTime = true;
    for (const char* statement : {"MasterData1.Top := 120", "MasterData1.Breaked := True",
                                  "MasterData1.Visible := False"}) {
        RunScript(statement);
    }
    EXPECT_EQ(view.Top, 120);
    EXPECT_EQ(band.Y, 120);
    EXPECT_TRUE(band.Breaked);
    EXPECT_FALSE(band.Visible);
    // Moves the band alone, leaving the view's own Top at 120. Reading 300 shows that during a
    // build the script gets the band's position.
    band.Y = 300;
    EXPECT_EQ(Evaluate("MasterData1.Top").AsInteger(), 300);

    band.SetRecordSource(source);
    source->Init();
    source->First();
    EXPECT_FALSE(Evaluate("MasterData1.EOF").AsBoolean());
    // The source has two records: the first NEXT moves to the second, and the next one runs past
    // it and sets EOF.
    view.CallMethod("NEXT", Variant(), Variant(), Variant(), result);
    view.CallMethod("NEXT", Variant(), Variant(), Variant(), result);
    EXPECT_TRUE(Evaluate("MasterData1.EOF").AsBoolean());
    view.CallMethod("FIRST", Variant(), Variant(), Variant(), result);
    EXPECT_FALSE(Evaluate("MasterData1.EOF").AsBoolean());

    TqvBandView& child = Add<TqvBandView>("Child1");
    TqvBand childBand(page, btChild, "Child1");
    // Set before the script runs, because assigning ChildBand looks up the named view and links
    // the band behind it.
    child.OwnerBand = &childBand;
    RunScript("MasterData1.ChildBand := 'Child1'");
    EXPECT_EQ(band.Child, &childBand);
    EXPECT_EQ(view.ChildBand, "Child1");
}

namespace {

class TextFilter : public TqvExportFilter {
public:
    using TqvExportFilter::TqvExportFilter;
};
class GridFilter : public TqvExportFilter {
public:
    using TqvExportFilter::TqvExportFilter;
    // The table holds plain pointers, so a filter has to take itself out before it is destroyed.
    ~GridFilter() override { UnregisterExportFilter(this); }
};

} // namespace

// Entries are matched by class and not by object. Registering the second text filter leaves the
// first one's entry in place, and unregistering the second removes that entry.
TEST(ExportFilters, OneEntryPerClass) {
    TextFilter first;
    TextFilter second;
    RegisterExportFilter(&first, "Text", "*.txt");
    RegisterExportFilter(&second, "Text too", "*.txt");
    {
        GridFilter grid;
        RegisterExportFilter(&grid, "Grid", "*.rtf");
        ASSERT_EQ(ExportFilters().size(), 2U);
        EXPECT_EQ(ExportFilters()[0].Filter, &first);
        EXPECT_EQ(ExportFilters()[1].Description, "Grid");
    }
    // The grid filter took its entry along when its scope ended, leaving the one for the text
    // filters.
    ASSERT_EQ(ExportFilters().size(), 1U);
    UnregisterExportFilter(&second);
    EXPECT_TRUE(ExportFilters().empty());
}
