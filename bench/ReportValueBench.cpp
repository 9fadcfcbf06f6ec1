// One bracketed group of the protocols report, [FDSReporsPROTO."SUM_OF_TERMSENT"/1048576]
// in the number format 0x0103022C, evaluated by the report (EvaluateBracketed: the name
// resolution, the dictionary's field cache, the parser and the display format) for every
// record of an in-memory data set, against reading the field, dividing and FloatToStrF
// with the same settings written directly, in the same run. Both sides walk the records
// the same way (the band's record source).
//
// Usage: bench_report_values [records] [rounds]. Runs headless; a warm-up round, then
// `rounds` rounds with the order alternating; medians. The ratio is the report's rate
// over the direct rate (1 would be as fast as the direct code).
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/core/FloatText.h"
#include "platform/data/Field.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/support/data/MemDataSet.h"

namespace {

const char* const kGroup = "FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576";

struct Bench {
    explicit Bench(int records) {
        form.SetName("Form1");
        data = new TMemDataSet(&form);
        data->SetName("FDSReporsPROTO");
        data->AddColumn("CONNIPPROTO", ftString, 10);
        data->AddColumn("SUM_OF_ORIGSENT", ftBCD, 0);
        data->AddColumn("SUM_OF_TERMSENT", ftBCD, 0);
        std::mt19937_64 random(20101215);
        for (int i = 0; i < records; ++i) {
            auto bytes = static_cast<long long>(random() % 100000000000LL);
            data->AddRow(
                {"P" + std::to_string(i), std::to_string(bytes / 3), std::to_string(bytes)});
        }
        auto* source = new TqvDBDataSet(&form);
        source->SetName("qvDBDataSet1");
        source->SetDataSet(data);
        report = new TqvReport(&form);
        report->SetName("qvReportPROTO");
        report->SetDataset(source);
        page.Bands[btMasterData] = std::make_unique<TqvBand>(&page, btMasterData, "Band2");
        memo.Name = "Memo6";
        memo.FormatWord = 0x0103022C;
        Engine.CurReport = report;
        Engine.MasterReport = report;
        Engine.CurPage = &page;
        Engine.CurBand = page.Bands[btMasterData].get();
        Engine.CurView = &memo;
        EngineParser().OnGetValue = [this](const std::string& name, Variant& value) {
            report->GetValue(name, value);
        };
        EngineParser().OnFunction = [this](const std::string& name, const Variant& p1,
                                           const Variant& p2, const Variant& p3, Variant& val) {
            report->ParserFunction(name, p1, p2, p3, val);
        };
        GetRecordSource(*Engine.CurBand, "qvDBDataSet1");
        settings.DecimalSeparator = ',';
    }

    TqvDataset& Source() { return *Engine.CurBand->RecordSource(); }

    // Records per second, and the characters shown (both sides must agree).
    double RunReport(std::size_t& characters) {
        characters = 0;
        auto start = Clock::now();
        for (Source().First(); !Source().Eof(); Source().Next()) {
            characters += report->EvaluateBracketed(kGroup).size();
        }
        return data->RowCount() / std::chrono::duration<double>(Clock::now() - start).count();
    }

    double RunDirect(std::size_t& characters) {
        characters = 0;
        auto start = Clock::now();
        TField* field = data->FieldByName("SUM_OF_TERMSENT");
        for (Source().First(); !Source().Eof(); Source().Next()) {
            characters +=
                FloatToStrF(field->AsFloat() / 1048576, TFloatFormat::ffNumber, 15, 2, settings)
                    .size();
        }
        return data->RowCount() / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The walk alone, which both sides include.
    double RunWalk() {
        auto start = Clock::now();
        for (Source().First(); !Source().Eof(); Source().Next()) {
        }
        return data->RowCount() / std::chrono::duration<double>(Clock::now() - start).count();
    }

    TForm form{nullptr};
    TMemDataSet* data;
    TqvReport* report;
    TqvPage page;
    TqvView memo;
    TFormatSettings settings = FormatSettings();
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int records = argc > 1 ? std::atoi(argv[1]) : 20000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    StartReportEngine();
    {
        Bench bench(records);
        std::size_t engineCharacters = 0;
        std::size_t directCharacters = 0;
        bench.RunReport(engineCharacters);
        bench.RunDirect(directCharacters);
        if (engineCharacters != directCharacters) {
            std::fprintf(stderr, "the two sides show different texts: %zu and %zu characters\n",
                         engineCharacters, directCharacters);
            return 1;
        }
        std::vector<double> engine;
        std::vector<double> direct;
        std::vector<double> walk;
        std::vector<double> ratios;
        std::vector<double> netRatios;
        for (int round = 0; round < rounds; ++round) {
            double e = 0;
            double d = 0;
            if (round % 2 == 0) {
                e = bench.RunReport(engineCharacters);
                d = bench.RunDirect(directCharacters);
            } else {
                d = bench.RunDirect(directCharacters);
                e = bench.RunReport(engineCharacters);
            }
            double w = bench.RunWalk();
            engine.push_back(e);
            direct.push_back(d);
            walk.push_back(w);
            ratios.push_back(e / d);
            // Seconds per record without the walk, direct over report.
            netRatios.push_back((1 / d - 1 / w) / (1 / e - 1 / w));
        }
        std::printf("%d records, %d rounds, %zu characters per round\n", records, rounds,
                    engineCharacters);
        std::printf("EvaluateBracketed: %.0f records/s\n", Median(engine));
        std::printf("direct:            %.0f records/s\n", Median(direct));
        std::printf("walk alone:        %.0f records/s\n", Median(walk));
        std::printf("ratio (report / direct): %.3f\n", Median(ratios));
        std::printf("ratio without the walk:  %.3f\n", Median(netRatios));
        ResetEngineState();
    }
    EndReportEngine();
    return 0;
}
