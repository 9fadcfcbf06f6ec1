// TpDVXDataSet: preparing the fields after open from what the library knows of their
// columns: display and edit formats, read-only and required marks, default expressions and
// the repository's display settings.
#include <algorithm>

#include "datasets/DVXDataSet_Fields.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StrUtil.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/FormatSettings.h"

namespace {

// The format up to and including its first "." (the whole format when it has none).
std::string FormatPrefix(const std::string& format) {
    // With "#,##0.00" the point is at index 5 and the result is "#,##0.", ready for the caller to
    // append as many zeros as the column has decimals.
    const std::size_t point = format.find('.');
    return point == std::string::npos ? format : format.substr(0, point + 1);
}

// Decides two things in PrepareFieldFromMetadata: whether the point in a default is replaced by
// the local separator, and whether a repository display format applies. FormatField has its own,
// narrower choice of types.
bool IsNumericType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime;
}

// A default that the server understands as a keyword stays as it is.
bool IsDateKeyword(const std::string& value) {
    return IsStrInArray(value, {"NULL", "NOW", "CURRENT_TIME", "CURRENT_TIMESTAMP", "TODAY",
                                "CURRENT_DATE", "TOMORROW", "YESTERDAY"});
}

// A date or date-time default in the server's ISO form (yyyy-mm-dd, a time after a blank),
// which the locale's date reading does not know, written in the local form.
bool IsoDateDefault(const std::string& value, TDateTimeTextKind kind, std::string& result) {
    // The shortest text accepted has one-digit month and day, as in 2024-1-5, which is 8
    // characters.
    if (kind == dtkTime || value.size() < 8) {
        return false;
    }
    std::size_t pos = 0;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = pos;
        while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') {
            parts[i] = parts[i] * 10 + (value[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        // The year needs exactly four digits, month and day one or two. A text such as 05-01-2024
        // therefore fails on its first part and is left to the caller's other conversion.
        if (digits == 0 || (i == 0 ? digits != 4 : digits > 2)) {
            return false;
        }
        // Only the year and the month are followed by a dash. After the day, pos stays on whatever
        // comes next, which is read as the time.
        if (i < 2) {
            if (pos >= value.size() || value[pos] != '-') {
                return false;
            }
            ++pos;
        }
    }
    TDateTime date = 0;
    // Digits in the right places can still be no date, as in 2023-02-30.
    if (!TryEncodeDate(parts[0], parts[1], parts[2], date)) {
        return false;
    }
    const std::string rest = Trim(value.substr(pos));
    if (rest.empty()) {
        result = kind == dtkDate ? DateToStr(date) : DateTimeToStr(date);
        return true;
    }
    // The separator is changed in a copy, so the settings used elsewhere stay as they are. The
    // time is read with colons even where the local separator differs.
    TFormatSettings settings = FormatSettings();
    settings.TimeSeparator = ':';
    TDateTime time = 0;
    // A time after the date is accepted only for a date-time field; for a date field the same text
    // counts as not converted.
    if (kind != dtkDateTime || !TryStrToTime(rest, time, settings)) {
        return false;
    }
    // The date is whole days and the time a fraction of a day, so 10:30 adds 0.4375.
    result = DateTimeToStr(date + time);
    return true;
}

// The format setters belong to the two derived classes, hence the casts. A field of another class
// is left unchanged.
void SetDisplayFormat(TField* field, const std::string& format) {
    if (auto* numeric = dynamic_cast<TNumericField*>(field)) {
        numeric->SetDisplayFormat(format);
    } else if (auto* dateTime = dynamic_cast<TDateTimeField*>(field)) {
        dateTime->SetDisplayFormat(format);
    }
}

} // namespace

void TpDVXDataSet::ApplyFieldInfo() {
    const TpPrepareOptions metadataOptions{pfSetRequiredFields, pfSetReadOnlyFields,
                                           pfImportDefaultValues, psUseBooleanField,
                                           psApplyRepositary};
    const bool useMetadata = (PrepareOptions() * metadataOptions) != TpPrepareOptions{};
    for (TField* field : Fields()) {
        // Default formats go first: FormatField fills only empty formats, while the repository
        // settings applied afterwards overwrite what is there. In the reverse order, a format from
        // the repository would keep the default from being set.
        if (Options().Contains(poAutoFormatFields)) {
            FormatField(field);
        }
        if (useMetadata) {
            PrepareFieldFromMetadata(field);
        }
    }
}

void TpDVXDataSet::FormatField(TField* field) {
    std::string zeros;
    switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftFloat: {
        // Only a data field has a column whose scale can be asked for.
        if (field->FieldKind() != fkData) {
            return;
        }
        const int scale = FieldColumnScale(field);
        // Decimals are given as a negative scale: -2 yields two zeros, while 0 or more means a
        // whole number that needs no format.
        if (scale >= 0) {
            return;
        }
        zeros.assign(static_cast<std::size_t>(-scale), '0');
        break;
    }
    case ftBCD:
        // Here the field's size is the number of decimals, as a positive value.
        if (field->Size() <= 0) {
            return;
        }
        zeros.assign(static_cast<std::size_t>(field->Size()), '0');
        break;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        auto* dateTime = dynamic_cast<TDateTimeField*>(field);
        if (dateTime != nullptr && dateTime->DisplayFormat().empty()) {
            dateTime->SetDisplayFormat(
                field->DataType() == ftDate   ? m_defaultFormats.DisplayFormatDate()
                : field->DataType() == ftTime ? m_defaultFormats.DisplayFormatTime()
                                              : m_defaultFormats.DateTimeDisplayFormat());
        }
        return;
    }
    default:
        return;
    }
    auto* numeric = dynamic_cast<TNumericField*>(field);
    if (numeric == nullptr) {
        return;
    }
    if (numeric->DisplayFormat().empty()) {
        // A default of "#,##0.00" and a scale of -3 give "#,##0.000". A format already set is
        // kept.
        numeric->SetDisplayFormat(FormatPrefix(m_defaultFormats.NumericDisplayFormat()) + zeros);
    }
    if (numeric->EditFormat().empty()) {
        numeric->SetEditFormat(FormatPrefix(m_defaultFormats.NumericEditFormat()) + zeros);
    }
}

void TpDVXDataSet::PrepareFieldFromMetadata(TField* field) {
    TDVXDatabase* database = Database();
    if (database == nullptr) {
        return;
    }
    const TpPrepareOptions options = PrepareOptions();
    TpDVXFieldInfo* alias = TableInfoCollect().GetFieldInfo(database, "ALIAS", field->FieldName());
    const std::string table = FieldOriginTable(field);
    const std::string column = FieldOriginColumn(field);
    // This needs only the origin table, so it runs before the returns below and also reaches
    // fields without column information. The field stays writable if either the insert or the
    // update query targets its table.
    if (options.Contains(pfSetReadOnlyFields) && field->FieldKind() == fkData &&
        !field->ReadOnly()) {
        const std::string formatted = FormatIdentifier(database->SQLDialect(), table, true);
        field->SetReadOnly(formatted != InsertQuery().UpdatedTableName() &&
                           formatted != UpdateQuery().UpdatedTableName());
    }
    if ((table.empty() || column.empty()) && alias == nullptr) {
        return;
    }
    TpDVXFieldInfo* info = nullptr;
    if (!table.empty() && !column.empty()) {
        info = TableInfoCollect().GetFieldInfo(database, table, column);
    }
    // The origin column's own information comes first; the alias row stands in only when there is
    // none.
    if (info == nullptr) {
        info = alias;
    }
    if (info == nullptr) {
        return;
    }
    if (options.Contains(pfImportDefaultValues)) {
        const std::string& value = info->DefaultValue();
        if (IsNumericType(field->DataType())) {
            std::string expression = value;
            // The default is written with a point, but the expression is read in the local form:
            // with a comma as separator, 1.5 becomes 1,5.
            std::replace(expression.begin(), expression.end(), '.',
                         FormatSettings().DecimalSeparator);
            field->SetDefaultExpression(expression);
        } else if (IsDateTimeType(field->DataType())) {
            const TDateTimeTextKind kind = field->DataType() == ftDate   ? dtkDate
                                           : field->DataType() == ftTime ? dtkTime
                                                                         : dtkDateTime;
            std::string expression;
            // Keywords are tested first because they must pass unchanged, then the ISO form; any
            // other text goes through the general conversion.
            if (IsDateKeyword(value)) {
                expression = value;
            } else if (!IsoDateDefault(value, kind, expression)) {
                expression = NormalizeDateTimeStr(value, kind);
            }
            field->SetDefaultExpression(expression);
        } else {
            field->SetDefaultExpression(value);
            if (auto* text = dynamic_cast<TDVXStringField*>(field)) {
                text->SetDefaultIsEmptyString(info->DefaultIsEmptyString());
            }
        }
    }
    // An ALIAS row decides the settings of every field of its name.
    if (alias != nullptr) {
        // The switch comes after the import above, so the default expression is still the column's
        // own. Everything below, including the default tested for the required mark, is read from
        // the alias row.
        info = alias;
    }
    // A field that is already read-only is skipped, otherwise a column that is not computed would
    // clear the mark.
    if (options.Contains(pfSetReadOnlyFields) && !field->ReadOnly()) {
        field->SetReadOnly(info->Computed());
    }
    if (options.Contains(pfSetRequiredFields)) {
        const bool notNull = !SelectQuery().FieldByName(field->FieldName()).IsNullable();
        // A value is demanded only if nothing else supplies one: a NOT NULL column with default 0,
        // or one marked as triggered, is not required.
        field->SetRequired(notNull && IsBlankStr(info->DefaultValue()) && !info->Triggered());
    }
    if (options.Contains(psApplyRepositary) && info->InRepository()) {
        // A zero width or an empty label leaves the field's own setting, whereas visibility is
        // always taken over.
        if (info->DisplayWidth() != 0) {
            field->SetDisplayWidth(info->DisplayWidth());
        }
        if (!info->DisplayLabel().empty()) {
            field->SetDisplayLabel(info->DisplayLabel());
        }
        field->SetVisible(info->Visible());
        if (!info->DisplayFormat().empty() &&
            (IsNumericType(field->DataType()) || IsDateTimeType(field->DataType()))) {
            SetDisplayFormat(field, info->DisplayFormat());
        }
        if (!info->EditFormat().empty()) {
            // Date and time fields get no edit format from the repository.
            if (auto* numeric = dynamic_cast<TNumericField*>(field)) {
                numeric->SetEditFormat(info->EditFormat());
            }
        }
    }
}
