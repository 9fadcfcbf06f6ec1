#include "platform/gui/BidiText.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <string>

#include "platform/gui/QtText.h"

namespace {

// The resolved types this paragraph can hold.
enum TBidiType { btL, btR, btEN, btAN, btES, btET, btCS, btNeutral, btSeparator, btNSM };

TBidiType TypeOf(QChar::Direction direction) {
    switch (direction) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
        return btL;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return btR;
    case QChar::DirEN:
        return btEN;
    case QChar::DirAN:
        return btAN;
    case QChar::DirES:
        return btES;
    case QChar::DirET:
        return btET;
    case QChar::DirCS:
        return btCS;
    case QChar::DirB:
    case QChar::DirS:
        return btSeparator;
    case QChar::DirNSM:
    case QChar::DirBN:
        return btNSM;
    default:
        return btNeutral;
    }
}

bool IsStrong(TBidiType t) {
    return t == btL || t == btR;
}

// Direction a number or a strong type gives its neutral neighbours.
TBidiType StrongOf(TBidiType t) {
    return t == btL ? btL : btR;
}

} // namespace

std::vector<TVisualChar> RightToLeftVisualOrder(std::string_view text) {
    const int n = static_cast<int>(text.size());
    QString unicode = ToQString(text);
    std::vector<TBidiType> types(static_cast<std::size_t>(n));
    std::vector<QChar::Direction> original(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        original[static_cast<std::size_t>(i)] = unicode.at(i).direction();
        types[static_cast<std::size_t>(i)] = TypeOf(original[static_cast<std::size_t>(i)]);
    }
    auto type = [&](int i) -> TBidiType& { return types[static_cast<std::size_t>(i)]; };

    // Marks take the type before them; the start of the paragraph counts as R.
    for (int i = 0; i < n; ++i) {
        if (type(i) == btNSM) {
            type(i) = i == 0 ? btR : type(i - 1);
        }
    }
    // One separator between two numbers of a kind joins them.
    for (int i = 1; i + 1 < n; ++i) {
        if (type(i - 1) == btEN && type(i + 1) == btEN && (type(i) == btES || type(i) == btCS)) {
            type(i) = btEN;
        } else if (type(i - 1) == btAN && type(i + 1) == btAN && type(i) == btCS) {
            type(i) = btAN;
        }
    }
    // Terminators next to European numbers belong to them.
    for (int i = 0; i < n; ++i) {
        if (type(i) != btET) {
            continue;
        }
        int end = i;
        while (end < n && type(end) == btET) {
            ++end;
        }
        bool number = (i > 0 && type(i - 1) == btEN) || (end < n && type(end) == btEN);
        for (int j = i; j < end; ++j) {
            type(j) = number ? btEN : btNeutral;
        }
        i = end - 1;
    }
    for (int i = 0; i < n; ++i) {
        if (type(i) == btES || type(i) == btCS) {
            type(i) = btNeutral;
        }
    }
    // European numbers after left-to-right text read as that text.
    TBidiType lastStrong = btR;
    for (int i = 0; i < n; ++i) {
        if (IsStrong(type(i))) {
            lastStrong = type(i);
        } else if (type(i) == btEN && lastStrong == btL) {
            type(i) = btL;
        }
    }
    // Neutrals between two runs of one direction take it; others the paragraph's (R).
    for (int i = 0; i < n; ++i) {
        if (type(i) != btNeutral && type(i) != btSeparator) {
            continue;
        }
        int end = i;
        while (end < n && (type(end) == btNeutral || type(end) == btSeparator)) {
            ++end;
        }
        TBidiType before = i == 0 ? btR : StrongOf(type(i - 1));
        TBidiType after = end == n ? btR : StrongOf(type(end));
        TBidiType resolved = before == after ? before : btR;
        for (int j = i; j < end; ++j) {
            type(j) = resolved;
        }
        i = end - 1;
    }
    // Levels: 1 for right-to-left, 2 for left-to-right text and numbers; separators and
    // the blanks at the line's end keep the paragraph's level.
    std::vector<int> levels(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        levels[static_cast<std::size_t>(i)] = type(i) == btR ? 1 : 2;
        QChar::Direction d = original[static_cast<std::size_t>(i)];
        if (d == QChar::DirS || d == QChar::DirB) {
            levels[static_cast<std::size_t>(i)] = 1;
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        QChar::Direction d = original[static_cast<std::size_t>(i)];
        if (d != QChar::DirWS && d != QChar::DirS && d != QChar::DirB && d != QChar::DirBN) {
            break;
        }
        levels[static_cast<std::size_t>(i)] = 1;
    }

    std::vector<TVisualChar> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        order[static_cast<std::size_t>(i)] = {i, levels[static_cast<std::size_t>(i)] == 1 &&
                                                     unicode.at(i).hasMirrored()};
    }
    // Reverse the level-2 runs, then the whole line.
    for (int i = 0; i < n; ++i) {
        if (levels[static_cast<std::size_t>(i)] != 2) {
            continue;
        }
        int end = i;
        while (end < n && levels[static_cast<std::size_t>(end)] == 2) {
            ++end;
        }
        std::reverse(order.begin() + i, order.begin() + end);
        i = end - 1;
    }
    std::reverse(order.begin(), order.end());
    return order;
}
