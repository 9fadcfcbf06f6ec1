/*
 * Reads a data set's records block by block into packed text and bookmark buffers and shows them
 * in a table view, keeping the view's current row and the data set's current record in step.
 * Data-set events reach the model through its link, which patches one row, moves the current row,
 * or drops everything and queues Sync. ReadRows does the walking, announces new rows to the views
 * only after the walk, and returns the data set to where it stood. Two flags break the feedback
 * loops: m_moving mutes the link while the model moves the data set, m_following mutes the grid
 * while it follows the model.
 */
#include "platform/gui/DBGrids.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "platform/core/ScopeGuard.h"
#include "platform/data/DataSet.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"

namespace {

// The data sets a grid is walking now: the data-set change that ends a walk (when the
// controls are enabled again) changes nothing for any grid on them.
std::vector<const TDataSet*> walkedDataSets;

// The list holds one entry per walk in progress, and a data set counts as walked while an entry
// for it remains.
bool IsWalked(const TDataSet* dataSet) {
    return std::find(walkedDataSets.begin(), walkedDataSets.end(), dataSet) != walkedDataSets.end();
}

Qt::Alignment QtAlignment(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

// --- the link -------------------------------------------------------------------------

void TDBGridModel::TGridDataLink::ActiveChanged() {
    m_model.Restart();
}

// Without these two tests the model's own move in SetCurrentRow, or the end of a walk, could drop
// the rows that were just read.
void TDBGridModel::TGridDataLink::DataSetChanged() {
    if (!m_model.m_moving && !IsWalked(DataSet())) {
        m_model.Restart();
    }
}

void TDBGridModel::TGridDataLink::DataSetScrolled(int distance) {
    // The link shows one record, so its rows moved as far as the current record did.
    if (m_model.m_moving) {
        return;
    }
    // With 32 rows read and the current one 30, a distance of 1 gives row 31, which is simply
    // selected. A distance of 2 gives 32, which has not been read, so the current row becomes -1
    // and Sync looks for the record, reading on as needed. An unknown current row stays unknown,
    // whatever the distance.
    const int row = m_model.m_currentRow < 0 ? -1 : m_model.m_currentRow + distance;
    if (row >= 0 && row < m_model.m_readRows) {
        m_model.SetCurrent(row);
        return;
    }
    m_model.SetCurrent(-1);
    m_model.ScheduleSync();
}

void TDBGridModel::TGridDataLink::LayoutChanged() {
    m_model.Restart();
}

void TDBGridModel::TGridDataLink::RecordChanged(TField* /*field*/) {
    const int row = m_model.m_currentRow;
    // A record being inserted is not among the rows read.
    if (row < 0 || m_model.m_moving || DataSet()->State() == dsInsert) {
        return;
    }
    // Rewrites the stored texts even of a row not yet announced; the signal below goes out only
    // for rows the views know about, and only when there is a column to name as the last one.
    m_model.StoreTexts(row, m_model.ColumnFields());
    if (row < m_model.m_shownRows && !m_model.m_info.empty()) {
        emit m_model.dataChanged(m_model.index(row, 0),
                                 m_model.index(row, static_cast<int>(m_model.m_info.size()) - 1));
    }
}

// --- the model ------------------------------------------------------------------------

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TDBGridModel::~TDBGridModel() = default;

void TDBGridModel::SetDataSource(TDataSource* source) {
    if (source == m_link.DataSource()) {
        return;
    }
    // Restart is called here as well as from the link's events, so the old source's rows and
    // columns are gone when this returns.
    m_link.SetDataSource(source);
    Restart();
}

void TDBGridModel::SetColumns(std::vector<TColumn> columns) {
    m_columns = std::move(columns);
    Restart();
}

void TDBGridModel::SetFetchBlock(int rows) {
    m_fetchBlock = std::max(rows, 1);
}

// Active is tested first, so that DataSet() is dereferenced only for an active link.
bool TDBGridModel::CanRead() const {
    return m_link.Active() && DataSet()->State() == dsBrowse;
}

// The columns are rebuilt before endResetModel because the grid sets its column widths from them
// on modelReset. The current row is cleared after it, so the handler meets a model that is already
// consistent. With an inactive link m_atEnd is true at once and nothing asks for rows.
void TDBGridModel::Restart() {
    beginResetModel();
    m_text.clear();
    m_rowStart.clear();
    m_cellEnd.clear();
    m_bookmarks.clear();
    m_readRows = 0;
    m_shownRows = 0;
    m_info.clear();
    TDataSet* dataSet = DataSet();
    auto addColumn = [this](TField* field, const std::string& fieldName, const std::string& title) {
        TColumnInfo info;
        info.fieldName = fieldName;
        // The given title wins, then the field's label, then the bare field name. A column whose
        // field is not found is kept, with display width 0 and empty cells.
        info.title = !title.empty() ? title : field != nullptr ? field->DisplayLabel() : fieldName;
        if (field != nullptr) {
            info.displayWidth = field->DisplayWidth();
            info.alignment = field->Alignment();
        }
        m_info.push_back(std::move(info));
    };
    if (!m_columns.empty()) {
        for (const TColumn& column : m_columns) {
            addColumn(dataSet != nullptr ? dataSet->FindField(column.FieldName) : nullptr,
                      column.FieldName, column.Title);
        }
    } else if (dataSet != nullptr) {
        for (TField* field : dataSet->Fields()) {
            if (field->Visible()) {
                addColumn(field, field->FieldName(), std::string());
            }
        }
    }
    m_bookmarkSize = dataSet != nullptr ? dataSet->BookmarkSize() : 0;
    m_atEnd = !m_link.Active();
    endResetModel();
    SetCurrent(-1);
    if (m_link.Active()) {
        ScheduleSync();
    }
}

// Any number of restarts and scrolls before the event loop runs end in a single Sync. The queued
// call has the model as its context, so Qt drops it if the model is destroyed first.
void TDBGridModel::ScheduleSync() {
    if (m_syncPending) {
        return;
    }
    m_syncPending = true;
    QMetaObject::invokeMethod(
        this, [this] { Sync(); }, Qt::QueuedConnection);
}

void TDBGridModel::Sync() {
    // Cleared before anything can return or throw, since a flag left set would keep later syncs
    // from being queued and views from fetching.
    m_syncPending = false;
    if (!CanRead()) {
        return;
    }
    if (m_readRows == 0 && !m_atEnd) {
        ReadRows(m_fetchBlock, nullptr);
    }
    const TBookmark current = DataSet()->GetBookmark();
    // The previous row is tried first as a hint, which spares a search through all rows when the
    // record has not moved.
    int row = current.empty() ? -1 : FindRow(current, m_currentRow);
    if (row < 0 && !current.empty() && !m_atEnd) {
        // The record is not among the rows read, so the walk goes on without a limit until it
        // meets the bookmark or the end.
        row = ReadRows(INT_MAX, &current);
    }
    SetCurrent(row);
}

// Fields are looked up by name for each use, as m_info holds no field pointers. A missing field
// yields null rather than being skipped, so that the positions still match the columns.
std::vector<TField*> TDBGridModel::ColumnFields() const {
    std::vector<TField*> fields;
    TDataSet* dataSet = DataSet();
    for (const TColumnInfo& info : m_info) {
        fields.push_back(dataSet != nullptr ? dataSet->FindField(info.fieldName) : nullptr);
    }
    return fields;
}

// Appends the row's texts to the end of m_text and points the row there. A rewritten row therefore
// need not fit its old space; its earlier texts stay in the buffer, no longer referred to, until
// Restart clears it. The row's entries in m_rowStart and m_cellEnd must already exist.
void TDBGridModel::StoreTexts(int row, const std::vector<TField*>& fields) {
    const std::size_t start = m_text.size();
    m_rowStart[static_cast<std::size_t>(row)] = start;
    std::size_t cell = static_cast<std::size_t>(row) * m_info.size();
    for (TField* field : fields) {
        if (field != nullptr) {
            m_text += field->DisplayText();
        }
        m_cellEnd[cell++] = static_cast<std::uint32_t>(m_text.size() - start);
    }
}

void TDBGridModel::AppendCurrentRecord(const std::vector<TField*>& fields) {
    // Makes room for the new row first, because StoreTexts writes by index. m_readRows is raised
    // last and until then is the new row's index.
    m_rowStart.push_back(0);
    m_cellEnd.resize(m_cellEnd.size() + m_info.size());
    StoreTexts(m_readRows, fields);
    const TBookmark bookmark = DataSet()->GetBookmark();
    const std::size_t size = static_cast<std::size_t>(m_bookmarkSize);
    const std::size_t at = m_bookmarks.size();
    // Each bookmark takes exactly m_bookmarkSize bytes, a shorter one being filled up with zeros,
    // so the bookmark of row r starts at r * m_bookmarkSize.
    m_bookmarks.resize(at + size, 0);
    std::copy_n(bookmark.begin(), std::min(size, bookmark.size()), m_bookmarks.begin() + at);
    ++m_readRows;
}

int TDBGridModel::ReadRows(int count, const TBookmark* target) {
    if (!CanRead() || m_atEnd) {
        return -1;
    }
    TDataSet& dataSet = *DataSet();
    const std::vector<TField*> fields = ColumnFields();
    const TBookmark saved = dataSet.GetBookmark();
    int found = -1;
    // Announces the rows gathered since the last call: with 32 shown and 64 read it inserts rows
    // 32 to 63. m_shownRows changes between the begin and end calls, as Qt requires of rowCount.
    auto publish = [this] {
        if (m_readRows > m_shownRows) {
            beginInsertRows(QModelIndex(), m_shownRows, m_readRows - 1);
            m_shownRows = m_readRows;
            endInsertRows();
        }
    };
    dataSet.DisableControls();
    walkedDataSets.push_back(&dataSet);
    auto endWalk = [&dataSet] {
        walkedDataSets.erase(std::find(walkedDataSets.begin(), walkedDataSets.end(), &dataSet));
    };
    try {
        bool onRecord = false;
        if (m_readRows == 0) {
            dataSet.First();
            onRecord = !dataSet.IsEmpty();
        } else {
            const std::size_t size = static_cast<std::size_t>(m_bookmarkSize);
            const auto last =
                m_bookmarks.begin() +
                static_cast<std::ptrdiff_t>((static_cast<std::size_t>(m_readRows) - 1) * size);
            const TBookmark lastRead(last, last + static_cast<std::ptrdiff_t>(size));
            // Reading resumes after the last row read, wherever the current record is; the jump is
            // skipped when the data set already stands there.
            if (lastRead != saved) {
                dataSet.GotoBookmark(lastRead);
            }
            onRecord = dataSet.MoveBy(1) == 1;
        }
        int read = 0;
        while (onRecord) {
            AppendCurrentRecord(fields);
            if (target != nullptr && RowHasBookmark(m_readRows - 1, *target)) {
                found = m_readRows - 1;
            }
            // Stopping here leaves onRecord true, so m_atEnd stays false even if this was the last
            // record. With 32 records and a block of 32, the next fetch finds that MoveBy(1) moves
            // nothing, adds no row and sets m_atEnd.
            if (++read >= count || found >= 0) {
                break;
            }
            onRecord = dataSet.MoveBy(1) == 1;
        }
        m_atEnd = !onRecord;
        // Put back while the controls are still disabled, so that the walk is over and the
        // position restored when they are enabled.
        if (!saved.empty() && dataSet.GetBookmark() != saved) {
            dataSet.GotoBookmark(saved);
        }
    } catch (...) {
        // Reading stops here, so that a view does not ask again and again.
        m_atEnd = true;
        try {
            if (!saved.empty()) {
                dataSet.GotoBookmark(saved);
            }
        } catch (...) {
            // The first error is the one to report.
        }
        try {
            dataSet.EnableControls();
        } catch (...) {
            // As above.
        }
        // Rows read before the error are kept and shown.
        endWalk();
        publish();
        throw;
    }
    try {
        dataSet.EnableControls();
    } catch (...) {
        endWalk();
        publish();
        throw;
    }
    // Only after EnableControls: the change it announces must still find the data set marked as
    // walked, or DataSetChanged would restart the model and discard these rows.
    endWalk();
    publish();
    return found;
}

void TDBGridModel::ReadAllRows() {
    // A pending read from the event loop would begin the rows anew after these.
    if (m_syncPending) {
        Sync();
    }
    if (!m_atEnd) {
        ReadRows(INT_MAX, nullptr);
    }
}

bool TDBGridModel::RowHasBookmark(int row, const TBookmark& bookmark) const {
    const std::size_t size = static_cast<std::size_t>(m_bookmarkSize);
    // A bookmark of another length, such as the empty one, matches no row, and the comparison
    // below cannot run past the row's bytes.
    if (bookmark.size() != size) {
        return false;
    }
    return std::equal(bookmark.begin(), bookmark.end(),
                      m_bookmarks.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * size));
}

int TDBGridModel::FindRow(const TBookmark& bookmark, int hint) const {
    if (hint >= 0 && hint < m_readRows && RowHasBookmark(hint, bookmark)) {
        return hint;
    }
    for (int row = 0; row < m_readRows; ++row) {
        if (RowHasBookmark(row, bookmark)) {
            return row;
        }
    }
    return -1;
}

void TDBGridModel::SetCurrent(int row) {
    if (row == m_currentRow) {
        return;
    }
    m_currentRow = row;
    if (OnCurrentRowChanged) {
        OnCurrentRowChanged(row);
    }
}

void TDBGridModel::SetCurrentRow(int row) {
    // Only rows already read have a bookmark to go to. The test for the same row also ends the
    // round trip when the grid reports back a row the model has just set.
    if (row == m_currentRow || row < 0 || row >= m_readRows || !CanRead()) {
        return;
    }
    const std::size_t size = static_cast<std::size_t>(m_bookmarkSize);
    const auto at =
        m_bookmarks.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * size);
    const TBookmark bookmark(at, at + static_cast<std::ptrdiff_t>(size));
    m_moving = true;
    {
        // The flag is cleared even when the move throws; SetCurrent is then not reached and the
        // current row stays as it was.
        TOnExit moved([this] { m_moving = false; });
        DataSet()->GotoBookmark(bookmark);
    }
    SetCurrent(row);
}

int TDBGridModel::ColumnDisplayWidth(int column) const {
    return column >= 0 && column < static_cast<int>(m_info.size())
               ? m_info[static_cast<std::size_t>(column)].displayWidth
               : 0;
}

// Cell ends count from the row's start, and a cell begins where the one before it ends. Texts
// "12", "Ann" and "" give the ends 2, 5 and 5, so column 1 is the 3 characters from 2 and column 2
// is empty. Out-of-range positions give an empty string.
std::string TDBGridModel::CellText(int row, int column) const {
    const std::size_t columns = m_info.size();
    if (row < 0 || row >= m_readRows || column < 0 || static_cast<std::size_t>(column) >= columns) {
        return std::string();
    }
    const std::size_t cell =
        static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(column);
    const std::size_t start = m_rowStart[static_cast<std::size_t>(row)];
    const std::size_t begin = column == 0 ? 0 : m_cellEnd[cell - 1];
    return m_text.substr(start + begin, m_cellEnd[cell] - begin);
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_shownRows;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_info.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    // Limited by the rows announced, not the rows read, which may be ahead during a walk.
    if (!index.isValid() || index.row() >= m_shownRows) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        return ToQString(CellText(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            QtAlignment(m_info[static_cast<std::size_t>(index.column())].alignment));
    default:
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(m_info.size())) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return ToQString(m_info[static_cast<std::size_t>(section)].title);
}

// While a read from the event loop is pending (it may have been scheduled in the middle
// of the data set's own work, an open before its AfterOpen), views wait for it.
bool TDBGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_syncPending && !m_atEnd && CanRead();
}

void TDBGridModel::fetchMore(const QModelIndex& parent) {
    // Repeats the pending test of canFetchMore for callers that did not ask it first.
    if (parent.isValid() || m_syncPending) {
        return;
    }
    RunGuarded([this] { ReadRows(m_fetchBlock, nullptr); });
}

// --- the grid -------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), m_model(new TDBGridModel(this)) {
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // RowsPerPage divides by the default row height, which holds because the rows cannot be
    // resized by the user.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Connected after setModel, so the view's own handling of the reset, connected earlier, runs
    // before the widths are set.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { ApplyColumnWidths(); });
    m_model->OnCurrentRowChanged = [this](int row) { ShowCurrentRow(row); };
}

int TDBGrid::RowsPerPage() const {
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // The extra row covers one cut off at the bottom: 300 pixels with rows of 24 give 12 + 1 = 13.
    // The lower bound of 1 above guards the division.
    return viewport()->height() / rowHeight + 1;
}

void TDBGrid::ApplyColumnWidths() {
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int text =
            m_model->ColumnDisplayWidth(column) * cells.horizontalAdvance(QLatin1Char('0'));
        const int title =
            titles.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) +
            margin;
        // A display width of 10 with digits 7 pixels wide asks for 70, a title of 50 with a margin
        // of 8 for 58, so the column becomes 70 + 4 = 74 wide.
        setColumnWidth(column, std::max(text, title) + 4);
    }
}

void TDBGrid::ShowCurrentRow(int row) {
    // setCurrentIndex calls currentChanged, which would otherwise take this for a move by the user
    // and send it back to the model.
    m_following = true;
    if (row >= 0 && m_model->columnCount() > 0) {
        // Keeps the cursor in its column as the record changes; after the selection was cleared
        // there is no current index, and column 0 is used.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex index = m_model->index(row, column);
        setCurrentIndex(index);
        scrollTo(index);
    } else {
        // Clears the current index along with the selection, so no row looks current while the
        // record's row is unknown.
        selectionModel()->clear();
    }
    m_following = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!m_following && current.isValid()) {
        RunGuarded([this, &current] { m_model->SetCurrentRow(current.row()); });
    }
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Ties the block to the height, so that one fetch is enough to fill the viewport.
    m_model->SetFetchBlock(RowsPerPage());
}

bool TDBGrid::GoToLastRow() {
    bool read = false;
    RunGuarded([this, &read] {
        m_model->ReadAllRows();
        // Reached only if ReadAllRows did not throw, which is how the error is told apart after
        // RunGuarded has dealt with it.
        read = true;
    });
    const int rows = m_model->rowCount();
    if (read && rows > 0 && m_model->columnCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        // Goes through currentChanged with m_following unset, so the data set moves to this record
        // too.
        setCurrentIndex(m_model->index(rows - 1, column));
        scrollToBottom();
    }
    return read;
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Ctrl+End: the last record of the result, not the last one read so far, in the
    // column the cursor is in.
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier)) {
        RunGuarded([this] { m_model->ReadAllRows(); });
        // After a failed read this is still the last row that was read, and the cursor goes there.
        const int rows = m_model->rowCount();
        if (rows > 0 && m_model->columnCount() > 0) {
            return m_model->index(rows - 1, currentIndex().isValid() ? currentIndex().column() : 0);
        }
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void TDBGrid::verticalScrollbarValueChanged(int value) {
    // The thumb dragged to the end means the end of the result; other scrolling reads on
    // block by block.
    if (verticalScrollBar()->isSliderDown() && value == verticalScrollBar()->maximum() &&
        !m_model->AllRowsRead() && GoToLastRow()) {
        // GoToLastRow has done the scrolling. After a full read AllRowsRead is true, so value
        // changes caused by that scrolling take the base class's path instead of starting another
        // read. If the read failed, the base class handles this change as well.
        return;
    }
    QTableView::verticalScrollbarValueChanged(value);
}
