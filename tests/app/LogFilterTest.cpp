// The filter page's filter as a value: the WHERE text with its blanks and order, the
// filter lists' hint, and the parameters as text.
#include "app/LogFilter.h"

#include <functional>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"

namespace {

// The constructor's parentheses matter: with braces the count would be taken as one more character
// of the text.
std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// One condition as the filter appends it: the connective, six blanks, the condition and
// its trailing blanks.
std::string And(std::size_t connective, const char* condition, std::size_t trailing) {
    // The gap after the connective is its own blanks plus six, so the port's 32 gives "and", 38
    // blanks, the condition and 17 blanks.
    return "and" + Blanks(connective) + Blanks(6) + condition + Blanks(trailing);
}

// The period comes first when it is used, so it has six leading blanks but no "and".
const std::string kPeriod = Blanks(6) + "(LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE)";
// The texts are compared character by character, so the port's 32 and 17 and the destination's 21
// are as much a part of the expectation as the conditions.
const std::string kDestPort = And(32, "(LOG.CONNDESTPORT = ?DESTPORT)", 17);
const std::string kDestIp = And(31, "(LOG.CONNDESTIP LIKE ?DESTIP)", 21);
const std::string kSourceIp = And(31, "(LOG.CONNSRCIP LIKE ?SRCIP)", 23);
const std::string kProtocol = And(31, "(LOG.CONNIPPROTO = ?CONNIPPROTO)", 23);
const std::string kReceivingIf = And(31, "(LOG.CONNRECVIF LIKE ?CONNRECVIF)", 23);
const std::string kDestinationIf = And(31, "(LOG.CONNDESTIF LIKE ?CONNDESTIF)", 23);
const std::string kRule = And(31, "(LOG.RULE = ?RULE)", 23);

std::string Where(const std::string& conditions) {
    return " WHERE    ( " + conditions + "    )    ";
}

// The base of each case below: without a period the text starts with "1=1", so only the conditions
// of the fields a case fills follow it.
TFilterFields AllTime() {
    TFilterFields fields;
    fields.AllTime = true;
    return fields;
}

TEST(LogFilter, TheWhereTextTakesTheFilledFieldsInTheirOrderWithTheirBlanks) {
    // Some of the lambdas below hold this by reference, so it has to outlive the table.
    const std::string hint = Utf8ToAnsi(kPressF4);
    struct Case {
        const char* name;
        std::function<void(TFilterFields&)> fill;
        std::string where;
    };
    // The hint stands for "no choice" in the interface and rule lists and adds no condition there,
    // but in the port it is ordinary text and does add one.
    const Case cases[] = {
        {"the stored state",
         [&](TFilterFields& f) {
             // Turning all time off brings the period back in place of "1=1"; the three hints add
             // nothing, which leaves the period and the source.
             f.AllTime = false;
             f.SourceIp = "10.%";
             f.ReceivingIf = f.DestinationIf = f.Rule = hint;
         },
         Where(kPeriod + kSourceIp)},
        {"all time, nothing filled", [](TFilterFields&) {}, Where("1=1")},
        {"the port", [](TFilterFields& f) { f.DestPort = "443"; }, Where("1=1" + kDestPort)},
        {"the destination", [](TFilterFields& f) { f.DestIp = "192.%"; }, Where("1=1" + kDestIp)},
        {"the source", [](TFilterFields& f) { f.SourceIp = "10.%"; }, Where("1=1" + kSourceIp)},
        {"the protocol", [](TFilterFields& f) { f.Protocol = "TCP"; }, Where("1=1" + kProtocol)},
        {"the receiving interface", [](TFilterFields& f) { f.ReceivingIf = "lan"; },
         Where("1=1" + kReceivingIf)},
        {"the destination interface", [](TFilterFields& f) { f.DestinationIf = "wan"; },
         Where("1=1" + kDestinationIf)},
        {"the rule", [](TFilterFields& f) { f.Rule = "allow"; }, Where("1=1" + kRule)},
        {"the hint counts only in the filter lists",
         [&](TFilterFields& f) { f.DestPort = f.Rule = hint; }, Where("1=1" + kDestPort)},
        {"every field, in the page's order whatever was filled first",
         [](TFilterFields& f) {
             // The fields are filled in exactly the reverse of the expected order, so a text built
             // in the order of filling would fail.
             f.AllTime = false;
             f.Rule = "allow";
             f.DestinationIf = "wan";
             f.ReceivingIf = "lan";
             f.Protocol = "TCP";
             f.SourceIp = "10.%";
             f.DestIp = "192.%";
             f.DestPort = "443";
         },
         Where(kPeriod + kDestPort + kDestIp + kSourceIp + kProtocol + kReceivingIf +
               kDestinationIf + kRule)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh fields, so nothing filled by an earlier one carries over.
        TFilterFields fields = AllTime();
        c.fill(fields);
        EXPECT_EQ(MakeFilter(fields).Where, c.where);
    }
}

TEST(LogFilter, EveryParameterCarriesItsFieldAsText) {
    TFilterFields fields;
    fields.StartDate = EncodeDate(2008, 1, 1);
    // Day and month differ here, which pins the day-first text "31.12.2009"; the start date,
    // 01.01, could not show it.
    fields.EndDate = EncodeDate(2009, 12, 31);
    fields.DestPort = "abc"; // the server judges the port, not the filter
    fields.DestIp = "192.168.%";
    fields.SourceIp = "10.%";
    fields.Protocol = "UDP";
    // Unlike the WHERE text, the parameters keep the hint and the empty rule: each field is passed
    // on whether or not a condition uses it.
    fields.ReceivingIf = Utf8ToAnsi(kPressF4);
    fields.DestinationIf = "wan";
    fields.Rule = "";
    // The vectors are compared in order, and RULE stands before the two interfaces here, although
    // its condition comes last in the WHERE text.
    const std::vector<TFilterParam> expected = {
        {"StartDate", "01.01.2008"},
        {"EndDate", "31.12.2009"},
        {"DESTPORT", "abc"},
        {"DESTIP", "192.168.%"},
        {"SRCIP", "10.%"},
        {"CONNIPPROTO", "UDP"},
        {"RULE", ""},
        {"CONNRECVIF", Utf8ToAnsi(kPressF4)},
        {"CONNDESTIF", "wan"},
    };
    EXPECT_EQ(MakeFilter(fields).Params, expected);
}

} // namespace
