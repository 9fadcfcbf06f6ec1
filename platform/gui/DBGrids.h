// The data-aware grid: a Qt table model over any data set, reached through a data
// source, and TDBGrid, the table view that shows it and follows the current record.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSetTypes.h"
#include "platform/data/DataSource.h"

// A column the grid was given: the field it shows and its title (the field's
// DisplayLabel when empty).
struct TColumn {
    std::string FieldName;
    std::string Title;
};

// Rows are the data set's records in its order, read on demand: opening shows none,
// and each fetch (canFetchMore/fetchMore, which views call as they scroll towards
// the last row read) reads FetchBlock further records. Reading walks the data set
// with its controls disabled and puts it back on the record it stood on; the walk
// fires the data set's scroll events, as any walk does. Only a data set in browse
// state is read.
//
// Each record read is kept as the display texts of its columns (DisplayText at the
// time of reading) and its bookmark, so painting never moves the data set. A change
// of a field or of the current record's values rewrites that record's texts; any
// other change of the data set (opening, closing, re-positioning other than a move
// by rows, post, delete, refresh, field layout) drops what was read, and the rows
// are read again up to the current record, after the event, from the event loop.
//
// Errors of reading from the event loop or for a view (fetchMore) go to the application's
// exception handler; ReadRows stops reading after one (AllRowsRead).
//
// Columns: the given columns, or else every visible field of the data set. Cell texts
// and titles are Windows-1251 text shown through ToQString.
//
// The data source is referred to, not owned (its destruction detaches the model).
// Main thread only.
class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(QObject* parent = nullptr);
    ~TDBGridModel() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return m_link.DataSet(); }
    // Fixed columns; an empty list shows the data set's visible fields.
    const std::vector<TColumn>& Columns() const { return m_columns; }
    void SetColumns(std::vector<TColumn> columns);

    // Records read by one fetch (at least 1; default 32).
    int FetchBlock() const { return m_fetchBlock; }
    void SetFetchBlock(int rows);

    // The row of the data set's current record; -1 when it has not been read (or the
    // data set is closed or empty).
    int CurrentRow() const { return m_currentRow; }
    // Makes the record of a row that was read the data set's current record; errors of the
    // move propagate.
    void SetCurrentRow(int row);
    // Told when CurrentRow changes.
    std::function<void(int row)> OnCurrentRowChanged;

    // The records of the data set have all been read.
    bool AllRowsRead() const { return m_atEnd; }
    // Reads every record not read yet (the data set fetches the rest of its result);
    // errors propagate.
    void ReadAllRows();
    // The width a column asks for in characters (its field's DisplayWidth; 0 without a
    // field).
    int ColumnDisplayWidth(int column) const;
    // The text of a cell in Windows-1251, as read.
    std::string CellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    class TGridDataLink : public TDataLink {
    public:
        explicit TGridDataLink(TDBGridModel& model) : m_model(model) {}

    protected:
        void ActiveChanged() override;
        void DataSetChanged() override;
        void DataSetScrolled(int distance) override;
        void LayoutChanged() override;
        void RecordChanged(TField* field) override;

    private:
        TDBGridModel& m_model;
    };

    struct TColumnInfo {
        std::string fieldName;
        std::string title;
        int displayWidth = 0;
        TAlignment alignment = taLeftJustify;
    };

    // Drops the rows read and takes the columns again; the reading resumes from the
    // event loop.
    void Restart();
    void ScheduleSync();
    // Reads the first block when nothing was read, then up to the current record.
    void Sync();
    // Reads up to `count` records after the last one read; the row of a record whose
    // bookmark equals `target` (when given) is answered, else -1.
    int ReadRows(int count, const TBookmark* target);
    // Appends the data set's current record's texts and bookmark.
    void AppendCurrentRecord(const std::vector<TField*>& fields);
    std::vector<TField*> ColumnFields() const;
    void StoreTexts(int row, const std::vector<TField*>& fields);
    int FindRow(const TBookmark& bookmark, int hint) const;
    bool RowHasBookmark(int row, const TBookmark& bookmark) const;
    void SetCurrent(int row);
    bool CanRead() const;

    TGridDataLink m_link{*this};
    std::vector<TColumn> m_columns;
    std::vector<TColumnInfo> m_info;
    int m_fetchBlock = 32;
    // Rows read but not yet announced to the views (during a walk).
    int m_readRows = 0;
    int m_shownRows = 0;
    bool m_atEnd = true;
    int m_currentRow = -1;
    bool m_syncPending = false;
    // Set while this model moves the data set itself.
    bool m_moving = false;
    // The texts of every row read, row after row; per row the offset of its first cell,
    // and per cell its end counted from that offset.
    std::string m_text;
    std::vector<std::size_t> m_rowStart;
    std::vector<std::uint32_t> m_cellEnd;
    int m_bookmarkSize = 0;
    std::vector<std::uint8_t> m_bookmarks;
};

// The platform's data-aware grid: a read-only table of a data source's records, one
// row selected, the selection following the data set's current record and choosing
// it when the user moves. Column widths come from the fields' DisplayWidth (in the
// width of a digit) or their titles, whichever is wider. The grid owns its model.
//
// Scrolling reads further rows as the view nears the last row read; Ctrl+End and
// dragging the scroll bar to its end read the rest and go to the data set's last record.
class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return m_model->DataSource(); }
    void SetDataSource(TDataSource* source) { m_model->SetDataSource(source); }
    const std::vector<TColumn>& Columns() const { return m_model->Columns(); }
    void SetColumns(std::vector<TColumn> columns) { m_model->SetColumns(std::move(columns)); }
    TDBGridModel& Model() const { return *m_model; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void verticalScrollbarValueChanged(int value) override;

private:
    void ApplyColumnWidths();
    // Reads the rows not read yet and makes the last one current; false after an error
    // (shown by the application's handler).
    bool GoToLastRow();
    void ShowCurrentRow(int row);
    // Rows that fit the viewport, plus one.
    int RowsPerPage() const;

    TDBGridModel* m_model;
    bool m_following = false;
};
