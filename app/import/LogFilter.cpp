#include "app/import/LogFilter.h"

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"

namespace {

std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// A port's text: blanks around at most five digits of a number up to 65535.
bool IsPort(const std::string& text) {
    const std::string digits = Trim(text);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::stoi(digits) <= 65535;
}

} // namespace

TFilter MakeFilter(const TFilterFields& fields) {
    if (!fields.DestPort.empty() && !IsPort(fields.DestPort)) {
        throw EFilterField(
            Utf8ToAnsi("В поле \"Порт назнач\" должно быть целое число от 0 до 65535"));
    }
    struct Condition {
        const std::string& text;
        bool isList; // a filter list, which shows kPressF4 until it is filled
        const char* condition;
        std::size_t trailing;
        std::size_t connective;
    };
    const Condition conditions[] = {
        {fields.DestPort, false, "(LOG.CONNDESTPORT = ?DESTPORT)", 17, 32},
        {fields.DestIp, false, "(LOG.CONNDESTIP LIKE ?DESTIP)", 21, 31},
        {fields.SourceIp, false, "(LOG.CONNSRCIP LIKE ?SRCIP)", 23, 31},
        {fields.Protocol, false, "(LOG.CONNIPPROTO = ?CONNIPPROTO)", 23, 31},
        {fields.ReceivingIf, true, "(LOG.CONNRECVIF LIKE ?CONNRECVIF)", 23, 31},
        {fields.DestinationIf, true, "(LOG.CONNDESTIF LIKE ?CONNDESTIF)", 23, 31},
        {fields.Rule, true, "(LOG.RULE = ?RULE)", 23, 31},
    };
    // The blanks are part of the statement's text as the SQL monitor shows it, kept byte for
    // byte, and the name resolution finds the end of the condition by its ")     ORDER BY".
    const std::string pressF4 = Utf8ToAnsi(kPressF4);
    TFilter filter;
    filter.Where = " WHERE    ( ";
    filter.Where +=
        fields.AllTime ? "1=1" : Blanks(6) + "(LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE)";
    for (const Condition& c : conditions) {
        if (c.text.empty() || (c.isList && c.text == pressF4)) {
            continue;
        }
        filter.Where += "and" + Blanks(c.connective) + Blanks(6) + c.condition + Blanks(c.trailing);
    }
    filter.Where += "    )    ";
    filter.Params = {
        {"StartDate", DateToStr(fields.StartDate)},
        {"EndDate", DateToStr(fields.EndDate) + " 23:59:59.9999"},
        {"DESTPORT", fields.DestPort},
        {"DESTIP", fields.DestIp},
        {"SRCIP", fields.SourceIp},
        {"CONNIPPROTO", fields.Protocol},
        {"RULE", fields.Rule},
        {"CONNRECVIF", fields.ReceivingIf},
        {"CONNDESTIF", fields.DestinationIf},
    };
    return filter;
}
