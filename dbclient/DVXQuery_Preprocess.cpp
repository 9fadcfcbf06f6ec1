// TDVXQuery's preprocessor: the parameter lists rebuilt from the scan (DVXQuery_Scan.h),
// macro substitution, the rewrite of comparisons with null parameters, and the values
// that survive every rebuild of the parameter lists.

#include "dbclient/DVXQuery.h"
#include "dbclient/DVXQuery_Scan.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"

namespace {

// True when the condition holds the parameter `name` as a marker: "?" and the name (or
// "?" and the name in double quotes), followed by a blank, a double quote or the end.
// A column of the same name elsewhere in the condition does not count.
bool HasMarkedName(const std::string& condition, const std::string& name) {
    const std::string text = AnsiUpperCase(condition);
    const std::string word = AnsiUpperCase(name);
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        std::size_t after = at + word.size();
        if (after < text.size() && text[after] != ' ' && text[after] != '"') {
            continue;
        }
        if ((at >= 1 && text[at - 1] == '?') ||
            (at >= 2 && text[at - 1] == '"' && text[at - 2] == '?')) {
            return true;
        }
    }
    return false;
}

std::string DoubleQuotes(const std::string& value) {
    std::string doubled;
    doubled.reserve(value.size());
    for (char c : value) {
        doubled += c;
        if (c == '\'') {
            doubled += c;
        }
    }
    return doubled;
}

} // namespace

void TDVXQuery::PreprocessSQL(const std::string& text, bool userMode) {
    const TScannedSQL scan = ScanSQL(text, m_macroChar);
    if (scan.Error != nullptr) {
        RaiseClientError(51, {FullComponentName(this), std::string(scan.Error)});
    }
    const std::vector<TScannedName>& found = scan.Names;

    TDVXXSQLDA& list = userMode ? *m_params : *m_workingParams;

    // The values to restore, taken from the list before it is rebuilt.
    struct TKeptValue {
        std::string name;
        Variant value;
        bool set = false;
    };
    std::vector<TKeptValue> kept;
    kept.reserve(found.size());
    for (const TScannedName& entry : found) {
        TKeptValue row{entry.Name, Variant(), false};
        if (entry.Macro && !entry.DefaultText.empty()) {
            row.value =
                entry.DefaultText.front() == '#' ? entry.DefaultText.substr(1) : entry.DefaultText;
            row.set = true;
        }
        if (const TDVXXSQLVAR* old = list.Lookup(row.name, false)) {
            short type = old->SQLType();
            if (type == SQL_BLOB || type == SQL_ARRAY) {
                row.name.clear(); // blob and array values start null again
            } else {
                try {
                    row.value = old->AsVariant();
                    row.set = true;
                } catch (const Exception&) {
                    row.set = false;
                }
            }
        }
        kept.push_back(std::move(row));
    }

    // A macro token left in the expanded text (a macro value naming a macro) gets no
    // working entry.
    int count = 0;
    for (const TScannedName& entry : found) {
        if (userMode || !entry.Macro) {
            ++count;
        }
    }
    list.SetCount(count);
    int index = 0;
    for (const TScannedName& entry : found) {
        if (!userMode && entry.Macro) {
            continue;
        }
        list.AddName(entry.Name, index);
        TDVXXSQLVAR& var = list.Vars(index);
        var.m_isMacro = entry.Macro;
        var.m_quoted =
            entry.Macro && !entry.DefaultText.empty() && entry.DefaultText.front() == '#';
        if (userMode && !entry.Macro) {
            var.Data()->sqltype = 0;
        }
        ++index;
    }
    for (int k = 0; k < list.Count(); ++k) {
        TDVXXSQLVAR& var = list.Vars(k);
        var.SetIsNullable(true);
        var.SetIsNull(true);
    }
    for (const TKeptValue& row : kept) {
        if (row.name.empty()) {
            continue;
        }
        if (TDVXXSQLVAR* var = list.FindOwn(row.name)) {
            if (row.set) {
                var->SetAsVariant(row.value);
            } else {
                var->SetIsNull(true);
            }
        }
    }
    if (!userMode) {
        m_execText.SetText(scan.Text);
    }
}

void TDVXQuery::ExpandMacros(const std::string& source, std::string& result) {
    result = source;
    if (result.find(m_macroChar) == std::string::npos) {
        return;
    }
    for (int k = 0; k < m_params->Count(); ++k) {
        TDVXXSQLVAR& macro = m_params->Vars(k);
        if (!macro.IsMacro()) {
            continue;
        }
        const std::string token = m_macroChar + AnsiUpperCase(macro.Name());
        const std::string value = macro.AsString();
        const std::string quote = macro.Quoted() ? "'" : "";
        const std::string replacement =
            " " + quote + (macro.Quoted() ? DoubleQuotes(value) : value) + quote + " ";
        // Macros keep the letter case they were written in: every occurrence is found
        // without regard to case.
        std::size_t from = 0;
        for (std::size_t at = AnsiUpperCase(result).find(token, from); at != std::string::npos;
             at = AnsiUpperCase(result).find(token, from)) {
            std::size_t after = at + token.size();
            char follower = after < result.size() ? result[after] : ' ';
            if (follower != ' ' && follower != '#' && follower != '%' && follower != m_macroChar) {
                from = after;
                continue;
            }
            bool open = at > 0 && result[at - 1] == m_macroChar;
            std::size_t start = open ? at - 1 : at;
            std::size_t stop = result.find(open ? m_macroChar : ' ', after);
            std::size_t end = stop == std::string::npos ? result.size() : stop + 1;
            result.replace(start, end - start, replacement);
            // Go on after the value, which may itself hold the token.
            from = start + replacement.size();
        }
        macro.SetOldValue(Variant(value));
    }
    m_macrosChanged = false;
}

void TDVXQuery::ExpandSQL(std::string& text) {
    ExpandMacros(NormalizedText(), text);
    m_rewritten = text != m_normalizedText;
    if (m_options.Contains(qoNoForceIsNull)) {
        return;
    }
    const int whereCount = CountWhere(text);
    m_hasWhere = whereCount > 0;
    if (whereCount == 0) {
        return;
    }
    std::vector<TDVXXSQLVAR*> nulls;
    for (int k = 0; k < m_params->Count(); ++k) {
        TDVXXSQLVAR& param = m_params->Vars(k);
        if (!param.IsMacro() && param.IsNull()) {
            nulls.push_back(&param);
        }
    }
    if (nulls.empty()) {
        return;
    }
    const bool quotedNames = SQLDialect() >= 3;
    for (int ordinal = 1; ordinal <= whereCount; ++ordinal) {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string condition;
        GetWhereClause(text, ordinal, start, condition, end);
        if (start == 0) {
            continue;
        }
        condition += ' ';
        for (TDVXXSQLVAR* param : nulls) {
            const std::string& name = param->Name();
            if (!HasMarkedName(condition, name)) {
                continue;
            }
            m_rewritten = true;
            condition = ReplaceStrCI(condition, " <> ?" + name + " ", " IS NOT NULL ");
            condition = ReplaceStrCI(condition, " = ?" + name + " ", " IS NULL ");
            if (quotedNames) {
                condition = ReplaceStrCI(condition, " <> ?\"" + name + "\" ", " IS NOT NULL ");
                condition = ReplaceStrCI(condition, " = ?\"" + name + "\" ", " IS NULL ");
            }
            param->SetWasNull(true);
        }
        text = text.substr(0, start - 1) + condition + text.substr(end);
    }
}

bool TDVXQuery::ParamsNeedReexpand() {
    if (!m_prepared || m_macrosChanged) {
        return true;
    }
    for (int k = 0; k < m_params->Count(); ++k) {
        const TDVXXSQLVAR& param = m_params->Vars(k);
        if (param.IsMacro() && !VarSameValue(param.AsVariant(), param.OldValue())) {
            return true;
        }
        // Null parameters are rewritten in WHERE clauses only: without one (an INSERT)
        // the text cannot change, and expanding it again for every row that differs
        // from the last in its nulls would cost as much as the row's execution.
        if (m_hasWhere && param.IsNull() != param.WasNull()) {
            return true;
        }
    }
    return false;
}

void TDVXQuery::SaveParamValues(bool all) {
    if (all) {
        // Only the null state of a parameter matters later; a macro keeps its value.
        for (int k = 0; k < m_params->Count(); ++k) {
            TDVXXSQLVAR& param = m_params->Vars(k);
            param.SetWasNull(param.IsNull());
            if (param.IsMacro()) {
                param.SetOldValue(param.AsVariant());
            }
        }
        return;
    }
    for (int k = m_keptParamNames.Count() - 1; k >= 0; --k) {
        if (TDVXXSQLVAR* param = m_params->Lookup(m_keptParamNames[k], false)) {
            param->SetOldValue(param->AsVariant());
        } else {
            m_keptParamNames.Delete(k);
        }
    }
}

void TDVXQuery::RestoreParamValues() {
    for (int k = 0; k < m_keptParamNames.Count(); ++k) {
        if (TDVXXSQLVAR* param = m_params->Lookup(m_keptParamNames[k], false)) {
            param->SetAsVariant(param->OldValue());
        }
    }
}

void TDVXQuery::RebuildExecSQL() {
    Close();
    FreeHandle();
    std::string text;
    ExpandSQL(text);
    PreprocessSQL(text, false);
    m_macrosChanged = false;
}
