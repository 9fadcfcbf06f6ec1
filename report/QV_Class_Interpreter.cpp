/*
 * Connects running scripts with the engine's state. Reads and function calls are handed to the
 * shared parser's handlers, and without a handler the result variable stays as the caller set it.
 * Assignments are tried against one place after another, and the first that accepts the name ends
 * the search.
 */
#include "report/QV_Class_Interpreter.h"

#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// Guards the names that make sense only on a page; the name goes into the error text.
TqvPage& CurrentPage(const std::string& name) {
    if (Engine.CurPage == nullptr) {
        throw EReportStateError(name + " can only be set while a page is being formed");
    }
    return *Engine.CurPage;
}

} // namespace

void TInterpretator::GetValue(const std::string& name, Variant& value) {
    TqvParser& parser = EngineParser();
    if (parser.OnGetValue) {
        parser.OnGetValue(name, value);
    }
}

void TInterpretator::DoFunction(const std::string& name, const Variant& p1, const Variant& p2,
                                const Variant& p3, Variant& val) {
    TqvParser& parser = EngineParser();
    if (parser.OnFunction) {
        parser.OnFunction(name, p1, p2, p3, val);
    }
}

bool TInterpretator::StopRequested() {
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
    // The master report's flag decides when there is one, so ending the whole job also ends
    // scripts of its inner reports. With no report at all the answer is false.
    const TqvReport* report =
        Engine.MasterReport != nullptr ? Engine.MasterReport : Engine.CurReport;
    return report != nullptr && report->Terminated;
}

void TInterpretator::SetValue(const std::string& name, const Variant& value) {
    TqvVariables& variables = ScriptVariables();
    // Variables come before the engine names, so an existing variable called CURY takes the
    // assignment and the page position stays put.
    if (Variant* variable = variables.Find(name)) {
        *variable = value;
        return;
    }
    if (Engine.CurReport != nullptr) {
        if (Variant* variable = Engine.CurReport->Dictionary().Variables.Find(name)) {
            *variable = value;
            return;
        }
    }
    if (SameText(name, "MODALRESULT")) {
        TqvPage& page = CurrentPage(name);
        // On a page that is not a dialog the assignment is accepted and has no effect.
        if (page.PageType == ptDialog) {
            if (!page.Form) {
                throw EReportStateError("The dialog page has no form to take " + name);
            }
            page.Form->SetModalResult(value.AsInteger());
        }
        return;
    }
    if (SameText(name, "CURY")) {
        TqvPage& page = CurrentPage(name);
        page.CurY = value.AsInteger();
        TqvBand* band = Engine.CurBand;
        // The script has chosen the position itself, so a break still pending on the current band
        // is marked as handled.
        if (band != nullptr && (band->NewPageRequests > 0 || band->NewColumnRequests > 0)) {
            band->BreakHandled = true;
        }
        return;
    }
    if (SameText(name, "PROGRESS")) {
        if (TqvProgressDialog* progress = Globals().ProgressDialog.get()) {
            progress->SetSecondCaption(VarToStr(value));
        }
        if (Application != nullptr) {
            Application->ProcessMessages();
        }
        return;
    }
    if (name.find('.') != std::string::npos && Engine.CurReport != nullptr) {
        std::string propName;
        TqvObject* object = Engine.CurReport->FindObjectAndProperty(name, propName);
        // An unknown object or unregistered property is no error: the whole dotted name falls
        // through and becomes a script variable.
        if (object != nullptr && FindPropRec(object, propName) != nullptr) {
            object->SetPropertyValue(propName, value);
            return;
        }
    }
    variables.SetVariable(name, value);
}
