// Link tags: page links, and what the desktop may open.
#include "report/QV_Class_Links.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>

#include "platform/core/AnsiText.h"
#include "platform/gui/QtText.h"

namespace {

// The kinds the desktop runs rather than shows: scripts inherit the first.
constexpr const char* kProgramKinds[] = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak",
};

// Inheritance is tested rather than equality, so a type derived from a listed kind is caught
// without being listed.
bool IsProgramKind(const QMimeType& type) {
    for (const char* kind : kProgramKinds) {
        if (type.inherits(QLatin1String(kind))) {
            return true;
        }
    }
    return false;
}

bool DocumentOpens(const QString& path) {
    // A link to a link is judged by what it leads to.
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    // A missing file or a dangling link has an empty canonical path and ends here.
    if (!target.exists()) {
        return false;
    }
    // Folders are accepted before the permission test, since they normally carry execute bits and
    // would fail it.
    if (target.isDir()) {
        return true;
    }
    if (!target.isFile() ||
        (target.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)) != 0) {
        return false;
    }
    const QMimeDatabase types;
    const QString file = target.filePath();
    // The type is judged by name and by content, and either can refuse: a program renamed to
    // report.pdf is recognised by its content.
    return !IsProgramKind(types.mimeTypeForFile(file, QMimeDatabase::MatchExtension)) &&
           !IsProgramKind(types.mimeTypeForFile(file, QMimeDatabase::MatchContent));
}

bool MailOpens(const QUrl& url) {
    // A bare "mailto:" has neither recipient nor fields, so there is nothing to open.
    if (url.path().isEmpty() && !url.hasQuery()) {
        return false;
    }
    // One field outside the list, such as an attachment, refuses the whole link instead of being
    // dropped from it.
    for (const auto& [key, value] : QUrlQuery(url).queryItems()) {
        const QString field = key.toLower();
        if (field != "to" && field != "cc" && field != "bcc" && field != "subject" &&
            field != "body") {
            return false;
        }
    }
    return true;
}

} // namespace

// The '@' marks a page link. Mail links contain one too and are told apart by their prefix, in any
// letter case and after leading blanks.
bool IsPageLink(std::string_view tag) {
    return tag.find('@') != std::string_view::npos &&
           !AnsiLowerCase(TrimLeft(tag)).starts_with("mailto:");
}

// An empty QUrl is the refusal: blank or malformed tags, schemes not handled here and documents
// that fail DocumentOpens all end that way.
QUrl LinkTarget(std::string_view tag) {
    const QString text = ToQString(Trim(tag));
    if (text.isEmpty()) {
        return {};
    }
    // A plain path is taken literally, so a '%' in a file name is not read as an escape as it
    // would be in a URL.
    const QUrl url =
        text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
    if (!url.isValid()) {
        return {};
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        return url.host().isEmpty() ? QUrl() : url;
    }
    if (scheme == "mailto") {
        return MailOpens(url) ? url : QUrl();
    }
    // Only this machine's files: another host's would be fetched over the network.
    const QString host = url.host().toLower();
    if (scheme == "file" && (host.isEmpty() || host == "localhost") && DocumentOpens(url.path())) {
        // Rebuilt from the path that was checked, which drops a "localhost" host and any query or
        // fragment.
        return QUrl::fromLocalFile(url.path());
    }
    return {};
}
