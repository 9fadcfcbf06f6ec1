// Reports built in tests: templates made in code on a form with in-memory data sets, built
// as a preparation does (the template saved before and read back after), and their
// prepared pages replayed into a filter that records each object and its lines.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DBSet.h"
#include "tests/support/data/MemDataSet.h"

// One object of a prepared page as an export sees it.
struct TReplayed {
    std::string ClassName;
    std::string Name;
    int X = 0;
    int Y = 0;
    std::vector<std::string> Lines;
    friend bool operator==(const TReplayed&, const TReplayed&) = default;
};
using TReplayedPage = std::vector<TReplayed>;

// Records what an export sends: objects and the lines of text objects.
class TRecordingFilter : public TqvExportFilter {
public:
    void OnData(int x, int y, TqvView* view) override;
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;

    TReplayedPage Objects;
};

class BuildFixture : public ::testing::Test {
public:
    BuildFixture();
    ~BuildFixture() override;

    // An in-memory data set "name" with an integer column N of 1 to `rows` and a text
    // column TEXT, and its record source "name" + "Source".
    TMemDataSet& AddNumbers(const std::string& name, int rows);
    TqvDBDataSet& AddSource(const std::string& name, TMemDataSet& data);

    // The template page `index`, made with A4 paper when missing.
    TqvPage& Page(int index = 0);
    TqvBandView& AddBand(TqvBandType type, const std::string& name, int top, int height,
                         const std::string& dataSource = {}, int pageIndex = 0);
    TqvMemoView& AddMemo(const std::string& name, int left, int top, int width, int height,
                         const std::string& text, int pageIndex = 0);

    // The report's template stream, and the report read from one.
    std::string Saved();
    void Load(const std::string& bytes);

    // The template saved, built into prepared pages, and read back, as a preparation
    // does. False when the build recorded an error (its text in Engine.ErrorText).
    bool Build();
    // Every prepared page replayed into the recording filter.
    std::vector<TReplayedPage> Replay();
    // The objects of that name on every page, with their page index.
    std::vector<std::pair<int, TReplayed>> Find(const std::vector<TReplayedPage>& pages,
                                                const std::string& name);

    TForm form{nullptr};
    TqvReport* report;
    // The error text of the last build that failed.
    std::string errorText;
};
