/*
 * Helpers that read a data set's rows by their ID and record the events it fires. One reader looks
 * through a link's window and restores its position; the other moves the data set's own cursor.
 * The event log writes into the data set's Calls list.
 */
#include "tests/support/data/DataSetTestSupport.h"

std::vector<int> RecordingLink::WindowIds() {
    std::vector<int> ids;
    // FieldByName reads the row the link has active, so the loop moves that position and must put
    // it back afterwards.
    int saved = ActiveRecord();
    for (int i = 0; i < RecordCount(); ++i) {
        SetActiveRecord(i);
        ids.push_back(DataSet()->FieldByName("ID")->AsInteger());
    }
    SetActiveRecord(saved);
    return ids;
}

// A count of 2 adds "row1" and "row2" with IDs 1 and 2; 0 adds the columns alone.
void AddNumberedRows(TMemDataSet& dataSet, int count) {
    dataSet.AddColumn("ID", ftInteger, 0, true);
    dataSet.AddColumn("NAME", ftString, 10);
    for (int id = 1; id <= count; ++id) {
        dataSet.AddRow({id, "row" + std::to_string(id)});
    }
}

// Replaces the handlers set before on these events. The new ones capture this log, so it must live
// as long as the data set can fire them.
EventLog::EventLog(TMemDataSet& dataSet) : m_dataSet(dataSet) {
    struct Binding {
        TDataSetNotifyEvent TDataSet::*event;
        const char* name;
    } bindings[] = {
        {&TDataSet::BeforeOpen, "BeforeOpen"},       {&TDataSet::AfterOpen, "AfterOpen"},
        {&TDataSet::BeforeClose, "BeforeClose"},     {&TDataSet::AfterClose, "AfterClose"},
        {&TDataSet::BeforeInsert, "BeforeInsert"},   {&TDataSet::AfterInsert, "AfterInsert"},
        {&TDataSet::BeforeEdit, "BeforeEdit"},       {&TDataSet::AfterEdit, "AfterEdit"},
        {&TDataSet::BeforePost, "BeforePost"},       {&TDataSet::AfterPost, "AfterPost"},
        {&TDataSet::BeforeCancel, "BeforeCancel"},   {&TDataSet::AfterCancel, "AfterCancel"},
        {&TDataSet::BeforeDelete, "BeforeDelete"},   {&TDataSet::AfterDelete, "AfterDelete"},
        {&TDataSet::BeforeScroll, "BeforeScroll"},   {&TDataSet::AfterScroll, "AfterScroll"},
        {&TDataSet::BeforeRefresh, "BeforeRefresh"}, {&TDataSet::AfterRefresh, "AfterRefresh"},
        {&TDataSet::OnNewRecord, "OnNewRecord"},
    };
    for (const Binding& binding : bindings) {
        std::string name = binding.name;
        dataSet.*binding.event = [this, name](TDataSet*) { m_dataSet.Calls.push_back(name); };
    }
    // Drops calls recorded earlier, so the first Take starts from here.
    m_dataSet.Calls.clear();
}

std::vector<std::string> EventLog::Take() {
    std::vector<std::string> result;
    // The swap leaves Calls empty, so the next Take returns only what came after this one.
    result.swap(m_dataSet.Calls);
    return result;
}

// Leaves the cursor at the end; an empty data set gives an empty list.
std::vector<int> WalkIds(TDataSet& dataSet) {
    std::vector<int> ids;
    dataSet.First();
    while (!dataSet.Eof()) {
        ids.push_back(dataSet.FieldByName("ID")->AsInteger());
        dataSet.Next();
    }
    return ids;
}
