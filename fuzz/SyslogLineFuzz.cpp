// Fuzz target of the syslog line parser: each line of the bytes is parsed as a record line
// and its values must keep the parser's promises (a stamp without "]", values without blanks).
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/import/ImportLogCore.h"

namespace {

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void ParseLine(std::string_view line) {
    IsConnectionRecord(line);
    TImportValues values = ParseLogLine(line);
    Expect(values[0].has_value(), "The stamp is missing");
    Expect(values[0]->find(']') == std::string::npos, "The stamp holds a \"]\"");
    Expect(values[0]->size() <= line.size(), "The stamp is longer than the line");
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i]) {
            Expect(values[i]->find(' ') == std::string::npos, "A value holds a blank");
            Expect(values[i]->size() <= line.size(), "A value is longer than the line");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ParseLine(bytes);
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        ParseLine(bytes.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
