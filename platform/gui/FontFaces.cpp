/*
 * Turns a TFont into a shared face whose glyphs and advances are tabulated by byte value.
 * FontFaceOf resolves the name through the alias table, converts the height to an em size and
 * looks for the face in a cache; a miss builds a TFontFace. Its constructor does the measuring
 * through Qt, so Width later needs just array lookups. One mutex guards the cache, which a Qt post
 * routine empties; a caller that still holds a face keeps it alive.
 */
#include "platform/gui/FontFaces.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/core/AnsiText.h"
#include "platform/gui/QtText.h"

namespace {

// The largest em a face is made with: above any font a page holds at a printer's
// resolution, and small enough that glyph sizes and their sums stay within int.
constexpr int kMaxEmPixels = 1 << 15;

QFont MakeQFont(const QString& family, int emPixels, bool bold, bool italic) {
    QFont font(family);
    font.setPixelSize(emPixels);
    font.setBold(bold);
    font.setItalic(italic);
    // Kerning would shift pairs of characters, and the sum of single advances would no longer
    // match the drawn text.
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Without merging, a character the family lacks is not borrowed from another family.
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(
        QFont::NoFontMerging | QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return font;
}

// A positive height is the cell's height: the em is the part of it the family gives to
// its em square.
int EmOfCellHeight(const QString& family, int cellHeight, bool bold, bool italic) {
    constexpr int kReference = 1000;
    QFontMetricsF metrics(MakeQFont(family, kReference, bold, italic));
    qreal cell = metrics.ascent() + metrics.descent();
    // A family that reports no height would cause a division by zero, so the cell height itself
    // serves as the em.
    if (cell <= 0) {
        return cellHeight;
    }
    // If ascent plus descent is 1150 at the reference em of 1000, a cell of 23 pixels gives 23 *
    // 1000 / 1150 = 20. Heights capped at kMaxEmPixels keep the product within int.
    return std::max(1, static_cast<int>(std::lround(cellHeight * kReference / cell)));
}

} // namespace

namespace {

struct Alias {
    const char* name;
    const char* family;
};
constexpr Alias kAliases[] = {{"Arial", "Liberation Sans"},
                              {"Times New Roman", "Liberation Serif"},
                              {"Courier New", "Liberation Mono"}};

} // namespace

std::vector<std::string> AliasedFontNames() {
    std::vector<std::string> names;
    for (const Alias& alias : kAliases) {
        names.emplace_back(alias.name);
    }
    return names;
}

QString ResolveFontFamily(const std::string& name) {
    for (const Alias& alias : kAliases) {
        if (AnsiCompareText(name, alias.name) == 0) {
            return QString::fromLatin1(alias.family);
        }
    }
    return ToQString(name);
}

TFontFace::TFontFace(const QString& family, int emPixels, bool bold, bool italic)
    : m_font(MakeQFont(family, emPixels, bold, italic)), m_emPixels(emPixels) {
    m_raw = QRawFont::fromFont(m_font);
    QFontMetrics metrics(m_font);
    m_ascent = metrics.ascent();
    m_descent = metrics.descent();
    m_underlinePos = metrics.underlinePos();
    m_strikeOutPos = metrics.strikeOutPos();
    m_lineWidth = std::max(1, metrics.lineWidth());

    QString characters;
    QString mirrored;
    for (int c = 0; c < 256; ++c) {
        char byte = static_cast<char>(c);
        // One QChar is taken per byte, so a position in the strings equals the byte value.
        QChar ch = ToQString(std::string_view(&byte, 1)).at(0);
        characters.append(ch);
        mirrored.append(ch.mirroredChar());
    }
    QList<quint32> glyphs = m_raw.glyphIndexesForString(characters);
    QList<quint32> mirroredGlyphs = m_raw.glyphIndexesForString(mirrored);
    // The tables are indexed by byte, so a list of another length can't be used as it is. Resizing
    // pads glyphs with 0, and mirrored characters fall back to the plain glyphs.
    if (glyphs.size() != 256 || mirroredGlyphs.size() != 256) {
        glyphs.resize(256);
        mirroredGlyphs = glyphs;
    }
    QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
    for (int c = 0; c < 256; ++c) {
        m_glyphs[static_cast<std::size_t>(c)] = glyphs[c];
        m_mirrored[static_cast<std::size_t>(c)] = mirroredGlyphs[c];
        // Each advance is rounded on its own, 7.4 to 7 and 7.6 to 8, so widths add up in whole
        // pixels. A missing advance counts as 0.
        m_advances[static_cast<std::size_t>(c)] =
            c < advances.size() ? static_cast<int>(std::lround(advances[c].x())) : 0;
    }
}

int TFontFace::Width(std::string_view text) const {
    int width = 0;
    for (char c : text) {
        // Where char is signed, bytes from 128 up would be negative indexes without the cast.
        width += m_advances[static_cast<unsigned char>(c)];
    }
    return width;
}

namespace {

using TFaceKey = std::tuple<QString, int, bool, bool>;

struct TFaceCache {
    std::mutex mutex;
    std::map<TFaceKey, std::shared_ptr<const TFontFace>> faces;
    // Remembers the em found for a cell height, so the reference font isn't measured again at each
    // lookup.
    std::map<TFaceKey, int> cellEms;
    bool cleanupRegistered = false;
};

TFaceCache& Cache() {
    static TFaceCache cache;
    return cache;
}

// Qt's fonts must go before the application object does.
void ClearCache() {
    TFaceCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.faces.clear();
    cache.cellEms.clear();
    // Lets a later application object register the routine again.
    cache.cleanupRegistered = false;
}

} // namespace

std::shared_ptr<const TFontFace> FontFaceOf(const TFont& font) {
    TFaceCache& cache = Cache();
    auto& faces = cache.faces;
    auto& cellEms = cache.cellEms;

    QString family = ResolveFontFamily(font.Name());
    bool bold = font.Style().Contains(fsBold);
    bool italic = font.Style().Contains(fsItalic);
    // Held while a face is built too; the mutex isn't recursive, so the TFontFace constructor must
    // not call back into FontFaceOf.
    std::lock_guard lock(cache.mutex);
    // Before the application object exists the flag stays false, and a later call registers the
    // cleanup.
    if (!cache.cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(ClearCache);
        cache.cleanupRegistered = true;
    }
    int em = 0;
    if (font.Height() < 0) {
        // A negative height is the em itself: -16 gives 16. Comparing before negating also keeps
        // the smallest int from overflowing.
        em = font.Height() < -kMaxEmPixels ? kMaxEmPixels : -font.Height();
    } else if (font.Height() > 0) {
        int cellHeight = std::min(font.Height(), kMaxEmPixels);
        auto cellKey = std::make_tuple(family, cellHeight, bold, italic);
        auto found = cellEms.find(cellKey);
        em = found != cellEms.end()
                 ? found->second
                 : (cellEms[cellKey] = EmOfCellHeight(family, cellHeight, bold, italic));
    } else {
        // Height 0 asks for the device's default size.
        em = 12;
    }
    // The key holds the em, not the height, so height -20 and a cell height that works out to an
    // em of 20 share one face.
    TFaceKey key{family, em, bold, italic};
    auto found = faces.find(key);
    if (found != faces.end()) {
        return found->second;
    }
    auto face = std::make_shared<const TFontFace>(family, em, bold, italic);
    faces.emplace(key, face);
    return face;
}
