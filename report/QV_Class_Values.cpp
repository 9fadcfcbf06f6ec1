// The report's resolution of names and functions while it is built: system names,
// objects' properties and methods, the built-in report functions, bracketed groups with
// their formats, and the record of a calculation error.
#include <algorithm>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Format.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Libraries.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrCalcError = 55200;
constexpr int kStrReport = 55201;
constexpr int kStrObject = 55202;

// Resets the name under evaluation however the evaluation ends.
class TEvaluatingName {
public:
    // GetValue compares against this name to notice that the parser has come back with the very
    // name it was given. The destructor clears the name and does not bring back an earlier one.
    explicit TEvaluatingName(const std::string& name) { Engine.EvaluatingName = name; }
    // A copy would clear the name at its own destruction, while the original evaluation is still
    // running.
    TEvaluatingName(const TEvaluatingName&) = delete;
    TEvaluatingName& operator=(const TEvaluatingName&) = delete;
    ~TEvaluatingName() { Engine.EvaluatingName.clear(); }
};

// Callers get a reference and need no null test. The name goes into the message so the user sees
// which system name or function was used out of place.
TqvPage& CurrentPage(const std::string& name) {
    if (Engine.CurPage == nullptr) {
        throw EReportStateError(name + " needs a page being formed");
    }
    return *Engine.CurPage;
}

TqvBand& CurrentBand(const std::string& name) {
    if (Engine.CurBand == nullptr) {
        throw EReportStateError(name + " needs a band being printed");
    }
    return *Engine.CurBand;
}

// The band that counts the lines of the current band: the first band up its parent
// links that has a record source, or the last one (a band met twice ends the walk).
const TqvBand& LineBand(const std::string& name) {
    const TqvBand* band = &CurrentBand(name);
    std::vector<const TqvBand*> seen;
    // The parent is looked up before the step is taken. With A under B and B under A, neither with
    // a record source, the walk goes from A to B, finds A in the list and stops at B.
    while (band->RecordSource() == nullptr && band->Parent != nullptr &&
           std::find(seen.begin(), seen.end(), band->Parent) == seen.end()) {
        seen.push_back(band);
        band = band->Parent;
    }
    return *band;
}

Variant Evaluated(const Variant& argument) {
    return EngineParser().Evaluate(VarToStr(argument));
}

// An array cell's index: a text as it is, any other value as its integer's text.
std::string ArrayIndex(const Variant& argument) {
    Variant index = Evaluated(argument);
    return VarIsStr(index) ? VarToStr(index) : IntToStr(index.AsInteger());
}

// A digit must follow the word, so "Page2" is a page, while "Page" and "PageHeader" are left to be
// looked up as objects.
bool IsPageName(const std::string& objectName) {
    return objectName.size() > 4 && AnsiUpperCase(objectName.substr(0, 4)) == "PAGE" &&
           objectName[4] >= '0' && objectName[4] <= '9';
}

} // namespace

// The order of the sources decides which one wins: the event handler, the dictionary, VALUE,
// system names, script variables, then properties and script constants, and last the parser. A
// dictionary variable called DATE therefore hides the build date.
void TqvReport::GetValue(const std::string& name, Variant& value) {
    // Emptied before the handler runs, so a value that is no longer empty shows that the handler
    // answered.
    value = Variant();
    if (OnGetValue) {
        OnGetValue(name, value);
        if (!value.IsEmpty()) {
            return;
        }
    }
    // This zero is also the result for an unknown name while aggregates are being collected.
    value = Variant(0);
    if (m_dictionary.IsVariable(name)) {
        value = m_dictionary.GetValue(name);
        return;
    }
    if (name == "VALUE") {
        value = Engine.CurValue;
        return;
    }
    if (SystemName(name, value)) {
        return;
    }
    if (const Variant* variable = ScriptVariables().Find(name)) {
        value = *variable;
        return;
    }
    Variant system;
    GetSystemValue(name, system);
    if (!system.IsEmpty()) {
        value = std::move(system);
        return;
    }
    // An expression is not a known name and goes to the parser, which asks back for its parts. An
    // unknown single name comes back unchanged, equals EvaluatingName on the second visit and so
    // ends the recursion.
    if (name != Engine.EvaluatingName) {
        TEvaluatingName evaluating(name);
        value = EngineParser().Evaluate(name);
        return;
    }
    // Evaluating an unknown name asks for the same name again: nothing knows it.
    if (!Engine.CollectingAggregates) {
        // During the collection of aggregates an unknown name passes without an error and keeps
        // the zero set above.
        RaiseUndefinedSymbol(name);
    }
}

// Names are compared exactly, so they must arrive in upper case. On false the value is left
// untouched and GetValue goes on to its next source.
bool TqvReport::SystemName(const std::string& name, Variant& value) const {
    if (name == "PAGE#") {
        // PageNo counts from 0, so the first page shows 1.
        value = Variant(Engine.PageNo + 1);
    } else if (name == "DATE") {
        value = VarFromDateTime(Engine.BuildDate);
    } else if (name == "TIME") {
        value = VarFromDateTime(Engine.BuildTime);
    } else if (name == "LINE#") {
        // A band without a record source shows the line number of the nearest band above it that
        // has one.
        value = Variant(LineBand(name).LineNo);
    } else if (name == "LINETHROUGH#") {
        value = Variant(LineBand(name).LineThroughNo);
    } else if (name == "COLUMN#") {
        value = Variant(CurrentPage(name).ColPos);
    } else if (name == "CURRENT#") {
        value = Variant(CurrentPage(name).CurPos);
    } else if (name == "TOTALPAGES") {
        value = Variant(Engine.TotalPages);
    } else if (name == "REPORTCOMMENT") {
        value = Variant(ReportComment);
    } else if (name == "REPORTNAME") {
        value = Variant(ReportName);
    } else if (name == "REPORTAUTOR") {
        value = Variant(ReportAutor);
    } else if (name == "VMAJOR") {
        value = Variant(ReportVersionMajor);
    } else if (name == "VMINOR") {
        value = Variant(ReportVersionMinor);
    } else if (name == "VRELEASE") {
        value = Variant(ReportVersionRelease);
    } else if (name == "VBUILD") {
        value = Variant(ReportVersionBuild);
    } else if (name == "REPORTDATE") {
        value = VarFromDateTime(ReportCreateDate);
    } else if (name == "REPORTLASTCHANGE") {
        value = VarFromDateTime(ReportLastChange);
    } else if (name == "CALCWIDTH") {
        value = Variant(Engine.CurView != nullptr ? Engine.CurView->NeededWidth() : 0);
    } else {
        return false;
    }
    return true;
}

// Leaves the value empty when nothing matches, which is how GetValue knows to try the parser next.
void TqvReport::GetSystemValue(const std::string& name, Variant& value) {
    value = Variant();
    if (name == "CURY") {
        value = Variant(CurrentPage(name).CurY);
    } else if (name == "FREESPACE") {
        TqvPage& page = CurrentPage(name);
        // The height left on the page: with the bottom at 1000 and the current position at 640 the
        // result is 360.
        value = Variant(page.CurBottomY - page.CurY);
    } else if (name == "FINALPASS") {
        // The master report's pass counts when there is one, so a report run inside another gets
        // the same answer as the outer one.
        TqvReport* master = Engine.MasterReport != nullptr ? Engine.MasterReport : this;
        value = Variant(master->FinalPass);
    } else if (name == "PAGEHEIGHT") {
        value = Variant(CurrentPage(name).CurBottomY);
    } else if (name == "PAGEWIDTH") {
        value = Variant(CurrentPage(name).RightBound());
    } else {
        std::string propName;
        TqvObject* object = FindObjectAndProperty(name, propName);
        // The property is looked for in the list first, since reading an unknown one would give
        // Null, which is not empty, and hide a script constant of that name.
        if (object != nullptr && FindPropRec(object, propName) != nullptr) {
            object->GetPropertyValue(propName, value);
        } else if (const Variant* constant = ScriptConstants().Find(name)) {
            value = *constant;
        }
    }
}

// Splits a name into an object and its property. Without a point, the whole name is a property of
// the current view. Otherwise the first point divides it: "Memo1.Memo.Count" gives Memo1 and
// "Memo.Count". The result may be null, and propName is set in that case too.
TqvObject* TqvReport::FindObjectAndProperty(const std::string& name, std::string& propName) {
    TqvObject* object = Engine.CurView;
    propName = name;
    std::size_t point = name.find('.');
    if (point != std::string::npos) {
        std::string objectName = name.substr(0, point);
        propName = name.substr(point + 1);
        if (IsPageName(objectName)) {
            // Page names count from 1 and the page list from 0, so Page1 is page 0.
            object = m_pages.Pages(StrToInt(objectName.substr(4)) - 1);
        } else {
            object = FindObject(objectName);
            if (object == nullptr && Engine.CurView != nullptr) {
                EnsurePropList(*Engine.CurView);
                // The part before the point may itself be a property of the current view. For
                // "Memo.Count", when no object is called Memo, the view is taken and the whole
                // name stays the property.
                if (FindPropRec(Engine.CurView, objectName) != nullptr) {
                    object = Engine.CurView;
                    propName = name;
                }
            }
        }
    }
    if (object != nullptr) {
        EnsurePropList(*object);
    }
    return object;
}

void TqvReport::ParserFunction(const std::string& name, const Variant& p1, const Variant& p2,
                               const Variant& p3, Variant& val) {
    // Libraries are asked in order, and the first one that returns true ends the search. Otherwise
    // the built-in functions run, and then the user's handler, which receives their result in val
    // and can replace it.
    val = Variant("0");
    for (const std::unique_ptr<TqvFunctionLibrary>& library : FunctionLibraries()) {
        if (library->OnFunction(name, p1, p2, p3, val)) {
            return;
        }
    }
    DoBuiltinFunction(name, p1, p2, p3, val);
    if (OnUserFunction) {
        OnUserFunction(name, p1, p2, p3, val);
    }
}

void TqvReport::DoBuiltinFunction(const std::string& name, const Variant& p1, const Variant& p2,
                                  const Variant& p3, Variant& val) {
    if (name == "STOPREPORT") {
        (Engine.CurReport != nullptr ? Engine.CurReport : this)->Terminated = true;
    } else if (name == "NEWPAGE") {
        // The request is counted, not carried out here, so two calls from one band add up to two.
        ++CurrentBand(name).NewPageRequests;
    } else if (name == "NEWCOLUMN") {
        ++CurrentBand(name).NewColumnRequests;
    } else if (name == "SHOWBAND") {
        CurrentPage(name).ShowBandByName(Trim(VarToStr(p1)));
    } else if (name == "INC" || name == "DEC") {
        std::string target = Trim(VarToStr(p1));
        // The argument is the name of the variable, not its value. Reading and writing both go
        // through the interpreter: DEC on a variable holding 5 stores 4.
        Variant current = Null();
        EngineInterpreter().GetValue(target, current);
        EngineInterpreter().SetValue(target, current + Variant(name == "INC" ? 1 : -1));
    } else if (name == "SETARRAY" || name == "GETARRAY") {
        std::string array = Trim(VarToStr(p1));
        // A name with a point means an indexed property of an object. If no object is found,
        // nothing is set and val keeps what it had.
        if (array.find('.') != std::string::npos) {
            std::string propName;
            if (TqvObject* object = FindObjectAndProperty(array, propName)) {
                Variant result = Null();
                if (name == "SETARRAY") {
                    object->CallMethod("SETINDEXPROPERTY", Variant(AnsiUpperCase(propName)),
                                       Evaluated(p2), Evaluated(p3), result);
                } else {
                    object->CallMethod("GETINDEXPROPERTY", Variant(AnsiUpperCase(propName)),
                                       Evaluated(p2), Variant(), result);
                    val = result;
                }
            }
            return;
        }
        // Array cells are ordinary script variables: array Sum with index 3 lives in "Arr_Sum_3".
        // The number 3 and the text "3" therefore reach the same cell.
        std::string cell = "Arr_" + array + "_" + ArrayIndex(p2);
        if (name == "SETARRAY") {
            ScriptVariables().SetVariable(cell, Evaluated(p3));
        } else {
            val = ScriptVariables().Variable(cell);
        }
    } else {
        // A name not handled above is tried as a method, of the object before the point or,
        // without a point, of the current view. When an object is found, Null replaces the default
        // "0" before the call.
        std::string methodName;
        if (TqvObject* object = FindObjectAndProperty(name, methodName)) {
            val = Null();
            object->CallMethod(methodName, p1, p2, p3, val);
        }
    }
}

std::string TqvReport::EvaluateBracketed(std::string_view text) {
    // A name left from an earlier evaluation would make GetValue take the first request for it as
    // a repeated one and report it as undefined.
    Engine.EvaluatingName.clear();
    TqvView* view = Engine.CurView;
    std::int32_t formatWord = view != nullptr ? view->FormatWord : DefaultFormatWord();
    std::string formatText = view != nullptr ? view->FormatText : std::string();
    // What follows the first " #" is a format for this one expression. It changes the local
    // copies, so the view's own format stays as it is.
    std::size_t mark = text.find(" #");
    if (mark != std::string_view::npos) {
        ApplyFormatSuffix(text.substr(mark + 2), formatWord, formatText);
        text = text.substr(0, mark);
    }
    Engine.CurValue = Variant(0);
    GetValue(std::string(text), Engine.CurValue);
    // Texts are left out of the test, so a text "0" is still shown. A numeric zero becomes an
    // empty text before formatting.
    if (view != nullptr && (view->Flags & kFlagHideZeros) != 0 && !VarIsStr(Engine.CurValue)) {
        try {
            if (Engine.CurValue == Variant(0)) {
                Engine.CurValue = Variant(std::string());
            }
        } catch (const std::exception&) {
            // A value that cannot be compared with 0 is shown as it is.
        }
    }
    // In this phase the evaluation is done for its effect on the aggregates, so no text is
    // formatted.
    if (Engine.CollectingAggregates) {
        return {};
    }
    return FormatValue(Engine.CurValue, formatWord, formatText);
}

// Records the error and does not throw. The text names the memo lines, the report and the current
// object, and Terminated is set on the master report, if there is one, so the outer run ends as
// well.
void TqvReport::RaiseCalcError(const std::exception& e) {
    Engine.ErrorFlag = true;
    Engine.ErrorText = LoadLocalizedStr(kStrCalcError);
    std::string objectLine;
    if (TqvView* view = Engine.CurView) {
        for (int i = 0; i < view->Memo.Count(); ++i) {
            Engine.ErrorText += "\r" + view->Memo[i];
        }
        objectLine = LoadLocalizedStr(kStrObject) + " " + view->Name + "\r";
    }
    Engine.ErrorText +=
        "\r\r" + LoadLocalizedStr(kStrReport) + " " + Name() + "\r" + objectLine + "\r" + e.what();
    (Engine.MasterReport != nullptr ? Engine.MasterReport : this)->Terminated = true;
}
