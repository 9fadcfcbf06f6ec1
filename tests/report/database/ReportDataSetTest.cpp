// The report's values over the database library's data set: the protocols report's
// megabyte column read through its record source from a real LOG database.
#include <gtest/gtest.h>

#include "datasets/DVXDataSet_Fields.h"
#include "datasets/pDVXDataSet.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/datasets/DataSetTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

TEST(ReportOverDatabase, ProtocolsInMegabytesWithTheNumberFormat) {
    DataSetDatabase base;
    // 2 x 647,233,536 bytes: 1,294,467,072 in all, which is 1234.5 megabytes.
    base.Execute("INSERT INTO LOG (CONNIPPROTO, ORIGSENT, TERMSENT) VALUES ('TCP', 1, 647233536)");
    base.Execute("INSERT INTO LOG (CONNIPPROTO, ORIGSENT, TERMSENT) VALUES ('TCP', 1, 647233536)");
    base.Execute("INSERT INTO LOG (CONNIPPROTO, ORIGSENT, TERMSENT) VALUES ('UDP', 1, 524288)");

    ResetEngineState();
    StartReportEngine();
    {
        // Everything that lives on the form is destroyed at the end of this inner block, before
        // the engine is ended and before the database goes.
        TForm form(nullptr);
        form.SetName("Form1");
        auto* protocols = new TpDVXDataSet(&form);
        protocols->SetName("FDSReporsPROTO");
        protocols->SetTransaction(base.tr);
        // With this option the sums of 64-bit columns arrive as BCD fields, which is checked below
        // once the data set is open.
        protocols->SetPrepareOptions(protocols->PrepareOptions() +
                                     TpPrepareOptions{psSQLINT64ToBCD});
        protocols->SelectSQL().Add("SELECT LOG.CONNIPPROTO, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, "
                                   "SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG ");
        // Column 3 is the sum of TERMSENT, so TCP with its larger total comes first and the order
        // of the expected texts is fixed.
        protocols->SelectSQL().Add(" GROUP BY LOG.CONNIPPROTO  ORDER BY 3 DESC ");
        auto* source = new TqvDBDataSet(&form);
        source->SetName("qvDBDataSet1");
        source->SetDataSet(protocols);
        auto* report = new TqvReport(&form);
        report->SetName("qvReportPROTO");
        report->SetDataset(source);

        // The page and the memo are locals that the engine is given plain pointers to, hence the
        // reset before the block ends.
        TqvPage page;
        page.Bands[btMasterData] = std::make_unique<TqvBand>(&page, btMasterData, "Band2");
        TqvBand& band = *page.Bands[btMasterData];
        TqvView memo;
        memo.Name = "Memo6";
        memo.FormatWord = 0x0103022C;
        Engine.CurReport = report;
        Engine.MasterReport = report;
        Engine.CurPage = &page;
        Engine.CurBand = &band;
        Engine.CurView = &memo;
        // The parser resolves names and functions through the report, which takes the values from
        // the engine's current page, band and view set above.
        EngineParser().OnGetValue = [report](const std::string& name, Variant& value) {
            report->GetValue(name, value);
        };
        EngineParser().OnFunction = [report](const std::string& name, const Variant& p1,
                                             const Variant& p2, const Variant& p3, Variant& val) {
            report->ParserFunction(name, p1, p2, p3, val);
        };

        // The transaction is started first, because connecting the record source to the band opens
        // the data set.
        base.tr->StartTransaction();
        GetRecordSource(band, "qvDBDataSet1");
        ASSERT_TRUE(protocols->Active()) << "the record source opens its data set";
        EXPECT_NE(dynamic_cast<TDVXBCDField*>(protocols->FieldByName("SUM_OF_TERMSENT")), nullptr);
        std::vector<std::string> shown;
        // The rows are walked through the band's record source, as the data set is not moved
        // directly; the expression then reads the row it stands on.
        band.RecordSource()->First();
        while (!band.RecordSource()->Eof()) {
            shown.push_back(
                report->EvaluateBracketed("FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576"));
            band.RecordSource()->Next();
        }
        // 1,294,467,072 / 1,048,576 is 1234.5 and 524,288 / 1,048,576 is 0.5, both shown with two
        // decimals, a decimal comma and byte A0 between the thousands. The literal is split
        // because the hex escape would otherwise take the digits 234 as its own.
        EXPECT_EQ(shown, (std::vector<std::string>{"1\xA0"
                                                   "234,50",
                                                   "0,50"}));
        // The band lets go of its record source while the transaction is still open and the data
        // set still exists.
        band.ReleaseRecordSource();
        base.tr->Commit();
        ResetEngineState();
    }
    EndReportEngine();
}
