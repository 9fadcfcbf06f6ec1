// The object factory and the registries of add-in objects and export filters.
#include <gtest/gtest.h>

#include <utility>

#include "platform/core/ClassName.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/support/gui/GuiTestApplication.h"

// Add-in classes named as the streams name them (outside any namespace).
class TqvStampView : public TqvView {};
// Registered just before the lookup by a lower-case name, so that lookup fails because of the
// spelling and not because the class is absent.
class TqvOtherStampView : public TqvView {};
// Registered twice with different hints, to tell which of the two registrations is kept.
class TqvHintedStampView : public TqvView {};

namespace {

// Resets the engine state before the start and again after the end, so error text, error flag and
// creation counter do not carry over from one test to the next.
class FactoryTest : public ::testing::Test {
protected:
    FactoryTest() {
        ResetEngineState();
        StartReportEngine();
    }
    ~FactoryTest() override {
        EndReportEngine();
        ResetEngineState();
    }
};

} // namespace

TEST_F(FactoryTest, TypeCodesMakeTheirObjectsAndCountThem) {
    RegisterObject<TqvStampView>();
    struct Case {
        // Codes 0 to 4 are built-in objects and need no class name. Code 10 is an add-in and is
        // found by its name. The remaining codes in the table make nothing.
        int code;
        const char* className;
        const char* made; // nullptr: no object
    } cases[] = {
        {0, "", "TqvMemoView"}, {1, "", "TqvPictureView"},
        {2, "", "TqvBandView"}, {3, "", "TqvSubReportView"},
        {4, "", "TqvLineView"}, {5, "", nullptr},
        {9, "", nullptr},       {11, "", nullptr},
        {252, "", nullptr},     {10, "TqvStampView", "TqvStampView"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new object takes the counter's old value as its ID and then raises the counter: at 7,
        // the object gets ID 7 and the counter becomes 8.
        int before = ObjectCreationCounter();
        std::unique_ptr<TqvView> view =
            CreateObject(static_cast<std::uint8_t>(c.code), c.className);
        if (c.made == nullptr) {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(ObjectCreationCounter(), before) << "nothing made, nothing counted";
            continue;
        }
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(ClassNameOf(*view), c.made);
        EXPECT_EQ(view->ID, before);
        EXPECT_EQ(ObjectCreationCounter(), before + 1);
        EXPECT_EQ(view->ObjectType, c.code);
    }
    // An unknown type code is answered with null alone. Only a missing add-in class raises the
    // error flag.
    EXPECT_FALSE(Engine.ErrorFlag);
}

TEST_F(FactoryTest, UnregisteredClassesAreCollectedInTheErrorText) {
    // Text already present must stay, since each missing class is appended with a carriage return
    // after it.
    Engine.ErrorText = "Before\r";
    for (const char* name : {"TqvRichView", "TqvChartView"}) {
        try {
            CreateObject(kObjectAddIn, name);
            ADD_FAILURE() << name << " made";
        } catch (const EClassNotFound& e) {
            // The exception carries the whole collected text and not just the latest name, so the
            // second one also lists TqvRichView.
            EXPECT_EQ(std::string(e.what()), Engine.ErrorText);
        }
    }
    EXPECT_TRUE(Engine.ErrorFlag);
    EXPECT_EQ(Engine.ErrorText, "Before\rTqvRichView\rTqvChartView\r");
    RegisterObject<TqvOtherStampView>();
    EXPECT_THROW(CreateObject(kObjectAddIn, "tqvotherstampview"), EClassNotFound)
        << "class names compare exactly";
}

TEST_F(FactoryTest, AClassRegistersOnce) {
    RegisterObject<TqvHintedStampView>(nullptr, "Stamp");
    RegisterObject<TqvHintedStampView>(nullptr, "Stamp again");
    int found = 0;
    for (const TqvAddInObject& entry : AddInObjects()) {
        if (entry.ClassRef == typeid(TqvHintedStampView)) {
            // Counts on through the whole list instead of stopping at the first match, since a
            // second entry is what the test has to rule out.
            ++found;
            EXPECT_FALSE(entry.IsControl);
            EXPECT_EQ(entry.ButtonHint, "Stamp");
            EXPECT_EQ(entry.ClassName, "TqvHintedStampView");
        }
    }
    EXPECT_EQ(found, 1);
}

namespace {

// Every N gives a class of its own. The table keeps one entry per class, so 70 objects of a single
// class would not make it grow.
template <int N> class NumberedFilter : public TqvExportFilter {};

// The fold over the comma operator runs from left to right, so filters[i] holds a
// NumberedFilter<i>.
template <int... N>
void RegisterNumbered(std::vector<std::unique_ptr<TqvExportFilter>>& filters,
                      std::integer_sequence<int, N...>) {
    (filters.push_back(std::make_unique<NumberedFilter<N>>()), ...);
}

// A filter as the export components are written: registers when made, unregisters its
// class when destroyed.
class SelfRegisteringFilter : public TqvExportFilter {
public:
    // While this body runs, the object's dynamic type is already SelfRegisteringFilter, so
    // registration sees the right class.
    SelfRegisteringFilter() { RegisterExportFilter(this, "Self", "*.slf"); }
    ~SelfRegisteringFilter() override { UnregisterExportFilter(this); }
};

} // namespace

TEST(ExportFilterTable, GrowsBeyondSixtyFourClasses) {
    std::vector<std::unique_ptr<TqvExportFilter>> filters;
    RegisterNumbered(filters, std::make_integer_sequence<int, 70>{});
    for (const auto& filter : filters) {
        RegisterExportFilter(filter.get(), "Numbered", "*.num");
    }
    ASSERT_EQ(ExportFilters().size(), 70U);
    EXPECT_EQ(ExportFilters()[69].Filter, filters[69].get());
    // NumberedFilter has no destructor of its own, so the entries are removed by the destruction
    // of the base class.
    filters.clear();
    EXPECT_TRUE(ExportFilters().empty()) << "a filter destroyed leaves no entry behind";
}

// The second filter neither adds an entry nor replaces the first. Destroying either one removes
// the class's entry although the other is alive, and the survivor is later destroyed with no entry
// left to remove.
TEST(ExportFilterTable, TwoFiltersOfAClassRegisterOnceAndEitherRemovesIt) {
    for (bool firstGoes : {true, false}) {
        SCOPED_TRACE(firstGoes ? "first destroyed" : "second destroyed");
        auto first = std::make_unique<SelfRegisteringFilter>();
        auto second = std::make_unique<SelfRegisteringFilter>();
        ASSERT_EQ(ExportFilters().size(), 1U);
        EXPECT_EQ(ExportFilters()[0].Filter, first.get());
        (firstGoes ? first : second).reset();
        EXPECT_TRUE(ExportFilters().empty());
    }
}

TEST(ExportFilterTable, ClearLinesFreesLongChains) {
    TqvExportFilter filter;
    filter.Lines.resize(3);
    TqvTextRec* tail = nullptr;
    for (int i = 0; i < 200000; ++i) {
        auto item = std::make_unique<TqvTextRec>();
        item->X = i;
        // Taken before the move empties item. The record keeps its address when its ownership
        // passes to the chain.
        TqvTextRec* added = item.get();
        if (tail == nullptr) {
            filter.Lines[1] = std::move(item);
        } else {
            tail->Next = std::move(item);
        }
        tail = added;
    }
    filter.Lines[2] = std::make_unique<TqvTextRec>();
    filter.ClearLines();
    EXPECT_TRUE(filter.Lines.empty());
}
