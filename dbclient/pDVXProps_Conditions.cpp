// TConditions: named WHERE conditions that are switched on and off and folded into
// their statement's main WHERE.
#include <algorithm>
#include <memory>
#include <vector>

#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StrUtil.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Joins the enabled conditions into one bracketed expression and writes it into the statement's
// main WHERE, keeping the earlier text so that it can be brought back. Each line and its
// TCondition live and die together: the line's object points to the condition, and m_owner points
// back to the list. Every path that deletes a condition from the list's side clears m_owner first,
// so its destructor doesn't come back for the line. m_applying tells the list's own rewriting of
// the text from a change made elsewhere.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kJoin = "\r\n\r\n and "; // what follows each condition's ")"

// The text after the first "=" of a line; "" without one.
std::string ConditionText(const std::string& line) {
    // Only the first "=" splits the line, so "byId=ID = 5" yields "ID = 5".
    std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

// The condition of the text's main WHERE; "" without one.
std::string MainWhereCondition(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string condition;
    int ordinal = MainWhereIndex(text);
    // An ordinal below 1 means there is no main WHERE, and the condition stays empty.
    if (ordinal >= 1) {
        GetWhereClause(text, ordinal, start, condition, end);
    }
    return condition;
}

// The text with its main WHERE condition replaced by " " + `condition`, or with a WHERE
// of `condition` added when it has none.
std::string WithMainWhere(const std::string& text, const std::string& condition) {
    int ordinal = MainWhereIndex(text);
    if (ordinal < 1) {
        return AddToWhereClause(text, condition, false);
    }
    std::size_t start = 0;
    std::size_t end = 0;
    std::string old;
    GetWhereClause(text, ordinal, start, old, end);
    // start counts from 1, so start - 1 characters precede the condition. end is clamped because
    // substr throws when its position lies beyond the text.
    return text.substr(0, start - 1) + " " + condition + text.substr(std::min(end, text.size()));
}

} // namespace

// A condition deleted directly still has its owner and takes its line along; one released by the
// list has none and leaves the lines alone.
TCondition::~TCondition() {
    if (m_owner != nullptr) {
        m_owner->ConditionDestroyed(this);
    }
}

void TCondition::SetEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    // Setting the same value again never gets here, so it doesn't cost the list its applied state.
    if (m_owner != nullptr) {
        m_owner->m_applied = false;
    }
    m_enabled = enabled;
}

TConditions::~TConditions() {
    // Release keeps each destructor from removing its line; otherwise the indexes would shift
    // during the loop and conditions would be skipped.
    for (int i = 0; i < Count(); ++i) {
        Release(Condition(i));
    }
}

void TConditions::Release(TCondition* condition) {
    if (condition != nullptr) {
        condition->m_owner = nullptr;
        delete condition;
    }
}

void TConditions::ConditionDestroyed(TCondition* condition) {
    int index = IndexOfObject(condition);
    if (index >= 0) {
        // The base class's Delete is called on purpose: this class's own would release the
        // condition, which is already being destroyed.
        TStringList::Delete(index);
    }
}

bool TConditions::CanAdopt(const TObject* object) {
    if (object == nullptr) {
        return true;
    }
    const auto* condition = dynamic_cast<const TCondition*>(object);
    // A condition with an owner is refused, since two lists would both delete it.
    return condition != nullptr && condition->m_owner == nullptr;
}

int TConditions::Add(const std::string& s) {
    return AddObject(s, nullptr);
}

int TConditions::AddObject(const std::string& s, TObject* object) {
    if (!CanAdopt(object)) {
        return -1;
    }
    int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TConditions::InsertObject(int index, const std::string& s, TObject* object) {
    if (!CanAdopt(object)) {
        throw EStringListError("A condition list holds only conditions of no other list");
    }
    if (index < 0 || index > Count()) {
        IndexError(index);
    }
    // A condition made here goes if the insert fails; one handed in stays the caller's.
    std::unique_ptr<TCondition> made(object == nullptr ? new TCondition : nullptr);
    auto* condition = made ? made.get() : static_cast<TCondition*>(object);
    TStringList::InsertObject(index, s, condition);
    made.release();
    // Ownership is recorded only once the line exists, so a failed insert leaves a condition
    // handed in without an owner.
    condition->m_owner = this;
}

void TConditions::Put(int index, const std::string& s) {
    if (index == Count()) {
        Add(s);
    } else {
        TStringList::Put(index, s);
    }
}

void TConditions::PutObject(int index, TObject* object) {
    TCondition* old = Condition(index);
    // Putting a line's own condition back is a no-op; further down it would be refused for having
    // an owner.
    if (object == old && object != nullptr) {
        return;
    }
    if (object == nullptr || !CanAdopt(object)) {
        throw EStringListError("A condition list holds only conditions of no other list");
    }
    // Every line has a condition, so a null here means the index is out of range.
    if (old == nullptr) {
        IndexError(index);
    }
    auto* condition = static_cast<TCondition*>(object);
    TStringList::PutObject(index, condition);
    condition->m_owner = this;
    // The old condition goes last, when the line already holds its successor.
    Release(old);
}

void TConditions::Delete(int index) {
    TCondition* condition = Condition(index);
    TStringList::Delete(index);
    // The pointer was fetched before the line went, as the index no longer leads to it afterwards.
    Release(condition);
}

void TConditions::Clear() {
    // The pointers are collected first because the lines that hold them are gone before the
    // conditions are deleted.
    std::vector<TCondition*> conditions;
    for (int i = 0; i < Count(); ++i) {
        conditions.push_back(Condition(i));
    }
    TStringList::Clear();
    for (TCondition* condition : conditions) {
        Release(condition);
    }
}

void TConditions::Assign(const TStrings& other) {
    // Assigning a list to itself would otherwise clear the very lines to be copied.
    if (&other == this) {
        return;
    }
    const auto* conditions = dynamic_cast<const TConditions*>(&other);
    BeginUpdate();
    TOnExit endUpdate([this] { EndUpdate(); });
    Clear();
    for (int i = 0; i < other.Count(); ++i) {
        int index = Add(other.Get(i));
        // Lines from a plain string list keep the disabled state of their new conditions.
        if (conditions != nullptr) {
            Condition(index)->m_enabled = conditions->Condition(i)->Enabled();
        }
    }
}

TCondition* TConditions::Condition(int index) const {
    return index >= 0 && index < Count() ? static_cast<TCondition*>(GetObject(index)) : nullptr;
}

std::string TConditions::JoinedConditions() const {
    std::string joined;
    for (int i = 0; i < Count(); ++i) {
        std::string condition = ConditionText(Get(i));
        // A line with nothing after "=" would make "()", which no server accepts.
        if (!Condition(i)->Enabled() || IsBlankStr(condition)) {
            continue;
        }
        joined.append("(").append(condition).append(")").append(kJoin);
    }
    if (!joined.empty()) {
        // Cuts the last joiner down to its first line break: kJoin has 9 characters and kCrLf 2,
        // so 7 are dropped and "(c1)" CRLF remains.
        joined.resize(joined.size() - (kJoin.size() - kCrLf.size()));
    }
    return joined;
}

void TConditions::Apply() {
    m_statement.BeginSQLUpdate();
    m_applying = true;
    // Runs on an exception as well, so the update bracket is closed and later text changes are
    // noticed again.
    struct Finish {
        TConditions& conditions;
        ~Finish() {
            conditions.m_applying = false;
            conditions.m_statement.EndSQLUpdate();
        }
    } finish{*this};

    std::string joined = JoinedConditions();
    // The first Apply keeps the current text; a repeated one returns to the kept text first. That
    // restore happens with m_applying set, so the kept text survives it.
    if (IsBlankStr(m_primarySQL)) {
        m_primarySQL = m_statement.SQL().Text();
    } else {
        CancelApply();
    }
    // With "a = 1 or b = 2" in the WHERE and "c = 3" enabled, the result is "(a = 1 or b = 2)"
    // CRLF "and (c = 3)" CRLF. With nothing enabled the text stays as kept, yet the state still
    // counts as applied.
    if (!IsBlankStr(joined)) {
        std::string text = m_statement.SQL().Text();
        std::string where = MainWhereCondition(text);
        // The old condition goes in brackets: "a or b" followed by "and c" would
        // otherwise read as "a or (b and c)".
        where = where.empty() ? joined : "(" + where + ")" + std::string(kCrLf) + "and " + joined;
        m_statement.SQL().SetText(WithMainWhere(text, where));
    }
    m_applied = true;
}

void TConditions::CancelApply() {
    m_applied = false;
    if (!IsBlankStr(m_primarySQL)) {
        // A copy: outside Apply the statement's change notice forgets the kept text.
        std::string primary = m_primarySQL;
        m_statement.SQL().SetText(primary);
    }
}

void TConditions::SQLChanging() {
    // After a change from elsewhere the kept text is out of date, and restoring it would overwrite
    // the newer one.
    if (m_applying) {
        return;
    }
    m_applied = false;
    m_primarySQL.clear();
}

std::string TConditions::EnabledText() const {
    std::string text = Count() > 0 ? "[" : "";
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) {
            text += ",";
        }
        text += Condition(i)->Enabled() ? "1" : "0";
    }
    return text + "]";
}

bool TConditions::StoreEnabled() const {
    for (int i = 0; i < Count(); ++i) {
        if (Condition(i)->Enabled()) {
            return true;
        }
    }
    return false;
}

void TConditions::ReadEnabledText(const std::string& text) {
    for (int i = 0; i < Count(); ++i) {
        std::size_t position = 2 * static_cast<std::size_t>(i) + 1; // 0-based of 2, 4, 6 ...
        if (position >= text.size()) {
            break;
        }
        Condition(i)->SetEnabled(text[position] == '1');
    }
}
