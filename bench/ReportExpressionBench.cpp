// The report engine's expression parser and script interpreter against the same Variant
// operations and handler calls written directly in C++, measured in the same run.
//
// Expressions: the report templates' memo expressions with stub handlers (a name gives a
// number or a text, SUM gives a number), evaluated from their postfix text
// (EvaluatePostfix, as compiled scripts run them) and from their text (Evaluate, as memos
// are evaluated), against hand-written code doing the same handler calls and Variant
// operations (a division by 0 gives 0, as in the engine). Also counts heap allocations
// per evaluation.
//
// Script: FOR I := 1 TO 100000 DO S := S + I against a loop doing the same additions
// through the same GetValue/SetValue of the interpreter.
//
// Usage: bench_report_expressions [rounds]. Prints the median rates and the median of the
// rounds' ratios (engine rate / direct rate).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "report/QV_Intrp.h"
#include "report/QV_Pars.h"

namespace {

std::atomic<long long> g_allocations{0};

} // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// The stub handlers: every name is a number of bytes, a protocol name is a text, SUM is
// a total. They are the same objects on both sides.
const Variant kBytes(3.0 * 1048576 + 12345);
const Variant kText("TCP");
const Variant kTotal(2.0 * 1048576);

void StubValue(const std::string& name, Variant& value) {
    // A quoted field name ending in O ("CONNIPPROTO") is a text.
    value = name.size() > 2 && name[name.size() - 2] == 'O' ? kText : kBytes;
}

void StubFunction(const std::string& /*name*/, const Variant& /*p1*/, const Variant& /*p2*/,
                  const Variant& /*p3*/, Variant& val) {
    val = kTotal;
}

const std::vector<std::string> kExpressions = {
    "FDSReporsPROTO.\"CONNIPPROTO\"",
    "FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576",
    "FDSReporsRULEIP.\"SUM_OF_TERMSENT\"/1024/1024",
    "SUM([FDSReporsRULEIP.\"SUM_OF_TERMSENT\"])/1024/1024",
    "FDSReporsSUM.\"SUM_OF_TERMSENT\"/1024/1024-SUM([FDSReporsDESTIP.\"SUM_OF_TERMSENT\"])/1024/"
    "1024",
};

// The engine's division.
Variant Divide(const Variant& a, const Variant& b) {
    return b == Variant(0) ? Variant(0) : a / b;
}

// The same expressions written in C++: the same handler calls (names as the parser passes
// them, argument texts as text Variants) and the same Variant operations.
struct Direct {
    TGetValueEvent getValue = StubValue;
    TFunctionEvent function = StubFunction;
    const std::string proto = "FDSREPORSPROTO.\"CONNIPPROTO\"";
    const std::string protoSent = "FDSREPORSPROTO.\"SUM_OF_TERMSENT\"";
    const std::string ruleSent = "FDSREPORSRULEIP.\"SUM_OF_TERMSENT\"";
    const std::string sumSent = "FDSREPORSSUM.\"SUM_OF_TERMSENT\"";
    const std::string sum = "SUM";
    const std::string ruleArgument = "[FDSReporsRULEIP.\"SUM_OF_TERMSENT\"]";
    const std::string destArgument = "[FDSReporsDESTIP.\"SUM_OF_TERMSENT\"]";

    Variant Value(const std::string& name) {
        Variant v = Null();
        getValue(name, v);
        return v;
    }
    Variant Sum(const std::string& argument) {
        Variant v = Null();
        function(sum, Variant(argument), Variant(std::string()), Variant(std::string()), v);
        return v;
    }

    Variant Evaluate(std::size_t index) {
        switch (index) {
        case 0:
            return Value(proto);
        case 1:
            return Divide(Value(protoSent), Variant(1048576.0));
        case 2:
            return Divide(Divide(Value(ruleSent), Variant(1024.0)), Variant(1024.0));
        case 3:
            return Divide(Divide(Sum(ruleArgument), Variant(1024.0)), Variant(1024.0));
        default:
            return Divide(Divide(Value(sumSent), Variant(1024.0)), Variant(1024.0)) -
                   Divide(Divide(Sum(destArgument), Variant(1024.0)), Variant(1024.0));
        }
    }
};

struct ExpressionRound {
    double direct;
    double postfix;
    double text;
};

// Evaluations per second of the whole set, each way.
ExpressionRound RunExpressions(int passes, double& sink) {
    TqvParser parser;
    parser.OnGetValue = StubValue;
    parser.OnFunction = StubFunction;
    std::vector<std::string> postfix;
    for (const std::string& e : kExpressions) {
        postfix.push_back(TqvParser::ToPostfix(e));
    }
    Direct direct;
    const double evaluations = static_cast<double>(passes) * kExpressions.size();
    ExpressionRound round{};

    auto start = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (std::size_t i = 0; i < kExpressions.size(); ++i) {
            sink += direct.Evaluate(i).VarType();
        }
    }
    round.direct = evaluations / Seconds(start);

    start = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const std::string& text : postfix) {
            sink += parser.EvaluatePostfix(text).VarType();
        }
    }
    round.postfix = evaluations / Seconds(start);

    start = Clock::now();
    for (int p = 0; p < passes; ++p) {
        for (const std::string& text : kExpressions) {
            sink += parser.Evaluate(text).VarType();
        }
    }
    round.text = evaluations / Seconds(start);
    return round;
}

// Checks that both sides compute the same values, and counts their heap allocations.
bool CheckExpressions() {
    TqvParser parser;
    parser.OnGetValue = StubValue;
    parser.OnFunction = StubFunction;
    Direct direct;
    bool same = true;
    for (std::size_t i = 0; i < kExpressions.size(); ++i) {
        std::string postfix = TqvParser::ToPostfix(kExpressions[i]);
        // Once first, so that one-time set-ups (the locale's tables) are not counted.
        direct.Evaluate(i);
        parser.Evaluate(kExpressions[i]);
        long long before = g_allocations.load();
        Variant expected = direct.Evaluate(i);
        long long directAllocations = g_allocations.load() - before;
        before = g_allocations.load();
        Variant fromPostfix = parser.EvaluatePostfix(postfix);
        long long postfixAllocations = g_allocations.load() - before;
        before = g_allocations.load();
        Variant fromText = parser.Evaluate(kExpressions[i]);
        long long textAllocations = g_allocations.load() - before;
        bool ok = VarSameValue(expected, fromPostfix) && VarSameValue(expected, fromText);
        same = same && ok;
        std::printf("  %-88s = %-10s heap allocations: direct %lld, postfix %lld, text %lld%s\n",
                    kExpressions[i].c_str(), VarToStr(expected).c_str(), directAllocations,
                    postfixAllocations, textAllocations, ok ? "" : "  MISMATCH");
    }
    return same;
}

// An interpreter whose names are variables of its own, as the engine's script variables
// are kept (a sorted list).
class BenchInterpreter : public TqvInterpretator {
public:
    BenchInterpreter() { vars.SetSorted(true); }
    void GetValue(const std::string& name, Variant& value) override {
        if (const Variant* v = vars.Find(name)) {
            value = *v;
        }
    }
    void SetValue(const std::string& name, const Variant& value) override {
        vars.SetVariable(name, value);
    }
    TqvVariables vars;
};

constexpr int kLoopEnd = 100000;

struct ScriptRound {
    double direct;
    double script;
    bool same;
};

// Loop iterations per second.
ScriptRound RunScript() {
    BenchInterpreter interpreter;
    TStringList script;
    script.Add("BEGIN S := 0; FOR I := 1 TO " + std::to_string(kLoopEnd) + " DO S := S + I END");
    TStringList errors;
    if (!interpreter.PrepareScript(script, script, errors)) {
        std::fprintf(stderr, "%s\n", errors.Text().c_str());
        std::exit(1);
    }
    ScriptRound round{};
    auto start = Clock::now();
    interpreter.DoScript(script);
    round.script = kLoopEnd / Seconds(start);
    Variant scriptSum = interpreter.vars.Variable("S");

    // The same work: S := 0, I := 1, then per turn the test I <= limit, S := S + I and
    // I := I + 1, each name read and written through GetValue/SetValue.
    BenchInterpreter direct;
    const std::string s = "S";
    const std::string i = "I";
    const Variant limit(static_cast<double>(kLoopEnd));
    const Variant one(1.0);
    const Variant zero(0);
    start = Clock::now();
    direct.SetValue(s, Variant(0.0));
    direct.SetValue(i, one);
    for (;;) {
        Variant counter = Null();
        direct.GetValue(i, counter);
        if (Variant(counter <= limit ? 1 : 0) == zero) {
            break;
        }
        Variant sum = Null();
        direct.GetValue(s, sum);
        Variant addend = Null();
        direct.GetValue(i, addend);
        direct.SetValue(s, sum + addend);
        Variant next = Null();
        direct.GetValue(i, next);
        direct.SetValue(i, next + one);
    }
    round.direct = kLoopEnd / Seconds(start);
    round.same = VarSameValue(scriptSum, direct.vars.Variable("S"));
    return round;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr int kPasses = 100000;
    std::printf("Template expressions, one evaluation each:\n");
    bool same = CheckExpressions();

    std::vector<double> direct, postfix, text, postfixRatio, textRatio;
    std::vector<double> scriptDirect, script, scriptRatio;
    double sink = 0;
    RunExpressions(kPasses / 10, sink); // warm-up
    for (int r = 0; r < rounds; ++r) {
        ExpressionRound e = RunExpressions(kPasses, sink);
        direct.push_back(e.direct);
        postfix.push_back(e.postfix);
        text.push_back(e.text);
        postfixRatio.push_back(e.postfix / e.direct);
        textRatio.push_back(e.text / e.direct);
        ScriptRound s = RunScript();
        same = same && s.same;
        scriptDirect.push_back(s.direct);
        script.push_back(s.script);
        scriptRatio.push_back(s.script / s.direct);
    }
    std::printf("\nExpressions (%d rounds of %d passes over %zu expressions), evaluations/s:\n",
                rounds, kPasses, kExpressions.size());
    std::printf("  direct C++       %12.0f\n", Median(direct));
    TBounds bounds;
    std::printf("  EvaluatePostfix  %12.0f  ratio %.3f %s\n", Median(postfix), Median(postfixRatio),
                bounds.AtLeast(Median(postfixRatio), 0.2).c_str());
    std::printf("  Evaluate         %12.0f  ratio %.3f %s\n", Median(text), Median(textRatio),
                bounds.AtLeast(Median(textRatio), 0.13).c_str());
    std::printf("\nScript FOR I := 1 TO %d DO S := S + I, iterations/s:\n", kLoopEnd);
    std::printf("  direct C++       %12.0f\n", Median(scriptDirect));
    std::printf("  DoScript         %12.0f  ratio %.3f %s\n", Median(script), Median(scriptRatio),
                bounds.AtLeast(Median(scriptRatio), 0.28).c_str());
    std::printf("\nresults %s (%g)\n", same ? "agree" : "DIFFER", sink > 0 ? 1.0 : 0.0);
    return same ? bounds.Result() : 1;
}
