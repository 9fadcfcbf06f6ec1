/*
 * Connects a data set to the links of its controls and passes events from one to the other. A data
 * source mirrors the data set's state, or counts as inactive when disabled or unconnected, and
 * forwards events to its links before raising its own handlers. Each link shows a stretch of the
 * data set's record window, starting at m_firstRecord, and keeps the active record inside it. The
 * sizes links ask for flow back to the data set, which sets its window by the largest. State
 * changes come first, because inactive sources and links ignore the other events.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    Destroying();
    while (!m_links.empty()) {
        TDataLink* link = m_links.back();
        m_links.pop_back();
        // The link loses its source before it is deactivated, so its ActiveChanged no longer finds
        // the source being destroyed.
        link->m_dataSource = nullptr;
        link->SetActive(false);
    }
    if (m_dataSet != nullptr) {
        m_dataSet->RemoveDataSource(this);
        m_dataSet = nullptr;
    }
}

// Climbs from a data set to the source it depends on, then to that source's data set, until it
// meets this source or the chain ends. SetDataSet uses it to refuse circles, which would make this
// walk endless.
bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
    while (dataSet != nullptr) {
        TDataSource* source = dataSet->DataSource();
        if (source == nullptr) {
            break;
        }
        if (source == this) {
            return true;
        }
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet) {
        return;
    }
    if (IsLinkedTo(dataSet)) {
        DatabaseError(SCircularDataLink, this);
    }
    if (m_dataSet != nullptr) {
        m_dataSet->RemoveDataSource(this);
    }
    m_dataSet = dataSet;
    if (m_dataSet != nullptr) {
        m_dataSet->AddDataSource(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
    m_enabled = enabled;
    UpdateState();
}

void TDataSource::Edit() {
    // Browse state implies a data set, since UpdateState reports inactive without one; that is why
    // the pointer is not checked.
    if (m_autoEdit && m_state == dsBrowse) {
        m_dataSet->Edit();
    }
}

void TDataSource::UpdateState() {
    TDataSetState state = m_enabled && m_dataSet != nullptr ? m_dataSet->State() : dsInactive;
    if (state == m_state) {
        return;
    }
    TDataSetState prior = m_state;
    m_state = state;
    // Links may come or go while handlers run, so the loop walks a copy and looks each link up in
    // the live list before calling it.
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) {
            link->DataEvent(deUpdateState, 0);
        }
    }
    // Links still hear of the change during destruction, but the source's own handlers are not
    // called.
    if (IsDestroying()) {
        return;
    }
    if (OnStateChange) {
        OnStateChange(this);
    }
    // Leaving the inactive state makes data appear without a separate data event, so the change is
    // announced here.
    if (prior == dsInactive && OnDataChange) {
        OnDataChange(this, nullptr);
    }
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
    // Handled before the inactive check, because this event is what brings the source out of that
    // state.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (m_state == dsInactive) {
        return;
    }
    std::vector<TDataLink*> links = m_links;
    for (TDataLink* link : links) {
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end()) {
            link->DataEvent(event, info);
        }
    }
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (OnDataChange) {
            OnDataChange(this, EventField(info));
        }
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) {
            OnDataChange(this, nullptr);
        }
        break;
    case deUpdateRecord:
        // Runs after the links have put their values into the fields, so the handler sees those
        // values and has the last word.
        if (OnUpdateData) {
            OnUpdateData(this);
        }
        break;
    default:
        break;
    }
}

void TDataSource::AddLink(TDataLink* link) {
    m_links.push_back(link);
    if (m_dataSet != nullptr) {
        m_dataSet->UpdateBufferCount();
    }
}

void TDataSource::RemoveLink(TDataLink* link) {
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
    if (m_dataSet != nullptr) {
        // The departed link may have been the one needing the largest window, so the size is
        // worked out again.
        m_dataSet->UpdateBufferCount();
    }
}

// --- TDataLink ---------------------------------------------------------------------

TDataLink::~TDataLink() {
    if (m_dataSource != nullptr) {
        m_dataSource->RemoveLink(this);
        m_dataSource = nullptr;
    }
}

TDataSet* TDataLink::DataSet() const {
    return m_dataSource != nullptr ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == m_dataSource) {
        return;
    }
    // A link that feeds a detail data set must not hang on a source that already depends on that
    // data set. This is checked before anything changes, so a refused source leaves the link as it
    // was.
    if (auto* detail = dynamic_cast<TDetailDataLink*>(this); detail != nullptr) {
        TDataSet* dataSet = detail->GetDetailDataSet();
        if (dataSet != nullptr && dataSet->IsLinkedTo(source)) {
            DatabaseError(SCircularDataLink, dataSet);
        }
    }
    if (m_dataSource != nullptr) {
        m_dataSource->RemoveLink(this);
    }
    m_dataSource = source;
    if (m_dataSource != nullptr) {
        m_dataSource->AddLink(this);
    }
    // Comes after AddLink, so the data set's window already has room for this link when its range
    // is computed.
    SetActive(m_dataSource != nullptr && m_dataSource->State() != dsInactive);
    UpdateEditing();
}

void TDataLink::SetActive(bool active) {
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (active) {
        UpdateRange();
    } else {
        m_firstRecord = 0;
    }
    ActiveChanged();
}

void TDataLink::UpdateEditing() {
    // An inactive link may have no source; testing m_active first keeps the null pointer from
    // being used.
    bool editing = m_active && !m_readOnly && IsEditMode(m_dataSource->State());
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void TDataLink::SetReadOnly(bool readOnly) {
    if (readOnly != m_readOnly) {
        m_readOnly = readOnly;
        if (m_dataSource != nullptr) {
            UpdateEditing();
        }
    }
}

void TDataLink::SetBufferCount(int count) {
    count = std::max(count, 1);
    if (count == m_bufferCount) {
        return;
    }
    m_bufferCount = count;
    if (TDataSet* dataSet = DataSet(); dataSet != nullptr) {
        // The data set resizes first, because UpdateRange reads its new window size and active
        // index.
        dataSet->UpdateBufferCount();
        if (m_active) {
            UpdateRange();
        }
    }
}

void TDataLink::UpdateRange() {
    TDataSet* dataSet = DataSet();
    int active = dataSet->m_activeRecord;
    // Limits the first row so that the active record is visible and the link does not run past the
    // window. With a window of 10, 4 rows and record 6 active, the first row may be 3 to 6, so 0
    // becomes 3. The inner max keeps clamp's bounds in order.
    int low = std::max(0, active - m_bufferCount + 1);
    int high = std::min(active, std::max(0, dataSet->m_bufferCount - m_bufferCount));
    m_firstRecord = std::clamp(m_firstRecord, low, std::max(low, high));
}

int TDataLink::ActiveRecord() const {
    // Set-key state works on one record of its own, so the link shows it as row 0 whatever the
    // window holds.
    if (!m_active || m_dataSource->State() == dsSetKey) {
        return 0;
    }
    return DataSet()->m_activeRecord - m_firstRecord;
}

void TDataLink::SetActiveRecord(int value) {
    if (m_active && m_dataSource->State() != dsSetKey) {
        DataSet()->SetActiveRecord(value + m_firstRecord);
    }
}

int TDataLink::RecordCount() const {
    if (!m_active) {
        return 0;
    }
    // With 10 records in the window, a first row of 8 and room for 4, the link has 2 rows.
    return std::clamp(DataSet()->m_recordCount - m_firstRecord, 0, m_bufferCount);
}

bool TDataLink::Edit() {
    if (!m_readOnly && m_dataSource != nullptr) {
        m_dataSource->Edit();
    }
    // Tells whether the link is editing now, which stays false if the source does not edit by
    // itself.
    return m_editing;
}

void TDataLink::UpdateRecord() {
    m_updating = true;
    // While the control writes its value, the field changes this causes are not sent back to it as
    // RecordChanged. The flag is cleared even if UpdateData throws.
    TOnExit updated([this] { m_updating = false; });
    UpdateData();
}

void TDataLink::DataSetChanged() {
    // By default scrolls and layout changes end up here too, so a link that overrides
    // RecordChanged alone hears of them all, with a null field for the whole record.
    RecordChanged(nullptr);
}

void TDataLink::DataSetScrolled(int /*distance*/) {
    DataSetChanged();
}

void TDataLink::FocusControl(TField* /*field*/) {}

void TDataLink::LayoutChanged() {
    DataSetChanged();
}

void TDataLink::RecordChanged(TField* /*field*/) {}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deUpdateState) {
        SetActive(m_dataSource->State() != dsInactive);
        UpdateEditing();
        return;
    }
    if (!m_active) {
        return;
    }
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating) {
            RecordChanged(EventField(info));
        }
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int distance = 0;
        if (m_dataSource->State() != dsSetKey) {
            // Follow the records the window shifted, then bring the active one into view.
            int shifted = m_firstRecord + (event == deDataSetScroll ? static_cast<int>(info) : 0);
            // May be negative for the moment; UpdateRange brings it back to 0 or more.
            m_firstRecord = shifted;
            int active = DataSet()->m_activeRecord;
            if (active > m_firstRecord + m_bufferCount - 1) {
                m_firstRecord = active - m_bufferCount + 1;
            } else if (active < m_firstRecord) {
                m_firstRecord = active;
            }
            UpdateRange();
            // How far the visible rows must scroll. In a full window of 5 with 3 rows from index 2
            // and record 4 active, moving on one record sends -1: the first row becomes 1, returns
            // to 2 to show the active record, and the distance is 1.
            distance = m_firstRecord - shifted;
        }
        if (event == deDataSetChange) {
            DataSetChanged();
        } else if (event == deDataSetScroll) {
            DataSetScrolled(distance);
        } else {
            LayoutChanged();
        }
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(EventField(info));
        break;
    default:
        break;
    }
}
