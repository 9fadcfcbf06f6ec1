// The source of every engine text and bitmap: a localisation handler first, then the
// program's own string table and resources.
#pragma once

#include <QImage>
#include <functional>
#include <string>

// The engine's hatch bitmap and loaded pictures are images.
using TqvBitmap = QImage;

// Asked first for every engine text; an answer left empty lets the string table answer.
using TqvLocalizeEvent = std::function<void(int stringId, std::string& resultString)>;

class TqvLocale {
public:
    TqvLocale() = default;
    TqvLocale(const TqvLocale&) = delete;
    TqvLocale& operator=(const TqvLocale&) = delete;

    // The text of a string id: the handler's answer when not empty, else the string
    // table's text, else ''.
    std::string LoadText(int id) const;
    // The bitmap the program carries under that name (Qt resource ":/report/<name>");
    // a null image when there is none.
    TqvBitmap LoadBmp(const std::string& name) const;

    TqvLocalizeEvent OnLocalize;
    // Set when the program runs inside a development environment, whose own string
    // loader would then be asked; this program never runs in one.
    const bool DesignEnvironment = false;
};

// The one locale, made on first use; the engine's end frees it (see EndReportEngine).
TqvLocale& EngineLocale();
void FreeEngineLocale();
