// The holder classes of the option unit: display formats, automatic modification
// settings, the named view on connection parameters and the stored DBParams lines.
#include "dbclient/pDVXProps.h"

#include <ibase.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "platform/core/FormatSettings.h"

// Gathers the settings a data set or database keeps about itself and turns some of them into
// others. Format defaults are copied from the process-wide settings once, at construction. The
// connection properties hold no values of their own: they pass through Read and Write to lines of
// a parameter list, each picked by its isc_dpb code. The stored copy of that list is filtered on
// its way out.
TFormatFields::TFormatFields()
    : m_dateTimeDisplayFormat(FormatSettings().LongDateFormat),
      m_displayFormatDate(FormatSettings().ShortDateFormat),
      m_displayFormatTime(FormatSettings().ShortTimeFormat) {}

// Only an empty generator name is filled in: CUSTOMER gives GEN_CUSTOMER_ID, and a later change to
// ORDERS leaves that name standing.
void TAutoUpdateOptions::SetUpdateTableName(const std::string& name) {
    m_updateTableName = name;
    if (m_generatorName.empty()) {
        m_generatorName = std::string(kGeneratorPrefix) + name + kGeneratorSuffix;
    }
}

void TAutoUpdateOptions::SetSelectGenID(bool value) {
    if (!value) {
        m_whenGetGenID = wgNever;
    } else if (m_whenGetGenID == wgNever) {
        // Reached only from wgNever, so switching on what is already on keeps wgOnNewRecord.
        m_whenGetGenID = wgBeforePost;
    }
}

void TAutoUpdateOptions::ReadLegacySelectGenID(bool value) {
    m_legacySelectGenID = value;
    m_whenGetGenID = value ? wgBeforePost : wgNever;
}

// Relies on ReadLegacySelectGenID having run first: true then false ends as wgOnNewRecord, while
// after false this value is ignored and wgNever stays.
void TAutoUpdateOptions::ReadLegacyGenBeforePost(bool value) {
    m_legacyGenBeforePost = value;
    if (m_legacySelectGenID) {
        m_whenGetGenID = value ? wgBeforePost : wgOnNewRecord;
    }
}

std::string TConnectParams::Read(int code) const {
    return m_params != nullptr ? ReadDBParam(*m_params, code) : std::string();
}

void TConnectParams::Write(int code, const std::string& value) {
    if (m_params != nullptr) {
        WriteDBParam(*m_params, code, value);
    }
}

std::string TConnectParams::UserName() const {
    return Read(isc_dpb_user_name);
}
void TConnectParams::SetUserName(const std::string& value) {
    Write(isc_dpb_user_name, value);
}
std::string TConnectParams::Password() const {
    return Read(isc_dpb_password);
}
void TConnectParams::SetPassword(const std::string& value) {
    Write(isc_dpb_password, value);
}
std::string TConnectParams::RoleName() const {
    return Read(isc_dpb_sql_role_name);
}
void TConnectParams::SetRoleName(const std::string& value) {
    Write(isc_dpb_sql_role_name, value);
}
std::string TConnectParams::CharSet() const {
    return Read(isc_dpb_lc_ctype);
}
void TConnectParams::SetCharSet(const std::string& value) {
    Write(isc_dpb_lc_ctype, value);
}

void TDBParams::StoredLines(TStrings& lines) const {
    // Works on a copy: the running database keeps its password, and a connected
    // database's own list could not be changed anyway.
    TStringList copy;
    copy.Assign(*this);
    if (m_database != nullptr && (m_database->DesignDBOptions() & ddoNotSavePassword) != 0) {
        // The search starts afresh after each deletion because the indexes shift, and it goes on
        // until no password line is left, so duplicates go too.
        for (int index = IndexOfDBParam(copy, isc_dpb_password); index >= 0;
             index = IndexOfDBParam(copy, isc_dpb_password)) {
            copy.Delete(index);
        }
    }
    lines.Assign(copy);
}
