/*
 * Keeps one locale object in a function-local unique_ptr: EngineLocale fills it on demand,
 * FreeEngineLocale empties it, and LoadText and LoadBmp work on whichever object they are called
 * on.
 */
#include "report/QV_Locale.h"

#include <memory>

#include "platform/gui/QtText.h"
#include "report/QV_Strings.h"

namespace {

std::unique_ptr<TqvLocale>& LocaleInstance() {
    static std::unique_ptr<TqvLocale> locale;
    return locale;
}

} // namespace

std::string TqvLocale::LoadText(int id) const {
    if (OnLocalize) {
        std::string answer;
        OnLocalize(id, answer);
        if (!answer.empty()) {
            return answer;
        }
    }
    std::optional<std::string_view> text = EngineStringTableText(id);
    return text ? std::string(*text) : std::string();
}

TqvBitmap TqvLocale::LoadBmp(const std::string& name) const {
    return TqvBitmap(QStringLiteral(":/report/") + ToQString(name));
}

TqvLocale& EngineLocale() {
    std::unique_ptr<TqvLocale>& locale = LocaleInstance();
    if (!locale) {
        locale = std::make_unique<TqvLocale>();
    }
    return *locale;
}

// References obtained from EngineLocale dangle after this; the next EngineLocale call makes a new
// object with an empty OnLocalize.
void FreeEngineLocale() {
    LocaleInstance().reset();
}
