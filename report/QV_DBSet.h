// The record source over a data set, reached directly or through a data source.
#pragma once

#include "platform/data/DataSet.h"
#include "report/QV_DSet.h"

class TDataSource;

// An adapter without a data set: "Unable to open dataset " + the adapter's name.
class EDSError : public Exception {
public:
    using Exception::Exception;
};

class TqvDBDataSet : public TqvDataset {
public:
    explicit TqvDBDataSet(TComponent* owner = nullptr);
    ~TqvDBDataSet() override;

    // Assigning a data set clears DataSource; assigning a data source (not nil) clears
    // DataSet. Both are forgotten when they are destroyed.
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* dataSource);
    // The data source's data set when there is one, else DataSet; EDSError without.
    TDataSet* GetDataSet() const;

    // Opens the data set (with OpenDataSource), then OnOpen.
    void Open();
    // OnClose, then closes the data set (with CloseDataSource).
    void Close();

    // Open; with rbCurrent or reCurrent the current record is bookmarked.
    void Init() override;
    // Back to the bookmarked record, then Close.
    void Done() override;
    void First() override;
    // With reCurrent the walk ends on the bookmarked record: there Next leaves the data
    // set where it is and Eof becomes True; elsewhere it moves on.
    void Next() override;
    void Prior() override;
    bool Eof() override;

    bool OpenDataSource = true;
    bool CloseDataSource = false;
    TNotifyEvent OnOpen;
    TNotifyEvent OnClose;

    void Notification(TComponent* component, TOperation operation) override;

private:
    TDataSet* m_dataSet = nullptr;
    TDataSource* m_dataSource = nullptr;
    TBookmark m_bookmark;
    bool m_endReached = false;
};
