// The main window's switched-off features: reverse lookup of destination addresses
// into LOG's DNS column, and the runner of the external import script.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>

#include "app/Unit1.h"
#include "app/Unit2Settings.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/FileNameText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"

// Turns a numeric address into a host name, trying IPv4 first and then IPv6. The result is empty
// both for text that is no address and for an address without a name, so a caller cannot tell the
// two apart. The call waits for the system's resolver.
std::string ReverseLookup(const std::string& address) {
    // Large enough and suitably aligned for either address type. The zeroes also stand for the
    // port and, with IPv6, the scope, which are not set below.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof(sockaddr_in);
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
               inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof(sockaddr_in6);
    } else {
        // A host name such as "server1" ends here: inet_pton takes numeric forms only, so nothing
        // is asked of the resolver.
        return std::string();
    }
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes a missing name an error. Without it getnameinfo would give back the
    // numeric address, and that would be stored as if it were a name.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0) {
        return std::string();
    }
    return host;
}

// Shows the name without storing it; Button2Click does that. A failed lookup empties DNSAddr, so
// no earlier name stays beside the new address.
void TForm1::ResolveClick() {
    ScopedScreenCursor hourglass(crHourGlass);
    DNSAddr->setText(ToQString(ReverseLookup(FromQString(IPAddr->text()))));
}

// Each name has a transaction of its own, so names committed earlier in a run of ResloveExecute
// stay when a later one fails. The error is passed on after the rollback, which ends that run.
void TForm1::StoreHostName(const std::string& ip, const std::string& hostName) {
    AddDNStoTable->ParamByName("IP").SetAsString(ip);
    AddDNStoTable->ParamByName("DNS").SetAsString(hostName);
    wUpdate->StartTransaction();
    try {
        AddDNStoTable->ExecQuery();
        wUpdate->Commit();
    } catch (...) {
        // A failed StartTransaction is outside the try block, while a failed Commit lands here,
        // where the transaction may or may not still be active.
        if (wUpdate->Active()) {
            wUpdate->Rollback();
        }
        throw;
    }
}

// Stores the two fields as they stand, without a lookup, so a name typed by hand is taken too.
void TForm1::Button2Click() {
    const std::string ip = FromQString(IPAddr->text());
    const std::string hostName = FromQString(DNSAddr->text());
    StoreHostName(ip, hostName);
    MemoTest->appendPlainText(ToQString(ip + " " + hostName));
}

// Looks up and stores a name for each address that the current filter selects. It derives its own
// query from the text of fdsSearch, so the edits below depend on that text's exact layout.
void TForm1::ResloveExecute() {
    if (!fdsSearch->Active()) {
        BImportClick();
    }
    // The filter's statement over the distinct addresses whose rows have no name yet:
    // "SELECT * FROM LOG  WHERE    ( ... )     ORDER BY LOG.DATE_TIME" becomes
    // "SELECT DISTINCT CONNDESTIP FROM LOG  WHERE    ( ...  AND (DNS is NULL))".
    std::string select = Trim(fdsSearch->SelectSQL().Text());
    // Position 7 is the asterisk of "SELECT *", after six letters and a blank. Trim is needed for
    // that, as a leading blank would shift it. A text shorter than 7 characters makes replace
    // throw std::out_of_range.
    select.replace(7, 1, "DISTINCT CONNDESTIP");
    // Must match the filter's statement to the blank, five of them after the parenthesis. The new
    // condition takes the place of that parenthesis, so it ends up inside the WHERE group, and the
    // ordering is dropped. Without a match the text stays as it is and addresses that have names
    // are not left out.
    const std::string tail = ")     ORDER BY LOG.DATE_TIME";
    if (const std::size_t at = select.find(tail); at != std::string::npos) {
        select.replace(at, tail.size(), " AND (DNS is NULL))");
    }
    if (dsGetDESTIP->Active()) {
        dsGetDESTIP->Close();
    }
    TStringList sql;
    sql.Add(select);
    dsGetDESTIP->SetSelectSQL(sql);
    dsGetDESTIP->Open();
    PageControl1->setCurrentWidget(DNSRESolve);
    MemoTest->clear();
    TField* address = dsGetDESTIP->FieldByName("CONNDESTIP");
    ScopedScreenCursor hourglass(crHourGlass);
    // StoreHostName commits through wUpdate on each pass, which leaves wTran alone until the last
    // row has been read.
    for (dsGetDESTIP->First(); !dsGetDESTIP->Eof(); dsGetDESTIP->Next()) {
        const std::string ip = address->AsString();
        const std::string hostName = ReverseLookup(ip);
        StoreHostName(ip, hostName);
        // The time is taken after the lookup and the store, so the gaps between entries show how
        // long each address took.
        MemoTest->appendPlainText(ToQString(TimeToStr(Now())));
        MemoTest->appendPlainText(ToQString(ip + " " + hostName));
    }
    wTran->Commit();
}

// Runs the configured script and waits for its end, blocking this thread meanwhile. The path goes
// from the program's Windows-1251 text to the file system's bytes and then to a QString.
void TForm1::ImportExecute() {
    const QString script =
        QFile::decodeName(QByteArray::fromStdString(AnsiToFileName(ReadScriptPath())));
    QProcess process;
    process.setProgram(script);
    // The script runs in its own folder; the program's current folder stays as it is.
    process.setWorkingDirectory(QFileInfo(script).absolutePath());
    // The script's output goes straight to the program's own output channels, so nothing has to be
    // read from the process here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // A script that asks for input gets the end of file at once; otherwise it could wait for ever,
    // as the wait below has no limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // With -1 there is no time limit, so false means the process could not be started.
    if (!process.waitForStarted(-1)) {
        ShowMessage(Utf8ToAnsi("Файл скрипта импорта (start.cmd) не найден, проверьте настройки!"));
        return;
    }
    process.waitForFinished(-1);
    ShowMessage(Utf8ToAnsi("Импорт завершен"));
}
