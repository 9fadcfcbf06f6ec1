/*
 * Describes a printer without any real one, and reads PDF files back by running command line tools
 * and parsing what they print. The PDF readers go through RunTool, which records a failure yet
 * still returns the output, so after a failed tool they may give empty results.
 */
#include "tests/support/gui/PrintTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "tests/support/HangLimit.h"

TPrinterDescription TestPrinterDescription(const std::string& name, int resolution) {
    TPrinterDescription d;
    d.Name = name;
    d.Resolution = resolution;
    // Sizes are in tenths of a millimetre: A4, 210 x 297 mm, is 2100 x 2970.
    d.Papers = {{0, "A4", 2100, 2970}, {0, "A5", 1480, 2100}, {0, "Odd", 1234, 2345}};
    d.Bins = {{7, "Auto"}, {4, "Manual"}};
    d.Defaults.Fields = dmPaperLength | dmPaperWidth;
    d.Defaults.PaperWidth = 2100;
    d.Defaults.PaperLength = 2970;
    return d;
}

QString RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(static_cast<int>(kHangLimit.count() * 1000)))
        << HangMessage(program.toStdString() + " to finish");
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<std::pair<int, int>> PdfPageSizes(const std::string& file) {
    // pdfinfo prints a size line per page only when given a page range; pages after 1000 are not
    // listed.
    QString info = RunTool("pdfinfo", {"-f", "1", "-l", "1000", QString::fromStdString(file)});
    std::vector<std::pair<int, int>> sizes;
    // "Page 1 size: 595.276 x 841.89 pts" gives the pair 595, 842.
    QRegularExpression size(R"(Page\s+\d+\s+size:\s+([\d.]+) x ([\d.]+) pts)");
    for (auto it = size.globalMatch(info); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        sizes.emplace_back(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble()));
    }
    return sizes;
}

std::string PdfField(const std::string& file, const QString& field) {
    QString info = RunTool("pdfinfo", {QString::fromStdString(file)});
    // The multiline option lets ^ and $ match at each line. The field name enters the pattern
    // unescaped, and a field that is absent gives an empty string.
    QRegularExpression line("^" + field + R"(:\s*(.*)$)", QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed().toStdString();
}

std::vector<std::string> PdfPageTexts(const std::string& pdf) {
    const std::string text =
        RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"}).toStdString();
    std::vector<std::string> pages;
    std::size_t start = 0;
    // Every page ends with a form feed.
    for (std::size_t end = text.find('\f'); end != std::string::npos;
         start = end + 1, end = text.find('\f', start)) {
        // A blank page gives an empty text, so indexes keep matching pages: "a\f\fb\f" becomes
        // "a", "", "b".
        pages.push_back(text.substr(start, end - start));
    }
    return pages;
}
