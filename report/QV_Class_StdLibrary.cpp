// The two function libraries the engine registers.
#include <initializer_list>
#include <utility>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/MaskText.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Libraries.h"
#include "report/QV_Globals.h"
#include "report/QV_Utils.h"

namespace {

// The functions by number.
enum TStdFunction {
    // The values are positions in kStdFunctionNames, counted from 0: sfAvg is 0, sfPos 16 and
    // sfYearOf 20. DoFunction gets such a position as its index, so a new function goes into both
    // lists at the same place.
    sfAvg,
    sfCount,
    sfDayOf,
    sfFormatDateTime,
    sfFormatFloat,
    sfFormatText,
    sfInput,
    sfLength,
    sfLowerCase,
    sfMax,
    sfMaxNum,
    sfMessageBox,
    sfMin,
    sfMinNum,
    sfMonthOf,
    sfNameCase,
    sfPos,
    sfSum,
    sfTrim,
    sfUpperCase,
    sfYearOf,
};

// Added to FunctionList in this order; moving a name without its enumerator would make it run
// another function's case.
constexpr const char* kStdFunctionNames[] = {
    "AVG",        "COUNT",      "DAYOF",  "FORMATDATETIME", "FORMATFLOAT",
    "FORMATTEXT", "INPUT",      "LENGTH", "LOWERCASE",      "MAX",
    "MAXNUM",     "MESSAGEBOX", "MIN",    "MINNUM",         "MONTHOF",
    "NAMECASE",   "POS",        "SUM",    "TRIM",           "UPPERCASE",
    "YEAROF"};

// A group of descriptions: its category text and the description text of each name.
struct TDescriptionGroup {
    // Both numbers, here and in the pairs, are ids for LoadLocalizedStr, not texts.
    int category;
    // An initializer_list does not own its elements. They last until the end of the full
    // AddDescriptions call, so a group must not be stored for later.
    std::initializer_list<std::pair<const char*, int>> functions;
};

// Loads the category text once for each group and gives every name its own description; it adds no
// name to FunctionList, so it does not make a function callable.
void AddDescriptions(TqvFunctionLibrary& library, std::initializer_list<TDescriptionGroup> groups) {
    for (const TDescriptionGroup& group : groups) {
        std::string category = LoadLocalizedStr(group.category);
        for (const auto& [name, description] : group.functions) {
            library.AddFunctionDesc(name, category, LoadLocalizedStr(description));
        }
    }
}

// Arguments arrive as expression text and are evaluated only here, so each call evaluates again.
// An argument that asks the user something would ask twice if it were evaluated twice.
Variant Evaluated(const Variant& argument) {
    return EngineParser().Evaluate(VarToStr(argument));
}

std::string EvaluatedText(const Variant& argument) {
    return VarToStr(Evaluated(argument));
}

// The parts are year, month and day at 0, 1 and 2: for the 15th of March, which 1 gives 3 and
// which 2 gives 15.
int DatePart(const Variant& argument, int which) {
    int parts[3] = {0, 0, 0};
    DecodeDate(Evaluated(argument).AsDateTime(), parts[0], parts[1], parts[2]);
    return parts[which];
}

// Only the very first character becomes upper case, not that of each word: "nEW yORK" gives "New
// york". Empty text is returned as it is, since it has no first character to replace.
std::string NameCase(const std::string& text) {
    std::string result = AnsiLowerCase(text);
    if (!result.empty()) {
        result[0] = AnsiUpperChar(result[0]);
    }
    return result;
}

} // namespace

TqvStdFunctionLibrary::TqvStdFunctionLibrary() {
    for (const char* name : kStdFunctionNames) {
        FunctionList.Add(name);
    }
    // Also describes names that kStdFunctionNames does not hold, such as COPY, IF and PAGE#; they
    // have no case in DoFunction. The order of groups and names here is therefore free and has no
    // bearing on the function numbers.
    AddDescriptions(
        *this,
        {{55349,
          {{"AVG", 55360}, {"COUNT", 55361}, {"MAX", 55368}, {"MIN", 55369}, {"SUM", 55374}}},
         {55350,
          {{"DAYOF", 55362},
           {"MONTHOF", 55370},
           {"STRTODATE", 55372},
           {"STRTOTIME", 55373},
           {"YEAROF", 55377},
           {"DATE", 55391},
           {"TIME", 55392}}},
         {55351,
          {{"FORMATDATETIME", 55363},
           {"FORMATFLOAT", 55364},
           {"FORMATTEXT", 55416},
           {"LENGTH", 55366},
           {"LOWERCASE", 55367},
           {"NAMECASE", 55371},
           {"TRIM", 55375},
           {"UPPERCASE", 55376},
           {"POS", 55414},
           {"COPY", 55379},
           {"STR", 55381}}},
         {55352,
          {{"INPUT", 55365},
           {"MESSAGEBOX", 55415},
           {"IF", 55378},
           {"PAGE#", 55390},
           {"LINE#", 55393},
           {"LINETHROUGH#", 55394},
           {"COLUMN#", 55395},
           {"TOTALPAGES", 55396}}},
         {55353,
          {{"MAXNUM", 55412},
           {"MINNUM", 55413},
           {"MOD", 55380},
           {"ROUND", 55385},
           {"FRAC", 55386},
           {"INT", 55387}}},
         {55354,
          {{"NOT", 55382}, {"AND", 55383}, {"OR", 55384}, {"TRUE", 55388}, {"FALSE", 55389}}},
         {55355,
          {{"MROK", 55397},
           {"MRCANCEL", 55398},
           {"CURY", 55399},
           {"FREESPACE", 55400},
           {"FINALPASS", 55401},
           {"PAGEHEIGHT", 55402},
           {"PAGEWIDTH", 55403},
           {"PROGRESS", 55404},
           {"MODALRESULT", 55405},
           {"STOPREPORT", 55406},
           {"NEWPAGE", 55407},
           {"NEWCOLUMN", 55408},
           {"SHOWBAND", 55409},
           {"INC", 55410},
           {"DEC", 55411}}},
         {55622,
          {{"REPORTCOMMENT", 55623},
           {"REPORTNAME", 55624},
           {"REPORTAUTOR", 55625},
           {"VMAJOR", 55626},
           {"VMINOR", 55627},
           {"VRELEASE", 55628},
           {"VBUILD", 55629},
           {"REPORTDATE", 55630},
           {"REPORTLASTCHANGE", 55631}}}});
}

void TqvStdFunctionLibrary::DoFunction(int index, const Variant& p1, const Variant& p2,
                                       const Variant& p3, Variant& val) {
    // The text "0" is the result for an index without a case, and what an aggregate finds in val
    // when it is called.
    val = Variant("0");
    switch (index) {
    case sfAvg:
        // Aggregates get the argument texts unevaluated: the expression, then the band, then the
        // flag. Using Evaluated here would hand over the value of a single moment in place of the
        // expression to be aggregated.
        AggregateFunction(kAggregateAvg, VarToStr(p1), VarToStr(p2), VarToStr(p3), val);
        break;
    case sfCount:
        // COUNT(band, flag): the band text stands in the expression's place of the key.
        AggregateFunction(kAggregateCount, VarToStr(p1), VarToStr(p1), VarToStr(p2), val);
        break;
    case sfMax:
        AggregateFunction(kAggregateMax, VarToStr(p1), VarToStr(p2), VarToStr(p3), val);
        break;
    case sfMin:
        AggregateFunction(kAggregateMin, VarToStr(p1), VarToStr(p2), VarToStr(p3), val);
        break;
    case sfSum:
        AggregateFunction(kAggregateSum, VarToStr(p1), VarToStr(p2), VarToStr(p3), val);
        break;
    case sfDayOf:
        val = Variant(DatePart(p1, 2));
        break;
    case sfMonthOf:
        val = Variant(DatePart(p1, 1));
        break;
    case sfYearOf:
        val = Variant(DatePart(p1, 0));
        break;
    case sfFormatDateTime: {
        // The format is evaluated in a statement of its own because C++ leaves the order of call
        // arguments open; this way the first argument is evaluated before the second, which
        // matters when evaluating has an effect, such as an INPUT box.
        std::string format = EvaluatedText(p1);
        val = Variant(FormatDateTime(format, Evaluated(p2).AsDateTime()));
        break;
    }
    case sfFormatFloat: {
        std::string format = EvaluatedText(p1);
        val = Variant(FormatFloat(format, Evaluated(p2).AsExtended()));
        break;
    }
    case sfFormatText: {
        // The added fields belong to the mask syntax: 0 says that the text comes without the
        // mask's literal characters, and the space stands for blanks. The mask "000-000" with the
        // text "123456" thus gives "123-456".
        std::string mask = EvaluatedText(p1) + ";0; ";
        val = Variant(FormatMaskText(mask, EvaluatedText(p2)));
        break;
    }
    case sfInput: {
        // The prompt is evaluated before the default text, in the order they are written in the
        // template; the box opens only after both.
        std::string prompt = EvaluatedText(p1);
        val = Variant(EngineInputBox("", prompt, EvaluatedText(p2)));
        break;
    }
    case sfLength:
        // Counts the bytes of the string, so a character stored in several bytes counts more than
        // once.
        val = Variant(static_cast<int>(EvaluatedText(p1).size()));
        break;
    case sfLowerCase:
        val = Variant(AnsiLowerCase(EvaluatedText(p1)));
        break;
    case sfUpperCase:
        val = Variant(AnsiUpperCase(EvaluatedText(p1)));
        break;
    case sfNameCase:
        val = Variant(NameCase(EvaluatedText(p1)));
        break;
    case sfTrim:
        val = Variant(Trim(EvaluatedText(p1)));
        break;
    case sfPos: {
        std::string sub = EvaluatedText(p1);
        // The first argument is the text looked for and the second the text searched.
        val = Variant(static_cast<int>(Pos(sub, EvaluatedText(p2))));
        break;
    }
    case sfMaxNum:
    case sfMinNum: {
        // Both values are evaluated once and kept, so the one returned is the very one compared.
        // They are compared as Variants, with no conversion to a number first. MAXNUM of 3 and 7
        // finds 3 > 7 false and gives the second, 7; MINNUM finds 3 < 7 true and gives the first,
        // 3. Equal values give the second.
        Variant a = Evaluated(p1);
        Variant b = Evaluated(p2);
        bool first = index == sfMaxNum ? a > b : a < b;
        val = first ? a : b;
        break;
    }
    case sfMessageBox: {
        std::string text = EvaluatedText(p1);
        std::string caption = EvaluatedText(p2);
        // The third argument must evaluate to something that converts to an integer, as it is the
        // flags of the box; the function's value is what the box returns.
        val = Variant(EngineMessageBox(text, caption, Evaluated(p3).AsInteger()));
        break;
    }
    default:
        break;
    }
}

TDatabaseFunctionLibrary::TDatabaseFunctionLibrary() {
    // The only name, so its index is 0, which DoFunction tests for.
    FunctionList.Add("FIELDISNULL");
    AddDescriptions(*this, {{55620, {{"FIELDISNULL", 55621}}}});
}

void TDatabaseFunctionLibrary::DoFunction(int index, const Variant& p1, const Variant& /*p2*/,
                                          const Variant& /*p3*/, Variant& val) {
    // The argument is evaluated first and its text names the field, so a name may be put together
    // by an expression. Another index gives the number 0, not the text "0" of the standard
    // library.
    val = index == 0 ? Variant(FieldIsNull(EvaluatedText(p1))) : Variant(0);
}
