// The template stream: version byte, the pages block (page records, framed objects, the
// dictionary) and the report information with its password.
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrVirtualPrinter = 55007;
constexpr int kStrError = 55206;
constexpr int kStrUntitled = 55209;
constexpr int kStrUnsupportedFormat = 55345;

// SaveToStream writes this as the first byte, and LoadFromStream refuses a stream whose first byte
// is higher. Raising it also changes the version under which the kept dictionary is read back in
// restore.
constexpr std::uint8_t kCurrentVersion = 25;
constexpr std::uint8_t kFirstVersionByte = 21;
// Record bytes and object type codes share one byte position in the pages block.
// TqvPages::LoadFromStream therefore tests these four values first and takes what is left, up to
// kObjectAddIn, as an object type.
constexpr std::uint8_t kPageRecord = 255;
constexpr std::uint8_t kDictionaryRecord = 254;
constexpr std::uint8_t kExtensionRecord = 253;
constexpr std::uint8_t kPagesEnd = 252;
// Stands in the stream for the localized name of the virtual printer, so a template saved under
// one language still finds that printer when it is loaded under another.
constexpr char kVirtualPrinterMark[] = "\x01";

void WriteByte(TStream& stream, std::uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

// Takes two bytes, with true stored as -1 (all bits set). Readers test the word for being nonzero,
// so 1 counts as true as well.
void WriteBoolean(TStream& stream, bool value) {
    WriteStreamWord(stream, static_cast<std::int16_t>(value ? -1 : 0));
}

// The trailer's texts: a length and the characters, without a terminator.
void WriteText(TStream& stream, const std::string& text) {
    // The length is stored in 16 bits, so 65535 bytes is the longest text. A text of 65536 bytes
    // would be written with length 0, and the reader would take its characters for the next
    // fields.
    if (text.size() > 0xFFFF) {
        throw EWriteError("Text of " + std::to_string(text.size()) +
                          " bytes is too long for the report information");
    }
    WriteStreamWord(stream, static_cast<std::int16_t>(text.size()));
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

std::string ReadText(TStream& stream) {
    // The word arrives signed and the cast brings back long lengths: 40000 is stored as -25536 and
    // becomes 40000 again here.
    auto length = static_cast<std::uint16_t>(ReadStreamWord(stream));
    std::string text(length, '\0');
    stream.ReadBuffer(text.data(), length);
    return text;
}

void WriteDouble(TStream& stream, double value) {
    stream.WriteBuffer(&value, sizeof value);
}

double ReadDouble(TStream& stream) {
    double value = 0;
    stream.ReadBuffer(&value, sizeof value);
    return value;
}

// Positions read from a stream must lie ahead of the reader and inside the stream.
std::int64_t CheckedEnd(TStream& stream, std::int32_t end) {
    // An end equal to the current position (nothing left in the record) or to the stream size is
    // accepted. Refusing smaller values keeps a reader from jumping back and reading the same
    // records again.
    if (end < stream.Position() || end > stream.Size()) {
        throw ETemplateDamaged("An object's end offset " + std::to_string(end) +
                               " lies outside the template");
    }
    return end;
}

void ShowError(const std::string& text) {
    EngineMessageBox(text, LoadLocalizedStr(kStrError), MB_OK | MB_ICONERROR);
}

} // namespace

// Writes each byte as two upper-case hex digits, high half first, so "Az" becomes "417A". An empty
// password gives an empty text.
std::string EncodeReportPassword(std::string_view password) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : password) {
        // Without the unsigned cast a character above 127 could be negative, and the shift would
        // index before the start of kDigits.
        auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string DecodeReportPassword(std::string_view hex) {
    auto nibble = [](char c) {
        // Lower-case digits are raised first. Then '7' (55) gives 55 - 48 = 7 and 'B' (66) gives
        // 66 - 55 = 11.
        auto upper = static_cast<unsigned char>(AnsiUpperCase(std::string(1, c))[0]);
        return upper <= '9' ? upper - '0' : upper - 55;
    };
    std::string password;
    // Digits are taken in pairs, and a last digit without a partner is dropped: "414" decodes to
    // "A".
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        password += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    }
    return password;
}

// The fields carry no tags or lengths, so their order and sizes are the format. A change here
// needs the same change in LoadFromStream, guarded there by the version or the marker.
void TqvPage::SaveToStream(TStream& stream) {
    // Records without this marker begin with the paper size itself. The loader uses the -1 to tell
    // the two forms apart and to know that a script follows at the end.
    WriteStreamInt(stream, -1);
    WriteStreamInt(stream, PaperSize);
    // The limits are those that LoadFromStream passes to ReadStreamIntWithin. Clamping here means
    // that an odd size set at run time is written in a form the loader accepts.
    WriteStreamInt(stream, std::clamp(PaperWidth, 0, kMaxStreamPaper));
    WriteStreamInt(stream, std::clamp(PaperHeight, 0, kMaxStreamPaper));
    WriteStreamInt(stream, StreamCoordinate(Margins.Left));
    WriteStreamInt(stream, StreamCoordinate(Margins.Top));
    WriteStreamInt(stream, StreamCoordinate(Margins.Right));
    WriteStreamInt(stream, StreamCoordinate(Margins.Bottom));
    WriteByte(stream, Orientation);
    WriteStreamInt(stream, Bin);
    WriteBoolean(stream, PrintToPrevPage);
    WriteBoolean(stream, UseMargins);
    WriteStreamInt(stream, std::clamp(ColCount, 0, kMaxStreamColumns));
    WriteStreamInt(stream, StreamCoordinate(ColGap));
    WriteByte(stream, PageType);
    WriteStreamString(stream, Name);
    WriteByte(stream, BorderStyle);
    WriteStreamString(stream, Caption);
    WriteStreamInt(stream, Color);
    WriteStreamInt(stream, StreamCoordinate(Left));
    WriteStreamInt(stream, StreamCoordinate(Top));
    WriteStreamInt(stream, StreamCoordinate(Width));
    WriteStreamInt(stream, StreamCoordinate(Height));
    WriteByte(stream, Position);
    WriteStreamStrings(stream, Script);
}

void TqvPage::LoadFromStream(TStream& stream) {
    int version = Engine.StreamVersion;
    std::int32_t marker = ReadStreamInt(stream);
    bool current = marker == -1;
    int size = current ? ReadStreamInt(stream) : marker;
    int width = ReadStreamIntWithin(stream, 0, kMaxStreamPaper, "paper width");
    int height = ReadStreamIntWithin(stream, 0, kMaxStreamPaper, "paper height");
    Margins.Left = ReadStreamCoordinate(stream, "left margin");
    Margins.Top = ReadStreamCoordinate(stream, "top margin");
    Margins.Right = ReadStreamCoordinate(stream, "right margin");
    Margins.Bottom = ReadStreamCoordinate(stream, "bottom margin");
    std::uint8_t orientation = ReadStreamByte(stream);
    // Streams before version 23 hold six more bytes at this place. They are passed over so that
    // the following fields line up.
    if (version < 23) {
        stream.Seek(6, soCurrent);
    }
    int bin = version > 23 ? ReadStreamInt(stream) : kDefaultBin;
    PrintToPrevPage = ReadStreamWord(stream) != 0;
    UseMargins = ReadStreamWord(stream) != 0;
    ColCount = ReadStreamIntWithin(stream, 0, kMaxStreamColumns, "page column count");
    ColGap = ReadStreamCoordinate(stream, "page column gap");
    PageType = ptReport;
    // Older records hold neither type nor name. The page is then a report page, and
    // TqvPages::LoadFromStream gives it a name after this call.
    if (version >= 24) {
        PageType = ReadStreamByte(stream) == ptDialog ? ptDialog : ptReport;
        ReadString(stream, Name);
    }
    std::uint8_t border = ReadStreamByte(stream);
    // The stored values 0 and 1 are turned into 3 and 2, and others are kept. Since 3 and 2 pass
    // unchanged, a page that is saved and loaded again keeps its style.
    BorderStyle = border == 0 ? 3 : border == 1 ? 2 : border;
    ReadString(stream, Caption);
    Color = ReadStreamInt(stream);
    Left = ReadStreamCoordinate(stream, "dialog's left");
    Top = ReadStreamCoordinate(stream, "dialog's top");
    Width = ReadStreamCoordinate(stream, "dialog's width");
    Height = ReadStreamCoordinate(stream, "dialog's height");
    Position = ReadStreamByte(stream) != 0 ? 4 : 0;
    if (current) {
        ReadStrings(stream, Script);
    }
    // The paper values are collected in locals and applied together at the end, because the
    // orientation and the bin come later in the record than the size.
    ChangePaper(size, width, height, orientation, bin);
}

void TqvPages::SaveToStream(TStream& stream) {
    WriteBoolean(stream, m_report.PrintToDefault);
    WriteStreamWord(stream, m_report.DoublePass);
    TqvPrinter& printer = EnginePrinter();
    std::string printerName = printer.Printers[printer.PrinterIndex];
    WriteStreamString(stream, printerName == LoadLocalizedStr(kStrVirtualPrinter)
                                  ? std::string(kVirtualPrinterMark)
                                  : printerName);
    // Page records go out before the first object. An object names its page by index, and
    // ReadObject accepts an index only when that page has already been read.
    for (const std::unique_ptr<TqvPage>& page : m_pages) {
        WriteByte(stream, kPageRecord);
        page->SaveToStream(stream);
    }
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        for (const std::unique_ptr<TqvView>& view : m_pages[i]->Objects) {
            WriteByte(stream, view->ObjectType);
            if (view->ObjectType == kObjectAddIn) {
                WriteStreamString(stream, view->ClassName());
            }
            WriteByte(stream, static_cast<std::uint8_t>(i));
            // The end of the body is not known yet, so a zero holds the place and is overwritten
            // afterwards. With the field at 120 and the body ending at 300, the writer goes back
            // to 120, stores 300 and returns to 300. The value is a position in the stream, not a
            // length, so the stream must allow seeking.
            std::int64_t endField = stream.Position();
            WriteStreamInt(stream, 0);
            // Makes the view write its template form, with format, unexpanded memo and script,
            // even if it is now part of a prepared page. The flag is put back before the next
            // view.
            TKeepValue<bool> asTemplate(view->InPrepared, false);
            view->SaveToStream(stream);
            std::int64_t end = stream.Position();
            stream.SetPosition(endField);
            WriteStreamInt(stream, static_cast<std::int32_t>(end));
            stream.SetPosition(end);
        }
    }
    WriteByte(stream, kDictionaryRecord);
    m_report.Dictionary().SaveToStream(stream);
}

// The report is cleared before the first field is read. TqvReport::LoadFromStream has by then set
// aside the pages, the dictionary and the information it may have to put back.
void TqvPages::LoadFromStream(TStream& stream) {
    m_report.Clear();
    m_report.PrintToDefault = ReadStreamWord(stream) != 0;
    m_report.DoublePass = ReadStreamWord(stream);
    std::string printerName;
    ReadString(stream, printerName);
    m_report.PrnName =
        printerName == kVirtualPrinterMark ? LoadLocalizedStr(kStrVirtualPrinter) : printerName;
    m_report.SelectPrinter();
    std::int64_t size = stream.Size();
    // The loop also ends at the end of the stream, so a pages block without an end byte or a
    // trailer is accepted.
    while (stream.Position() < size) {
        std::uint8_t record = ReadStreamByte(stream);
        if (record == kPagesEnd) {
            break;
        }
        // One byte follows this record. It is read and dropped, and the pages block ends here,
        // with the stream left at whatever comes next.
        if (record == kExtensionRecord) {
            ReadStreamByte(stream);
            break;
        }
        if (record == kPageRecord) {
            TqvPage& page = Add();
            page.LoadFromStream(stream);
            // Pages of these versions arrive without a name and get the first free one, compared
            // without regard to case: beside Page1 and Page2 the new page becomes Page3.
            if (Engine.StreamVersion < 24) {
                for (int n = 1; n <= 10000; ++n) {
                    std::string name = "Page" + std::to_string(n);
                    if (std::none_of(m_pages.begin(), m_pages.end(),
                                     [&](const auto& p) { return AnsiSameText(p->Name, name); })) {
                        page.Name = name;
                        break;
                    }
                }
            }
        } else if (record == kDictionaryRecord) {
            m_report.Dictionary().LoadFromStream(stream);
        } else if (record <= kObjectAddIn) {
            ReadObject(stream, record);
        } else {
            throw ETemplateDamaged("Record byte " + std::to_string(record) +
                                   " does not belong in a template");
        }
    }
    // Called after the last record, so a view may look up other pages and objects whatever their
    // order in the stream.
    for (const std::unique_ptr<TqvPage>& page : m_pages) {
        for (const std::unique_ptr<TqvView>& view : page->Objects) {
            view->AfterTemplateLoad();
        }
    }
    // Thrown after the loop so that the pages already read stay in place. The caller catches this
    // type apart from other errors, shows the text and goes on to the trailer.
    if (Engine.ErrorFlag) {
        throw EClassNotFound(Engine.ErrorText);
    }
}

// Reads one object record after its type byte: class name for an add-in, page index, end offset
// from version 24 on, then the view's own fields. endRead tells the error path whether the offset
// has already been consumed.
void TqvPages::ReadObject(TStream& stream, std::uint8_t typeCode) {
    bool recent = Engine.StreamVersion >= 24;
    bool endRead = false;
    std::int64_t end = 0;
    try {
        std::string className;
        bool framedMemo = false;
        if (typeCode == kObjectAddIn) {
            ReadString(stream, className);
            // This class is loaded as a plain memo. Its record holds eight bytes more than a
            // memo's, which are skipped after the view has read its part.
            if (AnsiUpperCase(className) == "TQVFRAMEDMEMOVIEW") {
                typeCode = kObjectMemo;
                framedMemo = true;
            }
        }
        std::uint8_t pageIndex = ReadStreamByte(stream);
        if (pageIndex >= m_pages.size()) {
            throw ETemplateDamaged("An object names page " + std::to_string(pageIndex) +
                                   ", which the template does not hold");
        }
        if (typeCode > kObjectLine && typeCode != kObjectAddIn) {
            throw ETemplateDamaged("Object type " + std::to_string(typeCode) +
                                   " does not belong in a template");
        }
        TqvPage& page = *m_pages[pageIndex];
        Engine.CurPage = &page;
        // The object joins its page before its fields are read, so a record that fails halfway
        // leaves the object there with the values read so far.
        page.Objects.push_back(CreateObject(typeCode, className));
        TqvView& view = *page.Objects.back();
        if (recent) {
            end = CheckedEnd(stream, ReadStreamInt(stream));
            endRead = true;
        }
        {
            // The name read so far is set also when the rest of the record is unreadable.
            TOnExit named([&view] { view.SetPropertyValue("Name", Variant(view.Name)); });
            view.LoadFromStream(stream);
        }
        if (framedMemo) {
            stream.Seek(8, soCurrent);
        }
        if (endRead) {
            // The position is set even after a successful read, so a view that reads less than its
            // record holds does not shift the records that follow.
            stream.SetPosition(end);
        }
    } catch (const ETemplateDamaged&) {
        // Damage to the structure itself refuses the whole template. Other errors cost no more
        // than the rest of this object's record.
        throw;
    } catch (const std::exception&) {
        // A record that cannot be read is skipped by its end offset; older streams have
        // none and go on where the reading stopped.
        if (recent) {
            // When CreateObject throws, the offset field is still the next thing in the stream, so
            // it is read now to find the following record.
            if (!endRead) {
                end = CheckedEnd(stream, ReadStreamInt(stream));
            }
            stream.SetPosition(end);
        }
    }
}

void TqvReport::SaveToStream(TStream& stream) {
    Engine.CurReport = this;
    Engine.StreamVersion = kCurrentVersion;
    WriteByte(stream, kCurrentVersion);
    m_pages.SaveToStream(stream);
    WriteByte(stream, kPagesEnd);
    WriteTrailer(stream);
}

// ReadTrailer takes the fields in this same order: seven texts, the encoded password, two bytes
// and two dates.
void TqvReport::WriteTrailer(TStream& stream) {
    for (const std::string* text :
         {&ReportComment, &ReportName, &ReportAutor, &ReportVersionMajor, &ReportVersionMinor,
          &ReportVersionRelease, &ReportVersionBuild}) {
        WriteText(stream, *text);
    }
    WriteText(stream, EncodeReportPassword(ReportPassword));
    // Saving changes the report as well as the stream: the generator version and the time of the
    // last change are renewed before they are written.
    GeneratorVersion = kGeneratorVersion;
    WriteByte(stream, GeneratorVersion);
    WriteByte(stream, ReportProtected);
    WriteDouble(stream, ReportCreateDate);
    ReportLastChange = Now();
    WriteDouble(stream, ReportLastChange);
}

void TqvReport::ReadTrailer(TStream& stream) {
    for (std::string* text : {&ReportComment, &ReportName, &ReportAutor, &ReportVersionMajor,
                              &ReportVersionMinor, &ReportVersionRelease, &ReportVersionBuild}) {
        *text = ReadText(stream);
    }
    ReportPassword = DecodeReportPassword(ReadText(stream));
    GeneratorVersion = ReadStreamByte(stream);
    ReportProtected = ReadStreamByte(stream);
    ReportCreateDate = ReadDouble(stream);
    ReportLastChange = ReadDouble(stream);
}

// Replaces the report's contents by those of the stream. Read errors after the old contents are
// set aside do not leave the method: restore puts the old contents back and a message is shown, so
// callers cannot tell failure from an exception.
void TqvReport::LoadFromStream(TStream& stream) {
    // Objects are read with their page current; afterwards no page or view of a template
    // that may have been replaced stays current.
    TOnExit forget([] {
        Engine.CurPage = nullptr;
        Engine.CurView = nullptr;
    });
    Engine.RunTime = false;
    Engine.ErrorFlag = false;
    Engine.ErrorText.clear();
    EnginePrinter();
    Engine.CurReport = this;
    std::int64_t start = stream.Position();
    // With nothing to read, the dictionary is emptied and the method returns before anything is
    // set aside. Pages and information stay as they were.
    if (start >= stream.Size()) {
        m_dictionary.Clear();
        return;
    }
    // What the template had, put back when the stream cannot be read.
    std::vector<std::unique_ptr<TqvPage>> keptPages;
    m_pages.Swap(keptPages);
    TMemoryStream keptDictionary;
    m_dictionary.SaveToStream(keptDictionary);
    struct TKeptInfo {
        std::string Comment, Name, Autor, Major, Minor, Release, Build, Password, PrnName;
        TDateTime Created, Changed;
        std::uint8_t Protected, Generator;
        bool PrintToDefault;
        std::int16_t DoublePass;
    } kept{ReportComment,      ReportName,         ReportAutor,
           ReportVersionMajor, ReportVersionMinor, ReportVersionRelease,
           ReportVersionBuild, ReportPassword,     PrnName,
           ReportCreateDate,   ReportLastChange,   ReportProtected,
           GeneratorVersion,   PrintToDefault,     DoublePass};
    auto restore = [&] {
        // The second swap brings the old pages back and moves the partly read ones into keptPages,
        // which destroys them when the method returns.
        m_pages.Swap(keptPages);
        // The kept copy was written in the current form, while Engine.StreamVersion may hold the
        // version of the stream that failed. Without this the dictionary would be read by the
        // wrong rules.
        TKeepValue<std::uint8_t> version(Engine.StreamVersion, kCurrentVersion);
        keptDictionary.SetPosition(0);
        m_dictionary.LoadFromStream(keptDictionary);
        ReportComment = kept.Comment;
        ReportName = kept.Name;
        ReportAutor = kept.Autor;
        ReportVersionMajor = kept.Major;
        ReportVersionMinor = kept.Minor;
        ReportVersionRelease = kept.Release;
        ReportVersionBuild = kept.Build;
        ReportPassword = kept.Password;
        PrnName = kept.PrnName;
        ReportCreateDate = kept.Created;
        ReportLastChange = kept.Changed;
        ReportProtected = kept.Protected;
        GeneratorVersion = kept.Generator;
        PrintToDefault = kept.PrintToDefault;
        DoublePass = kept.DoublePass;
    };
    try {
        std::uint8_t version = ReadStreamByte(stream);
        if (version < kFirstVersionByte) {
            version = kFirstVersionByte;
            // A low first byte is not a version but the start of the data. A stream beginning with
            // 0 is read as version 21, again from its first byte.
            stream.SetPosition(start);
        } else if (version > kCurrentVersion) {
            restore();
            ShowError(LoadLocalizedStr(kStrUnsupportedFormat));
            return;
        }
        Engine.StreamVersion = version;
        try {
            m_pages.LoadFromStream(stream);
        } catch (const EClassNotFound& e) {
            // What could be read stays; the classes missing are named together.
            ShowError("Report contains the following non-plugged components:\r" +
                      std::string(e.what()) +
                      "You must include these components into your project.");
        }
        // A stream may end with the pages. The information is then cleared so that the previous
        // report's name and password do not stay with the new pages.
        if (stream.Position() < stream.Size()) {
            ReadTrailer(stream);
        } else {
            ClearInfo();
        }
    } catch (const std::exception&) {
        restore();
        ShowError(LoadLocalizedStr(kStrUnsupportedFormat));
        return;
    }
    // A memory stream is loaded without the question. When the dialog is cancelled or the text
    // differs in even one letter's case, the report ends up untitled, with cleared information and
    // one new page.
    if (ReportProtected == 1 && dynamic_cast<TMemoryStream*>(&stream) == nullptr) {
        std::string entered;
        if (!AskTemplatePassword(entered) || entered != ReportPassword) {
            ClearInfo();
            FileName = LoadLocalizedStr(kStrUntitled);
            m_pages.Clear();
            m_pages.Add();
        }
    }
}
