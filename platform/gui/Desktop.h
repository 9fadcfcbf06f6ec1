// Handing a file to the desktop: the program the user chose for its type opens it.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

// Opens the file (a name held as text, Windows-1251) with the desktop's handler for its
// type; false when no handler could be started.
bool OpenDocument(const std::string& fileName);

// What OpenDocument hands the file's URL to: the desktop (QDesktopServices) unless
// replaced; tests replace it, an empty function puts the desktop back.
using TDocumentOpener = std::function<bool(const QUrl& url)>;
void SetDocumentOpener(TDocumentOpener opener);
