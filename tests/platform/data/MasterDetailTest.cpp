// A detail data set following its master through a data source and a detail link, and
// the refusal of circular master chains.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/ErrorChecks.h"
#include "tests/support/data/DataSetTestSupport.h"

namespace {

using Ids = std::vector<int>;

// A master, orders, drives a detail, lines, through a data source: whenever the master's key
// changes, the detail shows only the rows carrying that key. The tests move, close or silence the
// master and read back the detail's IDs to see what reached it. They also check that a chain
// leading back to itself is refused and that sources and links forget partners that go away.
class MasterDetail : public ::testing::Test {
protected:
    void SetUp() override {
        orders.AddColumn("ID", ftInteger);
        orders.AddColumn("CUSTOMER", ftString, 10);
        // ID 1 appears twice so that one move leaves the key unchanged, and order 3 has no lines,
        // which gives an empty detail.
        for (auto [id, customer] : {std::pair{1, "ann"}, {1, "ann again"}, {2, "bob"}, {3, "cy"}}) {
            orders.AddRow({id, customer});
        }
        lines.AddColumn("ORDER_ID", ftInteger);
        lines.AddColumn("ID", ftInteger);
        // The rows of orders 1 and 2 are interleaved, so the detail has to pick them out rather
        // than take one run.
        for (auto [order, id] : {std::pair{1, 10}, {2, 20}, {1, 11}, {2, 21}, {2, 22}}) {
            lines.AddRow({order, id});
        }
        ordersSource.SetDataSet(&orders);
        // The first name is the key in lines, the second the field in orders it must equal.
        lines.SetMaster(&ordersSource, "ORDER_ID", "ID");
    }

    TMemDataSet orders;
    TDataSource ordersSource;
    TMemDataSet lines;
};

} // namespace

TEST_F(MasterDetail, TheDetailShowsTheRowsOfTheMastersRecord) {
    orders.Open();
    lines.Open();
    EXPECT_EQ(lines.DataSource(), &ordersSource);
    EXPECT_EQ(WalkIds(lines), (Ids{10, 11}));
    // Opening may already have counted, so only the difference across the move is compared.
    int reopens = lines.MasterReopens();
    orders.Next();
    EXPECT_EQ(lines.MasterReopens(), reopens) << "the same key does not re-read the detail";
    orders.Next();
    EXPECT_EQ(WalkIds(lines), (Ids{20, 21, 22}));
    orders.Next();
    EXPECT_TRUE(lines.IsEmpty());
    orders.First();
    EXPECT_EQ(WalkIds(lines), (Ids{10, 11}));
    orders.Close();
    EXPECT_TRUE(lines.IsEmpty()) << "no master record, no detail rows";
}

TEST_F(MasterDetail, DisabledControlsHoldTheDetailBack) {
    orders.Open();
    lines.Open();
    orders.DisableControls();
    // The master goes to order 3 and back to order 2 while silent; enabling the controls brings
    // the detail straight to order 2.
    orders.Last();
    EXPECT_EQ(WalkIds(lines), (Ids{10, 11})) << "the detail hears nothing yet";
    orders.MoveBy(-1);
    orders.EnableControls();
    EXPECT_EQ(WalkIds(lines), (Ids{20, 21, 22}));
}

TEST_F(MasterDetail, APendingDetailEditIsFinishedBeforeTheMasterMoves) {
    orders.Open();
    lines.Open();
    lines.Edit();
    // This changes the first line from 10 to 12. Nobody calls Post, so finding 12 in the stored
    // row shows that the master's move did it.
    lines.FieldByName("ID")->SetAsInteger(12);
    orders.Next();
    EXPECT_EQ(lines.State(), dsBrowse);
    EXPECT_EQ(lines.Row(0)[1].AsInteger(), 12) << "the master's check of browse mode posts it";
}

TEST_F(MasterDetail, CircularChainsAreRefused) {
    TDataSource linesSource;
    linesSource.SetDataSet(&lines);
    // The check walks from the given source up through its masters and asks whether it meets this
    // data set. From ordersSource it meets orders at once but never lines.
    EXPECT_TRUE(orders.IsLinkedTo(&ordersSource));
    EXPECT_TRUE(orders.IsLinkedTo(&linesSource)) << "lines source -> lines -> orders source";
    EXPECT_FALSE(lines.IsLinkedTo(&ordersSource));
    // The circle is refused from both sides, through SetMaster and through the source's data set,
    // and each refusal leaves the earlier connection as it was.
    EXPECT_EQ(ErrorText<Exception>([&] { orders.SetMaster(&linesSource, "ID", "ORDER_ID"); }),
              "Circular datalinks are not allowed");
    EXPECT_EQ(orders.DataSource(), nullptr);
    EXPECT_EQ(ErrorText<Exception>([&] { ordersSource.SetDataSet(&lines); }),
              "Circular datalinks are not allowed");
    EXPECT_EQ(ordersSource.DataSet(), &orders);
}

TEST_F(MasterDetail, SourcesAndLinksLetGoOfEachOther) {
    orders.Open();
    // The source is on the heap so that it can be destroyed while the link still exists; the link
    // must end up with no source.
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(&orders);
    RecordingLink link;
    link.SetDataSource(source.get());
    EXPECT_TRUE(link.Active());
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_FALSE(link.Active());
    {
        TMemDataSet temporary;
        temporary.AddColumn("ID", ftInteger);
        TDataSource onTemporary;
        onTemporary.SetDataSet(&temporary);
        temporary.Open();
        RecordingLink watcher;
        watcher.SetDataSource(&onTemporary);
        EXPECT_TRUE(watcher.Active());
        // Here source and data set both stay, and closing alone makes the link inactive.
        temporary.Close();
        EXPECT_FALSE(watcher.Active());
    }
}
