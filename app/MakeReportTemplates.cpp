// The build's template generator: reads the description of one of the program's report
// templates and writes the form property its report component reads.
#include <iostream>

#include "app/ReportTemplates.h"
#include "platform/core/SafeFile.h"
#include "platform/gui/Application.h"
#include "report/QV_Globals.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: make_report_templates <description> <form property file>\n";
        return 2;
    }
    const std::string descriptionFile = argv[1];
    const std::string formFile = argv[2];
    TApplication application(argc, argv);
    StartReportEngine();
    int result = 0;
    try {
        std::string description;
        if (!ReadFileBytes(descriptionFile, description)) {
            throw Exception("There is no file \"" + descriptionFile + "\"");
        }
        WriteFileAtomically(formFile, MakeReportForm(ParseTemplateDescription(description)));
    } catch (const std::exception& e) {
        std::cerr << descriptionFile << ": " << e.what() << "\n";
        result = 1;
    }
    EndReportEngine();
    return result;
}
