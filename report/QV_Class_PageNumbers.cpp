/*
 * Reduces the text to a list of inclusive ranges once, at construction, so that a lookup only
 * compares the page with their bounds. A single number is kept as a range with equal ends.
 */
#include "report/QV_Class_PageNumbers.h"

#include <string>

#include "platform/core/NumberText.h"

TqvPageNumbers::TqvPageNumbers(std::string_view text, int pageCount) {
    std::string numbers;
    for (char c : text) {
        if (c != ' ') {
            numbers += c;
        }
    }
    if (numbers.empty()) {
        m_all = true;
        return;
    }
    if (numbers.back() == '-') {
        numbers += std::to_string(pageCount);
    }
    // The added comma closes the last part, so the loop needs no step after it. With 12 pages
    // "3,5-" becomes "3,5-12,", which stores 3 to 3 and 5 to 12.
    numbers += ',';
    std::string part;
    bool inRange = false;
    int rangeStart = 0;
    for (char c : numbers) {
        if (c == '-') {
            rangeStart = StrToInt(part);
            inRange = true;
            part.clear();
        } else if (c == ',') {
            const int number = StrToInt(part);
            if (!inRange) {
                m_ranges.emplace_back(number, number);
            } else if (number >= rangeStart) {
                m_ranges.emplace_back(rangeStart, number);
            }
            inRange = false;
            part.clear();
        } else {
            part += c;
        }
    }
}

bool TqvPageNumbers::Contains(int pageNo) const {
    if (m_all) {
        return true;
    }
    for (const auto& [first, last] : m_ranges) {
        if (pageNo >= first && pageNo <= last) {
            return true;
        }
    }
    return false;
}
