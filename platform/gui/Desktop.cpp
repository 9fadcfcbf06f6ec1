/*
 * Turns a file name held as text into a local-file URL and gives it to the replaceable opener, or
 * to QDesktopServices while that is empty.
 */
#include "platform/gui/Desktop.h"

#include <QDesktopServices>
#include <utility>

#include "platform/core/FileNameText.h"

namespace {

TDocumentOpener& Opener() {
    static TDocumentOpener opener;
    return opener;
}

} // namespace

bool OpenDocument(const std::string& fileName) {
    QUrl url = QUrl::fromLocalFile(QString::fromUtf8(AnsiToFileName(fileName)));
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

void SetDocumentOpener(TDocumentOpener opener) {
    Opener() = std::move(opener);
}
