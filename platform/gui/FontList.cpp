/*
 * Lists fonts in two passes, first the database's own families and then the aliased names whose
 * substitute is installed.
 */
#include "platform/gui/FontList.h"

#include <QFontDatabase>

#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"

namespace {

int FontTypeOf(const QString& family) {
    return QFontDatabase::isScalable(family) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
}

} // namespace

std::vector<TFontFamilyInfo> ScreenFontFamilies() {
    std::vector<TFontFamilyInfo> fonts;
    for (const QString& family : QFontDatabase::families()) {
        std::string name = FromQString(family);
        // A name that Windows-1251 can't hold comes back changed from the round trip and is
        // skipped.
        if (ToQString(name) == family) {
            fonts.push_back({name, FontTypeOf(family)});
        }
    }
    for (const std::string& name : AliasedFontNames()) {
        QString family = ResolveFontFamily(name);
        if (QFontDatabase::hasFamily(family)) {
            // The type is that of the family that does the drawing.
            fonts.push_back({name, FontTypeOf(family)});
        }
    }
    return fonts;
}
