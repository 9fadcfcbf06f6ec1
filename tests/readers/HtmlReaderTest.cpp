// The HTML document of each of the main window's three reports read by Qt's HTML reader:
// one table in which every figure stands in the column of its own heading (received
// figures, 1,000 MB and more here, under "Получено", sent ones under "Отправлено").
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "report/QV_Class.h"
#include "report_ui/QV_E_HTM.h"
#include "tests/readers/CalcReports.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The selection runs from the cell's first position to its last, so it takes in each paragraph of
// the cell, and trimming drops the blanks around the text.
QString CellText(const QTextTableCell& cell) {
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return cursor.selectedText().trimmed();
}

class HtmlReadsTheExports : public ReaderReports {};

} // namespace

TEST_F(HtmlReadsTheExports, EveryFigureStandsUnderItsOwnHeading) {
    for (const TChoice& choice : kChoices) {
        SCOPED_TRACE(choice.item);
        TqvReport& report = Build(choice);
        const std::string file = folder.File(std::string(choice.name) + ".htm");
        report.ExportTo(*Form().qvHTMExport1, file);
        QTextDocument document;
        // Decoding the bytes here hands Qt a finished Unicode string, so the result does not hang
        // on a charset named in the document.
        document.setHtml(QString::fromStdString(AnsiToUtf8(TempFolder::Read(file))));
        std::vector<QTextTable*> tables;
        // childFrames gives the direct children only, so a table nested in a cell would not be
        // counted.
        for (QTextFrame* frame : document.rootFrame()->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                tables.push_back(table);
            }
        }
        ASSERT_EQ(tables.size(), 1U) << "the document is one table";
        QTextTable& table = *tables[0];
        int received = 0;
        int sent = 0;
        for (int row = 0; row < table.rows(); ++row) {
            for (int column = 0; column < table.columns(); ++column) {
                const QTextTableCell cell = table.cellAt(row, column);
                // cellAt answers a merged cell for every grid position it covers. A cell spanning
                // columns 2 to 4 is taken at column 2 and skipped at 3 and 4, so its figure counts
                // once.
                if (cell.row() != row || cell.column() != column) {
                    continue;
                }
                const std::optional<double> figure = Figure(CellText(cell).toStdString());
                if (!figure) {
                    continue;
                }
                // The heading: the nearest heading above that starts in the same column.
                QString heading;
                // The search climbs until a heading is found. A merged heading that starts further
                // left also covers this column, but is passed over because its own column differs.
                for (int above = row - 1; above >= 0 && heading.isEmpty(); --above) {
                    const QTextTableCell over = table.cellAt(above, column);
                    const QString text = CellText(over);
                    if (over.column() == column &&
                        (text.startsWith(QStringLiteral("Получено")) ||
                         text.startsWith(QStringLiteral("Отправлено")))) {
                        heading = text;
                    }
                }
                // The size of a figure tells its direction: 1000 counts as received, 999 as sent.
                const bool isReceived = *figure >= 1000;
                SCOPED_TRACE(CellText(cell).toStdString());
                EXPECT_EQ(heading.startsWith(QStringLiteral("Получено")), isReceived)
                    << "under \"" << heading.toStdString() << "\"";
                // Without this check a sent figure with no heading would pass, since an empty
                // heading does not start with "Получено" either.
                EXPECT_FALSE(heading.isEmpty());
                ++(isReceived ? received : sent);
            }
        }
        // These bounds keep the test from passing on a table in which no figures were recognised.
        EXPECT_GE(received, 2);
        EXPECT_GE(sent, 2);
    }
}
