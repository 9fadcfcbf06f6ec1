#include "tests/app/AppTestSupport.h"

#include <QPlainTextEdit>
#include <regex>

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"

ProgramWindows::ProgramWindows() {
    main = std::make_unique<TForm1>(nullptr);
    Form1 = main.get();
    setup = std::make_unique<TFormSetup>(nullptr);
    FormSetup = setup.get();
    help = std::make_unique<TFormHelp>(nullptr);
    FormHelp = help.get();
    import = std::make_unique<TFormImport>(nullptr);
    FormImport = import.get();
}

ProgramWindows::~ProgramWindows() {
    FormImport = nullptr;
    FormHelp = nullptr;
    FormSetup = nullptr;
    Form1 = nullptr;
    import.reset();
    help.reset();
    setup.reset();
    main.reset();
}

std::vector<std::string> MemoLines(const QPlainTextEdit& memo) {
    static const std::regex kTime(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)");
    std::vector<std::string> lines;
    if (memo.document()->isEmpty()) {
        return lines;
    }
    for (const QString& line : memo.toPlainText().split(QLatin1Char('\n'))) {
        lines.push_back(std::regex_replace(line.toStdString(), kTime, "<time>"));
    }
    return lines;
}
