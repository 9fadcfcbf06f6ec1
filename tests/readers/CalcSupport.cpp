/*
 * Has LibreOffice Calc convert files and reads back what it made of them. ConvertWithCalc() writes
 * all jobs to one text file, starts soffice once with its own copy of a user profile, and checks
 * that every target exists. ReadFirstSheet() parses a flat document into cells with rows and
 * columns counted from 0, writing out the repeats that the format folds together. Both report
 * failures to gtest themselves, so they belong inside a running test.
 */
#include "tests/readers/CalcSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Calc on a loaded machine takes a few seconds to start and some more a file: a bound for
// a run that hangs, not a measure of one that works.
constexpr int kCalcDeadlineMs = 600000;

// The text a paragraph of a flat document shows: "<text:s text:c="3"/>" is three blanks,
// "<text:tab/>" a tab, "<text:line-break/>" a line feed.
QString ParagraphText(QXmlStreamReader& xml) {
    // Called with the reader on the paragraph's start tag, which is the depth of 1. Nested
    // elements such as spans raise and lower it, so their text is included, and the loop ends with
    // the reader on the paragraph's own end tag.
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("s")) {
                // Without a count the element stands for a single blank.
                const QString count = xml.attributes().value("text:c").toString();
                text += QString(count.isEmpty() ? 1 : count.toInt(), QLatin1Char(' '));
            } else if (xml.name() == QLatin1String("tab")) {
                text += QLatin1Char('\t');
            } else if (xml.name() == QLatin1String("line-break")) {
                text += QLatin1Char('\n');
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

bool ConvertWithCalc(const std::vector<CalcJob>& jobs, const std::string& workFolder) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed: scripts/install-deps.sh";
        return false;
    }
    const std::filesystem::path folder(workFolder);
    const std::filesystem::path profile = folder / "calc-profile";
    // Calc works on a copy in the work folder, so the source profile stays as it is. Overwriting
    // lets a second conversion use the same folder.
    std::filesystem::copy(TRAFFIC_CALC_PROFILE, profile,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string job = (folder / "calc-job.txt").string();
    {
        // The inner block closes the stream, so the whole job file is on disk before Calc is
        // started.
        std::ofstream out(job, std::ios::binary);
        for (const CalcJob& j : jobs) {
            // Four lines per job, told apart by position only: an empty filter or option still
            // takes its line, and a line feed within a value would shift all that follows.
            out << j.Source << '\n' << j.Filter << '\n' << j.Options << '\n' << j.Target << '\n';
        }
    }
    QProcess calc;
    // Error output joins standard output, so readAll() in the failure messages gives both.
    calc.setProcessChannelMode(QProcess::MergedChannels);
    calc.start(soffice,
               {"-env:UserInstallation=" +
                    QUrl::fromLocalFile(QString::fromStdString(profile.string())).toString(),
                "--headless", "--norestore",
                QString::fromStdString("macro:///Standard.Readers.Convert(\"" + job + "\")")});
    // Also false when the process could not be started, not only when the deadline passes.
    if (!calc.waitForFinished(kCalcDeadlineMs)) {
        calc.kill();
        // Waits for the killed process to end, so that its last output can be read and no running
        // process is left to the QProcess destructor.
        calc.waitForFinished();
        ADD_FAILURE() << "Calc did not end: " << calc.readAll().toStdString();
        return false;
    }
    // A file with this name beside the job file counts as failure, and its content becomes the
    // message.
    QFile error(QString::fromStdString(job + ".error"));
    if (error.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << error.readAll().toStdString();
        return false;
    }
    // The loop goes on after a missing target, so one run names all of them.
    bool written = true;
    for (const CalcJob& j : jobs) {
        if (!std::filesystem::exists(j.Target)) {
            ADD_FAILURE() << "Calc wrote no " << j.Target << ": " << calc.readAll().toStdString();
            written = false;
        }
    }
    return written;
}

std::vector<CalcCell> ReadFirstSheet(const std::string& fodsFile) {
    std::vector<CalcCell> cells;
    QFile file(QString::fromStdString(fodsFile));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << fodsFile;
        return cells;
    }
    // An absent repeat attribute means that the row or cell stands once.
    auto repeats = [](const QXmlStreamAttributes& attributes, const char* name) {
        const QString count = attributes.value(QLatin1String(name)).toString();
        return count.isEmpty() ? 1 : count.toInt();
    };
    QXmlStreamReader xml(&file);
    int row = 0;
    // Cells of the row being read; a row or cell that Calc writes once for several equal
    // ones counts for each of them.
    std::vector<CalcCell> rowCells;
    int rowRepeats = 1;
    int column = 0;
    bool inTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // The end of the first table ends the reading; later sheets are not looked at.
        if (xml.isEndElement() && xml.name() == QLatin1String("table")) {
            break;
        }
        if (xml.isEndElement() && xml.name() == QLatin1String("table-row") && inTable) {
            // A row at 4 repeated 3 times yields its cells for rows 4, 5 and 6, and the next row
            // is 7. A row without kept cells skips the loop, however large its repeat count, but
            // still moves the row number on.
            for (int r = 0; r < rowRepeats && !rowCells.empty(); ++r) {
                for (CalcCell cell : rowCells) {
                    cell.Row = row + r;
                    cells.push_back(cell);
                }
            }
            row += rowRepeats;
            continue;
        }
        if (!xml.isStartElement()) {
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("table")) {
            inTable = true;
        } else if (inTable && xml.name() == QLatin1String("table-row")) {
            rowCells.clear();
            rowRepeats = repeats(attributes, "table:number-rows-repeated");
            column = 0;
        } else if (inTable && (xml.name() == QLatin1String("table-cell") ||
                               xml.name() == QLatin1String("covered-table-cell"))) {
            // Copied, because name() changes as the reader moves on. Covered cells, those hidden
            // under a merged one, are read the same way, since they take up columns too.
            const QString element = xml.name().toString();
            const int count = repeats(attributes, "table:number-columns-repeated");
            CalcCell cell;
            cell.Type =
                attributes.value(QLatin1String("office:value-type")).toString().toStdString();
            // Gives 0 when the attribute is missing, as for a text, so the value has a meaning
            // only together with Type.
            cell.Value = attributes.value(QLatin1String("office:value")).toDouble();
            cell.Formula = attributes.hasAttribute(QLatin1String("table:formula"));
            QString text;
            // Reads on to the cell's own end tag, so the outer loop never meets the cell's
            // content.
            while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == element)) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("p")) {
                    if (!text.isEmpty()) {
                        text += QLatin1Char('\n');
                    }
                    text += ParagraphText(xml);
                }
            }
            cell.Text = text.toStdString();
            // Cells with no type, text or formula are left out of the result.
            if (!cell.Type.empty() || !cell.Text.empty() || cell.Formula) {
                for (int c = 0; c < count; ++c) {
                    cell.Column = column + c;
                    rowCells.push_back(cell);
                }
            }
            // Done for left-out cells as well, or the cells after a gap would move left: with
            // column at 2, a cell repeated 3 times fills 2, 3 and 4, and the next one is 5.
            column += count;
        }
    }
    // A malformed or cut-off document also ends the loop, as atEnd() turns true on an error; the
    // rows completed before it are still returned.
    if (xml.hasError()) {
        ADD_FAILURE() << fodsFile << ": " << xml.errorString().toStdString();
    }
    return cells;
}
