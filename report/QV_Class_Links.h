// Which link tags of a prepared page's "URL" objects lead to a page of the report and which
// open on the desktop: web pages, mail to an address, and documents, but nothing that would
// run a program.
#pragma once

#include <QUrl>
#include <string_view>

// A tag holding '@' leads to the report's page named after it, unless it is a "mailto:"
// address (in any case, blanks before it ignored).
bool IsPageLink(std::string_view tag);

// The address a tag without '@' opens, or an invalid URL when it opens nothing:
// - http and https addresses with a host;
// - mailto addresses with no fields beyond to, cc, bcc, subject and body (a mail program
//   would attach the files others name);
// - a file (a "file:" URL of this machine or an absolute path) that exists and is a folder,
//   or a regular file that nobody may execute and whose content and name are no program,
//   script, desktop entry or installer package.
// Anything else (relative paths, other schemes) opens nothing.
QUrl LinkTarget(std::string_view tag);
