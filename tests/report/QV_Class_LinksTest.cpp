// Link tags of "URL" objects: which lead to a page of the report, and which open on the
// desktop (web pages, mail, documents) while programs, scripts, desktop entries and
// installers of any name do not.
#include <filesystem>
#include <gtest/gtest.h>

#include "report/QV_Class_Links.h"
#include "tests/platform/core/TempFolder.h"

// Checks the two questions asked of a link tag: IsPageLink tells whether it leads to a page of the
// report, and LinkTarget turns a tag for the desktop into a URL. The first test needs strings
// alone. The second fills a folder with sample files before its table runs, since the answer for a
// path depends on what lies on disk. A refused tag comes back as an invalid QUrl, so validity is
// what the table compares.
TEST(Links, PageLinksHoldAnAtSignButMailAddressesAreNone) {
    struct Case {
        const char* tag;
        bool pageLink;
    } cases[] = {
        {"@3", true},
        {"go @3", true},
        {"https://user@example.org", true},
        {"mailto:someone@example.org", false},
        {"  MailTo:someone@example.org", false},
        {"https://example.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(IsPageLink(c.tag), c.pageLink);
    }
}

TEST(Links, WebPagesMailAndDocumentsOpenButNothingThatRunsAProgram) {
    TempFolder folder;
    const std::string dir = folder.Path();
    namespace fs = std::filesystem;
    TempFolder::Write(folder.File("notes.txt"), "plain notes\n");
    TempFolder::Write(folder.File("report.pdf"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // The literal is split because the E of ELF is a hex digit and would be read as part of the
    // \x7F escape. Seven bytes and 57 zeros give a file of 64 bytes.
    TempFolder::Write(folder.File("tool"), std::string("\x7F"
                                                       "ELF\x02\x01\x01",
                                                       7) +
                                               std::string(57, '\0'));
    fs::permissions(folder.File("tool"), fs::perms::owner_exec, fs::perm_options::add);
    TempFolder::Write(folder.File("setup.sh"), "#!/bin/sh\necho installed\n");
    // Named like a text document but starting with a script's #! line, and given no execute bit
    // here, so the content has to decide.
    TempFolder::Write(folder.File("readme.txt"), "#!/bin/sh\necho run\n");
    TempFolder::Write(folder.File("notes-copy"), "plain notes\n");
    // The text equals that of notes.txt; what is added is an execute bit for others, not for the
    // owner, and the file is still expected to be refused.
    fs::permissions(folder.File("notes-copy"), fs::perms::others_exec, fs::perm_options::add);
    TempFolder::Write(folder.File("launcher.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Launcher\nExec=xterm\n");
    TempFolder::Write(folder.File("program.exe"), "MZ\x90" + std::string(61, '\0'));
    TempFolder::Write(folder.File("app.jar"), "PK\x03\x04" + std::string(60, '\0'));
    // A symbolic link is judged by what it points at: to-notes opens and to-tool does not, though
    // neither name has an extension.
    fs::create_symlink(folder.File("notes.txt"), folder.File("to-notes"));
    fs::create_symlink(folder.File("tool"), folder.File("to-tool"));
    fs::create_directory(folder.File("papers"));

    struct Case {
        std::string tag;
        bool opens;
    } cases[] = {
        {"http://example.org/a", true},
        {"HTTPS://Example.org/b?c=1", true},
        {"  https://example.org/trimmed  ", true},
        {"http:///no-host", false},
        {"mailto:someone@example.org", true},
        {"mailto:someone@example.org?subject=Hi&body=Figures&cc=other@example.org", true},
        {"mailto:someone@example.org?attach=/etc/passwd", false},
        {"mailto:", false},
        {dir + "/notes.txt", true},
        {dir + "/report.pdf", true},
        {dir + "/papers", true},
        {dir + "/to-notes", true},
        {"file://" + dir + "/notes.txt", true},
        {"file://localhost" + dir + "/notes.txt", true},
        {"file://elsewhere" + dir + "/notes.txt", false},
        {dir + "/tool", false},
        {dir + "/to-tool", false},
        {dir + "/notes-copy", false},
        {dir + "/setup.sh", false},
        {dir + "/readme.txt", false},
        {dir + "/launcher.desktop", false},
        {dir + "/program.exe", false},
        {dir + "/app.jar", false},
        {dir + "/missing.txt", false},
        {"notes.txt", false},
        {"ftp://example.org/file", false},
        {"smb://server/share", false},
        {"ssh://example.org", false},
        {"javascript:alert(1)", false},
        {"apt:editor", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const QUrl target = LinkTarget(c.tag);
        EXPECT_EQ(target.isValid(), c.opens) << target.toString().toStdString();
    }
    // A valid URL could still be the wrong one, so for a plain path the whole value is compared.
    EXPECT_EQ(LinkTarget(dir + "/notes.txt"),
              QUrl::fromLocalFile(QString::fromStdString(dir + "/notes.txt")))
        << "a path opens as the file's URL";
}
