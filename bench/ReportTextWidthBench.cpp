// Measuring the texts of the three report templates as a build measures them: TextWidth
// on the engine's work bitmap (Arial at the template's sizes and styles, 96 pixels per
// inch) against QFontMetrics::horizontalAdvance of the same Qt font on QStrings made
// beforehand, in the same run. The texts are the templates' captions and, for every
// record, the values their groups show (protocols, rules, addresses, megabytes).
//
// Usage: bench_report_text_width [records] [rounds]. Runs headless; each side gets a
// warm-up round and then `rounds` rounds, the order alternating; medians. The ratio is
// Qt's time over ours: above 1 the work bitmap is faster.
#include <QApplication>
#include <QFontMetrics>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"
#include "report/QV_Globals.h"

namespace {

// The texts of one font of the templates.
struct FontTexts {
    int size = 10;
    bool bold = false;
    std::vector<std::string> texts;
    std::vector<QString> qtTexts;
    std::unique_ptr<QFontMetrics> metrics;
};

// A grouped megabyte figure as the number format shows it (UTF-8, the group separator a
// no-break space).
std::string Megabytes(std::mt19937& random) {
    char text[32];
    unsigned thousands = random() % 100;
    unsigned units = random() % 1000;
    unsigned hundredths = random() % 100;
    if (thousands > 0) {
        std::snprintf(text, sizeof text, "%u\xC2\xA0%03u,%02u", thousands, units, hundredths);
    } else {
        std::snprintf(text, sizeof text, "%u,%02u", units, hundredths);
    }
    return text;
}

std::string Address(std::mt19937& random) {
    return std::to_string(10 + random() % 200) + "." + std::to_string(random() % 256) + "." +
           std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254);
}

// Captions once per template, the data bands' values once per record, group totals every
// 20 records (texts in UTF-8, measured in Windows-1251).
std::vector<FontTexts> TemplateTexts(int records) {
    std::vector<FontTexts> fonts(6);
    const std::pair<int, bool> kinds[] = {{20, true}, {16, true}, {14, true},
                                          {12, true}, {10, true}, {10, false}};
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        fonts[i].size = kinds[i].first;
        fonts[i].bold = kinds[i].second;
    }
    auto add = [&fonts](int size, bool bold, const std::string& utf8) {
        for (FontTexts& f : fonts) {
            if (f.size == size && f.bold == bold) {
                f.texts.push_back(Utf8ToAnsi(utf8));
            }
        }
    };
    const char* period = " за весь период ";
    add(20, true, std::string("Отчет по протоколам") + period);
    add(16, true, std::string("Отчет по правилам и IP источника") + period);
    add(20, true, std::string("Отчет по IP получателя") + period);
    add(14, true, "Top - 50");
    for (const char* caption :
         {"Протокол", "Получено, мб", "Отправлено, мб", "RULE", "IP источника", "Получено, Мб",
          "IP получателя", "DNS", "Интерф. получателя", "ВСЕГО:", "Всего:"}) {
        add(10, true, caption);
    }
    for (const char* caption : {"Всего выбрано:", "Прочие адреса:"}) {
        add(10, false, caption);
    }
    const char* protocols[] = {"TCP", "UDP", "ICMP", "GRE", "ESP"};
    const char* rules[] = {"AllowWeb", "DropAll", "NAT_out", "VPN_in", "Mail"};
    const char* interfaces[] = {"lan", "wan1", "wan2", "dmz"};
    std::mt19937 random(20101215);
    for (int r = 0; r < records; ++r) {
        add(10, false, protocols[random() % 5]);
        add(10, false, Megabytes(random));
        add(10, false, Megabytes(random));
        if (r % 20 == 0) {
            add(12, true, rules[random() % 5]);
            add(10, true, Megabytes(random));
            add(10, true, Megabytes(random));
        }
        add(10, false, Address(random));
        add(10, false, "host" + std::to_string(random() % 1000) + ".example.ru");
        add(10, false, interfaces[random() % 4]);
    }
    return fonts;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int records = argc > 1 ? std::atoi(argv[1]) : 2000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    StartReportEngine();
    TCanvas& canvas = Globals().WorkBitmap->Canvas();
    canvas.Font().SetName("Arial");

    std::vector<FontTexts> fonts = TemplateTexts(records);
    std::size_t texts = 0;
    std::size_t characters = 0;
    for (FontTexts& f : fonts) {
        canvas.Font().SetSize(f.size);
        canvas.Font().SetStyle(f.bold ? TFontStyles{fsBold} : TFontStyles{});
        f.metrics = std::make_unique<QFontMetrics>(FontFaceOf(canvas.Font())->QtFont());
        for (const std::string& text : f.texts) {
            f.qtTexts.push_back(ToQString(text));
            characters += text.size();
        }
        texts += f.texts.size();
    }

    long long ours = 0;
    long long theirs = 0;
    auto measureOurs = [&] {
        auto start = Clock::now();
        long long sum = 0;
        for (const FontTexts& f : fonts) {
            canvas.Font().SetSize(f.size);
            canvas.Font().SetStyle(f.bold ? TFontStyles{fsBold} : TFontStyles{});
            for (const std::string& text : f.texts) {
                sum += canvas.TextWidth(text);
            }
        }
        ours = sum;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    auto measureTheirs = [&] {
        auto start = Clock::now();
        long long sum = 0;
        for (const FontTexts& f : fonts) {
            for (const QString& text : f.qtTexts) {
                sum += f.metrics->horizontalAdvance(text);
            }
        }
        theirs = sum;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    auto [our, their] = AlternatingMedians(rounds, measureOurs, measureTheirs);
    std::printf("records %d, texts %zu, characters %zu, fonts %zu, rounds %d\n", records, texts,
                characters, fonts.size(), rounds);
    std::printf("TextWidth on the work bitmap:     %10.1f us\n", our);
    std::printf("QFontMetrics::horizontalAdvance: %10.1f us\n", their);
    std::printf("ratio (Qt time / TextWidth time): %.1f\n", their / our);
    std::printf("total widths: TextWidth %lld, Qt %lld\n", ours, theirs);
    EndReportEngine();
    return 0;
}
