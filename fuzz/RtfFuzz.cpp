// Fuzz target of the RTF reader: the bytes are read into a document; what a document
// was read into is written as RTF and must read back to the same text.
#include <QTextDocument>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/ReportFuzzing.h"
#include "report/QV_RichRtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReportFuzzing& fuzzing = TReportFuzzing::Instance();
    fuzzing.BeginInput();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QTextDocument document;
    try {
        ReadRtf(bytes, document);
    } catch (const ERtfError&) {
        fuzzing.EndInput();
        return 0;
    }
    std::string written = WriteRtf(document);
    QTextDocument again;
    ReadRtf(written, again);
    if (again.toPlainText() != document.toPlainText()) {
        std::fprintf(stderr, "The RTF written of a document reads back as another text\n");
        std::abort();
    }
    fuzzing.EndInput();
    return 0;
}
