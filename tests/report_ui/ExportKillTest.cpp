// Exports killed between two of their file steps by a real SIGKILL of a child process
// (export_child, whose file steps the preloaded file_steps announces and holds): at every
// moment the chosen name shows the earlier file whole or the new one whole, and the folder
// holds nothing else but what the writer's way allows at that moment, which the next export
// of the name clears; the temporary folder holds nothing. And exports on a file system whose
// close fails: the export reports it with the system's reason and the folder stays as it was.
// Every filter and the prepared-report file, with files that have no name and on a file
// system that has none.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "platform/core/SafeFile.h"
#include "report/QV_Class_EMFPages.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ExportTestSupport.h"
#include "tests/report_ui/XlsxReader.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kEarlier = "the earlier document";

// One file step of a child, as file_steps announced it: the call and the names it touches.
struct TStep {
    std::string Call;
    std::string Name;
    std::string Second;
};

std::vector<TStep> StepsOf(const TChildProcess& child) {
    std::vector<TStep> steps;
    for (const std::string& line : child.Lines()) {
        if (line.rfind("-- step ", 0) != 0) {
            continue;
        }
        std::vector<std::string> fields;
        for (std::size_t at = 0; at <= line.size();) {
            const std::size_t end = std::min(line.find('\t', at), line.size());
            fields.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        fields.resize(4);
        steps.push_back({fields[1], fields[2], fields[3]});
    }
    return steps;
}

bool Said(const TChildProcess& child, const std::string& text) {
    return std::find(child.Lines().begin(), child.Lines().end(), text) != child.Lines().end();
}

// The entry of `folder` that `path` names, or "" for a path below an entry or elsewhere.
std::string EntryOf(const std::string& folder, const std::string& path) {
    if (path.rfind(folder + "/", 0) != 0) {
        return {};
    }
    const std::string rest = path.substr(folder.size() + 1);
    return rest.find('/') == std::string::npos && rest != "<unnamed>" ? rest : std::string();
}

// The names in `folder` after `steps`, starting from `names`: what a step makes or takes
// away at the top of the folder.
std::set<std::string> NamesAfter(std::set<std::string> names, const std::string& folder,
                                 const std::vector<TStep>& steps) {
    for (const TStep& step : steps) {
        const std::string first = EntryOf(folder, step.Name);
        const std::string second = EntryOf(folder, step.Second);
        if (step.Call == "open" || step.Call == "link" || step.Call == "mkdir") {
            names.insert(first);
        } else if (step.Call == "rename") {
            names.erase(first);
            names.insert(second);
        } else if (step.Call == "unlink") {
            names.erase(first);
        }
    }
    names.erase("");
    return names;
}

// The folder's entries and the bytes of its files ("<folder>" for a folder).
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        contents[name] = entry.is_directory() ? "<folder>" : TempFolder::Read(entry.path());
    }
    return contents;
}

// The process whose temporary name (TempNameBeside's) `entry` is, or 0.
pid_t WriterOf(const std::string& entry) {
    const std::string base = TempNameBase(entry);
    return base.empty() ? 0 : TempNameOwner(entry, base, ".tmp");
}

std::set<std::string> NamesOf(const std::map<std::string, std::string>& contents) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : contents) {
        names.insert(name);
    }
    return names;
}

struct TExportCase {
    const char* filter;
    // The chosen name.
    const char* file;
    // The folder before the export: the file of the name (or the earlier pages) and the
    // user's own files.
    std::map<std::string, std::string> earlier;
    // A workbook's date differs from run to run: its sheets are compared.
    bool workbook = false;
    // The images beside an HTML document that a kill leaves while they take their names.
    bool images = false;
    // The pages of an image export ("<name>_<n>.jpg"), each written in turn.
    bool pages = false;
    // The export writes its work on another file system first (the workbook's writer).
    bool elsewhere = false;
};

const TExportCase kCases[] = {
    {"text", "report.txt", {{"report.txt", kEarlier}}},
    {"CSV", "report.csv", {{"report.csv", kEarlier}}},
    {"HTML", "report.htm", {{"report.htm", kEarlier}}, false, true},
    {"RTF", "report.rtf", {{"report.rtf", kEarlier}}},
    {"grid", "report.rtf", {{"report.rtf", kEarlier}}},
    {"xlsx", "report.xlsx", {{"report.xlsx", kEarlier}}, true},
    {"xlsx", "report.xlsx", {{"report.xlsx", kEarlier}}, true, false, false, true},
    {"JPEG",
     "report.jpg",
     {{"report.jpg", "the user's own picture"},
      {"report_1.jpg", "earlier page 1"},
      {"report_2.jpg", "earlier page 2"},
      {"report_3.jpg", "earlier page 3"},
      {"report_4.jpg", "earlier page 4"},
      {"report_5.jpg", "earlier page 5"}},
     false,
     false,
     true},
    {"qvp", "report.qvp", {{"report.qvp", kEarlier}}},
};

void PrintTo(const TExportCase& exportCase, std::ostream* out) {
    *out << exportCase.filter;
}

class ExportKill : public BuildFixture,
                   public testing::WithParamInterface<std::tuple<TExportCase, bool>> {
protected:
    ExportKill() : m_case(std::get<0>(GetParam())), m_unnamed(std::get<1>(GetParam())) {
        // Three pages, each with a picture in its header.
        AddSource("DataSource", AddNumbers("Data", 130));
        AddBand(btPageHeader, "PH", 0, 40);
        AddMemo("Head", 30, 0, 300, 20, "head [PAGE#]");
        std::unique_ptr<TqvPictureView> picture =
            MakePicture({0, 0, 20, 20}, PatternBitmap(20, 20));
        picture->Name = "Picture";
        Page().Objects.push_back(std::move(picture));
        AddBand(btMasterData, "MD", 50, 20, "DataSource");
        AddMemo("N", 0, 50, 100, 20, "[Data.\"N\"]");
        AddMemo("Text", 120, 50, 300, 20, "[Data.\"TEXT\"]");
        EXPECT_TRUE(Build());
        EXPECT_EQ(report->EMFPages().Count(), 3);
        m_prepared = m_source.File("prepared.qvp");
        report->SavePreparedReport(m_prepared);
        if (m_case.elsewhere && fs::is_directory("/dev/shm")) {
            const TemporaryFolderSetTo shared("/dev/shm");
            m_temporary = std::make_unique<TempFolder>();
        } else {
            m_temporary = std::make_unique<TempFolder>();
        }
    }

    // A folder as it was before the export.
    std::string Earlier(const TempFolder& folder) const {
        for (const auto& [name, bytes] : m_case.earlier) {
            TempFolder::Write(folder.File(name), bytes);
        }
        return fs::canonical(folder.Path()).string();
    }

    // The export into `folder`, held at the step `hold` (none for -1), with `more` of the
    // shim's settings.
    std::unique_ptr<TChildProcess> Start(const std::string& folder, long hold,
                                         const std::vector<std::string>& more = {}) const {
        std::vector<std::string> environment = {std::string("LD_PRELOAD=") + FILE_STEPS,
                                                "TRAFFIC_STEPS_FOLDER=" + folder,
                                                "TRAFFIC_STEPS_HOLD=" + std::to_string(hold),
                                                "ASAN_OPTIONS=verify_asan_link_order=0",
                                                "TMPDIR=" + m_temporary->Path(),
                                                "XDG_RUNTIME_DIR=" + m_runtime.Path()};
        environment.insert(environment.end(), more.begin(), more.end());
        if (!m_unnamed) {
            environment.push_back("TRAFFIC_NO_TMPFILE=1");
        }
        return std::make_unique<TChildProcess>(std::vector<std::string>{EXPORT_CHILD, m_prepared,
                                                                        m_case.filter,
                                                                        folder + "/" + m_case.file},
                                               environment);
    }

    // Whether `name` holds the bytes the whole export wrote under it.
    bool New(const std::string& folder, const std::string& name,
             const std::map<std::string, std::string>& written) const {
        const auto found = written.find(name);
        if (found == written.end()) {
            return false;
        }
        if (!m_case.workbook) {
            return TempFolder::Read(folder + "/" + name) == found->second;
        }
        try {
            const std::string sheet = "xl/worksheets/sheet1.xml";
            return XlsxBook(folder + "/" + name).Entry(sheet) == m_whole->Entry(sheet);
        } catch (const std::runtime_error&) {
            return false;
        }
    }

    // Whether the folder holds what the whole export left and nothing else.
    bool Whole(const std::string& folder, const std::map<std::string, std::string>& contents,
               const std::map<std::string, std::string>& written) const {
        if (NamesOf(contents) != NamesOf(written)) {
            return false;
        }
        for (const auto& [name, bytes] : contents) {
            if (!New(folder, name, written)) {
                return false;
            }
        }
        return true;
    }

    const TExportCase& m_case;
    const bool m_unnamed;
    TempFolder m_source;
    // The export's temporary folder, and Qt's folder for the session, which it would make in
    // the temporary folder.
    std::unique_ptr<TempFolder> m_temporary;
    TempFolder m_runtime;
    std::string m_prepared;
    std::unique_ptr<XlsxBook> m_whole;
};

dev_t DeviceOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// The moments to kill at: before every step but a write, and before the first and the last
// of the writes in a row to one file.
std::vector<long> Moments(const std::vector<TStep>& steps) {
    std::vector<long> moments;
    const auto writeTo = [&](std::size_t at, const std::string& name) {
        return at < steps.size() && steps[at].Call == "write" && steps[at].Name == name;
    };
    for (std::size_t at = 0; at < steps.size(); ++at) {
        const bool write = steps[at].Call == "write";
        if (!write || (at == 0 || !writeTo(at - 1, steps[at].Name)) ||
            !writeTo(at + 1, steps[at].Name)) {
            moments.push_back(static_cast<long>(at));
        }
    }
    return moments;
}

TEST_P(ExportKill, AtEveryStepTheEarlierFileOrTheNewOneStandsAndNothingElseIsLeftForLong) {
    if (m_case.elsewhere && DeviceOf(m_temporary->Path()) == DeviceOf(m_source.Path())) {
        GTEST_SKIP() << "no second file system for the temporary folder";
    }
    // The whole export shows its steps and the files it makes.
    TempFolder wholeFolder;
    const std::string whole = Earlier(wholeFolder);
    std::vector<TStep> steps;
    {
        const std::unique_ptr<TChildProcess> child = Start(whole, -1);
        ASSERT_EQ(child->Wait(), 0) << "the export to the end";
        steps = StepsOf(*child);
    }
    const std::map<std::string, std::string> written = Contents(whole);
    if (m_case.workbook) {
        m_whole = std::make_unique<XlsxBook>(whole + "/" + m_case.file);
    }
    std::set<std::string> earlierNames;
    for (const auto& [name, bytes] : m_case.earlier) {
        earlierNames.insert(name);
        EXPECT_EQ(written.count(name), 1U) << name << " was removed by the export";
    }
    ASSERT_FALSE(steps.empty());

    int leftSomething = 0;
    for (const long moment : Moments(steps)) {
        SCOPED_TRACE("killed before step " + std::to_string(moment) + " (" + steps[moment].Call +
                     " " + steps[moment].Name + ")");
        TempFolder killedFolder;
        const std::string folder = Earlier(killedFolder);
        const std::unique_ptr<TChildProcess> child = Start(folder, moment);
        ASSERT_TRUE(child->WaitUntilHeld());
        child->Kill();
        EXPECT_EQ(child->Wait(), 128 + SIGKILL);
        std::vector<TStep> done = StepsOf(*child);
        ASSERT_EQ(done.size(), static_cast<std::size_t>(moment) + 1);
        const TStep held = done.back();
        done.pop_back();
        const bool finishing = Said(*child, "-- finishing --");

        // The folder is what the steps done made of it.
        const std::map<std::string, std::string> left = Contents(folder);
        EXPECT_EQ(NamesOf(left), NamesAfter(earlierNames, folder, done));

        // Each of the user's files is the earlier one or the new one; the pages written are
        // the first ones.
        std::set<std::string> generations;
        std::set<int> newPages;
        for (const auto& [name, bytes] : left) {
            if (WriterOf(name) == child->Pid()) {
                continue;
            }
            const auto before = m_case.earlier.find(name);
            const bool earlier = before != m_case.earlier.end() && before->second == bytes;
            const bool made = New(folder, name, written);
            EXPECT_TRUE(earlier || made) << name << " is neither the earlier file nor the new one";
            if (earlier != made && name != m_case.file) {
                generations.insert(earlier ? "earlier" : "new");
            }
            if (m_case.pages && made && !earlier) {
                newPages.insert(std::stoi(name.substr(name.rfind('_') + 1)));
            }
        }
        if (m_case.pages && !newPages.empty()) {
            EXPECT_EQ(*newPages.rbegin(), static_cast<int>(newPages.size()))
                << "the pages written are not the first " << newPages.size();
        }
        const bool earlierDocument = m_case.earlier.count(m_case.file) != 0 &&
                                     left.count(m_case.file) != 0 &&
                                     left.at(m_case.file) == m_case.earlier.at(m_case.file);
        if (m_case.images && earlierDocument && generations.count("new") != 0) {
            EXPECT_TRUE(finishing) << "images of an unfinished document";
        }

        // Files without a name leave none behind; only the step that renames a file over its
        // name finds it under a name of its own. Without them the writer's file has its name.
        for (const auto& [name, bytes] : left) {
            if (!m_unnamed || WriterOf(name) != child->Pid()) {
                continue;
            }
            EXPECT_TRUE(held.Call == "rename" && EntryOf(folder, held.Name) == name)
                << name << " left while " << held.Call << " " << held.Name;
        }
        EXPECT_EQ(m_temporary->Listing(), "") << "left in the temporary folder";

        // The next export of the name clears what the killed one left.
        const std::map<std::string, std::string> earlierFolder(m_case.earlier.begin(),
                                                               m_case.earlier.end());
        if (left == earlierFolder || Whole(folder, left, written)) {
            continue;
        }
        ++leftSomething;
        {
            const std::unique_ptr<TChildProcess> next = Start(folder, -1);
            ASSERT_EQ(next->Wait(), 0) << "the next export";
        }
        const std::map<std::string, std::string> cleared = Contents(folder);
        for (const auto& [name, bytes] : cleared) {
            EXPECT_EQ(WriterOf(name), 0) << name;
        }
        if (m_case.images) {
            // Images named before the kill stay: nothing tells them from the user's.
            EXPECT_TRUE(cleared.count(m_case.file) != 0 &&
                        cleared.at(m_case.file).ends_with("</HTML>\r\n"));
        } else {
            EXPECT_TRUE(Whole(folder, cleared, written));
        }
    }
    std::printf("%zu steps, %zu kills, %d left a part of the export\n", steps.size(),
                Moments(steps).size(), leftSomething);
}

// A file system that reports at close that it could not write a file's data (a network file
// system) fails the export before any file takes its name.
using ExportCloseFails = ExportKill;

TEST_P(ExportCloseFails, TheExportFailsWithTheSystemsReasonAndTheFolderStaysAsItWas) {
    TempFolder target;
    const std::string folder = Earlier(target);
    const std::unique_ptr<TChildProcess> child = Start(folder, -1, {"TRAFFIC_FAIL_CLOSE=1"});
    EXPECT_EQ(child->Wait(), 3) << "the export failed";
    const auto failed =
        std::find_if(child->Lines().begin(), child->Lines().end(),
                     [](const std::string& line) { return line.starts_with("-- failed: "); });
    ASSERT_NE(failed, child->Lines().end());
    EXPECT_TRUE(failed->ends_with(std::string(". ") + std::strerror(EIO))) << *failed;
    const std::map<std::string, std::string> earlier(m_case.earlier.begin(), m_case.earlier.end());
    EXPECT_EQ(Contents(folder), earlier);
    EXPECT_EQ(m_temporary->Listing(), "");
}

std::string CaseName(const testing::TestParamInfo<std::tuple<TExportCase, bool>>& info) {
    const TExportCase& exportCase = std::get<0>(info.param);
    return std::string(exportCase.filter) + (exportCase.elsewhere ? "FromAnotherFileSystem" : "") +
           (std::get<1>(info.param) ? "" : "WithoutUnnamedFiles");
}

INSTANTIATE_TEST_SUITE_P(Filters, ExportKill,
                         testing::Combine(testing::ValuesIn(kCases), testing::Bool()), CaseName);
INSTANTIATE_TEST_SUITE_P(Filters, ExportCloseFails,
                         testing::Combine(testing::ValuesIn(kCases), testing::Bool()), CaseName);

} // namespace
