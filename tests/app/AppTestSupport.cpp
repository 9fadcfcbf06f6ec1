/*
 * Sets up the program for tests and reads back what it did. ProgramWindows builds the windows, and
 * ConnectedProgram adds a test database and the connection to it; the free functions then fill the
 * log table and return rows or memo lines as plain text to compare. The form pointers,
 * dmConnection and DVXTraceHook are shared by the whole process, so two objects of the same
 * fixture must not live at once.
 */
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <regex>
#include <stdexcept>

#include "app/ConnectionDM.h"
#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "tests/support/import/LogDatabase.h"

ProgramWindows::ProgramWindows()
    : windows(CreateProgramWindows(&owner)), main(windows.Main), setup(windows.Setup),
      help(windows.Help), import(windows.Import) {}

ProgramWindows::~ProgramWindows() {
    // This body runs before the members are destroyed, so the global pointers are already null
    // when the windows go.
    FormImport = nullptr;
    FormHelp = nullptr;
    FormSetup = nullptr;
    Form1 = nullptr;
}

ModalWindowCloser::ModalWindowCloser() {
    // With an interval of 0 the timer fires whenever the event loop is idle, including the loop a
    // modal window runs while it waits. Of nested windows the active one closes first and the one
    // below at a later tick. A window that refuses to close is recorded again each time.
    m_timer.callOnTimeout([this] {
        if (QWidget* window = QApplication::activeModalWidget()) {
            closed.push_back(window);
            window->close();
        }
    });
    m_timer.start(0);
}

ConnectedProgram::ConnectedProgram(const std::function<void(ProgramWindows&)>& beforeConnecting) {
    // The path has to be in the settings before the connection module is constructed below.
    TIniFile(windows.ini.FileName()).WriteString("Main", "BasePath", database.Path());
    if (beforeConnecting) {
        beforeConnecting(windows);
    }
    {
        // A message shown while connecting would wait for a user. The closer lives only for this
        // block, so windows a test opens later stay open.
        ModalWindowCloser closer;
        connection = std::make_unique<TdmConnection>(nullptr, ConnectionActions(windows.windows));
    }
    dmConnection = connection.get();
    // A failure message may just have been closed unseen, so the state is tested here and the test
    // stops with the path.
    if (!connection->dDatabase->Connected()) {
        throw std::runtime_error("the program did not connect to " + database.Path());
    }
}

ConnectedProgram::~ConnectedProgram() {
    // The global is cleared first, so code that runs while the connection closes finds null
    // instead of a half-destroyed object. The connection goes before the windows and the database,
    // which are destroyed after this body.
    dmConnection = nullptr;
    connection.reset();
}

ExecutedStatements::ExecutedStatements() {
    // Keeps the text of each executed query in order, repeats included; other trace points and
    // sources are ignored. Trimming drops the line break that the string list puts at the end.
    DVXTraceHook = [this](TDVXTracePoint point, TComponent* source) {
        if (auto* query = dynamic_cast<TDVXQuery*>(source);
            query != nullptr && point == TDVXTracePoint::Execute) {
            texts.push_back(Trim(query->SQL().Text()));
        }
    };
}

ExecutedStatements::~ExecutedStatements() {
    // The hook captured this object. It is set to null, not to an earlier hook, so recorders
    // cannot be nested.
    DVXTraceHook = nullptr;
}

namespace {

// Runs `select` in a read transaction of its own and collects each row as `text` gives it.
std::vector<std::string> EachRow(TDVXDatabase& database, const std::string& select,
                                 const std::function<std::string(TDVXQuery&)>& text) {
    std::vector<std::string> rows;
    ForEachRow(database, select, [&](TDVXQuery& query) { rows.push_back(text(query)); });
    return rows;
}

} // namespace

void Execute(TDVXDatabase& database, const std::vector<std::string>& statements) {
    TDVXTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    // With nowait a lock held by another transaction gives an error at once instead of hanging the
    // test.
    transaction.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
    TDVXQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    // EXECUTE BLOCK names its variables with ":".
    query.SetParamCheck(false);
    for (const std::string& statement : statements) {
        // Each statement is committed by itself, so a later one can use a table an earlier one
        // created, and an exception leaves the earlier ones in place.
        transaction.StartTransaction();
        query.SQL().SetText(statement);
        query.ExecQuery();
        query.Close();
        transaction.Commit();
    }
}

// The values go into the statement as they are: eleven of them in the column order below, with the
// caller's own quotes.
std::string Insert(const std::string& values) {
    return "INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNRECVIF, CONNSRCIP, CONNSRCPORT, "
           "CONNDESTIF, CONNDESTIP, CONNDESTPORT, ORIGSENT, TERMSENT) VALUES (" +
           values + ")";
}

std::vector<std::string> LogRows(TDVXDatabase& database) {
    return EachRow(database,
                   "select date_time, rule, connipproto, connrecvif, connsrcip, connsrcport, "
                   "conndestif, conndestip, conndestport, origsent, termsent "
                   "from LOG order by id",
                   [](TDVXQuery& query) {
                       std::string row;
                       for (int i = 0; i < query.Current().Count(); ++i) {
                           const TDVXXSQLVAR& column = query.Fields(i);
                           // Null is tested before the column's place, so a missing date also
                           // gives "-". The fixed date pattern keeps rows the same under any
                           // regional settings.
                           std::string text =
                               column.IsNull() ? "-"
                               : i == 0 ? FormatDateTime("yyyy-mm-dd hh:nn:ss", column.AsDateTime())
                                        : column.AsString();
                           row += (i == 0 ? "" : " ") + text;
                       }
                       return row;
                   });
}

std::vector<std::string> Column(TDVXDatabase& database, const std::string& select) {
    return EachRow(database, select, [](TDVXQuery& query) {
        // Fixed-length columns come padded with blanks, which TrimRight removes. Only the first
        // column of the select is read.
        return query.Fields(0).IsNull() ? std::string("-") : TrimRight(query.Fields(0).AsString());
    });
}

void LetEventLoopsRunAgain() {
    // Queued before exec because exit does nothing until a loop is running; exec then returns once
    // the timer has fired.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

std::vector<std::string> MemoLines(const QPlainTextEdit& memo) {
    // The memo's hours have no leading zero before 10:00 ("13.12.2026 9:44:06").
    static const std::regex kTime(R"(\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d)");
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line, so an empty memo is answered here with no
    // lines.
    if (memo.document()->isEmpty()) {
        return lines;
    }
    for (const QString& line : memo.toPlainText().split(QLatin1Char('\n'))) {
        // Each time in a line becomes the same fixed mark, so the lines can be compared whenever
        // the test runs.
        lines.push_back(std::regex_replace(line.toStdString(), kTime, "<time>"));
    }
    return lines;
}
