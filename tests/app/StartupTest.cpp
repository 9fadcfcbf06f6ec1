// The start-up as main runs it: the windows and the data module in their order, bound to
// each other, and the hooks the program installs.
#include "app/Startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "datasets/DVXDataSet.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Screen.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Rich.h"
#include "report_ui/QV_RichForm.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ImportData.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// CreateProgram works on process-wide pointers, so the checks cover both the owner's list of
// components and what those pointers refer to afterwards.
TEST(Startup, CreatesTheWindowsThenTheDataModuleBoundToThem) {
    RedirectedIni ini;
    TempDatabase database;
    // The path must be in the ini before CreateProgram runs, because the connection is expected to
    // be open already when it returns.
    TIniFile(ini.FileName()).WriteString("Main", "BasePath", database.Path());
    {
        // The owner lives in an inner block, so its components are destroyed while the temporary
        // database and ini still exist.
        TComponent owner;
        CreateProgram(&owner);
        // The owner destroys its components last created first: the connection goes
        // before the windows whose statements work on it.
        const std::vector<TComponent*> expected = {Form1, FormSetup, FormHelp, FormImport,
                                                   dmConnection};
        // A wrong count stops the test here, before the loop asks for components by index.
        ASSERT_EQ(owner.ComponentCount(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(owner.Components(i), expected[static_cast<std::size_t>(i)]) << i;
        }
        TpDVXDatabase* connection = dmConnection->dDatabase;
        EXPECT_TRUE(connection->Connected());
        EXPECT_EQ(Form1->fdsSearch->Database(), connection);
        EXPECT_EQ(Form1->wTran->DefaultDatabase(), connection);
        EXPECT_EQ(FormImport->qInsBulk->Database(), connection);
        EXPECT_TRUE(FormImport->InsertSinkFactory);
        dmConnection = nullptr;
    }
    // The windows went with their owner at the end of the block. Clearing the globals keeps a
    // later test in this process from following a pointer to a destroyed window.
    Form1 = nullptr;
    FormSetup = nullptr;
    FormHelp = nullptr;
    FormImport = nullptr;
}

TEST(Startup, LongDataSetOperationsShowTheirCursorOnTheScreen) {
    InstallProgramHooks();
    ASSERT_TRUE(DVXScreenCursorHook);
    EXPECT_TRUE(DVXShowMessageHook);
    EXPECT_TRUE(DVXLoginFunction);

    ConnectedProgram program;
    TDVXDatabase& database = *program.connection->dDatabase;
    {
        TDVXTransaction writer;
        writer.SetDefaultDatabase(&database);
        writer.StartTransaction();
        TDVXQuery fill;
        fill.SetDatabase(&database);
        fill.SetTransaction(&writer);
        fill.SetParamCheck(false);
        fill.SQL().SetText(FillLogSQL(500));
        fill.ExecQuery();
        // The rows are committed before the form searches, since uncommitted rows are invisible to
        // other transactions.
        writer.Commit();
    }
    TForm1& form = *program.windows.main;
    form.CheckBox1->setChecked(true);
    // The form's own handler runs the search before the cursor is set, so what is sampled below
    // belongs to the fetch that Last() makes.
    form.BImportClick();
    TpDVXDataSet& search = *form.fdsSearch;
    search.SetSQLScreenCursor(crSQLWait);
    std::vector<TCursor> seen;
    // The cursor is back to its default once Last() returns, so it has to be sampled during the
    // work, at each fetched record.
    search.AfterFetchRecord = [&](TDVXQuery*, int, bool&) { seen.push_back(Screen->Cursor()); };
    search.Last();
    EXPECT_EQ(Screen->Cursor(), crDefault) << "the cursor before is back";
    // Guards front() and back(), and shows that Last() still had rows to fetch; with none left the
    // callback would never have run.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), crSQLWait);
    EXPECT_EQ(seen.back(), crSQLWait);
    // The hook is global, so it is removed for the tests that follow.
    DVXScreenCursorHook = nullptr;
}

TEST(Startup, RichTextObjectsAreMadeFromTemplatesAndEditedInTheirWindow) {
    // Starts with no editor set, so the one that opens below must come from InstallProgramHooks.
    SetRichEditor(nullptr);
    InstallProgramHooks();
    const auto& addIns = AddInObjects();
    // Exactly one entry is required. Another test in this program installs the hooks too, so a
    // second installation in one process must not register the class twice.
    EXPECT_EQ(std::count_if(addIns.begin(), addIns.end(),
                            [](const TqvAddInObject& entry) {
                                return entry.ClassName == "TqvRichView" &&
                                       entry.ButtonHint == "55223";
                            }),
              1);
    std::unique_ptr<TqvView> made = CreateObject(kObjectAddIn, "TqvRichView");
    auto* rich = dynamic_cast<TqvRichView*>(made.get());
    ASSERT_NE(rich, nullptr) << "a template naming the class gets a rich-text object";
    rich->RichEditor->LoadFromBytes("{\\rtf1\\ansi words\\par}");
    QString shown;
    // ShowEditor blocks until its window closes. The zero timer is queued first and fires inside
    // that window's event loop, where it reads the text and presses OK.
    QTimer::singleShot(0, [&] {
        auto* editor = dynamic_cast<TqvRichForm*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr) << "the object's editor is the rich-text window";
        shown = editor->RichEdit1->toPlainText();
        editor->OKButton->click();
    });
    EXPECT_TRUE(rich->ShowEditor());
    // The control words and the closing paragraph mark are formatting, so just the plain word is
    // left.
    EXPECT_EQ(shown, "words");
    SetRichEditor(nullptr);
}

} // namespace
