// The engine state: its reset, and the guard against a second report work.
#include "report/QV_State.h"

#include <gtest/gtest.h>

TEST(EngineState, ResetPutsEveryVariableBack) {
    Engine.PageNo = 4;
    Engine.TotalPages = 9;
    Engine.RunTime = true;
    Engine.ErrorFlag = true;
    Engine.ErrorText = "failed";
    Engine.CurValue = 5;
    Engine.StreamVersion = 25;
    Engine.CollectingAggregates = true;
    ResetEngineState();
    EXPECT_EQ(Engine.PageNo, 0);
    EXPECT_EQ(Engine.TotalPages, 0);
    EXPECT_FALSE(Engine.RunTime);
    EXPECT_FALSE(Engine.ErrorFlag);
    EXPECT_EQ(Engine.ErrorText, "");
    EXPECT_TRUE(Engine.CurValue.IsEmpty());
    EXPECT_EQ(Engine.StreamVersion, 0);
    EXPECT_FALSE(Engine.CollectingAggregates);
    EXPECT_EQ(Engine.CurReport, nullptr);
}

TEST(EngineState, ASecondWorkIsRefusedWhileOneRuns) {
    ResetEngineState();
    {
        TqvWorkGuard work;
        EXPECT_TRUE(Engine.WorkRunning);
        EXPECT_THROW(TqvWorkGuard second, EReportBusy);
        EXPECT_TRUE(Engine.WorkRunning); // the refused one does not end the first
    }
    EXPECT_FALSE(Engine.WorkRunning);
    // A work that fails ends too.
    try {
        TqvWorkGuard work;
        throw Exception("build failed");
    } catch (const Exception&) {
    }
    EXPECT_NO_THROW(TqvWorkGuard again);
}
