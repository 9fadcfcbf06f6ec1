/*
 * Walks a data set as a record source, with a bookmark as optional start or end of the range. Init
 * opens the data set and takes the bookmark, First and Next use it, and Done returns to it, frees
 * it and closes. The data set is reached through a direct link or a data source, and setting one
 * link drops the other. Record counting stays in the base class, called after the data set has
 * moved.
 */
#include "report/QV_DBSet.h"

#include "platform/data/DataSource.h"
#include "report/QV_DBRel.h"

TqvDBDataSet::TqvDBDataSet(TComponent* owner) : TqvDataset(owner) {}

TqvDBDataSet::~TqvDBDataSet() {
    SetDataSet(nullptr);
    SetDataSource(nullptr);
}

void TqvDBDataSet::SetDataSet(TDataSet* dataSet) {
    // Only a non-null argument clears the other link, so the nested call with null cannot call
    // back and recurse.
    if (m_dataSource != nullptr && dataSet != nullptr) {
        SetDataSource(nullptr);
    }
    if (m_dataSet != nullptr) {
        m_dataSet->RemoveFreeNotification(this);
    }
    m_dataSet = dataSet;
    if (m_dataSet != nullptr) {
        m_dataSet->FreeNotification(this);
    }
}

void TqvDBDataSet::SetDataSource(TDataSource* dataSource) {
    if (dataSource != nullptr && m_dataSet != nullptr) {
        SetDataSet(nullptr);
    }
    if (m_dataSource != nullptr) {
        m_dataSource->RemoveFreeNotification(this);
    }
    m_dataSource = dataSource;
    if (m_dataSource != nullptr) {
        m_dataSource->FreeNotification(this);
    }
}

TDataSet* TqvDBDataSet::GetDataSet() const {
    if (m_dataSource != nullptr && m_dataSource->DataSet() != nullptr) {
        return m_dataSource->DataSet();
    }
    if (m_dataSet != nullptr) {
        return m_dataSet;
    }
    throw EDSError("Unable to open dataset " + Name());
}

void TqvDBDataSet::Notification(TComponent* component, TOperation operation) {
    TqvDataset::Notification(component, operation);
    if (operation != TOperation::opRemove) {
        return;
    }
    // Cleared directly, because the setters would call RemoveFreeNotification on the component
    // that is going away.
    if (component == m_dataSet) {
        m_dataSet = nullptr;
    }
    if (component == m_dataSource) {
        m_dataSource = nullptr;
    }
}

void TqvDBDataSet::Open() {
    if (OpenDataSource) {
        GetDataSet()->Open();
    }
    if (OnOpen) {
        OnOpen(this);
    }
}

void TqvDBDataSet::Close() {
    if (OnClose) {
        OnClose(this);
    }
    if (CloseDataSource) {
        GetDataSet()->Close();
    }
}

void TqvDBDataSet::Init() {
    Open();
    // Has to follow Open, since the bookmark records where the open data set stands. With both
    // rbCurrent and reCurrent the walk covers exactly that one record.
    m_bookmark.clear();
    if (RangeBegin == rbCurrent || RangeEnd == reCurrent) {
        m_bookmark = GetBookmark(GetDataSet());
    }
    m_endReached = false;
}

void TqvDBDataSet::Done() {
    if (!m_bookmark.empty()) {
        TDataSet* dataSet = GetDataSet();
        GotoBookmark(dataSet, m_bookmark);
        FreeBookmark(dataSet, m_bookmark);
    }
    Close();
}

void TqvDBDataSet::First() {
    if (RangeBegin == rbFirst) {
        GetDataSet()->First();
    } else {
        GotoBookmark(GetDataSet(), m_bookmark);
    }
    m_endReached = false;
    TqvDataset::First();
}

void TqvDBDataSet::Next() {
    m_endReached = false;
    TDataSet* dataSet = GetDataSet();
    if (RangeEnd == reCurrent) {
        // Compared before moving, so the bookmarked record is still processed as the last one. The
        // early return also leaves RecNo unchanged and OnNext unraised.
        TBookmark current = GetBookmark(dataSet);
        m_endReached = CompareBookmarks(dataSet, current, m_bookmark) == 0;
        FreeBookmark(dataSet, current);
        if (m_endReached) {
            return;
        }
    }
    dataSet->Next();
    TqvDataset::Next();
}

void TqvDBDataSet::Prior() {
    GetDataSet()->Prior();
    TqvDataset::Prior();
}

bool TqvDBDataSet::Eof() {
    return TqvDataset::Eof() || GetDataSet()->Eof() || m_endReached;
}
