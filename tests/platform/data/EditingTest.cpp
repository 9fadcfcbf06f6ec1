// Editing, inserting, posting, cancelling and deleting: the order of events and hooks,
// the window afterwards, error events with fail/abort/retry, required fields, field
// validation and change events, and old and new values.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/support/ErrorChecks.h"
#include "tests/support/data/DataSetTestSupport.h"

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<int>;

// Each test starts in browse state on the first of six rows, with IDs 1 to 6 and names row1 to
// row6. The grid link sees a window of four records, so tests can check both the stored rows and
// the part of them that a control would show.
class Editing : public ::testing::Test {
protected:
    void SetUp() override {
        AddNumberedRows(ds, 6);
        source.SetDataSet(&ds);
        grid.SetDataSource(&source);
        grid.SetBufferCount(4);
        ds.Open();
        // Opening has already notified the link, so the log is emptied to leave only what the test
        // causes.
        grid.Log.clear();
    }

    TField* Name() { return ds.FieldByName("NAME"); }
    TField* Id() { return ds.FieldByName("ID"); }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (int i = 0; i < ds.RowCount(); ++i) {
            // Reads the NAME column from the stored rows, not through the cursor. The active
            // record therefore stays where it is, and pending edits are not included. VarToStr
            // also copes with a Null name.
            names.push_back(VarToStr(ds.Row(i)[1]));
        }
        return names;
    }

    // Members are destroyed in reverse order, so the link goes before its source and the source
    // before the dataset.
    TMemDataSet ds;
    TDataSource source;
    RecordingLink grid;
};

} // namespace

TEST_F(Editing, EditAndPost) {
    // Moves to ID 2, which is stored at row index 1.
    ds.MoveBy(1);
    EventLog events(ds);
    // Drops the notifications caused by the move, so that the next check covers Edit alone.
    grid.Log.clear();
    ds.Edit();
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(events.Take(), (Strings{"BeforeEdit", "InternalEdit", "AfterEdit"}));
    // The link is asked to settle pending work before it hears that editing has begun.
    EXPECT_EQ(grid.Log, (Strings{"check browse mode", "editing", "record"}));
    EXPECT_FALSE(ds.Modified());
    Name()->SetAsString("changed");
    EXPECT_TRUE(ds.Modified());
    EXPECT_EQ(ds.Row(1)[1].AsString(), "row2") << "nothing stored before the post";
    grid.Log.clear();
    ds.Post();
    EXPECT_EQ(events.Take(), (Strings{"BeforePost", "InternalPost", "AfterPost"}));
    // "update data" comes first, giving controls the chance to hand over their input before the
    // dataset returns to browse state.
    EXPECT_EQ(grid.Log, (Strings{"update data", "check browse mode", "not editing", "changed"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Row(1)[1].AsString(), "changed");
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(grid.ActiveRecord(), 1);
}

TEST_F(Editing, CancelRestoresTheRecord) {
    ds.Edit();
    Name()->SetAsString("discarded");
    EventLog events(ds);
    // The edit lives in a buffer, so cancelling has no stored row to undo; the field simply shows
    // row1 again.
    ds.Cancel();
    EXPECT_EQ(events.Take(), (Strings{"BeforeCancel", "InternalCancel", "AfterCancel"}));
    EXPECT_EQ(Name()->AsString(), "row1");
    EXPECT_EQ(ds.Row(0)[1].AsString(), "row1");
    ds.Cancel();
    EXPECT_EQ(events.Take(), Strings{}) << "nothing to cancel in browse state";
}

TEST_F(Editing, InsertPutsTheNewRecordBeforeTheActiveOne) {
    ds.MoveBy(2);
    EventLog events(ds);
    ds.OnNewRecord = [this](TDataSet* dataSet) {
        // Recording the call in the dataset's own list shows where it falls: after InternalInsert
        // and before AfterInsert.
        ds.Calls.push_back("OnNewRecord");
        dataSet->FieldByName("NAME")->SetAsString("default");
    };
    ds.Insert();
    EXPECT_EQ(events.Take(), (Strings{"BeforeInsert", "BeforeScroll", "InternalInsert",
                                      "OnNewRecord", "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_FALSE(ds.Modified()) << "defaults from OnNewRecord do not count as changes";
    EXPECT_EQ(Name()->AsString(), "default");
    EXPECT_TRUE(Id()->IsNull());
    // The new record takes position 2, which ID 3 held before.
    EXPECT_EQ(grid.ActiveRecord(), 2);
    Id()->SetAsInteger(100);
    ds.Post();
    EXPECT_EQ(StoredNames(), (Strings{"row1", "row2", "default", "row3", "row4", "row5", "row6"}));
    EXPECT_EQ(Id()->AsInteger(), 100);
    // The window keeps its size of four, so the insertion pushes ID 4 out of it at the far end.
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 100, 3}));
    EXPECT_EQ(WalkIds(ds), (Ids{1, 2, 100, 3, 4, 5, 6}));
}

TEST_F(Editing, AFailingOnNewRecordReturnsToBrowse) {
    ds.MoveBy(1);
    // The handler throws when the insert has already begun, so Insert must undo the state change
    // and the gap in the window before the error reaches the caller.
    ds.OnNewRecord = [](TDataSet*) { DatabaseError("no defaults"); };
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Insert(); }), "no defaults");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Id()->AsInteger(), 2);
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 4}));
}

TEST_F(Editing, AGrowingWindowReadsPastARecordBeingInserted) {
    // ID 4 is active in the last slot of the window, so the inserted record takes that slot.
    ds.MoveBy(3);
    ds.Insert();
    EXPECT_EQ(grid.RecordCount(), 4) << "record 4 gave way to the new one";
    Id()->SetAsInteger(40);
    // The added slot must be filled with the row after the insertion point. Since the new record
    // is not stored yet, that row is ID 4; continuing from the slot's position would skip to 5.
    grid.SetBufferCount(5);
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 40, 4})) << "the displaced record comes next";
    ds.Post();
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 40, 4}));
}

TEST_F(Editing, AppendAddsAtTheEnd) {
    ds.Append();
    // Three stored records, 4 to 6, and the new one fill the window.
    EXPECT_EQ(grid.WindowIds().size(), 4u);
    EXPECT_EQ(grid.ActiveRecord(), 3) << "the new record is the last of the window";
    Id()->SetAsInteger(7);
    Name()->SetAsString("row7");
    ds.Post();
    EXPECT_EQ(grid.WindowIds(), (Ids{4, 5, 6, 7}));
    EXPECT_EQ(StoredNames().back(), "row7");
    // Starts a second append on the posted ID 7, to be dropped without leaving a trace.
    ds.Append();
    ds.Cancel();
    EXPECT_EQ(Id()->AsInteger(), 7) << "a cancelled append returns to the last record";
    EXPECT_EQ(ds.RowCount(), 7);
}

TEST_F(Editing, CancelledInsertLeavesNoGap) {
    ds.MoveBy(1);
    ds.Insert();
    // The record being inserted counts as one of the four while it exists, so cancelling has to
    // bring the displaced row back into the window.
    EXPECT_EQ(grid.RecordCount(), 4);
    ds.Cancel();
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(Id()->AsInteger(), 2);
    ds.Insert();
    ds.Delete();
    EXPECT_EQ(ds.State(), dsBrowse) << "Delete while inserting cancels";
    // Delete dropped the unsaved record and removed no stored row.
    EXPECT_EQ(ds.RowCount(), 6);
}

TEST_F(Editing, EditOnAnEmptyDataSetInserts) {
    // A dataset of its own, because the fixture's already has rows.
    TMemDataSet empty;
    empty.AddColumn("ID", ftInteger);
    empty.Open();
    // There is no record to edit, so the call ends in insert state and the post below adds the
    // first row.
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
    empty.FieldByName("ID")->SetAsInteger(1);
    empty.Post();
    EXPECT_EQ(empty.RowCount(), 1);
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_EQ(empty.FieldByName("ID")->AsInteger(), 1);
}

TEST_F(Editing, MovingAwayPostsOrCancels) {
    ds.Edit();
    Name()->SetAsString("kept");
    // Moving leaves edit state first, and whether the record was modified decides between posting
    // and cancelling.
    ds.Next();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.Row(0)[1].AsString(), "kept") << "a modified record is posted";
    ds.Edit();
    ds.Next();
    EXPECT_EQ(ds.Calls.back(), "InternalCancel") << "an unmodified one is cancelled";
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    // The same rule covers inserts: no field was set, so the new record is cancelled and no empty
    // row is stored.
    ds.First();
    EXPECT_EQ(ds.RowCount(), 6) << "an untouched insert is dropped";
}

TEST_F(Editing, DeleteAndResyncTheWindow) {
    ds.MoveBy(2);
    EventLog events(ds);
    ds.Delete();
    EXPECT_EQ(events.Take(), (Strings{"BeforeDelete", "BeforeScroll", "InternalDelete",
                                      "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(Id()->AsInteger(), 4) << "the next record takes the place";
    // ID 5 moves up to fill the freed slot, while the active position stays at 2.
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 4, 5}));
    EXPECT_EQ(grid.ActiveRecord(), 2);
    ds.Last();
    ds.Delete();
    EXPECT_EQ(Id()->AsInteger(), 5) << "after the last one, the one before it";
    // After ID 6 is gone no row follows, so the window is filled from the front and shows all four
    // remaining rows.
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 4, 5}));
    EXPECT_EQ(grid.ActiveRecord(), 3);
    // The check must come before each call, because Delete raises on an empty dataset.
    while (!ds.IsEmpty()) {
        ds.Delete();
    }
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(grid.RecordCount(), 0);
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Delete(); }),
              "Cannot perform this operation on an empty dataset");
}

TEST_F(Editing, PostErrorsFailAbortOrRetry) {
    struct Case {
        TDataAction action;
        // How many posts fail before one succeeds. With daRetry and 2 failures the handler runs
        // twice and InternalPost three times.
        int failures;
        std::string error;
        TDataSetState state;
        int posts;
    } cases[] = {
        {daFail, 1, "Post failed", dsEdit, 1},
        {daAbort, 1, "Operation aborted", dsEdit, 1},
        {daRetry, 2, "no error", dsBrowse, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        int handled = 0;
        ds.OnPostError = [&](TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
            EXPECT_EQ(dataSet, &ds);
            EXPECT_EQ(error.Message(), "Post failed");
            // The action arrives as daFail, so a handler that leaves it alone lets the error
            // through.
            EXPECT_EQ(action, daFail);
            ++handled;
            action = c.action;
        };
        ds.Edit();
        Name()->SetAsString("x");
        ds.FailPosts = c.failures;
        // Limits the count of InternalPost calls below to this one Post.
        ds.Calls.clear();
        bool aborted = false;
        std::string error = "no error";
        try {
            ds.Post();
        } catch (const EAbort& e) {
            // An abort arrives as a different exception type with its own text, not as the
            // original post error.
            aborted = true;
            error = e.Message();
        } catch (const EDatabaseError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(aborted, c.action == daAbort);
        EXPECT_EQ(handled, c.failures);
        EXPECT_EQ(ds.State(), c.state);
        EXPECT_EQ(std::count(ds.Calls.begin(), ds.Calls.end(), "InternalPost"), c.posts);
        // After a failure or an abort the record is still being edited and has to be released
        // before the next case. After the successful retry this does nothing.
        ds.Cancel();
    }
}

TEST_F(Editing, DeleteErrorsReachOnDeleteError) {
    ds.FailDeletes = 1;
    int handled = 0;
    ds.OnDeleteError = [&](TDataSet*, EDatabaseError&, TDataAction& action) {
        ++handled;
        // The retry runs the delete again. The one planned failure is used up, so the second
        // attempt removes the row and leaves five.
        action = daRetry;
    };
    ds.Delete();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(ds.RowCount(), 5);
    ds.FailDeletes = 1;
    // Without a handler the error goes straight to the caller, and the row stays.
    ds.OnDeleteError = nullptr;
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Delete(); }), "Delete failed");
    EXPECT_EQ(ds.RowCount(), 5);
}

TEST_F(Editing, RequiredFieldsMustHaveAValue) {
    ds.Insert();
    Name()->SetAsString("no id");
    // The message names the field by its display label, not by its field name.
    Id()->SetDisplayLabel("Number");
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Post(); }), "Field 'Number' must have a value");
    // The refused post keeps the insert open, so the record can be corrected and posted again.
    EXPECT_EQ(ds.State(), dsInsert);
    Id()->SetReadOnly(true);
    ds.Post();
    EXPECT_EQ(ds.RowCount(), 7) << "read-only fields are not checked";
}

TEST_F(Editing, RefusedOperations) {
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(ErrorText<Exception>([this] { Name()->SetAsString("x"); }),
              "Dataset not in edit or insert mode");
    ds.SetReadOnly(true);
    // A dataset with a name puts it in front of its error messages.
    ds.SetName("People");
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Edit(); }),
              "People: Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Append(); }),
              "People: Cannot modify a read-only dataset");
    EXPECT_EQ(ds.State(), dsBrowse);
    // The dataset's read-only setting reaches its fields, although the field itself was not
    // changed.
    EXPECT_FALSE(Name()->CanModify());
}

TEST_F(Editing, ValidateSeesTheNewValueAndCanRefuseIt) {
    std::string seen;
    Name()->OnValidate = [&seen](TField* field) {
        // During validation the field returns the proposed value, not the one held before.
        seen = field->AsString();
        if (seen == "bad") {
            // Throwing is how the handler refuses the value: the assignment is dropped, OnChange
            // is not called and the caller gets the error.
            DatabaseError("bad name");
        }
    };
    int changes = 0;
    Name()->OnChange = [&changes](TField*) { ++changes; };
    ds.Edit();
    Name()->SetAsString("good");
    EXPECT_EQ(seen, "good");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ErrorText<Exception>([this] { Name()->SetAsString("bad"); }), "bad name");
    EXPECT_EQ(Name()->AsString(), "good") << "a refused value is not stored";
    EXPECT_EQ(changes, 1);
    Name()->Clear();
    // Clear passes through OnValidate too, where AsString on the null value gives empty text.
    EXPECT_EQ(seen, "") << "null is validated too";
}

TEST_F(Editing, OldNewAndCurrentValues) {
    ds.Edit();
    Name()->SetAsString("new");
    // The old value is that of the record before editing and stays available until the edit ends.
    EXPECT_EQ(Name()->OldValue().AsString(), "row1");
    EXPECT_EQ(Name()->NewValue().AsString(), "new");
    EXPECT_EQ(Name()->CurValue().AsString(), "new");
    // Writes into the record being edited, so the field shows the value at once without a post.
    Name()->SetNewValue(Variant("newer"));
    EXPECT_EQ(Name()->AsString(), "newer");
    EXPECT_EQ(ds.State(), dsEdit) << "the temporary state is restored";
    ds.Cancel();
    ds.Insert();
    EXPECT_TRUE(Name()->OldValue().IsNull()) << "a new record has no old value";
}

TEST_F(Editing, InsertAndAppendRecordWithValues) {
    ds.MoveBy(1);
    EventLog events(ds);
    // Adds the finished record in one step: InternalAddRecord replaces InternalInsert and
    // InternalPost, no post events occur, and the dataset is back in browse state afterwards.
    ds.InsertRecord({20, "twenty"});
    EXPECT_EQ(events.Take(), (Strings{"BeforeInsert", "BeforeScroll", "InternalAddRecord(insert)",
                                      "AfterInsert", "AfterScroll"}));
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Id()->AsInteger(), 20);
    EXPECT_EQ(WalkIds(ds), (Ids{1, 20, 2, 3, 4, 5, 6}));
    // Values are matched to fields by position, so the Empty one belongs to ID.
    ds.AppendRecord({Variant(), "unnumbered"});
    EXPECT_EQ(Name()->AsString(), "unnumbered");
    EXPECT_TRUE(Id()->IsNull()) << "Empty leaves a field as initialised";
    EXPECT_EQ(StoredNames().back(), "unnumbered");
}

TEST_F(Editing, RefreshRereadsAndKeepsThePosition) {
    ds.MoveBy(3);
    EventLog events(ds);
    ds.Refresh();
    EXPECT_EQ(events.Take(), (Strings{"BeforeRefresh", "InternalRefresh", "AfterRefresh"}));
    // Refresh rereads the rows but keeps both the active record, ID 4, and its position in the
    // window.
    EXPECT_EQ(Id()->AsInteger(), 4);
    EXPECT_EQ(grid.ActiveRecord(), 3);
}

TEST_F(Editing, DataSourceStateAndEvents) {
    Strings log;
    source.OnStateChange = [&](TObject*) {
        // The numbers are those of the state enumeration: 2 while editing, 1 when browsing and 0
        // when inactive.
        log.push_back("state " + std::to_string(source.State()));
    };
    source.OnDataChange = [&](TObject* sender, TField* field) {
        EXPECT_EQ(sender, &source);
        // A field is passed when that single field changed; null means that the whole record may
        // have changed.
        log.push_back(field != nullptr ? "data " + field->FieldName() : "data");
    };
    source.OnUpdateData = [&](TObject*) { log.push_back("update"); };
    source.Edit();
    EXPECT_EQ(ds.State(), dsEdit) << "AutoEdit";
    Name()->SetAsString("x");
    ds.Post();
    // Edit produces the first two entries, the assignment "data NAME", and Post the last three.
    EXPECT_EQ(log, (Strings{"state 2", "data", "data NAME", "update", "state 1", "data"}));
    source.SetAutoEdit(false);
    // With AutoEdit off, a request through the source leaves the dataset in browse state.
    source.Edit();
    EXPECT_EQ(ds.State(), dsBrowse);
    log.clear();
    // Disabling makes the source and its links inactive, which gives the one "state 0" entry. The
    // dataset itself stays open, so it can still move below.
    source.SetEnabled(false);
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_FALSE(grid.Active());
    ds.Next();
    EXPECT_EQ(log, (Strings{"state 0"})) << "a disabled source passes nothing on";
}
