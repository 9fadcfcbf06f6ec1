// The script interpreter: coded lines, error texts, limits and running.
#include "report/QV_Intrp.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Exceptions.h"

namespace {

using Lines = std::vector<std::string>;

// An interpreter whose names are its own variables and whose calls are recorded.
class TestInterpreter : public TqvInterpretator {
public:
    struct Call {
        std::string name, p1, p2, p3;
    };

    // An unknown name leaves the value as the caller passed it in.
    void GetValue(const std::string& name, Variant& value) override {
        if (const Variant* v = vars.Find(name)) {
            value = *v;
        }
    }
    void SetValue(const std::string& name, const Variant& value) override {
        vars.SetVariable(name, value);
    }
    // The parameters are recorded as they arrive, so the tests can see quotes and blanks that were
    // not evaluated away. The result is left untouched.
    void DoFunction(const std::string& name, const Variant& p1, const Variant& p2,
                    const Variant& p3, Variant& /*val*/) override {
        calls.push_back({name, VarToStr(p1), VarToStr(p2), VarToStr(p3)});
    }

    TqvVariables vars;
    std::vector<Call> calls;
};

TStringList ListOf(const Lines& lines) {
    TStringList list;
    for (const std::string& line : lines) {
        list.Add(line);
    }
    return list;
}

Lines LinesOf(const TStrings& list) {
    Lines lines;
    for (int i = 0; i < list.Count(); ++i) {
        lines.push_back(list[i]);
    }
    return lines;
}

// Codes below 32 become a backslash and their decimal number, so byte 3 shows as "\3" and a
// failure stays readable. The unsigned cast matters: bytes above 127 could be negative as char and
// would then pass for control codes.
std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        out += u < 32 ? "\\" + std::to_string(u) : std::string(1, c);
    }
    return out;
}

Lines Printable(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) {
        out.push_back(Printable(line));
    }
    return out;
}

// Compiles the source; the coded lines, and the error text ("" when none).
struct Compiled {
    // Each entry is one coded line: an assignment is the target name, a blank and the expression
    // in postfix order, while jumps and calls begin with a code byte.
    Lines lines;
    std::string error;
    bool ok = false;
};

Compiled Compile(const Lines& source) {
    TestInterpreter interpreter;
    TStringList src = ListOf(source);
    TStringList compiled;
    TStringList errors;
    // The leftover entry shows whether PrepareScript empties the list. If it did not, a successful
    // compile would report "stale".
    errors.Add("stale");
    Compiled result;
    result.ok = interpreter.PrepareScript(src, compiled, errors);
    result.lines = LinesOf(compiled);
    EXPECT_LE(errors.Count(), 1);
    result.error = errors.Count() > 0 ? errors[0] : "";
    return result;
}

// A jump is the code byte followed by the target line, low byte first, counted from 0. Target 3
// gives the bytes 3 and 0, and target 300 would give 44 and 1. The braces build the string from
// single characters, so a zero byte does not end it.
std::string Jump(char code, int target) {
    return {code, static_cast<char>(target & 0xFF), static_cast<char>(target >> 8)};
}

} // namespace

TEST(ScriptCompiler, CodesLinesByteForByte) {
    const std::string ifZero(1, kLineJumpIfZero);
    // A statement that is a bare name is coded as a call with the parameter 0, so NEWPAGE becomes
    // "NEWPAGE(0)" after this byte.
    const std::string call(1, kLineCall);
    struct Case {
        Lines source;
        Lines coded;
    } cases[] = {
        {{"BEGIN X := 1; Y := X + 1 END"}, {"X 1 ", "Y X 1 +"}},
        {{"IF [a] > 1 THEN B := 1 ELSE B := 2"},
         {Jump(1, 3) + "[a] 1 >", "B 1 ", Jump(2, 4), "B 2 "}},
        {{"IF A THEN NEWPAGE ELSE EXIT"},
         {Jump(1, 3) + "A ", call + "NEWPAGE(0)", Jump(2, 4), call + "EXIT(0)"}},
        {{"NEWPAGE"}, {call + "NEWPAGE(0)"}},
        {{"exit"}, {call + "exit(0)"}},
        {{"arr[2] := 5"}, {call + "SETARRAY(arr, 2,  5)"}},
        {{"X := 1 { one } + 1"}, {"X 1 1 +"}},
        {{"X := 1 + 1"}, {"X 1 1 +"}},
        {{"X := 1 // note", "Y := 2"}, {"X 1 "}},
        {{"FOR I := 1 TO 3 DO S := S + I"},
         {"I 1 ", Jump(1, 5) + "I 3 \x02", "S S I +", "I I 1 +", Jump(2, 1)}},
        {{"WHILE X < 3 DO X := X + 1"}, {Jump(1, 3) + "X 3 <", "X X 1 +", Jump(2, 0)}},
        {{"REPEAT X := X + 1 UNTIL X >= 3"}, {"X X 1 +", Jump(1, 0) + "X 3 \x01"}},
        {{"REPEAT X := X + 1; UNTIL X >= 3"}, {"X X 1 +", Jump(1, 0) + "X 3 \x01"}},
        {{"BEGIN 10: X := X + 1; IF X < 3 THEN GOTO 10 END"},
         {"X X 1 +", Jump(1, 3) + "X 3 <", Jump(2, 0)}},
        {{"BEGIN GOTO 7; X := 1; 7: END"}, {Jump(2, 2), "X 1 "}},
        {{"BEGIN ShowBand(Band1); MessageBox('a', 'b', 0) END"},
         {call + "ShowBand(Band1)", call + "MessageBox('a', 'b', 0)"}},
        {{"begin x := 'it''s' end"}, {"x 'it''s' "}},
        {{"BEGIN", "  X := 1;", "\tY := 2", "END"}, {"X 1 ", "Y 2 "}},
        {{"BEGIN BEGIN X := 1 END; Y := 2 END"}, {"X 1 ", "Y 2 "}},
        {{"BEGIN END"}, {}},
        {{}, {}},
        {{"", "  "}, {}},
        {{"X := 1 Y := 2"}, {"X 1 "}},
        {{"X := -1"}, {"X 1 \x09"}},
        {{"X := NOT A"}, {"X A \x0C"}},
        {{"X := [a b] * 2"}, {"X [a b] 2 *"}},
        {{"X := Y[1] + 1"}, {"X Y[1] 1 +"}},
        {{"X := 1.5 MOD 2"}, {"X 1.5 2 \x0D"}},
        {{"Memo1.Visible := 0"}, {"Memo1.Visible 0 "}},
        {{"(1 + 2)"}, {call + "1 2 +"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.empty() ? "(empty)" : c.source[0]);
        Compiled result = Compile(c.source);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(Printable(result.lines), Printable(c.coded));
    }
}

TEST(ScriptCompiler, ReportsTheFirstErrorWithItsLineAndColumn) {
    struct Case {
        Lines source;
        // Lines and columns count from 1: in "BEGIN X := 1 Y := 2 END" the unexpected Y is
        // character 14. Text that runs out inside an expression is reported at the start of the
        // line after the last, as in 2/1, but an unclosed "[" or quote is reported where it opens.
        // Comments keep their width, so later columns still match the source.
        const char* error;
    } cases[] = {
        {{"BEGIN X := 1 Y := 2 END"}, "Line 1/14: Need \";\" or \"end\" here"},
        {{"BEGIN", "  X := 1", "  Y := 2", "END"}, "Line 3/3: Need \";\" or \"end\" here"},
        {{"IF X Y := 1"}, "Line 1/6: Need \"then\" here"},
        {{"WHILE X Y := 1"}, "Line 1/9: Need \"do\" here"},
        {{"FOR I := 1 X 3 DO Y := 1"}, "Line 1/12: Need \"to\" here"},
        {{"FOR I := 1 TO 3 X := 1"}, "Line 1/17: Need \"do\" here"},
        {{"FOR I = 1 TO 3 DO X := 1"}, "Line 1/7: Need \":=\" here"},
        {{"FOR := 1 TO 3 DO X := 1"}, "Line 1/5: Need variable here"},
        {{"REPEAT X := 1 Y := 2 UNTIL X"}, "Line 1/15: Need \";\" or \"until\" here"},
        {{"GOTO A"}, "Line 1/6: \"goto\" label must be a number"},
        {{"X = 1"}, "Line 1/3: Need \":=\" here"},
        {{"NEWPAGE;X := 1"}, "Line 1/8: Need \":=\" here"},
        {{"X := (1 + 2"}, "Line 2/1: Need \")\" here"},
        {{"X := [a"}, "Line 1/6: Need \"]\" here"},
        {{"arr[1 := 2"}, "Line 1/7: Need \"]\" here"},
        {{"X := F(1 2)"}, "Line 1/10: Need \",\" or \")\" here"},
        {{"X := F(1, 2, 3, 4)"}, "Line 1/15: Need \")\" here"},
        {{"X := 'abc"}, "Line 1/6: Need \"'\" here"},
        {{"X := "}, "Line 2/1: Need expression here"},
        {{"X := {c} (1 + 2 Y"}, "Line 1/17: Need \")\" here"},
        {{"X := // c", "(1 + 2 Y"}, "Line 2/8: Need \")\" here"},
        {{"BEGIN GOTO 5; X := 1 END"}, "Line 1/12: Label \"5\" is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source[0]);
        Compiled result = Compile(c.source);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(ScriptCompiler, KeepsTheLinesCompiledBeforeAnError) {
    Compiled result = Compile({"BEGIN X := 1; WHILE X < 3 DO BEGIN X := X + 1 Y END END"});
    EXPECT_EQ(result.error, "Line 1/47: Need \";\" or \"end\" here");
    // The target of the WHILE jump is still two blanks, because it is filled in only after the
    // loop body has compiled. The jump back to the condition is missing for the same reason.
    EXPECT_EQ(Printable(result.lines), Printable({"X 1 ", "\x01  X 3 <", "X X 1 +"}));
}

TEST(ScriptCompiler, RefusesScriptsBeyondItsLimits) {
    // 32000 characters with the line end fit; one more does not.
    std::string fits = "X := 1 {" + std::string(31990, ' ') + "}";
    ASSERT_EQ(fits.size() + 1, kMaxScriptLength);
    EXPECT_TRUE(Compile({fits}).ok);
    Compiled tooLong = Compile({fits + " "});
    EXPECT_EQ(tooLong.error, "Script is longer than 32000 characters");
    // The length is checked before any line is coded, unlike the other errors, which keep the
    // lines compiled so far.
    EXPECT_TRUE(tooLong.lines.empty());

    std::string labels = "BEGIN ";
    for (int i = 1; i <= 101; ++i) {
        labels += std::to_string(i) + ": X := " + std::to_string(i) + "; ";
    }
    EXPECT_TRUE(Compile({labels + "GOTO 101 END"}).ok);
    // ScriptLabels is shared by all interpreters and still holds the labels of the last compile,
    // so it must be read before the next one.
    ASSERT_EQ(ScriptLabels.size(), 101u);
    EXPECT_EQ(ScriptLabels[100].Label, "101:");
    EXPECT_EQ(ScriptLabels[100].Line, 100);
    Compiled tooMany = Compile({labels + "102: X := 0 END"});
    // The line and column in front are cut off, so only the message itself is compared.
    EXPECT_EQ(tooMany.error.substr(tooMany.error.find(':')), ": More than 101 labels");
    EXPECT_EQ(tooMany.lines.size(), 101u);

    // The colon counts as part of the label: 15 digits make 16 characters and fit, 16 digits make
    // 17 and do not.
    EXPECT_TRUE(Compile({"BEGIN 123456789012345: GOTO 123456789012345 END"}).ok);
    EXPECT_EQ(Compile({"BEGIN 1234567890123456: X := 1 END"}).error,
              "Line 1/7: Label is longer than 16 characters");
}

TEST(ScriptCompiler, CompilesInPlace) {
    TestInterpreter interpreter;
    TStringList script = ListOf({"BEGIN X := 2; Y := X * 3 END"});
    TStringList errors;
    // The source and the output are the same list, so the compiler may not write to it before it
    // has taken in the whole script.
    ASSERT_TRUE(interpreter.PrepareScript(script, script, errors));
    EXPECT_EQ(LinesOf(script), (Lines{"X 2 ", "Y X 3 *"}));
    interpreter.DoScript(script);
    EXPECT_EQ(interpreter.vars.Variable("Y").AsInteger(), 6);
}

TEST(ScriptRunner, RunsLoopsLabelsAndExit) {
    struct Case {
        Lines source;
        const char* name;
        double value;
    } cases[] = {
        {{"BEGIN S := 0; FOR I := 1 TO 3 DO S := S + I END"}, "S", 6},
        {{"BEGIN S := 0; FOR I := 1 TO 3 DO S := S + I END"}, "I", 4},
        {{"BEGIN S := 0; FOR I := 5 TO 3 DO S := S + I END"}, "I", 5},
        {{"BEGIN X := 0; WHILE X < 3 DO X := X + 1 END"}, "X", 3},
        {{"BEGIN X := 10; REPEAT X := X + 1 UNTIL X >= 3 END"}, "X", 11},
        {{"BEGIN X := 0; REPEAT X := X + 1 UNTIL X >= 3 END"}, "X", 3},
        {{"BEGIN X := 0; 10: X := X + 1; IF X < 5 THEN GOTO 10 END"}, "X", 5},
        {{"BEGIN X := 1; EXIT; X := 2 END"}, "X", 1},
        {{"IF 2 > 1 THEN X := 1 ELSE X := 2"}, "X", 1},
        {{"IF 2 < 1 THEN X := 1 ELSE X := 2"}, "X", 2},
        {{"BEGIN X := 1; IF X = 2 THEN X := 5 END"}, "X", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source[0]);
        TestInterpreter interpreter;
        TStringList script = ListOf(c.source);
        TStringList errors;
        ASSERT_TRUE(interpreter.PrepareScript(script, script, errors));
        interpreter.DoScript(script);
        EXPECT_DOUBLE_EQ(interpreter.vars.Variable(c.name).AsDouble(), c.value);
        // A compiled list runs again the same way.
        interpreter.vars.Clear();
        interpreter.DoScript(script);
        EXPECT_DOUBLE_EQ(interpreter.vars.Variable(c.name).AsDouble(), c.value);
    }
}

TEST(ScriptRunner, CallsReachTheFunctionOperation) {
    TestInterpreter interpreter;
    TStringList script = ListOf({"BEGIN NEWPAGE; arr[2] := 5; SHOWBAND('Band1') END"});
    TStringList errors;
    ASSERT_TRUE(interpreter.PrepareScript(script, script, errors));
    interpreter.DoScript(script);
    ASSERT_EQ(interpreter.calls.size(), 3u);
    EXPECT_EQ(interpreter.calls[0].name, "NEWPAGE");
    EXPECT_EQ(interpreter.calls[0].p1, "0");
    EXPECT_EQ(interpreter.calls[1].name, "SETARRAY");
    EXPECT_EQ(interpreter.calls[1].p1, "arr");
    // The blanks are those of the coded line "SETARRAY(arr, 2,  5)": the parameters are split at
    // the commas and passed on without trimming or evaluation.
    EXPECT_EQ(interpreter.calls[1].p2, " 2");
    EXPECT_EQ(interpreter.calls[1].p3, "  5");
    EXPECT_EQ(interpreter.calls[2].p1, "'Band1'");
}

TEST(ScriptRunner, RefusesLinesTooShortForTheirCodeAndPassesEvaluationErrorsOn) {
    // The lines lack, in turn, any content, both target bytes, the second target byte of either
    // jump, and anything after the name of an assignment.
    for (const Lines& lines :
         {Lines{""}, Lines{"\x01"}, Lines{"\x01\x01"}, Lines{"\x02\x05"}, Lines{"X"}}) {
        SCOPED_TRACE(Printable(lines[0]));
        TestInterpreter interpreter;
        EXPECT_THROW(interpreter.DoScript(ListOf(lines)), EParserError);
    }
    TestInterpreter interpreter;
    TStringList script = ListOf({"X := 7 MOD 0"});
    TStringList errors;
    ASSERT_TRUE(interpreter.PrepareScript(script, script, errors));
    // Compiling does not evaluate, so the division by zero appears only when the line runs and
    // reaches the caller with its own type.
    EXPECT_THROW(interpreter.DoScript(script), EDivByZero);
    // A jump beyond the last line ends the script.
    interpreter.DoScript(ListOf({Jump(2, 9), "X 1 "}));
    EXPECT_TRUE(interpreter.vars.Variable("X").IsNull());
}

TEST(ScriptRunner, SplitExpressionsFindsCallsInEveryCodedLine) {
    TestInterpreter interpreter;
    TStringList script =
        ListOf({"BEGIN IF SUM([x]) > 1 THEN Y := MAX([y]) ELSE NEWPAGE; COUNT(Band1) END"});
    TStringList errors;
    ASSERT_TRUE(interpreter.PrepareScript(script, script, errors));
    TStringList names = ListOf({"SUM", "MAX", "COUNT"});
    TStringList found;
    // Calls are returned with their arguments, in the order of the coded lines. They are found in
    // a condition, in an assignment and in a plain call, whatever code bytes come first. NEWPAGE
    // is not among the names asked for and is left out.
    interpreter.SplitExpressions(script, &names, nullptr, &found);
    EXPECT_EQ(LinesOf(found), (Lines{"SUM([x])", "MAX([y])", "COUNT(Band1)"}));
}
