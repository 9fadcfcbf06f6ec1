// The filter of the main window's filter page as a plain value: what its fields say, and
// the WHERE text and statement parameters made from them. The window reads its widgets
// once per filter into it (TForm1::ReadFilter); everything here is free of the GUI.
//
// Text is Windows-1251, as all library text.
#pragma once

#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"

// Text of the filter lists before they are filled (UTF-8).
inline constexpr const char* kPressF4 = "Нажмите F4";

// The filter page's fields as they stand.
struct TFilterFields {
    bool AllTime = false;  // CheckBox1 "Весь период": no period condition
    TDateTime StartDate{}; // StartDate and EndDate, dates without time
    TDateTime EndDate{};
    std::string DestPort;      // DESTPORT
    std::string DestIp;        // DESTIP
    std::string SourceIp;      // SOURCEIP
    std::string Protocol;      // CB_PROTO
    std::string ReceivingIf;   // CB_REC_IF (a filter list)
    std::string DestinationIf; // CB_DEST_IF (a filter list)
    std::string Rule;          // CB_RULE (a filter list)
};

// A statement parameter of the filter and its value as text (the server converts it).
struct TFilterParam {
    std::string Name;
    std::string Value;
    bool operator==(const TFilterParam&) const = default;
};

// A field whose text the filter cannot take; the message (library text) names the field.
class EFilterField : public Exception {
public:
    using Exception::Exception;
};

struct TFilter {
    // From " WHERE    ( " to its closing bracket and blanks; the select and the count
    // statement both take it.
    std::string Where;
    // StartDate, EndDate, DESTPORT, DESTIP, SRCIP, CONNIPPROTO, RULE, CONNRECVIF,
    // CONNDESTIF, in this order, whether or not the WHERE text uses them: a statement
    // binds those it has.
    std::vector<TFilterParam> Params;
    bool operator==(const TFilter&) const = default;
};

// The filter of `fields`. A field adds its condition when its text is not empty, and a
// filter list also only when it no longer shows kPressF4. StartDate is the DateToStr text
// of its day; EndDate that text with " 23:59:59.9999", the day's last moment, since
// DATE_TIME holds times of day and the period includes its end date.
//
// A port that is not a whole number from 0 to 65535 raises EFilterField: no statement
// would take it, and the server's conversion errors are English.
TFilter MakeFilter(const TFilterFields& fields);
