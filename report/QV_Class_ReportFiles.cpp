// What the report writes and reads: exports through a filter, prepared-report files and
// the form property that holds its template.
#include <cerrno>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Export.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrProcessing = 55205;
// The first integer of the form property.
constexpr std::int32_t kReportFormVersion = 25;

// An export's file: written without a name (or under a name of its own) beside the chosen
// one and given that name by Commit, keeping the mode of the file it replaces; otherwise it
// goes, so an existing file of the name stays as it was.
class TExportFile {
public:
    explicit TExportFile(const std::string& fileName)
        : m_path(AnsiToFileName(fileName)), m_file(m_path) {
        const int fd = ::dup(m_file.Descriptor());
        if (fd < 0) {
            Failed(errno);
        }
        m_stream = std::make_unique<TFileStream>(fd, m_path);
    }

    TStream& Stream() { return *m_stream; }

    void Commit() {
        m_stream.reset();
        if (const int error = m_file.Replace(); error != 0) {
            Failed(error);
        }
    }

private:
    [[noreturn]] void Failed(int code) const {
        throw EFCreateError(FileErrorText("Cannot create file", m_path, code), code);
    }

    std::string m_path;
    TPendingFile m_file;
    std::unique_ptr<TFileStream> m_stream;
};

} // namespace

void TqvReport::ExportTo(TqvExportFilter& filter, const std::string& fileName) {
    TqvWorkGuard work;
    Engine.RunTime = true;
    TKeepValue<TqvExportFilter*> current(CurrentFilter, &filter);
    filter.FileName = fileName;
    TBorrowedPages borrowed(*this);
    bool proceed = true;
    if (filter.OnBeforeExport) {
        filter.OnBeforeExport(filter.FileName, proceed);
    }
    if (!proceed || filter.ShowModal() != 1) {
        return;
    }
    std::unique_ptr<TExportFile> file;
    if (!filter.WritesOwnFiles()) {
        file = std::make_unique<TExportFile>(filter.FileName);
    }
    TOnExit noStream([&filter] { filter.Stream = nullptr; });
    filter.Stream = file ? &file->Stream() : nullptr;
    Engine.CurReport = this;
    Engine.MasterReport = this;
    Engine.TotalPages = m_emfPages->Count();
    Terminated = false;
    filter.PagePapers.clear();
    for (int i = 0; i < m_emfPages->Count(); ++i) {
        const TqvPageInfo& page = m_emfPages->Pages(i);
        filter.PagePapers.push_back({page.Width, page.Height, page.Orientation});
    }
    filter.OnBeginDoc();
    // Whatever the filter wrote beside the document goes with a document that is not made.
    bool finished = false;
    TOnExit discard([&filter, &finished] {
        if (!finished) {
            filter.OnAbortDoc();
        }
    });
    bool completed = false;
    RunWork(kStrProcessing, [&] {
        completed = ExportPages(filter);
        SetWorkResult(completed ? mrOk : mrCancel);
    });
    if (!completed) {
        return;
    }
    if (file) {
        filter.Stream = nullptr;
        file->Commit();
    } else {
        filter.FinishExport(filter.FileName);
    }
    finished = true;
    if (filter.OnAfterExport) {
        filter.OnAfterExport(filter.FileName);
    }
}

bool TqvReport::ExportPages(TqvExportFilter& filter) {
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
    for (int i = 0; i < m_emfPages->Count(); ++i) {
        filter.OnBeginPage();
        m_emfPages->ExportData(i);
        InternalOnProgress(i + 1);
        if (Application != nullptr) {
            Application->ProcessMessages();
        }
        filter.OnEndPage();
        // Cancel stops between pages; the file is not completed then.
        if (Terminated) {
            return false;
        }
    }
    filter.OnEndDoc();
    return true;
}

void TqvReport::LoadPreparedReport(const std::string& fileName) {
    TFileStream file(AnsiToFileName(fileName), fmOpenRead);
    // Reading the file sets the report's printer and generator version; a file that
    // turns out damaged leaves them as they were.
    const std::string prnName = PrnName;
    const std::uint8_t generator = GeneratorVersion;
    auto pages = std::make_unique<TqvEMFPages>(*this);
    try {
        pages->LoadFromStream(file);
        for (int i = 0; i < pages->Count(); ++i) {
            pages->LoadPageObjects(i);
            pages->ReleasePageObjects(i);
        }
    } catch (...) {
        PrnName = prnName;
        GeneratorVersion = generator;
        SelectPrinter();
        throw;
    }
    m_emfPages = std::move(pages);
    CanRebuild = false;
}

void TqvReport::SavePreparedReport(const std::string& fileName) {
    TMemoryStream contents;
    m_emfPages->SaveToStream(contents);
    WriteFileAtomically(AnsiToFileName(fileName),
                        std::string_view(reinterpret_cast<const char*>(contents.Memory()),
                                         static_cast<std::size_t>(contents.Size())));
}

void TqvReport::WriteReportForm(TStream& stream) {
    WriteStreamInt(stream, kReportFormVersion);
    if (StoreInDFM) {
        TMemoryStream templateStream;
        SaveToStream(templateStream);
        WriteStreamInt(stream, static_cast<std::int32_t>(templateStream.Size()));
        templateStream.SaveToStream(stream);
    }
}

void TqvReport::ReadReportForm(TStream& stream) {
    ReadStreamInt(stream);
    if (!StoreInDFM) {
        return;
    }
    const std::int32_t size = ReadStreamInt(stream);
    if (size < 0 || size > stream.Size() - stream.Position()) {
        throw EReadError("The report's template of " + std::to_string(size) +
                         " bytes does not fit the form");
    }
    auto pending = std::make_unique<TMemoryStream>();
    if (size > 0) {
        pending->CopyFrom(stream, size);
    }
    m_pendingForm = std::move(pending);
}

void TqvReport::Loaded() {
    TComponent::Loaded();
    if (StoreInDFM && m_pendingForm) {
        std::unique_ptr<TMemoryStream> pending = std::move(m_pendingForm);
        pending->SetPosition(0);
        LoadFromStream(*pending);
    }
}
