/*
 * Runs the grid model, and the grid on top of it, against an in-memory data set joined to them by
 * a data source. A test fills the data set, attaches the model and opens the data set, then has to
 * run the event loop, because rows are not read during the open itself. The data set's current
 * record and the model's current row are kept in step in both directions. A filter that accepts
 * every record notes how far reading has gone, which shows that rows are fetched in blocks.
 */
#include "platform/gui/DBGrids.h"

#include <QHeaderView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/support/data/DataSetTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Strings = std::vector<std::string>;

// Numbered rows ID 1..n, NAME "row<ID>", with the highest ID the data set has read so
// far (every record it reads passes its filter).
class GridFixture : public ::testing::Test {
protected:
    // Wires everything up ahead of the open that each test does itself. The filter must be on
    // before then, or the first reads would go unnoticed.
    void Fill(int rows) {
        AddNumberedRows(ds, rows);
        // Used as a probe: it sees a record whenever the data set reads one, and accepting it
        // keeps the rows unchanged.
        ds.OnFilterRecord = [this](TDataSet* dataSet, bool& accept) {
            highestRead = std::max(highestRead, dataSet->FieldByName("ID")->AsInteger());
            accept = true;
        };
        ds.SetFiltered(true);
        source.SetDataSet(&ds);
    }

    int CurrentId() { return ds.FieldByName("ID")->AsInteger(); }

    // The model's rows as "ID NAME", once the event loop has read what it reads.
    static Strings Rows(const TDBGridModel& model) {
        Strings rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            std::string text;
            for (int column = 0; column < model.columnCount(); ++column) {
                // An empty cell still leaves its separator, so a blank last column shows as a
                // trailing space.
                text += (column == 0 ? "" : " ") + model.CellText(row, column);
            }
            rows.push_back(text);
        }
        return rows;
    }

    // Having no rows is a valid end too: without AllRowsRead an empty data set would never satisfy
    // the wait. The result tells whether the condition was met, so tests assert it.
    static bool Settle(const TDBGridModel& model) {
        return RunEventsUntil([&] { return model.rowCount() > 0 || model.AllRowsRead(); });
    }

    // Declared before the source, so it outlives the source that refers to it.
    TMemDataSet ds;
    TDataSource source;
    int highestRead = 0;
};

using DBGridModel = GridFixture;

TEST_F(DBGridModel, ReadsTheFirstBlockAfterOpeningAndFurtherBlocksOnDemand) {
    Fill(100);
    TDBGridModel model;
    // Small enough that a single block is clearly told apart from reading all 100 rows.
    model.SetFetchBlock(5);
    model.SetDataSource(&source);
    ds.Open();
    ds.FieldByName("NAME")->SetDisplayLabel(Utf8ToAnsi("Имя"));
    EXPECT_EQ(model.rowCount(), 0) << "rows are read from the event loop, after the open";
    ASSERT_TRUE(Settle(model));

    EXPECT_EQ(Rows(model), (Strings{"1 row1", "2 row2", "3 row3", "4 row4", "5 row5"}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("Имя"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "row2");
    EXPECT_EQ(model.CurrentRow(), 0);
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_GE(highestRead, 5);
    // A block of 5 may look at most two records ahead.
    EXPECT_LE(highestRead, 7) << "the first screen does not read the whole data set";

    ds.MoveBy(2);
    // The target row is already read, so the model follows at once, without the event loop.
    EXPECT_EQ(model.CurrentRow(), 2);
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    // Unlike the first block, this one is read during the call: rows go from 5 to 10.
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.CellText(9, 1), "row10");
    // Fetching moves the data set through rows 6 to 10, so it has to return to record 3, or
    // scrolling would change the user's record.
    EXPECT_EQ(CurrentId(), 3) << "reading puts the data set back on its record";
    EXPECT_EQ(model.CurrentRow(), 2);
    EXPECT_LE(highestRead, 12);

    // A block larger than the 90 rows left reads to the end and settles that there are no more.
    model.SetFetchBlock(1000);
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_TRUE(model.AllRowsRead());
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));

    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    // A closed data set must not be offered for fetching, or the view would ask again and again.
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
}

TEST_F(DBGridModel, FollowsTheCurrentRecordAndMovesIt) {
    Fill(50);
    TDBGridModel model;
    model.SetFetchBlock(10);
    model.SetDataSource(&source);
    ds.Open();
    ASSERT_TRUE(Settle(model));
    std::vector<int> seen;
    // Hooked up after the first rows are in, so the initial move to row 0 is not part of the list.
    model.OnCurrentRowChanged = [&](int row) { seen.push_back(row); };

    // Rows count from 0 and IDs from 1, so row 7 is ID 8.
    model.SetCurrentRow(7);
    EXPECT_EQ(CurrentId(), 8);
    ds.Prior();
    EXPECT_EQ(model.CurrentRow(), 6);

    // A record beyond the rows read is read up to when the event loop runs.
    ds.MoveBy(20);
    // From ID 7 the move leads to ID 27, at row 26, while only 10 rows are read. Until the rows in
    // between arrive there is no current row, shown as -1.
    EXPECT_EQ(model.CurrentRow(), -1);
    ASSERT_TRUE(RunEventsUntil([&] { return model.CurrentRow() >= 0; }));
    EXPECT_EQ(model.CurrentRow(), 26);
    EXPECT_EQ(model.CellText(26, 0), "27");
    EXPECT_EQ(CurrentId(), 27);

    // The same detour over -1 happens again, and this time the wait reads all 50 rows.
    ds.Last();
    ASSERT_TRUE(RunEventsUntil([&] { return model.CurrentRow() >= 0; }));
    EXPECT_EQ(model.CurrentRow(), 49);
    EXPECT_EQ(model.rowCount(), 50);
    // Each change is reported once, in order, with the two passes through -1 included.
    EXPECT_EQ(seen, (std::vector<int>{7, 6, -1, 26, -1, 49}));
}

TEST_F(DBGridModel, ShowsChangesOfTheDataSet) {
    Fill(6);
    TDBGridModel model;
    model.SetDataSource(&source);
    ds.Open();
    ASSERT_TRUE(Settle(model));
    model.SetCurrentRow(2);

    ds.Edit();
    // Not posted yet; the model shows the edit buffer of the current record.
    ds.FieldByName("NAME")->SetAsString("edited");
    EXPECT_EQ(model.CellText(2, 1), "edited") << "a field change shows at once";
    ds.Post();
    // A post makes the model read again from the event loop, so the current row is what to wait
    // for before comparing.
    ASSERT_TRUE(RunEventsUntil([&] { return model.CurrentRow() >= 0; }));
    EXPECT_EQ(Rows(model), (Strings{"1 row1", "2 row2", "3 edited", "4 row4", "5 row5", "6 row6"}));

    ds.Delete();
    ASSERT_TRUE(RunEventsUntil([&] { return model.CurrentRow() >= 0; }));
    EXPECT_EQ(Rows(model), (Strings{"1 row1", "2 row2", "4 row4", "5 row5", "6 row6"}));
    // The record after the deleted one moves up: ID 4 now stands at row 2 and is current.
    EXPECT_EQ(model.CurrentRow(), 2);

    // A hidden field loses its column, and the remaining cells move to the left.
    ds.FieldByName("ID")->SetVisible(false);
    ASSERT_TRUE(Settle(model));
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(Rows(model), (Strings{"row1", "row2", "row4", "row5", "row6"}));
}

TEST_F(DBGridModel, AnEmptyDataSetHasNoRows) {
    Fill(0);
    TDBGridModel model;
    model.SetDataSource(&source);
    ds.Open();
    // The row count stays 0 here, so only AllRowsRead can end the wait.
    ASSERT_TRUE(RunEventsUntil([&] { return model.AllRowsRead(); }));
    EXPECT_EQ(model.rowCount(), 0);
    // Columns come from the fields, so they are there without a single row.
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.CurrentRow(), -1);
}

using DBGrid = GridFixture;

TEST_F(DBGrid, ShowsItsColumnsAndFollowsTheCurrentRecord) {
    Fill(30);
    TDBGrid grid;
    // The list sets the order. An empty title falls back on the field's label, and a column whose
    // field is missing stays, headed by its field name and with blank cells.
    grid.SetColumns({{"NAME", Utf8ToAnsi("Имя")}, {"ID", ""}, {"MISSING", ""}});
    EXPECT_EQ(grid.model()->columnCount(), 3) << "titles show without a data source";
    grid.SetDataSource(&source);
    ds.Open();
    ds.FieldByName("NAME")->SetDisplayWidth(30);
    ds.FieldByName("ID")->SetDisplayWidth(2);
    ASSERT_TRUE(Settle(grid.Model()));

    const TDBGridModel& model = grid.Model();
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Имя"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "ID");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "MISSING");
    EXPECT_EQ(Rows(model).front(), "row1 1 ");
    // Display widths count characters, so they are compared in widths of a zero.
    const int digit = grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    EXPECT_GE(grid.columnWidth(0), 30 * digit);
    EXPECT_LT(grid.columnWidth(1), 30 * digit);

    ASSERT_TRUE(RunEventsUntil([&] { return grid.currentIndex().isValid(); }));
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ds.MoveBy(4);
    // No event loop is needed, as row 4 is already read.
    EXPECT_EQ(grid.currentIndex().row(), 4);
    grid.setCurrentIndex(model.index(2, 1));
    EXPECT_EQ(CurrentId(), 3) << "the user's choice moves the data set";
    // One selected row although a single cell was chosen: the grid selects whole rows.
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
}

TEST_F(DBGrid, ScrollingReadsFurtherRows) {
    Fill(500);
    TDBGrid grid;
    // A small, visible window is needed: the number of rows read first depends on what fits.
    grid.resize(300, 200);
    grid.SetDataSource(&source);
    grid.show();
    ds.Open();
    // A scroll range appears once there are more rows than fit, so the first screen is complete.
    ASSERT_TRUE(RunEventsUntil([&] { return grid.verticalScrollBar()->maximum() > 0; }));
    const int firstScreen = grid.model()->rowCount();
    EXPECT_LT(firstScreen, 100);
    EXPECT_LT(highestRead, 100);

    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    ASSERT_TRUE(RunEventsUntil([&] { return grid.model()->rowCount() > firstScreen; }));
    // `firstScreen` is also the index of the first newly read row, whose ID is one higher.
    EXPECT_EQ(grid.Model().CellText(firstScreen, 0), std::to_string(firstScreen + 1));
    EXPECT_EQ(CurrentId(), 1) << "scrolling alone does not move the data set";
    grid.hide();
}

} // namespace
