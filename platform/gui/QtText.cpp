/*
 * Converts text in one pass each way, with room made up front from the input's length.
 */
#include "platform/gui/QtText.h"

#include "platform/core/AnsiText.h"

QString ToQString(std::string_view ansi) {
    QString result(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char c : ansi) {
        *out++ = QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(c))));
    }
    return result;
}

std::string FromQString(const QString& text) {
    std::string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Steps over the pair's second half: 'A', a pair and 'B' are four QChars and give
            // "A?B", three bytes.
            ++i;
            result += '?';
            continue;
        }
        result += static_cast<char>(UnicodeToCp1251(c.unicode()));
    }
    return result;
}
