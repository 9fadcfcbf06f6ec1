// The main window's rules report over distinct (rule, source) rows of LOG on the embedded
// server, its data set open: the report component's preparation (under its progress window)
// and every page painted into an image as the preview paints it at 100%, against walking the
// same rows of the same data set, formatting the same numbers, stacking the same bands into
// pages and painting the same texts and frames with QPainter directly, in the same run. Then
// the preview window on the report: its paint box repainted over one page at 100% and 200%,
// and Find of a text that only the last page holds.
//
// Usage: bench_report_screen [rows] [sources a rule] [rounds]. Runs headless; a warm-up of
// each side, then `rounds` rounds in alternating order; medians. Peak memory is the
// process's peak resident size.
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "bench/BenchSupport.h"
#include "bench/RulesReport.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FloatText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Prntr.h"
#include "report_ui/QV_View.h"

namespace {

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// `rows` LOG rows, each its own (rule, source) pair, `perRule` sources a rule.
std::string FillSQL(int rows, int perRule) {
    return "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
           ") DO BEGIN INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNSRCIP, ORIGSENT, "
           "TERMSENT) VALUES (DATEADD(:I SECOND TO TIMESTAMP '2008-03-05 00:00:00'), "
           "'rule_' || (:I / " +
           std::to_string(perRule) +
           "), 'TCP', '10.' || MOD(:I / 65536, 256) || '.' || MOD(:I / 256, 256) || '.' || "
           "MOD(:I, 256), MOD(CAST(:I AS BIGINT) * 7919, 500000000), "
           "MOD(CAST(:I AS BIGINT) * 104729, 2000000000)); I = I + 1; END END";
}

// A font with its metrics, made once.
struct TPlainFont {
    explicit TPlainFont(const QFont& font) : Font(font), Metrics(font) {}
    QFont Font;
    QFontMetrics Metrics;
};

// Arial of `size` points at 96 pixels per inch, as the engine's screen canvas gets it.
QFont Arial(int size, bool bold) {
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-static_cast<int>(size * 96 / 72.0 + 0.5));
    font.SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
    return FontFaceOf(font)->QtFont();
}

// The rules template's text objects as the plain painter draws them: place within the
// band (report units), font, alignment (0 left, 1 right, 2 centre), frame.
struct TCell {
    int Left;
    int Top;
    int Width;
    int Height;
    const TPlainFont* Font;
    int Alignment;
    bool Framed;
};

// What QPainter alone does for the report: the bands stacked from the printable area's top,
// a new page (with its header) when the next band does not fit, the texts measured for
// their alignment, the frames drawn, each page painted into `image`.
class TPlainRules {
public:
    TPlainRules(TDataSet& rows, QImage& image, int top, int bottom)
        : m_rows(rows), m_image(image), m_top(top), m_bottom(bottom), m_title(Arial(16, true)),
          m_bold(Arial(10, true)), m_group(Arial(12, true)), m_regular(Arial(10, false)) {
        m_titleText = ToQString(Utf8ToAnsi("Отчет по правилам и IP источника за весь период "));
        m_heads = {
            {{164, 54, 160, 20, &m_bold, 0, true}, "RULE"},
            {{324, 54, 100, 20, &m_bold, 0, true}, ToQString(Utf8ToAnsi("IP источника"))},
            {{424, 54, 100, 20, &m_bold, 1, true}, ToQString(Utf8ToAnsi("Получено, Мб"))},
            {{524, 54, 118, 20, &m_bold, 1, true}, ToQString(Utf8ToAnsi("Отправлено, мб"))},
        };
    }

    // Pages painted.
    int Run() {
        TField* rule = m_rows.FieldByName("RULE");
        TField* source = m_rows.FieldByName("CONNSRCIP");
        TField* sent = m_rows.FieldByName("SUM_OF_ORIGSENT");
        TField* received = m_rows.FieldByName("SUM_OF_TERMSENT");
        m_pages = 0;
        StartPage();
        std::string group;
        double groupReceived = 0;
        double groupSent = 0;
        double allReceived = 0;
        double allSent = 0;
        bool any = false;
        auto groupFooter = [&] {
            Band(20);
            Text({424, 0, 100, 20, &m_bold, 1, true}, Mb(groupReceived));
            Text({524, 0, 118, 20, &m_bold, 1, true}, Mb(groupSent));
            Advance(20);
        };
        for (m_rows.First(); !m_rows.Eof(); m_rows.Next()) {
            const std::string ruleText = rule->AsString();
            const double r = received->AsFloat();
            const double s = sent->AsFloat();
            if (!any || ruleText != group) {
                if (any) {
                    groupFooter();
                }
                group = ruleText;
                groupReceived = 0;
                groupSent = 0;
                Band(20);
                Text({164, 0, 250, 20, &m_group, 0, false}, ToQString(ruleText));
                Advance(20);
                any = true;
            }
            Band(20);
            Text({324, 0, 100, 20, &m_regular, 0, true}, ToQString(source->AsString()));
            Text({424, 0, 100, 20, &m_regular, 1, true}, Mb(r));
            Text({524, 0, 118, 20, &m_regular, 1, true}, Mb(s));
            Advance(20);
            groupReceived += r;
            groupSent += s;
            allReceived += r;
            allSent += s;
        }
        if (any) {
            groupFooter();
        }
        Band(18);
        Text({324, 0, 100, 20, &m_bold, 0, true}, ToQString(Utf8ToAnsi("ВСЕГО:")));
        Text({424, 0, 100, 20, &m_bold, 1, true}, Mb(allReceived));
        Text({524, 0, 118, 20, &m_bold, 1, true}, Mb(allSent));
        Advance(18);
        m_painter.reset();
        return m_pages;
    }

private:
    static QString Mb(double bytes) {
        return ToQString(FloatToStrF(bytes / 1048576, TFloatFormat::ffNumber, 15, 2));
    }

    void StartPage() {
        m_painter.reset();
        m_image.fill(Qt::white);
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setPen(Qt::black);
        ++m_pages;
        m_y = m_top;
        Text({30, 3, 696, 36, &m_title, 2, false}, m_titleText);
        for (const auto& [cell, text] : m_heads) {
            Text(cell, text);
        }
        Advance(74);
    }

    // A band of `height` starts on this page or on a new one.
    void Band(int height) {
        if (m_y + height > m_bottom) {
            StartPage();
        }
    }
    void Advance(int height) { m_y += height; }

    void Text(const TCell& cell, const QString& text) {
        const QRect box(cell.Left, m_y + cell.Top, cell.Width, cell.Height);
        if (cell.Framed) {
            m_painter->drawRect(box);
        }
        m_painter->setFont(cell.Font->Font);
        const QFontMetrics& metrics = cell.Font->Metrics;
        int x = box.left() + 2;
        if (cell.Alignment == 1) {
            x = box.right() - 2 - metrics.horizontalAdvance(text);
        } else if (cell.Alignment == 2) {
            x = box.left() + (box.width() - metrics.horizontalAdvance(text)) / 2;
        }
        m_painter->drawText(x, box.top() + 2 + metrics.ascent(), text);
    }

    TDataSet& m_rows;
    QImage& m_image;
    int m_top;
    int m_bottom;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
    int m_y = 0;
    TPlainFont m_title;
    TPlainFont m_bold;
    TPlainFont m_group;
    TPlainFont m_regular;
    QString m_titleText;
    std::vector<std::pair<TCell, QString>> m_heads;
};

} // namespace

int main(int argc, char** argv) {
    const auto [rowCount, perRule, rounds] =
        PositiveArguments<3>(argc, argv, {100000, 20, 5}, "[rows] [sources a rule] [rounds]");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    TBounds bounds;
    try {
        TBenchProgram program(application);
        TForm1& form = program.Form();
        // The engine's virtual printer lays the pages out, whatever printers there are.
        Printer().SetPrinterDescriptions({});
        EnginePrinter().BindPrinter(&Printer());

        auto fillStart = Clock::now();
        ExecuteImmediate(program.Database(), FillSQL(rowCount, perRule));
        std::printf("LOG filled with %d rows (%d sources a rule) in %.1f s\n", rowCount, perRule,
                    Milliseconds(fillStart) / 1000);

        // The window's statement for the whole table, then the data set opened and read.
        form.CB_Report->setEditText(Text("По правилам и IP"));
        form.repAllTime->setChecked(true);
        form.Button1Click();
        TpDVXDataSet& rows = *form.FDSReporsRULEIP;
        TqvReport& report = *form.qvReportRULES;
        form.qvPreview1->Disconnect();
        form.wTran->StartTransaction();
        auto openStart = Clock::now();
        rows.Open();
        rows.Last();
        std::printf("data set opened and read: %d rows in %.1f ms; peak memory %.1f MiB\n",
                    rows.RecordCount(), Milliseconds(openStart), PeakResidentMiB());

        // The preview's 100%: a report unit a pixel.
        report.PrepareReport();
        const TqvPrnInfo info = report.EMFPages().Pages(0).PrnInfo;
        const int width = info.Pgw;
        const int height = info.Pgh;
        TBitmap bitmap(width, height);
        QImage plainImage(width, height, QImage::Format_RGB32);
        int pageCount = 0;
        auto engine = [&] {
            auto start = Clock::now();
            report.PrepareReport();
            TqvEMFPages& pages = report.EMFPages();
            for (int i = 0; i < pages.Count(); ++i) {
                bitmap.Canvas().Brush().SetColor(clWhite);
                bitmap.Canvas().FillRect(Rect(0, 0, width, height));
                PaintPreparedPage(pages, i, bitmap.Canvas(), Rect(0, 0, width, height));
            }
            pageCount = pages.Count();
            return Milliseconds(start);
        };
        int plainPages = 0;
        auto plain = [&] {
            auto start = Clock::now();
            TPlainRules painter(rows, plainImage, info.Ofy, info.Ofy + info.Ph);
            plainPages = painter.Run();
            return Milliseconds(start);
        };
        const auto [engineMs, plainMs] = AlternatingMedians(rounds, engine, plain);
        std::printf("rows %d, pages %d (plain %d), rounds %d\n", rows.RecordCount(), pageCount,
                    plainPages, rounds);
        std::printf("QPainter directly:        %9.1f ms, %8.1f pages/s\n", plainMs,
                    plainPages / plainMs * 1000);
        std::printf("preparation and painting: %9.1f ms, %8.1f pages/s, ratio %.2f %s\n", engineMs,
                    pageCount / engineMs * 1000, engineMs / plainMs,
                    bounds.AtMost(engineMs / plainMs, 3.4).c_str());
        std::int64_t streams = 0;
        for (int i = 0; i < report.EMFPages().Count(); ++i) {
            streams += report.EMFPages().Pages(i).Stream.Size();
        }
        std::printf("peak memory %.1f MiB; the prepared pages' objects %.1f MiB\n",
                    PeakResidentMiB(), static_cast<double>(streams) / 1048576);
        std::fflush(stdout);

        // A full page (the middle one) through the preview's painter, whole, at 100% and 200%: the
        // first paint reads the page's objects, the later ones find them cached as the preview
        // does.
        {
            TqvEMFPages& pages = report.EMFPages();
            const int middle = pages.Count() / 2;
            for (int zoom : {1, 2}) {
                TBitmap page(width * zoom, height * zoom);
                std::vector<double> times;
                for (int i = 0; i < 22; ++i) {
                    auto start = Clock::now();
                    page.Canvas().Brush().SetColor(clWhite);
                    page.Canvas().FillRect(Rect(0, 0, page.Width(), page.Height()));
                    pages.DrawShownPage(middle, page.Canvas(),
                                        Rect(0, 0, page.Width(), page.Height()));
                    page.Image();
                    times.push_back(Milliseconds(start));
                }
                pages.ReleasePageObjects(middle);
                const double first = times.front();
                times.erase(times.begin());
                std::printf("page %d painted whole at %d%% (%dx%d): first %.2f ms %s, median "
                            "%.2f ms\n",
                            middle + 1, zoom * 100, page.Width(), page.Height(), first,
                            bounds.AtMost(first, zoom == 1 ? 8.1 : 68).c_str(), Median(times));
            }
        }

        // The preview window over the pages, the same page in view.
        TqvPreviewForm preview(nullptr);
        preview.Connect(&report);
        preview.ApplyToolbar();
        preview.SetWindowState(wsNormal);
        preview.resize(1280, 1000);
        preview.show();
        QApplication::processEvents();
        QImage box(preview.PBox->size(), QImage::Format_RGB32);
        for (int zoom : {100, 200}) {
            preview.ZoomItemClick(zoom);
            preview.ScrollPageIntoView(preview.Pages->Count() / 2 + 1);
            std::vector<double> times;
            for (int i = 0; i < 22; ++i) {
                auto start = Clock::now();
                preview.PBox->render(&box);
                times.push_back(Milliseconds(start));
            }
            const double first = times.front();
            times.erase(times.begin());
            std::printf("preview window at %d%%, page %d of %d in its box of %dx%d: first paint "
                        "%.2f ms, median %.2f ms\n",
                        zoom, preview.CurrentPage, preview.Pages->Count(), box.width(),
                        box.height(), first, Median(times));
        }
        unsigned short home = VK_HOME;
        preview.KeyDown(home, ssCtrl);
        preview.SearchText = AnsiUpperCase(Utf8ToAnsi("ВСЕГО:"));
        preview.SearchCaseSensitive = false;
        preview.SearchPage = 0;
        preview.SearchRecord = 0;
        auto findStart = Clock::now();
        const bool found = preview.FindNext();
        const double findMs = Milliseconds(findStart);
        std::printf("Find \"ВСЕГО:\" from page 1: %s on page %d of %d in %.1f ms (%.0f pages/s)\n",
                    found ? "found" : "NOT FOUND", preview.HitPage + 1, preview.Pages->Count(),
                    findMs, preview.Pages->Count() / findMs * 1000);
        preview.Disconnect();
        form.wTran->Commit();
        std::printf("peak memory %.1f MiB\n", PeakResidentMiB());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return bounds.Result();
}
