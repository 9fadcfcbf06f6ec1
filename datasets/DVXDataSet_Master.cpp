// TDVXCustomDataSet as a detail: the link to the master's data source, the select
// parameters taken from the master's current row, waiting for the end of master scrolling
// and the re-open for a new master row.
#include <cstring>
#include <unordered_set>

#include "datasets/DVXDataSet.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"
#include "platform/core/Timer.h"
#include "platform/data/DBConsts.h"

// --- the link ------------------------------------------------------------------------------

TDataSet* TDVXDataLink::GetDetailDataSet() {
    return m_detail;
}

// An active link goes through MasterRecordChanged and so may wait on the timer, while an inactive
// one closes the detail at once. The Active test keeps Close from running on a detail that is not
// open.
void TDVXDataLink::ActiveChanged() {
    if (Active()) {
        m_detail->MasterRecordChanged();
    } else if (m_detail->Active()) {
        m_detail->Close();
    }
}

// When the master is a TDVXCustomDataSet, a notice is dropped unless a macro or a parameter value
// differs, so moving between master rows with equal key values runs no query. For another kind of
// master the comparison is skipped and the notice passes.
void TDVXDataLink::RecordChanged(TField* field) {
    if (dynamic_cast<TDVXCustomDataSet*>(DataSet()) != nullptr &&
        !m_detail->MasterValuesChanged()) {
        return;
    }
    // A non-null field means that one field was edited, and this does not re-run the detail; only
    // a whole-row change does. With dcForceOpen a closed detail follows as well.
    if (field == nullptr &&
        (m_detail->Active() || m_detail->m_detailConditions.Contains(dcForceOpen))) {
        m_detail->MasterRecordChanged();
    }
}

// --- parameters and master fields ------------------------------------------------------------

std::vector<TDVXXSQLVAR*> TDVXCustomDataSet::SelectParamsForMaster() {
    std::vector<TDVXXSQLVAR*> result;
    // A name used several times in the statement is taken once: ID, NAME, ID give two entries, the
    // first ID and NAME. The pointers refer to the query's own parameters, so they are meant for
    // immediate use and not for keeping.
    std::unordered_set<std::string> names;
    TDVXXSQLDA& params = m_selectQuery->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TDVXXSQLVAR& param = params.Vars(i);
        if (!param.IsMacro() && names.insert(param.Name()).second) {
            result.push_back(&param);
        }
    }
    // The shared name set also guards this pass, so a kept name adds an entry only if the loop
    // above did not take it, and a name FindByName does not know is skipped.
    const TStringList& kept = m_selectQuery->KeptParamNames();
    for (int i = 0; i < kept.Count(); ++i) {
        TDVXXSQLVAR* param = params.FindByName(kept.Get(i));
        if (param != nullptr && names.insert(param->Name()).second) {
            result.push_back(param);
        }
    }
    return result;
}

// Null means no master or no field of that name. BindMasterParams then leaves the parameter alone,
// and MasterValuesChanged does not compare it.
TField* TDVXCustomDataSet::MasterFieldOf(const std::string& paramName) const {
    TDataSet* master = MasterDataSet();
    if (master == nullptr) {
        return nullptr;
    }
    // MAS_ID, in any letter case, looks up the master's ID. There is no second try with the full
    // name, and a bare MAS_ of four characters is looked up as it stands.
    if (paramName.size() > 4 && AnsiUpperCase(paramName.substr(0, 4)) == "MAS_") {
        return master->FindField(paramName.substr(4));
    }
    return master->FindField(paramName);
}

namespace {

// The column scale of a TDVXBCDField of a data set of this library; -1 for other fields.
int BcdColumnScale(TField* field) {
    // Callers test only for zero, so -1 leads to their BCD branch. Their static_cast to
    // TDVXBCDField relies on the dynamic_cast here having succeeded.
    auto* bcd = dynamic_cast<TDVXBCDField*>(field);
    auto* dataSet = dynamic_cast<TDVXCustomDataSet*>(field->DataSet());
    return bcd != nullptr && dataSet != nullptr ? dataSet->FieldColumnScale(field) : -1;
}

} // namespace

// The types set here are compared in the same form by ParamDiffers. Change both together, or a
// detail will re-open for equal values or miss a changed one.
void TDVXCustomDataSet::BindMasterParam(TDVXXSQLVAR& param, TField* field) {
    if (field->IsNull()) {
        param.SetIsNull(true);
        return;
    }
    switch (field->DataType()) {
    case ftString:
        param.SetAsString(field->AsString());
        break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        param.SetAsInteger(field->AsInteger());
        break;
    case ftBoolean:
        param.SetAsInteger(field->AsBoolean() ? 1 : 0);
        break;
    case ftFloat:
    case ftCurrency:
        param.SetAsDouble(field->AsFloat());
        break;
    case ftBCD:
        // A column with scale 0 holds whole numbers and goes as a 64-bit integer; with decimals
        // the value stays a BCD, so no digits are lost in a double.
        if (BcdColumnScale(field) == 0) {
            param.SetAsInt64(static_cast<TDVXBCDField*>(field)->AsInt64());
        } else {
            param.SetAsBcd(field->AsBCD());
        }
        break;
    case ftDate:
        param.SetAsDate(field->AsDateTime());
        break;
    case ftTime:
        param.SetAsTime(field->AsDateTime());
        break;
    case ftDateTime:
        param.SetAsDateTime(field->AsDateTime());
        break;
    case ftBlob: {
        std::unique_ptr<TStream> stream = field->DataSet()->CreateBlobStream(field, bmRead);
        if (stream == nullptr) {
            // The platform's own message for a field that gives no blob stream.
            DatabaseErrorFmt(SFieldAccessError, {field->DisplayName(), "Blob"});
        }
        param.LoadFromStream(*stream);
        break;
    }
    // A type without a case raises instead of running the detail with the parameter's previous
    // value.
    default:
        RaiseClientError(1);
    }
}

// A parameter with no matching master field keeps its value, so one set by other code survives a
// re-open.
void TDVXCustomDataSet::BindMasterParams() {
    if (MasterDataSet() == nullptr) {
        return;
    }
    for (TDVXXSQLVAR* param : SelectParamsForMaster()) {
        if (TField* field = MasterFieldOf(param->Name())) {
            BindMasterParam(*param, field);
        }
    }
}

bool TDVXCustomDataSet::ParamDiffers(TDVXXSQLVAR& param, TField* field) {
    const bool paramNull = param.IsNull();
    // Null is settled first: one null side is a difference, two nulls are equal. The typed
    // comparisons below therefore see real values on both sides.
    if (paramNull != field->IsNull()) {
        return true;
    }
    if (paramNull) {
        return false;
    }
    switch (field->DataType()) {
    case ftString:
        return param.AsString() != field->AsString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return param.AsInteger() != field->AsInteger();
    case ftBoolean:
        return param.AsInteger() != (field->AsBoolean() ? 1 : 0);
    case ftFloat:
    case ftCurrency:
        return param.AsDouble() != field->AsFloat();
    case ftBCD:
        if (BcdColumnScale(field) == 0) {
            return param.AsComp() != static_cast<TDVXBCDField*>(field)->AsInt64();
        }
        return CompareBCD(param.AsBcd(), field->AsBCD()) != 0;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // Compared in whole milliseconds: a date-time that went through the server's
        // encoding may differ from the field's in its last binary digits.
        const TTimeStamp stamp = param.AsTimeStamp();
        // Only the part the field type holds is compared: for ftDate, 08:00 and 17:00 on the same
        // day are equal, and for ftTime the day does not count.
        const TTimeStamp expected = DateTimeToTimeStamp(field->AsDateTime());
        const bool sameDate = stamp.Date == expected.Date;
        const bool sameTime = stamp.Time == expected.Time;
        return field->DataType() == ftDate   ? !sameDate
               : field->DataType() == ftTime ? !sameTime
                                             : !(sameDate && sameTime);
    }
    case ftBlob:
        // By content: a blob that never differed would keep the detail on its first rows.
        return param.AsString() != field->AsString();
    default:
        return false;
    }
}

// This question also acts: changed macros have the executable text rebuilt here, and they count as
// a change even without a master.
bool TDVXCustomDataSet::MasterValuesChanged() {
    if (m_selectQuery->MacrosChanged()) {
        m_selectQuery->RebuildExecSQL();
        return true;
    }
    if (MasterDataSet() == nullptr) {
        return false;
    }
    for (TDVXXSQLVAR* param : SelectParamsForMaster()) {
        TField* field = MasterFieldOf(param->Name());
        if (field != nullptr && ParamDiffers(*param, field)) {
            return true;
        }
    }
    return false;
}

// --- following the master ----------------------------------------------------------------------

void TDVXCustomDataSet::MasterRecordChanged() {
    auto* master = dynamic_cast<TDVXCustomDataSet*>(MasterDataSet());
    const bool masterReopening = master != nullptr && master->m_masterReopening;
    if (m_masterWaitTimer->Interval() == 0) {
        ApplyMasterChange();
    } else if (!masterReopening) {
        // Switching off and on restarts the wait. With an interval of 300 ms and a new master row
        // each 100 ms, nothing runs until 300 ms after the last one.
        m_masterWaitTimer->SetEnabled(false);
        m_masterWaitTimer->SetEnabled(true);
    } else {
        // Below a master that re-opens from its own timer the chain follows at once.
        ApplyMasterChangeChained();
    }
}

// The flag is up only while the change is applied. Details notified within that time read it from
// their master in MasterRecordChanged and follow without a wait of their own; the guard lowers it
// after an error too.
void TDVXCustomDataSet::ApplyMasterChangeChained() {
    m_masterReopening = true;
    TOnExit reopened([this] { m_masterReopening = false; });
    ApplyMasterChange();
}

void TDVXCustomDataSet::SettleMasterWait() {
    TDataSet* master = MasterDataSet();
    if (master == nullptr || m_masterWaitTimer->Interval() == 0) {
        return;
    }
    // The chain is settled from the outermost master inwards, because a master that is itself a
    // detail must stand on its right row before its values are compared here.
    if (auto* custom = dynamic_cast<TDVXCustomDataSet*>(master)) {
        custom->SettleMasterWait();
    }
    if (MasterValuesChanged()) {
        ApplyMasterChange();
    }
    // Stopped even when nothing differed, or a pending tick would still come after the wait was
    // settled.
    m_masterWaitTimer->SetEnabled(false);
}

void TDVXCustomDataSet::ApplyMasterChange() {
    m_masterWaitTimer->SetEnabled(false);
    DisableControls();
    {
        TOnExit enable([this] { EnableControls(); });
        // A closed detail stays closed unless dcForceOpen is set, and an empty statement is not
        // run.
        if (!IsEmptyStrings(SelectSQL()) &&
            (Active() || m_detailConditions.Contains(dcForceOpen))) {
            ReopenForMaster(false);
        }
    }
    // Sent after the controls are enabled again, and also when nothing was re-opened, so those
    // linked to this data set follow in either case.
    DataEvent(deDataSetScroll, 0);
}

void TDVXCustomDataSet::RefreshMaster() {
    if (TDataSet* master = MasterDataSet()) {
        master->Refresh();
    }
}

// Empties the row store but keeps m_descrs, m_template and the record sizes, so it fits only a
// re-run of the same statement after a full open has built them.
void TDVXCustomDataSet::ResetCacheForReopen() {
    m_editSave = m_template;
    m_cursor = -1;
    m_rowCount = 0;
    m_deletedCount = 0;
    m_pendingUpdates = 0;
    m_updatesPending = false;
    m_insertPositioned = false;
    FreeBlobStreams();
    m_rows.Clear();
    m_oldCopies.Clear();
    // FinishFetching lowers the growth unit to 1 once a result is read to its end, so the new run
    // needs the starting value again.
    m_growthUnit = static_cast<std::size_t>(m_uniDirectional ? 2 : m_bufferChunks);
    if (m_cachedUpdates) {
        SeekCacheBlock(m_oldCopies, 0);
    }
    CachedRowsChanged();
}

void TDVXCustomDataSet::ReopenForMaster(bool fetchAll) {
    ScreenCursorScope cursor(m_sqlScreenCursor);
    // The short way needs an open, prepared data set without blob fields. Otherwise a full close
    // and open does the work, and InternalOpen binds the master parameters there.
    if (!Active() || BlobFieldCount() > 0 || !m_prepared) {
        if (Active()) {
            Close();
        }
        Open();
        if (fetchAll) {
            FetchAll();
        }
        return;
    }
    // Fields, descriptors and cache blocks stay; only the statement runs again.
    DoBeforeClose();
    // The state is made inactive by hand because Close would release the fields and buffers that
    // are to be reused. Until dsBrowse returns, the data set counts as closed while its memory is
    // kept.
    m_cursorOpen = false;
    SetState(dsInactive);
    try {
        m_selectQuery->Close();
        DoAfterClose();
        // Bound after the old cursor is closed and before BeforeOpen, so a handler sees the new
        // master values and can still change them before ExecQuery.
        BindMasterParams();
        DoBeforeOpen();
        // An empty template means there is no record layout to reuse. Close does nothing on an
        // inactive data set, so dsBrowse is put back first to make it release everything before
        // the full Open.
        if (m_template.empty()) {
            SuppressEvents();
            TOnExit release([this] { ReleaseEvents(); });
            m_cursorOpen = true;
            SetState(dsBrowse);
            Close();
            Open();
            return;
        }
        ResetCacheForReopen();
        AfterCursorOpened();
        m_selectQuery->ExecQuery();
        m_cursorOpen = m_selectQuery->Open();
    } catch (...) {
        // Whatever failed, the detail ends closed rather than half open.
        if (!Active()) {
            // The same step back to dsBrowse lets Close do its full cleanup, here without events.
            SuppressEvents();
            m_cursorOpen = true;
            SetState(dsBrowse);
            try {
                Close();
            } catch (...) {
                // The original error is the one to report.
            }
            ReleaseEvents();
        }
        throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    First();
    if (fetchAll) {
        FetchAll();
    }
    FinishFetching();
}
