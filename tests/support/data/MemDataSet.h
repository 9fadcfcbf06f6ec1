// A data set over rows kept in memory, written against the framework's hooks the way a
// database data set is: a cursor over stored rows, fixed record buffers (header, then a
// has-value byte and a native slot per column, then the calculated area), bookmarks as
// stable row ids, filtering through OnFilterRecord, blobs through streams, and a detail
// mode that shows the rows whose key equals a master field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

class TMemDataSet;

// Follows the master's current record for a detail TMemDataSet.
class TMemMasterLink : public TDetailDataLink {
public:
    explicit TMemMasterLink(TMemDataSet* detail) : m_detail(detail) {}
    TDataSet* GetDetailDataSet() override;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* field) override;
    void CheckBrowseMode() override;

private:
    TMemDataSet* m_detail;
};

class TMemDataSet : public TDataSet {
public:
    explicit TMemDataSet(TComponent* owner = nullptr);
    ~TMemDataSet() override;

    // Columns become field definitions; rows hold one Variant per column (Null for null,
    // BCD values as text with a point, blobs as byte strings).
    void AddColumn(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void AddRow(std::vector<Variant> values);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<Variant>& Row(int index) const {
        return m_rows.at(static_cast<std::size_t>(index)).values;
    }

    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Detail mode: only rows whose `detailColumn` equals the master's `masterField`.
    void SetMaster(TDataSource* source, const std::string& detailColumn,
                   const std::string& masterField);
    // How often the detail re-read its rows because the master key changed.
    int MasterReopens() const { return m_masterReopens; }

    // The hooks the framework called, in order (InternalOpen, InternalPost, ...).
    std::vector<std::string> Calls;
    // The next so many posts / deletes fail with EDatabaseError.
    int FailPosts = 0;
    int FailDeletes = 0;

    bool Locate(std::string_view keyFields, const Variant& keyValues,
                TLocateOptions options) override;
    Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                   std::string_view resultFields) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    void SetRecNo(int value) override;
    void SetFiltered(bool filtered) override;

    // Used by the blob stream and the master link.
    void StoreBlob(TField* field, const std::string& bytes);
    void MasterChanged();

    // The framework's protected helpers, opened for the tests.
    using TDataSet::ActiveRecord;
    using TDataSet::BufferCount;
    using TDataSet::BufferedRecordCount;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return m_open; }
    void InternalInitFieldDefs() override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    int GetRecordSize() const override { return m_recordSize; }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    int GetRecNo() override;
    int GetRecordCount() override;
    bool GetCanModify() override { return !m_readOnly; }
    TDataSource* GetDataSource() const override { return m_masterLink.DataSource(); }

private:
    struct Column {
        std::string name;
        TFieldType type;
        int size;
        bool required;
        int offset; // of the has-value byte; the slot follows
        int slotSize;
    };
    struct StoredRow {
        int id;
        std::vector<Variant> values;
    };

    static int SlotSize(TFieldType type, int size);
    int ColumnIndex(std::string_view name) const;
    int IndexOfId(int id) const;
    bool Accept(int index);
    bool MatchesMaster(int index) const;
    void LoadRow(int index, TRecordBuffer buffer);
    std::vector<Variant> ReadRow(TRecordBuffer buffer) const;
    TRecordBuffer ReadBuffer();
    int RowId(TRecordBuffer buffer) const;
    void SetRowId(TRecordBuffer buffer, int id) const;
    void InsertRow(TRecordBuffer buffer, int at);

    std::vector<Column> m_columns;
    std::vector<StoredRow> m_rows;
    std::vector<std::string> m_blobs;
    int m_nextId = 1;
    bool m_open = false;
    bool m_readOnly = false;
    int m_cursor = -1;
    int m_recordSize = 0;
    int m_calcOffset = 0;
    TRecordBuffer m_filterBuffer = nullptr;
    TRecordBuffer m_stateBuffer = nullptr;
    TMemMasterLink m_masterLink{this};
    int m_detailColumn = -1;
    std::string m_masterField;
    Variant m_masterKey;
    int m_masterReopens = 0;
};
