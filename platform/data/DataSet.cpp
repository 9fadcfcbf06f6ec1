// TDataSet: lifecycle, states, fields, calculated fields, data events and event steps.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSource.h"

// Blanks around a name are trimmed and empty parts dropped: "ID; ;Line" gives ID and Line.
std::vector<std::string> SplitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string_view::npos) {
            end = names.size();
        }
        std::string name = Trim(names.substr(start, end - start));
        if (!name.empty()) {
            result.push_back(std::move(name));
        }
        start = end + 1;
    }
    return result;
}

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), m_fieldDefs(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
    Destroying();
    if (m_state != dsInactive) {
        // The subclass did not close: its hooks are gone, so only forget the window.
        m_state = dsInactive;
        m_buffers.clear();
    }
    // Each source is cut loose and taken off the list before UpdateState, so it finds no data set
    // there and the loop moves on.
    while (!m_dataSources.empty()) {
        TDataSource* source = m_dataSources.back();
        source->m_dataSet = nullptr;
        m_dataSources.pop_back();
        source->UpdateState();
    }
    // Persistent fields of other owners stay with them, without a data set; fields this
    // data set owns go with its components.
    std::vector<TField*> fields(m_fields.begin(), m_fields.end());
    for (TField* field : fields) {
        if (field->Owner() != this) {
            field->m_dataSet = nullptr;
            m_fields.Remove(field);
        }
    }
    // Owned fields must go while m_fields still exists; by the time the base destructor runs, the
    // members of this class are gone.
    DestroyComponents();
}

// For a subclass destructor to call while its overrides still work. Destroying comes first so that
// SetActive closes without firing BeforeClose and AfterClose.
void TDataSet::CloseBeforeDestroy() noexcept {
    Destroying();
    try {
        SetActive(false);
    } catch (...) {
        // Destruction goes on; there is nobody to tell.
    }
}

void TDataSet::CheckActive() const {
    if (m_state == dsInactive) {
        DatabaseError(SDataSetClosed, this);
    }
}

void TDataSet::CheckInactive() {
    if (Active()) {
        DatabaseError(SDataSetOpen, this);
    }
}

void TDataSet::SetActive(bool active) {
    if (IsLoading()) {
        // While properties are being loaded the wish is only noted; Loaded carries it out.
        m_streamedActive = active;
        return;
    }
    if (active == Active()) {
        return;
    }
    if (active) {
        // Outside the try: an exception from the handler stops the opening with nothing to undo.
        DoBeforeOpen();
        try {
            OpenCursor();
        } catch (...) {
            // m_state is set directly, so data sources hear nothing of the failed opening, and
            // CloseCursor clears what OpenCursor had set up.
            m_state = dsInactive;
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) {
            DoAfterScroll();
        }
    } else {
        if (!IsDestroying()) {
            DoBeforeClose();
        }
        // Sources are told of the closing while the buffers still exist; CloseCursor empties them
        // next.
        SetState(dsInactive);
        CloseCursor();
        if (!IsDestroying()) {
            DoAfterClose();
        }
    }
}

void TDataSet::OpenCursor() {
    // Noted before InternalOpen runs: true means the data set had no fields when opening began.
    m_defaultFields = FieldCount() == 0;
    ClearBuffers();
    InternalOpen();
    UpdateBufferCount();
    m_bof = true;
}

// Also runs after a failed OpenCursor, so InternalClose must cope with a cursor that was opened
// only in part. m_defaultFields is reset after InternalClose, which can therefore still consult
// it.
void TDataSet::CloseCursor() {
    ClearBuffers();
    SetBufListSize(0);
    m_bufferCount = 0;
    InternalClose();
    m_defaultFields = false;
    m_calcBuffer = nullptr;
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (m_streamedActive) {
        try {
            SetActive(true);
        } catch (...) {
            if (!IsDesigning()) {
                throw;
            }
            InternalHandleException();
        }
    }
}

// A change of state also clears m_modified, and both are done before the event, so sources see the
// new values.
void TDataSet::SetState(TDataSetState value) {
    if (m_state != value) {
        m_state = value;
        m_modified = false;
        DataEvent(deUpdateState, 0);
    }
}

// Switches the state silently: the raised m_disableCount keeps events from the sources, and
// m_modified is untouched. Each call needs a RestoreState with the value returned here; the pairs
// may nest.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    TDataSetState old = m_state;
    m_state = value;
    ++m_disableCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    m_state = value;
    --m_disableCount;
}

// Only the outermost call records the state and resets the pending event; nested calls just count.
void TDataSet::DisableControls() {
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = deDataSetChange;
    }
    ++m_disableCount;
}

void TDataSet::EnableControls() {
    if (m_disableCount == 0) {
        return;
    }
    if (--m_disableCount == 0) {
        // Closing and reopening while disabled ends in the same state, so no deUpdateState is
        // sent; the deLayoutChange noted by DataEvent then goes out in place of deDataSetChange.
        if (m_disableState != m_state) {
            DataEvent(deUpdateState, 0);
        }
        if (m_disableState != dsInactive && m_state != dsInactive) {
            DataEvent(m_enableEvent, 0);
        }
    }
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    // This bookkeeping happens even while controls are disabled. Calculated and lookup fields do
    // not mark the record as modified, and Change runs before the recalculation, so values it sets
    // are taken into account.
    if (event == deFieldChange) {
        TField* field = EventField(info);
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            m_modified = true;
        }
        field->Change();
        UpdateCalcFields();
    }
    if (m_disableCount == 0) {
        // A handler may detach a source; each one present at the start and still
        // present at its turn hears the event.
        std::vector<TDataSource*> sources = m_dataSources;
        for (TDataSource* source : sources) {
            if (std::find(m_dataSources.begin(), m_dataSources.end(), source) !=
                m_dataSources.end()) {
                source->DataEvent(event, info);
            }
        }
    } else if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange) {
        // Other events are dropped while disabled. A closing or a layout change is remembered for
        // EnableControls.
        m_enableEvent = deLayoutChange;
    }
}

void TDataSet::AddDataSource(TDataSource* source) {
    m_dataSources.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), source),
                        m_dataSources.end());
    UpdateBufferCount();
}

// Follows the chain from a source to its data set and on to that one's own source, to tell whether
// it leads back here. It relies on the chain having no other loop.
bool TDataSet::IsLinkedTo(TDataSource* source) const {
    while (source != nullptr) {
        TDataSet* dataSet = source->DataSet();
        if (dataSet == nullptr) {
            break;
        }
        if (dataSet == this) {
            return true;
        }
        source = dataSet->DataSource();
    }
    return false;
}

// --- fields -----------------------------------------------------------------------

const TFieldClassTable& TDataSet::FrameworkFieldClasses() {
    // Built once, on the first call, and shared by all data sets. Several types map to one class,
    // as ftFmtMemo and ftTypedBinary do to TBlobField.
    static const TFieldClassTable classes({
        {ftString, &FieldClassOf<TStringField>},     {ftFixedChar, &FieldClassOf<TStringField>},
        {ftSmallint, &FieldClassOf<TSmallintField>}, {ftInteger, &FieldClassOf<TIntegerField>},
        {ftWord, &FieldClassOf<TWordField>},         {ftBoolean, &FieldClassOf<TBooleanField>},
        {ftFloat, &FieldClassOf<TFloatField>},       {ftCurrency, &FieldClassOf<TCurrencyField>},
        {ftBCD, &FieldClassOf<TBCDField>},           {ftDate, &FieldClassOf<TDateField>},
        {ftTime, &FieldClassOf<TTimeField>},         {ftDateTime, &FieldClassOf<TDateTimeField>},
        {ftBytes, &FieldClassOf<TBytesField>},       {ftVarBytes, &FieldClassOf<TVarBytesField>},
        {ftAutoInc, &FieldClassOf<TAutoIncField>},   {ftBlob, &FieldClassOf<TBlobField>},
        {ftMemo, &FieldClassOf<TMemoField>},         {ftGraphic, &FieldClassOf<TGraphicField>},
        {ftFmtMemo, &FieldClassOf<TBlobField>},      {ftParadoxOle, &FieldClassOf<TBlobField>},
        {ftDBaseOle, &FieldClassOf<TBlobField>},     {ftTypedBinary, &FieldClassOf<TBlobField>},
        {ftLargeint, &FieldClassOf<TLargeintField>},
    });
    return classes;
}

TFieldClass TDataSet::GetFieldClass(TFieldType type) const {
    return FrameworkFieldClasses().Find(type);
}

void TDataSet::CreateFields() {
    for (int i = 0; i < m_fieldDefs->Count(); ++i) {
        TFieldDef* def = m_fieldDefs->Items(i);
        if (def->DataType() != ftUnknown) {
            def->CreateField(this);
        }
    }
}

// Relies on the destructor of a field to take it out of m_fields; otherwise the loop would not
// end.
void TDataSet::DestroyFields() {
    while (m_fields.Count() > 0) {
        delete m_fields.m_list.back();
    }
}

void TDataSet::BindFields(bool binding) {
    m_calcFieldsSize = 0;
    m_blobFieldCount = 0;
    m_hasLookupFields = false;
    for (TField* field : m_fields) {
        if (!binding) {
            field->m_fieldNo = 0;
            field->m_offset = 0;
            field->Bind(false);
            continue;
        }
        if (field->FieldKind() == fkData) {
            TFieldDef* def = m_fieldDefs->Find(field->FieldName());
            if (def->DataType() != field->DataType()) {
                DatabaseErrorFmt(SFieldTypeMismatch,
                                 {field->DisplayName(),
                                  std::string(FieldTypeName(field->DataType())),
                                  std::string(FieldTypeName(def->DataType()))},
                                 this);
            }
            field->m_fieldNo = def->FieldNo();
            // Blob fields get a running index, 0, 1, 2, in field order; other data fields keep 0.
            field->m_offset = field->IsBlob() ? m_blobFieldCount++ : 0;
        } else {
            if (field->FieldKind() == fkLookup) {
                if (field->LookupDataSet() == nullptr || field->KeyFields().empty() ||
                    field->LookupKeyFields().empty() || field->LookupResultField().empty()) {
                    DatabaseErrorFmt(SLookupInfoError, {field->DisplayName()}, this);
                }
                // The list is dropped; the call makes FieldByName look up every key field now,
                // before the first calculation.
                GetFieldList(field->KeyFields());
                m_hasLookupFields = true;
            }
            field->m_fieldNo = -1;
            // Each field takes its data size plus one byte in the calculated area: sizes 4 and 8
            // get offsets 0 and 5, for a total of 14.
            field->m_offset = m_calcFieldsSize;
            m_calcFieldsSize += field->DataSize() + 1;
        }
        field->Bind(true);
    }
}

void TDataSet::InitFieldDefs() {
    InternalInitFieldDefs();
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
    std::vector<TField*> result;
    for (const std::string& name : SplitFieldNames(names)) {
        result.push_back(FieldByName(name));
    }
    return result;
}

// One name gives its plain value, any other number a zero-based array in the order of the names;
// CalcLookupValue tells the two apart with IsArray.
Variant TDataSet::FieldValues(std::string_view names) const {
    std::vector<TField*> fields = GetFieldList(names);
    if (fields.size() == 1) {
        return fields.front()->Value();
    }
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (TField* field : fields) {
        values.push_back(field->Value());
    }
    return VarArrayOf(values);
}

void TDataSet::GetFieldNames(TStrings& list) {
    if (m_fields.Count() > 0) {
        m_fields.GetFieldNames(list);
    } else {
        m_fieldDefs->Update();
        m_fieldDefs->GetItemNames(list);
    }
}

void TDataSet::SetFilterText(const std::string& text) {
    m_filterText = text;
}

void TDataSet::SetFiltered(bool filtered) {
    m_filtered = filtered;
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
    m_filterOptions = options;
}

// Base answers for data sets without a search of their own: nothing is found here, and Lookup
// gives Null.
bool TDataSet::Locate(std::string_view /*keyFields*/, const Variant& /*keyValues*/,
                      TLocateOptions /*options*/) {
    return false;
}

Variant TDataSet::Lookup(std::string_view /*keyFields*/, const Variant& /*keyValues*/,
                         std::string_view /*resultFields*/) {
    return Null();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* /*field*/, TBlobStreamMode /*mode*/) {
    return nullptr;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer /*buffer*/) {
    return false;
}

// --- calculated fields ---------------------------------------------------------------

void TDataSet::ClearCalcFields(TRecordBuffer /*buffer*/) {}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (m_calcFieldsSize == 0) {
        return;
    }
    // The previous buffer is kept because a calculation may start inside another one; the guard
    // puts buffer and state back even if a handler throws.
    TRecordBuffer saved = m_calcBuffer;
    m_calcBuffer = buffer;
    TDataSetState state = SetTempState(dsCalcFields);
    TOnExit back([this, state, saved] {
        RestoreState(state);
        m_calcBuffer = saved;
    });
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    ClearCalcFields(buffer);
    if (m_hasLookupFields) {
        // Lookup fields are filled in field order and before OnCalcFields, so the handler can use
        // them, and a key that is itself a lookup field must come earlier in the list.
        for (TField* field : m_fields) {
            if (field->FieldKind() == fkLookup) {
                CalcLookupValue(field);
            }
        }
    }
    DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* field) {
    TDataSet* lookup = field->LookupDataSet();
    // Leaves the field as ClearCalcFields left it, just as a Null key does below.
    if (lookup == nullptr || !lookup->Active()) {
        return;
    }
    Variant keys = FieldValues(field->KeyFields());
    // One Null among several keys is enough to skip the lookup.
    bool anyNull = false;
    if (keys.IsArray()) {
        for (int i = VarArrayLowBound(keys, 1); i <= VarArrayHighBound(keys, 1); ++i) {
            anyNull = anyNull || VarArrayGet(keys, {i}).IsNull();
        }
    } else {
        anyNull = keys.IsNull();
    }
    if (!anyNull) {
        field->SetValue(lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField()));
    }
}

void TDataSet::UpdateCalcFields() {
    // ActiveBuffer is asked for only when m_recordCount shows a buffered record. In dsSetKey
    // nothing is recalculated.
    if (m_state != dsSetKey && m_autoCalcFields && m_calcFieldsSize > 0 && m_recordCount > 0) {
        GetCalcFields(ActiveBuffer());
    }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
    TDataSetState saved = SetTempState(state);
    TOnExit back([this, saved] { RestoreState(saved); });
    // The value is read before the guard restores the state, since locals are destroyed after the
    // return value is made.
    return field->AsVariant();
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    TDataSetState saved = SetTempState(state);
    TOnExit back([this, saved] { RestoreState(saved); });
    field->SetValue(value);
}

// --- event steps ---------------------------------------------------------------------

namespace {
// An unassigned handler is skipped; an exception from a handler passes to the caller, which is how
// BeforeOpen or BeforeClose can stop SetActive.
void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet) {
    if (event) {
        event(dataSet);
    }
}
} // namespace

void TDataSet::DoBeforeOpen() {
    Fire(BeforeOpen, this);
}
void TDataSet::DoAfterOpen() {
    Fire(AfterOpen, this);
}
void TDataSet::DoBeforeClose() {
    Fire(BeforeClose, this);
}
void TDataSet::DoAfterClose() {
    Fire(AfterClose, this);
}
void TDataSet::DoBeforeInsert() {
    Fire(BeforeInsert, this);
}
void TDataSet::DoAfterInsert() {
    Fire(AfterInsert, this);
}
void TDataSet::DoBeforeEdit() {
    Fire(BeforeEdit, this);
}
void TDataSet::DoAfterEdit() {
    Fire(AfterEdit, this);
}
void TDataSet::DoBeforePost() {
    Fire(BeforePost, this);
}
void TDataSet::DoAfterPost() {
    Fire(AfterPost, this);
}
void TDataSet::DoBeforeCancel() {
    Fire(BeforeCancel, this);
}
void TDataSet::DoAfterCancel() {
    Fire(AfterCancel, this);
}
void TDataSet::DoBeforeDelete() {
    Fire(BeforeDelete, this);
}
void TDataSet::DoAfterDelete() {
    Fire(AfterDelete, this);
}
void TDataSet::DoBeforeScroll() {
    Fire(BeforeScroll, this);
}
void TDataSet::DoAfterScroll() {
    Fire(AfterScroll, this);
}
void TDataSet::DoBeforeRefresh() {
    Fire(BeforeRefresh, this);
}
void TDataSet::DoAfterRefresh() {
    Fire(AfterRefresh, this);
}
void TDataSet::DoOnNewRecord() {
    Fire(OnNewRecord, this);
}
// When reached through GetCalcFields, the handler runs in dsCalcFields with m_calcBuffer set to
// the record being calculated and the sources muted.
void TDataSet::DoOnCalcFields() {
    Fire(OnCalcFields, this);
}
