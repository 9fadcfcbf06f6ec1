// TDataSource, the connector between a data set and the controls or detail data sets
// that show it, and TDataLink, what each of them holds to hear the data set's events and
// to see its own window of the data set's record buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Strings.h"
#include "platform/data/DataSetTypes.h"

class TDataLink;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    // "Circular datalinks are not allowed" when the data set's master chain leads back
    // to this source.
    void SetDataSet(TDataSet* dataSet);
    // A disabled source reports dsInactive to its links.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Edit puts the data set into edit state only with AutoEdit (default True).
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    // The data set's state as this source passes it on.
    TDataSetState State() const { return m_state; }
    void Edit();
    // True when `dataSet` leads (through its master data sources) back to this source.
    bool IsLinkedTo(TDataSet* dataSet) const;

    int LinkCount() const { return static_cast<int>(m_links.size()); }
    TDataLink* Links(int index) const { return m_links.at(static_cast<std::size_t>(index)); }

    // The state changed (sender: this source).
    TNotifyEvent OnStateChange;
    // A record, the window or a field changed (field: the changed field, or nullptr).
    TDataChangeEvent OnDataChange;
    // Controls are asked for their pending values (before a post).
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);

    TDataSet* m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_state = dsInactive;
    std::vector<TDataLink*> m_links;
};

// A link from a control or a detail to a data source. Subclasses override the
// notifications. The link sees BufferCount records of the data set's window starting at
// its own first record, so a link that shows fewer records than the data set buffers
// keeps the active record in view.
class TDataLink : public TObject {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    ~TDataLink() override;

    TDataSource* DataSource() const { return m_dataSource; }
    // "Circular datalinks are not allowed" when a detail link would lead back to its own
    // data set.
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data source is active (its data set open and the source enabled).
    bool Active() const { return m_active; }
    // The data set is in an edit state and the link is not read-only.
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Records this link shows (default 1); the data set buffers the largest count.
    int BufferCount() const { return m_bufferCount; }
    void SetBufferCount(int count);
    // Index of the active record in this link's window; setting it makes another
    // buffered record the data set's active one (to read its fields), which the caller
    // restores.
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    // Records in this link's window.
    int RecordCount() const;
    // Puts the data set into edit state through the source (AutoEdit); returns Editing.
    bool Edit();
    // Runs UpdateData; field changes it causes are not echoed to RecordChanged.
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    // The window was rebuilt; the default calls RecordChanged(nullptr).
    virtual void DataSetChanged();
    // The window moved by `distance` rows of this link; the default calls DataSetChanged.
    virtual void DataSetScrolled(int distance);
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field);
    // Fields or their display changed; the default calls DataSetChanged.
    virtual void LayoutChanged();
    virtual void RecordChanged(TField* field);
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    friend class TDataSet;

    void DataEvent(TDataEvent event, std::intptr_t info);
    void SetActive(bool active);
    void UpdateEditing();
    void UpdateRange();

    TDataSource* m_dataSource = nullptr;
    int m_firstRecord = 0;
    int m_bufferCount = 1;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};

// A link that belongs to a detail data set, which it names so that circular master
// chains can be refused.
class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet* GetDetailDataSet() { return nullptr; }
};
