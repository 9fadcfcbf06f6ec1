/*
 * Owns the engine's single set of shared objects and the hooks through which a front end supplies
 * its windows. The first StartReportEngine makes a TqvGlobals and fills it through Create; further
 * starts only raise a count, and the EndReportEngine that brings the count back to 0 frees the
 * set. Other code reaches the objects through Globals(), which throws while there is no set. The
 * window hooks live outside the set, so they can be installed before a start and remain after an
 * end. The progress factory is called in Create alone, so it has to be installed before the first
 * start to take effect.
 */
#include "report/QV_Globals.h"

#include <QCoreApplication>

#include "platform/core/NumberText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Libraries.h"
#include "report/QV_Pars.h"
#include "report/QV_Strings.h"
#include "report/QV_Utils.h"

namespace {

// Starts not yet undone. It becomes 1 only after Create has succeeded, so a failed start leaves it
// at 0 and can be tried again.
int g_startCount = 0;
// Takes ownership only once Create has finished; until then a local pointer in StartReportEngine
// owns the set and g_current alone gives access to it.
std::unique_ptr<TqvGlobals> g_globals;
// Set while the globals are made and freed too, when their own parts reach them.
TqvGlobals* g_current = nullptr;
// An empty hook means that no window is installed. The functions below test for that before
// calling, because calling an empty std::function throws.
TqvProgressDialogFactory g_progressDialogFactory;
TqvMessageBox g_messageBox;
TqvInputBox g_inputBox;
TqvDialogPageShow g_dialogPageShow;
TqvPasswordDialog g_passwordDialog;

// Both colours have three equal bytes, so they read the same whether red or blue is in the low
// byte.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kSilver = 0xC0C0C0;

// A colour as the engine keeps it (blue in the high byte) for an image pixel.
QRgb PixelOf(std::uint32_t bgr) {
    // Red is taken from the low byte: 0x800000 (clNavy) gives red 0, green 0 and blue 128.
    return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// Reads consecutive string ids, firstId for element 0, firstId + 1 for element 1 and so on. The
// array's size decides how many are read: BandNames takes 23 ids, so enlarging an array in the
// header also needs texts for the additional ids.
template <std::size_t N> void LoadTexts(std::array<std::string, N>& texts, int firstId) {
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = LoadLocalizedStr(firstId + static_cast<int>(i));
    }
}

// The table field is 64 bits wide, but AddIntegers narrows it to int, so an entry has to fit 32
// signed bits.
struct TScriptConstant {
    const char* name;
    std::int64_t value;
};

// Red is the low byte and blue the high one, as PixelOf expects. clTransparent has bits above the
// 24 colour bits, so it cannot equal a plain colour.
constexpr TScriptConstant kColourConstants[] = {{"clWhite", 0xFFFFFF},
                                                {"clBlack", 0},
                                                {"clMaroon", 0x80},
                                                {"clGreen", 0x8000},
                                                {"clOlive", 0x8080},
                                                {"clNavy", 0x800000},
                                                {"clPurple", 0x800080},
                                                {"clTeal", 0x808000},
                                                {"clGray", 0x808080},
                                                {"clSilver", 0xC0C0C0},
                                                {"clRed", 0xFF},
                                                {"clLime", 0xFF00},
                                                {"clYellow", 0xFFFF},
                                                {"clBlue", 0xFF0000},
                                                {"clFuchsia", 0xFF00FF},
                                                {"clAqua", 0xFFFF00},
                                                {"clTransparent", 0x1FFFFFFF}};

// The system colours: 0xFF000000 and their index, as 32-bit signed colour values.
constexpr const char* kSystemColours[] = {
    "clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
    "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
    "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
    "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
    "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
    "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
    "clInfoBk"};

constexpr TScriptConstant kModalResults[] = {
    {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrYes", 6}, {"mrNo", 7}};

// After CRLF and Null.
constexpr TScriptConstant kOtherConstants[] = {{"fsBold", 2},           {"fsItalic", 1},
                                               {"fsUnderline", 4},      {"fsStrikeOut", 8},
                                               {"qvftNone", 0},         {"qvftRight", 1},
                                               {"qvftBottom", 2},       {"qvftLeft", 4},
                                               {"qvftTop", 8},          {"qvtaLeft", 0},
                                               {"qvtaRight", 1},        {"qvtaCenter", 2},
                                               {"qvtaVertical", 4},     {"qvtaMiddle", 8},
                                               {"qvtaDown", 16},        {"baNone", 0},
                                               {"baLeft", 1},           {"baRight", 2},
                                               {"baCenter", 3},         {"baWidth", 4},
                                               {"baBottom", 5},         {"baTop", 6},
                                               {"baRest", 7},           {"psSolid", 0},
                                               {"psDash", 1},           {"psDot", 2},
                                               {"psDashDot", 3},        {"psDashDotDot", 4},
                                               {"psDouble", 5},         {"mb_Ok", 0},
                                               {"mb_OkCancel", 1},      {"mb_YesNo", 4},
                                               {"mb_YesNoCancel", 3},   {"mb_IconError", 16},
                                               {"mb_IconQuestion", 32}, {"mb_IconInformation", 64},
                                               {"mb_IconWarning", 48}};

// The reference to an array carries the table's length, so a new entry needs no count to be kept
// in step.
template <std::size_t N>
void AddIntegers(TqvVariables& constants, const TScriptConstant (&table)[N]) {
    for (const TScriptConstant& c : table) {
        constants.SetVariable(c.name, Variant(static_cast<int>(c.value)));
    }
}

// Colours first, then the other constants in the engine's order.
void FillScriptConstants(TqvVariables& constants) {
    AddIntegers(constants, kColourConstants);
    // The value follows from the position in kSystemColours: clScrollBar gets 0xFF000000,
    // clBackground 0xFF000001 and the 25th name, clInfoBk, 0xFF000018. Inserting or moving a name
    // would shift the values of those after it.
    std::uint32_t systemColour = 0xFF000000u;
    for (const char* name : kSystemColours) {
        // The cast to a signed type turns 0xFF000000 into -16777216, so these constants are
        // negative in a script.
        constants.SetVariable(name, Variant(static_cast<std::int32_t>(systemColour++)));
    }
    AddIntegers(constants, kModalResults);
    constants.SetVariable("CRLF", Variant("\r\n"));
    constants.SetVariable("Null", Null());
    AddIntegers(constants, kOtherConstants);
}

} // namespace

// Both defaults leave the two streams untouched: nothing is read, and the destination gets no
// bytes, not even a plain copy.
void TqvCompressor::Compress(TStream& /*source*/, TStream& /*destination*/) {}

void TqvCompressor::Decompress(TStream& /*source*/, TStream& /*destination*/) {}

void SetProgressDialogFactory(TqvProgressDialogFactory factory) {
    g_progressDialogFactory = std::move(factory);
}

void SetPasswordDialog(TqvPasswordDialog dialog) {
    g_passwordDialog = std::move(dialog);
}

bool AskTemplatePassword(std::string& password) {
    // Without a dialog the second operand is not evaluated, so password keeps what the caller put
    // in it.
    return g_passwordDialog && g_passwordDialog(password);
}

void SetEngineMessageBox(TqvMessageBox box) {
    g_messageBox = std::move(box);
}

void SetEngineInputBox(TqvInputBox box) {
    g_inputBox = std::move(box);
}

void SetDialogPageShow(TqvDialogPageShow show) {
    g_dialogPageShow = std::move(show);
}

// The flags matter only to an installed box; the fallback writes just the caption and the text,
// converted to the local 8-bit encoding for the %s of qWarning.
int EngineMessageBox(const std::string& text, const std::string& caption, int flags) {
    if (g_messageBox) {
        return g_messageBox(text, caption, flags);
    }
    // Nobody to show it to: an error must still reach someone.
    qWarning("%s: %s", ToQString(caption).toLocal8Bit().constData(),
             ToQString(text).toLocal8Bit().constData());
    return 0;
}

std::string EngineInputBox(const std::string& caption, const std::string& prompt,
                           const std::string& value) {
    return g_inputBox ? g_inputBox(caption, prompt, value) : value;
}

int ShowDialogPage(TForm& form) {
    return g_dialogPageShow ? g_dialogPageShow(form) : mrCancel;
}

// Leaves the pointers null and the texts empty. The work is in Create, so that g_current can point
// at the object before its parts are made.
TqvGlobals::TqvGlobals() = default;

// An exception from any step leaves the later members null, and the destructor has to cope with
// that. InstalledFunctions is made before the two libraries are registered; keep that order, as
// the destructor relies on it.
void TqvGlobals::Create() {
    LoadTexts(BandNames, kStrBandNames);
    LoadTexts(BooleanFormats, kStrBooleanFormats);
    LoadTexts(DateFormats, kStrDateFormats);
    LoadTexts(TimeFormats, kStrTimeFormats);
    // A localisation that answers no number leaves the platform's default set.
    DefaultCharset =
        static_cast<std::uint8_t>(StrToIntDef(LoadLocalizedStr(kStrDefaultCharset), 1));
    EngineStrings = std::make_unique<TStringList>();
    HatchBitmap = TqvBitmap(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            HatchBitmap.setPixel(x, y, PixelOf((x + y) % 2 == 0 ? kWhite : kSilver));
        }
    }
    WorkBitmap = std::make_unique<TBitmap>(8, 8);
    WorkBitmap->Canvas().Brush().SetColor(static_cast<TColor>(kWhite));
    WorkBitmap->Canvas().FillRect(Rect(0, 0, 8, 8));
    // Without a factory ProgressDialog stays null, so code that drives the window has to test it
    // first.
    if (g_progressDialogFactory) {
        ProgressDialog = g_progressDialogFactory();
    }
    InstalledFunctions = std::make_unique<TqvInstalledFunctions>();
    RegisterFunctionLibrary<TqvStdFunctionLibrary>();
    RegisterFunctionLibrary<TDatabaseFunctionLibrary>();
    EngineParser = std::make_unique<TqvParser>();
    EngineInterpreter = std::make_unique<TInterpretator>();
    ScriptVariables = std::make_unique<TqvVariables>();
    // Both variable lists are switched to sorted while they are still empty, before a script or
    // FillScriptConstants adds to them.
    ScriptVariables->SetSorted(true);
    ScriptConstants = std::make_unique<TqvVariables>();
    ScriptConstants->SetSorted(true);
    FillScriptConstants(*ScriptConstants);
    EngineCompressor = std::make_unique<TqvCompressor>();
    DialogForm = std::make_unique<TForm>(nullptr);
    // The 10 x 10 form ends at -90 on both axes, so it lies wholly to the left of and above the
    // origin.
    DialogForm->setGeometry(-100, -100, 10, 10);
    DialogForm->SetName("DialogForm");
}

// Runs for a finished set and also for one whose Create threw, so a pointer may be null here.
// g_current still points at this object, so a part being freed can call Globals(), but it finds
// the members reset before it null.
TqvGlobals::~TqvGlobals() {
    FreeEngineLocale();
    HatchBitmap = TqvBitmap();
    WorkBitmap.reset();
    EngineStrings.reset();
    ProgressDialog.reset();
    DialogForm.reset();
    // Null means that Create stopped before registering the libraries, so there is nothing to
    // unregister. The list itself is freed last, after the parser and the interpreter.
    if (InstalledFunctions) {
        UnregisterFunctionLibrary<TqvStdFunctionLibrary>();
        UnregisterFunctionLibrary<TDatabaseFunctionLibrary>();
    }
    EngineParser.reset();
    EngineInterpreter.reset();
    ScriptVariables.reset();
    ScriptConstants.reset();
    EngineCompressor.reset();
    // These are raw pointers: clearing the list drops them without deleting the views.
    HookList.clear();
    InstalledFunctions.reset();
}

void StartReportEngine() {
    if (g_startCount > 0) {
        ++g_startCount;
        return;
    }
    // Tested before anything is made, so a refused start leaves the count and g_current as they
    // were.
    if (QCoreApplication::instance() == nullptr) {
        throw Exception("The report engine starts after the Qt application");
    }
    auto globals = std::make_unique<TqvGlobals>();
    // Set before Create so that Globals() already answers while the parts are made. If Create
    // throws, the half-made set is freed first and the pointer is cleared after it.
    g_current = globals.get();
    try {
        globals->Create();
    } catch (...) {
        globals.reset();
        g_current = nullptr;
        throw;
    }
    g_globals = std::move(globals);
    g_startCount = 1;
}

void EndReportEngine() {
    // An end without a start is ignored, which keeps the count from going below 0. After two
    // starts, the first end takes the count from 2 to 1 and returns; the second reaches 0 and
    // frees the set.
    if (g_startCount == 0 || --g_startCount > 0) {
        return;
    }
    // Clearing g_current first would make Globals() throw for the parts that are being destroyed.
    g_globals.reset();
    g_current = nullptr;
}

// Looks at the pointer and not at the count, so the answer is already true while Create runs and
// still true while the globals are being freed.
bool ReportEngineStarted() {
    return g_current != nullptr;
}

TqvGlobals& Globals() {
    if (g_current == nullptr) {
        throw Exception("The report engine has not been started");
    }
    return *g_current;
}

// Globals() covers only an engine that has not been started. While the set is being made or freed
// the member itself may be null, so this and the three functions below need a finished start. The
// reference ends with the last EndReportEngine.
TqvParser& EngineParser() {
    return *Globals().EngineParser;
}

TInterpretator& EngineInterpreter() {
    return *Globals().EngineInterpreter;
}

TqvVariables& ScriptVariables() {
    return *Globals().ScriptVariables;
}

TqvVariables& ScriptConstants() {
    return *Globals().ScriptConstants;
}
