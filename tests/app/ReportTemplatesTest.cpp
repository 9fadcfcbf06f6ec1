// The three templates the program carries: as the main window's report components read
// them, checked field by field against the stored templates' tables; the embedded form
// properties against what the generator makes of the descriptions; the description
// reader's errors; headings whole on one line, and figures in their headings' columns.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/ReportTemplates.h"
#include "app/Unit1.h"
#include "platform/core/AnsiText.h"
#include "platform/core/SafeFile.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// An expected band of a stored template. `top` and `height` are compared with the view's own
// numbers. `data` is compared with the band's FormatText: a data set's name on a master data band,
// the grouping expression on a group header, and an empty string on the other bands of these
// tables.
struct BandRow {
    const char* name;
    TqvBandType type;
    int top;
    int height;
    const char* data;
};

// Compared with FrameTyp, where kAll stands for 15 (the four lowest bits set) and kNone for 0.
enum Frame { kNone, kAll };
// Picks the FormatWord a memo must have: 0x0103022C for kNumber, 0x0000022C for kText. The two
// differ in the upper half alone.
enum Format { kText, kNumber };
// The values 0, 1 and 2 are compared with the memo's Alignment as they stand, so the order of
// these names matters.
enum Align { kLeft, kRight, kCentre };

// An expected text object. `text` is UTF-8 here while the memo holds ANSI, so the check converts
// the memo's line first. `band` is checked by position: the object's top must fall within the
// named band.
struct MemoRow {
    const char* name;
    const char* band;
    int left;
    int top;
    int width;
    int height;
    const char* text;
    int size;
    bool bold;
    Align alignment;
    Frame frame;
    Format format;
};

// One report's expected page. The rows stand in the order of the page's Objects, all bands before
// all memos, because the check walks both lists with one running index.
struct TemplateTable {
    const char* report;
    std::vector<BandRow> bands;
    std::vector<MemoRow> memos;
};

// The columns join without gaps: 156 + 104 = 260 and 260 + 128 = 388, in the header as in the data
// band. The blank at the end of Memo4's text belongs to the template; it comes out in the built
// report as "0,00 ", which the reports page tests expect.
const TemplateTable kProtocols = {
    "qvReportPROTO",
    {{"Band1", btPageHeader, 51, 80, ""}, {"Band2", btMasterData, 178, 20, "qvDBDataSet1"}},
    {
        {"Memo7", "Band1", 32, 56, 696, 36, "Отчет по протоколам [repStartDate] [repEndDate]", 20,
         true, kCentre, kNone, kText},
        {"Memo1", "Band1", 156, 111, 104, 20, "Протокол", 10, true, kLeft, kAll, kText},
        {"Memo5", "Band1", 260, 111, 128, 20, "Получено, мб", 10, true, kLeft, kAll, kText},
        {"Memo3", "Band1", 388, 111, 156, 20, "Отправлено, мб", 10, true, kLeft, kAll, kText},
        {"Memo2", "Band2", 156, 178, 104, 20, "[FDSReporsPROTO.\"CONNIPPROTO\"]", 10, false, kLeft,
         kAll, kText},
        {"Memo6", "Band2", 260, 178, 128, 20, "[FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576]", 10,
         false, kRight, kAll, kNumber},
        {"Memo4", "Band2", 388, 178, 156, 20, "[FDSReporsPROTO.\"SUM_OF_ORIGSENT\"/1048576] ", 10,
         false, kRight, kAll, kNumber},
    }};

// The group footer and the master footer carry the same SUM expressions. What differs is the band
// they stand in, which makes one a total per rule and the other a total over all rules.
const TemplateTable kRules = {
    "qvReportRULES",
    {{"Band1", btPageHeader, 33, 74, ""},
     {"GroupHeader1", btGroupHeader, 136, 20, "[FDSReporsRULEIP.\"RULE\"]"},
     {"Band2", btMasterData, 195, 20, "qvDBDataSet3"},
     {"GroupFooter1", btGroupFooter, 248, 20, ""},
     {"MasterFooter1", btMasterFooter, 306, 18, ""}},
    {
        {"Memo13", "Band1", 30, 36, 696, 36,
         "Отчет по правилам и IP источника [repStartDate] [repEndDate]", 16, true, kCentre, kNone,
         kText},
        {"Memo11", "Band1", 164, 87, 160, 20, "RULE", 10, true, kLeft, kAll, kText},
        {"Memo9", "Band1", 324, 87, 100, 20, "IP источника", 10, true, kLeft, kAll, kText},
        {"Memo3", "Band1", 424, 87, 100, 20, "Получено, Мб", 10, true, kRight, kAll, kText},
        {"Memo1", "Band1", 524, 87, 118, 20, "Отправлено, мб", 10, true, kRight, kAll, kText},
        {"Memo12", "GroupHeader1", 164, 136, 250, 20, "[FDSReporsRULEIP.\"RULE\"]", 12, true, kLeft,
         kNone, kText},
        {"Memo10", "Band2", 324, 195, 100, 20, "[FDSReporsRULEIP.\"CONNSRCIP\"]", 10, false, kLeft,
         kAll, kText},
        {"Memo5", "Band2", 424, 195, 100, 20, "[FDSReporsRULEIP.\"SUM_OF_TERMSENT\"/1024/1024]", 10,
         false, kRight, kAll, kNumber},
        {"Memo2", "Band2", 524, 195, 118, 20, "[FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"/1024/1024]", 10,
         false, kRight, kAll, kNumber},
        {"Memo6", "GroupFooter1", 424, 248, 100, 20,
         "[SUM([FDSReporsRULEIP.\"SUM_OF_TERMSENT\"])/1024/1024]", 10, true, kRight, kAll, kNumber},
        {"Memo4", "GroupFooter1", 524, 248, 118, 20,
         "[SUM([FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"])/1024/1024]", 10, true, kRight, kAll, kNumber},
        {"Memo14", "MasterFooter1", 324, 306, 100, 20, "ВСЕГО:", 10, true, kLeft, kAll, kText},
        {"Memo8", "MasterFooter1", 424, 306, 100, 20,
         "[SUM([FDSReporsRULEIP.\"SUM_OF_TERMSENT\"])/1024/1024]", 10, true, kRight, kAll, kNumber},
        {"Memo7", "MasterFooter1", 524, 306, 118, 20,
         "[SUM([FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"])/1024/1024]", 10, true, kRight, kAll, kNumber},
    }};

// The footer band holds three lines of figures, at 306, 342 and 378, inside its range of 306 to
// 414: the sum of the listed rows, the whole from FDSReporsSUM less that sum, and the whole
// itself.
const TemplateTable kDestinations = {
    "qvReportDESTIP",
    {{"Band1", btPageHeader, 51, 92, ""},
     {"Band2", btMasterData, 195, 20, "qvDBDataSet2"},
     {"MasterFooter1", btMasterFooter, 306, 108, ""}},
    {
        {"Memo13", "Band1", 12, 54, 732, 36, "Отчет по IP получателя [repStartDate] [repEndDate]",
         20, true, kCentre, kNone, kText},
        {"Memo21", "Band1", 16, 92, 174, 25, "[TOP]", 14, true, kCentre, kNone, kText},
        {"Memo9", "Band1", 38, 123, 100, 20, "IP получателя", 10, true, kLeft, kAll, kText},
        {"Memo22", "Band1", 138, 123, 150, 20, "DNS", 10, true, kLeft, kAll, kText},
        {"Memo4", "Band1", 288, 123, 154, 20, "Интерф. получателя", 10, true, kLeft, kAll, kText},
        {"Memo11", "Band1", 442, 123, 72, 20, "Протокол", 10, true, kLeft, kAll, kText},
        {"Memo3", "Band1", 514, 123, 100, 20, "Получено, Мб", 10, true, kRight, kAll, kText},
        {"Memo1", "Band1", 614, 123, 118, 20, "Отправлено, мб", 10, true, kRight, kAll, kText},
        {"Memo10", "Band2", 38, 195, 100, 20, "[FDSReporsDESTIP.\"CONNDESTIP\"]", 10, false, kLeft,
         kAll, kText},
        {"Memo23", "Band2", 138, 195, 150, 20, "[FDSReporsDESTIP.\"DNS\"]", 10, false, kLeft, kAll,
         kText},
        {"Memo6", "Band2", 288, 195, 154, 20, "[FDSReporsDESTIP.\"CONNDESTIF\"]", 10, false, kLeft,
         kAll, kText},
        {"Memo12", "Band2", 442, 195, 72, 20, "[FDSReporsDESTIP.\"CONNIPPROTO\"]", 10, false, kLeft,
         kAll, kText},
        {"Memo5", "Band2", 514, 195, 100, 20, "[FDSReporsDESTIP.\"SUM_OF_TERMSENT\"/1024/1024]", 10,
         false, kRight, kAll, kNumber},
        {"Memo2", "Band2", 614, 195, 118, 20, "[FDSReporsDESTIP.\"SUM_OF_ORIGSENT\"/1024/1024]", 10,
         false, kRight, kAll, kNumber},
        {"Memo14", "MasterFooter1", 396, 306, 118, 20, "Всего выбрано:", 10, false, kLeft, kAll,
         kText},
        {"Memo8", "MasterFooter1", 514, 306, 100, 20,
         "[SUM([FDSReporsDESTIP.\"SUM_OF_TERMSENT\"])/1024/1024]", 10, false, kRight, kAll,
         kNumber},
        {"Memo7", "MasterFooter1", 614, 306, 118, 20,
         "[SUM([FDSReporsDESTIP.\"SUM_OF_ORIGSENT\"])/1024/1024]", 10, false, kRight, kAll,
         kNumber},
        {"Memo20", "MasterFooter1", 396, 342, 118, 20, "Прочие адреса:", 10, false, kLeft, kAll,
         kText},
        {"Memo19", "MasterFooter1", 514, 342, 100, 20,
         "[FDSReporsSUM.\"SUM_OF_TERMSENT\"/1024/1024-SUM([FDSReporsDESTIP.\"SUM_OF_TERMSENT\"])/"
         "1024/1024]",
         10, false, kRight, kAll, kNumber},
        {"Memo18", "MasterFooter1", 614, 342, 118, 20,
         "[FDSReporsSUM.\"SUM_OF_ORIGSENT\"/1024/1024-SUM([FDSReporsDESTIP.\"SUM_OF_ORIGSENT\"])/"
         "1024/1024]",
         10, false, kRight, kAll, kNumber},
        {"Memo17", "MasterFooter1", 396, 378, 118, 20, "Всего:", 10, true, kLeft, kAll, kText},
        {"Memo16", "MasterFooter1", 514, 378, 100, 20,
         "[FDSReporsSUM.\"SUM_OF_TERMSENT\"/1024/1024]", 10, true, kRight, kAll, kNumber},
        {"Memo15", "MasterFooter1", 614, 378, 118, 20,
         "[FDSReporsSUM.\"SUM_OF_ORIGSENT\"/1024/1024]", 10, true, kRight, kAll, kNumber},
    }};

// The form property's bytes of a report the program carries.
std::string Embedded(const std::string& report) {
    QFile resource(QStringLiteral(":/reports/") + QString::fromStdString(report));
    // A missing resource gives an empty string, not an error; the caller's check of the size turns
    // that into a failure.
    if (!resource.open(QIODevice::ReadOnly)) {
        return {};
    }
    return resource.readAll().toStdString();
}

// The dates of the report information (creation, last change) are the stream's last 16 bytes.
std::string DatesMasked(std::string form) {
    // A form shorter than 16 bytes comes back unchanged, since `size() - 16` would wrap around on
    // it.
    if (form.size() >= 16) {
        form.replace(form.size() - 16, 16, 16, '\0');
    }
    return form;
}

} // namespace

// Walks the reports of a real main window, so the templates are checked as the form loaded them
// and not as files. The traces name the report and the object, as the same checks run for each row
// of the tables.
TEST(ReportTemplates, TheReportsReadTheirStoredTemplatesFieldByField) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    const std::pair<TqvReport*, const TemplateTable*> reports[] = {
        {form.qvReportPROTO, &kProtocols},
        {form.qvReportRULES, &kRules},
        {form.qvReportDESTIP, &kDestinations}};
    for (const auto& [report, table] : reports) {
        SCOPED_TRACE(table->report);
        EXPECT_EQ(report->PrnName, "Microsoft Office Document Image Writer");
        EXPECT_FALSE(report->PrintToDefault);
        EXPECT_EQ(report->DoublePass, 0);
        // Fatal, because the next line takes page 0.
        ASSERT_EQ(report->Pages().Count(), 1);
        const TqvPage& page = *report->Pages().Pages(0);
        EXPECT_EQ(page.PageType, ptReport);
        EXPECT_EQ(page.PaperSize, 9);
        EXPECT_EQ(page.PaperWidth, 2100);
        EXPECT_EQ(page.PaperHeight, 2970);
        EXPECT_EQ(page.Orientation, kPortrait);
        EXPECT_EQ(page.Margins, TRect{});
        EXPECT_TRUE(page.UseMargins);
        EXPECT_EQ(page.ColCount, 0);
        EXPECT_EQ(page.ColGap, 0);
        EXPECT_EQ(page.Script.Count(), 0);
        // Fatal, because the loops below index Objects by the tables' rows without a check of
        // their own. For the protocols report that is 2 bands + 7 memos = 9 objects.
        ASSERT_EQ(page.Objects.size(), table->bands.size() + table->memos.size());

        // Runs on from the bands into the memos and is not reset between the two loops, so an
        // object out of order fails the cast or the name check.
        std::size_t index = 0;
        for (const BandRow& row : table->bands) {
            SCOPED_TRACE(row.name);
            const auto* band = dynamic_cast<const TqvBandView*>(page.Objects[index++].get());
            ASSERT_NE(band, nullptr);
            EXPECT_EQ(band->Name, row.name);
            EXPECT_EQ(band->FrameTyp, row.type);
            EXPECT_EQ(band->Top, row.top);
            EXPECT_EQ(band->Height, row.height);
            EXPECT_EQ(band->Flags, 48);
            EXPECT_EQ(band->FormatText, row.data);
            EXPECT_EQ(band->Left, 0);
            // Bands span the paper: 2100 is the PaperWidth checked above, converted to the units
            // of the views.
            EXPECT_EQ(band->Width, TenthsToUnits(2100));
            EXPECT_EQ(band->Script.Count(), 0);
        }
        for (const MemoRow& row : table->memos) {
            SCOPED_TRACE(row.name);
            const auto* memo = dynamic_cast<const TqvMemoView*>(page.Objects[index++].get());
            ASSERT_NE(memo, nullptr);
            EXPECT_EQ(memo->Name, row.name);
            EXPECT_EQ(memo->Left, row.left);
            EXPECT_EQ(memo->Top, row.top);
            EXPECT_EQ(memo->Width, row.width);
            EXPECT_EQ(memo->Height, row.height);
            ASSERT_EQ(memo->Memo.Count(), 1);
            EXPECT_EQ(AnsiToUtf8(memo->Memo[0]), row.text);
            EXPECT_EQ(memo->Font.Name(), "Arial");
            EXPECT_EQ(memo->Font.Size(), row.size);
            EXPECT_EQ(memo->Font.Style(), row.bold ? TFontStyles{fsBold} : TFontStyles{});
            EXPECT_EQ(memo->Font.Color(), clBlack);
            EXPECT_EQ(memo->Alignment, row.alignment);
            EXPECT_EQ(memo->FrameTyp, row.frame == kAll ? 15 : 0);
            EXPECT_EQ(memo->FrameWidth, 1.0F);
            EXPECT_EQ(memo->FormatWord, row.format == kNumber ? 0x0103022C : 0x0000022C);
            EXPECT_EQ(memo->Flags, 3);
            EXPECT_EQ(memo->Script.Count(), 0);
            // The object lies in the band the table names.
            const TqvView* band = page.FindObject(row.band);
            ASSERT_NE(band, nullptr);
            EXPECT_GE(memo->Top, band->Top);
            EXPECT_LT(memo->Top, band->Top + band->Height);
        }
    }
}

// Generates each form anew from its description file and compares it with the embedded resource. A
// description edited without renewing the resource fails here, and so does a generator whose
// output has changed.
TEST(ReportTemplates, TheProgramCarriesWhatTheGeneratorMakesOfTheDescriptions) {
    ProgramWindows windows;
    for (const char* report : {"qvReportPROTO", "qvReportRULES", "qvReportDESTIP"}) {
        SCOPED_TRACE(report);
        std::string description;
        ASSERT_TRUE(ReadFileBytes(std::string(TRAFFIC_REPORT_DESCRIPTIONS) + "/" + report + ".txt",
                                  description));
        const std::string made = MakeReportForm(ParseTemplateDescription(description));
        const std::string carried = Embedded(report);
        // Catches the empty string of a resource that did not open before the long comparison of
        // bytes.
        ASSERT_GT(carried.size(), 100U);
        // Both sides are masked, as the two forms may have been made at different times; all bytes
        // before the dates must agree.
        EXPECT_EQ(DatesMasked(carried), DatesMasked(made));
        // The form property: 25, the template's size, the template (a version 25 stream).
        ASSERT_GE(made.size(), 9U);
        // The length is given because the literal holds zero bytes: without it the expected string
        // would end after the \x19, which is 25.
        EXPECT_EQ(made.substr(0, 4), std::string("\x19\0\0\0", 4));
        // The size is stored lowest byte first. Going through unsigned char keeps bytes from 0x80
        // up from being sign-extended: the bytes 10 27 00 00 (hex) give 0x2710 = 10000.
        const auto size = static_cast<std::uint32_t>(static_cast<unsigned char>(made[4])) |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(made[5])) << 8 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(made[6])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(made[7])) << 24;
        // The size counts what follows the 8 bytes of prefix, the version and the size itself.
        EXPECT_EQ(size, made.size() - 8);
        EXPECT_EQ(made[8], 25);
    }
}

// Gives the parser one broken description at a time and looks for the expected words in the
// exception's message.
TEST(ReportTemplates, ADescriptionThatCannotBeReadNamesItsLine) {
    ProgramWindows windows;
    const std::string header = "report qvReportX\n"
                               "| object | band | left | top | width | height | text | size | "
                               "style | alignment | frame | format |\n|---|\n";
    // `text` is a std::string because most cases join it to the header. `message` may be just a
    // part of the real message.
    struct BadCase {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"a number that is none",
         header + "| M | B | x | 1 | 1 | 1 | \"t\" | 10 | bold | left | none | text |\n",
         "line 4: \"x\" is no whole number"},
        {"an unknown style",
         header + "| M | B | 1 | 1 | 1 | 1 | \"t\" | 10 | thin | left | none | text |\n",
         "line 4: \"thin\" is none of the words this column takes"},
        {"a text without quotes",
         header + "| M | B | 1 | 1 | 1 | 1 | t | 10 | bold | left | none | text |\n",
         "line 4: a text must be quoted: t"},
        {"a short row", header + "| M | B | 1 |\n", "line 4: an object row has 12 cells"},
        {"an unknown table", "report R\n| thing |\n",
         "line 2: a table starts with the column \"paper\", \"band\" or \"object\""},
        {"an unknown key", "reprot R\n", "line 1: \"reprot\" is neither"},
        {"no report", "printer P\n", "the report is not named"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseTemplateDescription(c.text);
            // Reached when the parser accepts the broken text, which is a failure of the case.
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            // A search for a part, so that a case such as "\"reprot\" is neither" need not repeat
            // the whole message; on a mismatch the full text is printed.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

namespace {

// The text of a template's object with each [name] its report's OnGetValue answers put in.
std::string WithReportValues(TqvReport& report, std::string text) {
    // Each pass replaces one bracketed name and goes on behind it. With "[repStartDate]
    // [repEndDate]" the first pass finds open = 0 and close = 13 and asks for the 12 characters
    // between them.
    for (std::size_t open = text.find('['); open != std::string::npos;
         open = text.find('[', open)) {
        const std::size_t close = text.find(']', open);
        // A bracket that is never closed stays in the text as it is.
        if (close == std::string::npos) {
            break;
        }
        Variant value;
        report.OnGetValue(text.substr(open + 1, close - open - 1), value);
        const std::string shown = VarToStr(value);
        text.replace(open, close - open + 1, shown);
        // Steps over the inserted value, so a bracket inside a value is not taken for another name
        // and the loop always moves forward.
        open += shown.size();
    }
    return text;
}

const char* const kReportNames[] = {"qvReportPROTO", "qvReportRULES", "qvReportDESTIP"};

// `name` must be that of a report the form owns, since the result of the cast is dereferenced at
// once.
TqvReport& ReportNamed(TForm1& form, std::string_view name) {
    return *dynamic_cast<TqvReport*>(form.FindComponent(std::string(name)));
}

} // namespace

// Every heading, title and label of the three reports (the text objects that show no field
// of a record) takes one line of its box at its stored font, as the engine breaks lines for
// screen, paper and every export: over a period of two dates and over the whole period,
// with the widest count of destinations the page takes.
TEST(ReportTemplates, EveryHeadingAndTitleShowsWholeOnOneLine) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    // The lowest 32-bit number has 11 characters with its sign, the longest text a whole number in
    // this field can have. It appears in the destinations page's [TOP] label.
    form.TopCount->setText("-2147483648");
    // The titles have two forms, the two dates or the words for the whole period, and both must
    // fit.
    for (bool allTime : {false, true}) {
        form.repAllTime->setChecked(allTime);
        for (const char* name : kReportNames) {
            TqvReport& report = ReportNamed(form, name);
            for (const auto& object : report.Pages().Pages(0)->Objects) {
                auto* memo = dynamic_cast<TqvMemoView*>(object.get());
                // Bands fail the cast. Texts naming a data set need a record to show and are left
                // out; plain labels such as Memo14 stay in.
                if (memo == nullptr || memo->Memo.Text().find("FDSRepors") != std::string::npos) {
                    continue;
                }
                const std::string text = WithReportValues(report, memo->Memo[0]);
                SCOPED_TRACE(std::string(name) + " " + memo->Name + " \"" + AnsiToUtf8(text) +
                             "\"");
                // The expanded text must be set before WrapMemo, which breaks it into lines for
                // the font and width of the memo.
                memo->ExpandedMemo.SetText(text);
                memo->WrapMemo();
                // The broken lines are left in a list shared by the whole engine, so it is read
                // right after the wrap, before another object refills it.
                EXPECT_EQ(Globals().EngineStrings->Count(), 1);
                EXPECT_LE(memo->TextBlockHeight, memo->Height);
            }
        }
    }
}

// Each figure of a report stands in the column of a heading: same left edge, same width.
TEST(ReportTemplates, EveryFigureLiesUnderAHeadingOfItsWidth) {
    ProgramWindows windows;
    for (const char* name : kReportNames) {
        const TqvPage& page = *ReportNamed(*windows.main, name).Pages().Pages(0);
        const TqvView& header = *page.FindObject("Band1");
        // Left edge and width of the texts in the page header. The title is among them too, but no
        // figure has its width.
        std::vector<std::pair<int, int>> headings;
        for (const auto& object : page.Objects) {
            // The header's lower edge parts headings from data: in the protocols report it is 51 +
            // 80 = 131, above it the headings at 111, below it the figures at 178.
            if (dynamic_cast<const TqvMemoView*>(object.get()) != nullptr &&
                object->Top < header.Top + header.Height) {
                headings.emplace_back(object->Left, object->Width);
            }
        }
        for (const auto& object : page.Objects) {
            // Figures are told by their number format, so totals in the footers are checked as
            // well as data rows. In the protocols report Memo6 at 260, 128 wide, matches the
            // heading Memo5.
            if (object->FormatWord == kNumberFormat) {
                SCOPED_TRACE(std::string(name) + " " + object->Name);
                EXPECT_NE(std::ranges::find(headings, std::pair(object->Left, object->Width)),
                          headings.end());
            }
        }
    }
}
