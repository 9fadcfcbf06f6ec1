// The filter page's filter as a value: the WHERE text with its blanks and order, the
// filter lists' hint, and the parameters as text.
#include "app/import/LogFilter.h"

#include <functional>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/support/ErrorChecks.h"

namespace {

std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// One condition as the filter appends it: the connective, six blanks, the condition and
// its trailing blanks.
std::string And(std::size_t connective, const char* condition, std::size_t trailing) {
    // The two runs of blanks stand side by side in the result: the port's condition has 32 + 6 =
    // 38 blanks after "and". The tests compare whole strings, so one blank more or less fails
    // them.
    return "and" + Blanks(connective) + Blanks(6) + condition + Blanks(trailing);
}

// The period has no connective because it stands first; the conditions below bring their own
// "and".
const std::string kPeriod = Blanks(6) + "(LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE)";
// The blanks differ between fields: 32 and 17 for the port, 31 and 21 for the destination, 31 and
// 23 for the others.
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

// The base state of most cases. Without a period the text starts with 1=1, which gives the first
// "and" something to follow.
TFilterFields AllTime() {
    TFilterFields fields;
    fields.AllTime = true;
    return fields;
}

TEST(LogFilter, TheWhereTextTakesTheFilledFieldsInTheirOrderWithTheirBlanks) {
    // The fields hold ANSI text, so the hint has to be converted before it can equal a field's
    // value.
    const std::string hint = Utf8ToAnsi(kPressF4);
    struct Case {
        const char* name;
        // Changes only the fields a case is about; the rest keep the state of AllTime().
        std::function<void(TFilterFields&)> fill;
        std::string where;
    };
    const Case cases[] = {
        {"the stored state",
         [&](TFilterFields& f) {
             f.AllTime = false;
             f.SourceIp = "10.%";
             // The hint in these three lists means that nothing was chosen, so only the period and
             // the source remain in the text. In DestIp the same hint is an ordinary value and
             // does add a condition.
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
         [&](TFilterFields& f) { f.DestIp = f.Rule = hint; }, Where("1=1" + kDestIp)},
        {"every field, in the page's order whatever was filled first",
         [](TFilterFields& f) {
             f.AllTime = false;
             // Filled from last to first, so the expected order can only come from MakeFilter.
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
        TFilterFields fields = AllTime();
        c.fill(fields);
        EXPECT_EQ(MakeFilter(fields).Where, c.where);
    }
}

TEST(LogFilter, EveryParameterCarriesItsFieldAsTextAndThePeriodEndsWithItsLastDay) {
    TFilterFields fields;
    fields.StartDate = EncodeDate(2008, 1, 1);
    // A date alone means midnight at the start of that day. The parameter therefore gets
    // 23:59:59.9999 added, or BETWEEN would leave out nearly all of December 31.
    fields.EndDate = EncodeDate(2009, 12, 31);
    // The leading blank is accepted and reaches the parameter unchanged.
    fields.DestPort = " 443";
    fields.DestIp = "192.168.%";
    fields.SourceIp = "10.%";
    fields.Protocol = "UDP";
    // A list left on its hint adds no condition, but its parameter is still filled with the hint's
    // text.
    fields.ReceivingIf = Utf8ToAnsi(kPressF4);
    fields.DestinationIf = "wan";
    fields.Rule = "";
    // All nine parameters are expected even where a field is empty. The order is compared too, and
    // it is not that of the WHERE text: RULE comes before the two interfaces.
    const std::vector<TFilterParam> expected = {
        {"StartDate", "01.01.2008"},
        {"EndDate", "31.12.2009 23:59:59.9999"},
        {"DESTPORT", " 443"},
        {"DESTIP", "192.168.%"},
        {"SRCIP", "10.%"},
        {"CONNIPPROTO", "UDP"},
        {"RULE", ""},
        {"CONNRECVIF", Utf8ToAnsi(kPressF4)},
        {"CONNDESTIF", "wan"},
    };
    EXPECT_EQ(MakeFilter(fields).Params, expected);
}

TEST(LogFilter, APortIsAWholeNumberFrom0To65535OrTheFilterIsRefused) {
    // The user sees this text, so it is compared in full, in the ANSI encoding the program uses.
    const std::string message =
        Utf8ToAnsi("В поле \"Порт назнач\" должно быть целое число от 0 до 65535");
    struct Case {
        const char* text;
        bool taken;
    };
    // Blanks around the number and leading zeros are accepted; signs, inner blanks, fractions and
    // exponents are not. Blanks alone are refused, unlike an empty field, which just adds no
    // condition. 2147483648 is one more than a signed 32-bit integer holds and must be refused,
    // not wrapped into range.
    const Case cases[] = {
        {"0", true},      {"65535", true},   {" 443 ", true},       {"00080", true},
        {"65536", false}, {"99999", false},  {"-1", false},         {"abc", false},
        {"4 43", false},  {"1.5", false},    {"1e3", false},        {"   ", false},
        {"+80", false},   {"123456", false}, {"2147483648", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TFilterFields fields = AllTime();
        fields.DestPort = c.text;
        if (c.taken) {
            // The text names the parameter and not its value, so it is the same for every accepted
            // port.
            EXPECT_EQ(MakeFilter(fields).Where, Where("1=1" + kDestPort));
        } else {
            // A refused port gives no filter at all: MakeFilter throws EFilterField, and the
            // message is the same for each kind of bad input.
            EXPECT_EQ(ErrorText<EFilterField>([&] { MakeFilter(fields); }), message);
        }
    }
}

} // namespace
