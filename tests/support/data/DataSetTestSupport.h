// Shared pieces of the data-set tests: a link that records what it hears, a data set of
// numbered rows, and an event log for the data set's Before/After events.
#pragma once

#include <string>
#include <vector>

#include "tests/support/data/MemDataSet.h"

// A grid-like link: records its notifications and can read the IDs of its window.
class RecordingLink : public TDataLink {
public:
    std::vector<std::string> Log;

    // The ID field of each record in this link's window, read as a grid paints its rows.
    std::vector<int> WindowIds();

protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(int distance) override {
        Log.push_back("scrolled " + std::to_string(distance));
    }
    void RecordChanged(TField* field) override {
        Log.push_back(field != nullptr ? "record " + field->FieldName() : "record");
    }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "not editing"); }
    void LayoutChanged() override { Log.push_back("layout"); }
    void UpdateData() override { Log.push_back("update data"); }
    void CheckBrowseMode() override { Log.push_back("check browse mode"); }
};

// Columns ID (integer, required) and NAME (string 10); rows ID 1..count named "row<ID>".
void AddNumberedRows(TMemDataSet& dataSet, int count);

// Records each Before/After/On event of the data set by name into the data set's Calls,
// where the hooks record themselves, so one list shows events and hooks in order.
class EventLog {
public:
    explicit EventLog(TMemDataSet& dataSet);
    // The events and hooks since the last Take.
    std::vector<std::string> Take();

private:
    TMemDataSet& m_dataSet;
};

// Current IDs of a data set walked from First to Eof.
std::vector<int> WalkIds(TDataSet& dataSet);
