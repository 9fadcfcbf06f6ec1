// The engine's script interpreter: names and calls of scripts go to the shared parser's
// handlers (the report's name and function resolution while a report is built);
// assignments go to script variables, the report's dictionary and a few engine values.
#pragma once

#include "report/QV_Intrp.h"
#include "report/QV_State.h"

class TInterpretator : public TqvInterpretator {
public:
    // Through the OnGetValue handler of the engine's parser.
    void GetValue(const std::string& name, Variant& value) override;
    // Tried in turn: a script variable that exists; a variable of the current report's
    // dictionary; MODALRESULT (the modal result of the current dialog page's form); CURY
    // (the current page's vertical position; a band with a pending page or column break
    // comes back to it afterwards); PROGRESS (the progress window's second line);
    // "Object.Property" of a registered property of a report object; else a new script
    // variable. MODALRESULT and CURY raise EReportStateError without a page.
    void SetValue(const std::string& name, const Variant& value) override;
    // Through the OnFunction handler of the engine's parser.
    void DoFunction(const std::string& name, const Variant& p1, const Variant& p2,
                    const Variant& p3, Variant& val) override;
    // Pending events are processed (the progress window's Cancel among them), then the
    // working report's Terminated is the answer.
    bool StopRequested() override;
};
