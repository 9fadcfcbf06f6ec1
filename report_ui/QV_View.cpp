// The preview window: its toolbar, page area and zoom menu, connecting a report's pages,
// the layout of the pages and the scroll bars, the keys, and the placement of the window.
#include "report_ui/QV_View.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <algorithm>

#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Application.h"
#include "platform/gui/Printers.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Ctrls.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_Dock.h"
#include "report_ui/QV_PrDlg.h"

namespace {

constexpr int kStrPage = 55004;
// First of three consecutive texts: BuildMenu adds 0 to 2 for the zoom modes, so 53020 to 53022
// must stay together and in the order of the modes.
constexpr int kStrPageWidth = 53020;
constexpr int kStrCloseHint = 53023;
constexpr int kStrScaleHint = 53024;
constexpr int kStrOpenHint = 53025;
constexpr int kStrSaveHint = 53026;
constexpr int kStrPrintHint = 53027;
constexpr int kStrFindHint = 53028;
// Also the first of three, 53029 to 53031, for the page-editing items.
constexpr int kStrEditPage = 53029;
constexpr int kStrHelpHint = 53032;

// Scroll steps of the bars, the arrow keys and the wheel.
constexpr int kSmallChange = 10;
constexpr int kLargeChange = 200;
// The toolbar's height, the right panel's width and the bottom panel's height.
constexpr int kToolbarHeight = 26;
constexpr int kBarSize = 16;
constexpr int kBevelWidth = 110;

// A glyph drawn on the button face (its transparent colour never shows).
TBitmap FaceGlyph(const std::function<void(QPainter&)>& draw) {
    QImage image(16, 16, QImage::Format_RGB32);
    const QRgb face = qRgb(0xD4, 0xD0, 0xC8);
    image.fill(face);
    QPainter painter(&image);
    draw(painter);
    // The painter has to finish before the image is handed to the bitmap, as an image should not
    // be copied while it is being painted on.
    painter.end();
    TBitmap glyph;
    glyph.SetImage(image);
    return glyph;
}

TBitmap StandardGlyph(QStyle::StandardPixmap which) {
    return FaceGlyph([which](QPainter& painter) {
        QApplication::style()->standardIcon(which).paint(&painter, 0, 0, 16, 16);
    });
}

TBitmap PrinterGlyph() {
    TBitmap picture(18, 16);
    DrawPrinterPicture(picture);
    return picture;
}

TBitmap MagnifierGlyph() {
    return FaceGlyph([](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(QRectF(2, 2, 8, 8));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    });
}

TBitmap ArrowGlyph(bool up) {
    return FaceGlyph([up](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QPolygon arrow = up ? QPolygon({QPoint(8, 4), QPoint(3, 10), QPoint(13, 10)})
                                  : QPolygon({QPoint(8, 11), QPoint(3, 5), QPoint(13, 5)});
        painter.drawPolygon(arrow);
    });
}

// Takes the owner but sets no parent; the callers do that, since most panels are owned by the form
// and stand inside another panel.
TPanel* MakePanel(TComponent* owner, const char* name, TAlign align) {
    auto* panel = new TPanel(owner);
    panel->SetName(name);
    panel->SetBevelOuter(bvNone);
    panel->SetAlign(align);
    return panel;
}

} // namespace

// Shared by all preview windows: ZoomItemClick stores the pair and ResetView starts the next
// preview from it.
double TqvPreviewForm::LastZoom = 1.0;
TqvZoomMode TqvPreviewForm::LastZoomMode = zmPercent;

// Reads the page from the program's resources on each call and cuts out what lies between the
// section's opening tag and the next closing one. A page that can't be opened gives an empty text
// too.
QString PreviewHelpTopic(int context) {
    QFile page(QStringLiteral(":/report_ui/PreviewHelp.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString html = QString::fromUtf8(page.readAll());
    // Matched as exact text, so a section whose tag has another attribute or other spacing is not
    // found.
    const QString start = QStringLiteral("<section id=\"help-%1\">").arg(context);
    const qsizetype from = html.indexOf(start);
    if (from < 0) {
        return {};
    }
    const qsizetype to = html.indexOf(QStringLiteral("</section>"), from);
    // The tag itself is skipped: for context 200 it is 23 characters long, so with from 100 and to
    // 300 the text is the 177 characters from 123. Without a closing tag the length is -1, which
    // takes the rest of the page.
    return html.mid(from + start.size(), to < 0 ? -1 : to - from - start.size()).trimmed();
}

TqvScrollBox::TqvScrollBox(TComponent* owner, TqvPreviewForm& window)
    : TPanel(owner), m_window(window) {
    setFocusPolicy(Qt::StrongFocus);
}

// KeyDown reports through its reference parameter: a key it has acted on comes back as 0 and the
// event is accepted, which stops it here. Another key goes on to the base class, so the widgets
// around can still use it.
void TqvScrollBox::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        unsigned short key = KeyCodeOf(event->key());
        if (key != 0) {
            m_window.KeyDown(key, ShiftStateOf(event->modifiers()));
        }
        if (key == 0) {
            event->accept();
        } else {
            TPanel::keyPressEvent(event);
        }
    });
}

// The order matters: ClientPanel has to exist before the toolbar and the page area are parented to
// it. The maximized state set at the end is only a default, which InstallPreviewWindow changes for
// an MDI preview.
TqvPreviewForm::TqvPreviewForm(TComponent* owner) : TForm(owner) {
    SetName("qvPreviewForm");
    SetCaption("Print preview");
    SetKeyPreview(true);
    resize(800, 600);
    ClientPanel = MakePanel(this, "ClientPanel", alNone);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ClientPanel);
    BuildToolbar();
    ToolbarPanel->SetParent(ClientPanel);
    BuildPageArea();
    PreviewPanel->SetParent(ClientPanel);
    BuildMenu();
    SetWindowState(wsMaximized);
}

TqvPreviewForm::~TqvPreviewForm() {
    // Without this the report would keep a pointer to a destroyed window and notify it later.
    // Report is null when the report went first, see Notification.
    if (Report != nullptr) {
        Report->RemoveFreeNotification(this);
    }
    // The pages refer to their report; they go before anything else of the window.
    Pages.reset();
    DestroyComponents();
}

void TqvPreviewForm::BuildToolbar() {
    ToolbarPanel = MakePanel(this, "ToolbarPanel", alTop);
    ToolbarPanel->SetHeight(kToolbarHeight);
    ToolbarPanel->SetParent(ClientPanel);
    Panel1 = MakePanel(this, "Panel1", alClient);
    Panel1->SetParent(ToolbarPanel);
    // Leaves out what a button lacks: an empty glyph, a hint of 0 and a help context of 0 are not
    // set.
    auto button = [this](const char* name, const TBitmap& glyph, int hint, int helpContext) {
        auto* made = new TqvTBButton(this);
        made->SetName(name);
        made->SetParent(Panel1);
        if (!glyph.Empty()) {
            made->SetGlyph(glyph);
        }
        if (hint != 0) {
            made->SetHint(LoadLocalizedStr(hint));
            made->SetShowHint(true);
        }
        if (helpContext != 0) {
            made->setWhatsThis(PreviewHelpTopic(helpContext));
        }
        return made;
    };
    auto separator = [this](const char* name) {
        auto* made = new TqvTBSeparator(this);
        made->SetName(name);
        made->SetParent(Panel1);
        return made;
    };
    // Has no glyph because LayOut writes the zoom percentage on it as its caption.
    ZoomBtn = button("ZoomBtn", TBitmap(), kStrScaleHint, kHelpZoom);
    ZoomBtn->SetWidth(50);
    qvTBSeparator1 = separator("qvTBSeparator1");
    LoadBtn = button("LoadBtn", StandardGlyph(QStyle::SP_DialogOpenButton), kStrOpenHint, 201);
    SaveBtn = button("SaveBtn", StandardGlyph(QStyle::SP_DialogSaveButton), kStrSaveHint, 202);
    PrintBtn = button("PrintBtn", PrinterGlyph(), kStrPrintHint, 203);
    // Shares the help section of PrintBtn and has no hint.
    PageSetupBtn = button("PageSetupBtn", StandardGlyph(QStyle::SP_FileDialogDetailedView), 0, 203);
    qvTBSeparator2 = separator("qvTBSeparator2");
    FindBtn = button("FindBtn", MagnifierGlyph(), kStrFindHint, 204);
    qvTBSeparator3 = separator("qvTBSeparator3");
    HelpBtn =
        button("HelpBtn", StandardGlyph(QStyle::SP_TitleBarContextHelpButton), kStrHelpHint, 0);
    ExitBtn = button("ExitBtn", StandardGlyph(QStyle::SP_DialogCloseButton), kStrCloseHint, 205);
    ExitBtn->SetWidth(50);

    ZoomBtn->OnClick = [this](TObject*) { ZoomBtnClick(); };
    LoadBtn->OnClick = [this](TObject*) { LoadBtnClick(); };
    SaveBtn->OnClick = [this](TObject*) { SaveBtnClick(); };
    PrintBtn->OnClick = [this](TObject*) { PrintBtnClick(); };
    PageSetupBtn->OnClick = [this](TObject*) { PageSetupBtnClick(); };
    FindBtn->OnClick = [this](TObject*) { FindBtnClick(); };
    HelpBtn->OnClick = [this](TObject*) { HelpBtnClick(); };
    ExitBtn->OnClick = [this](TObject*) { ExitBtnClick(); };
}

void TqvPreviewForm::BuildPageArea() {
    PreviewPanel = MakePanel(this, "PreviewPanel", alClient);
    PreviewPanel->SetParent(ClientPanel);
    BPanel = MakePanel(this, "BPanel", alBottom);
    BPanel->SetHeight(kBarSize + 2);
    BPanel->SetParent(PreviewPanel);
    RPanel = MakePanel(this, "RPanel", alRight);
    RPanel->SetWidth(kBarSize);
    RPanel->SetParent(PreviewPanel);
    ScrollBox1 = new TqvScrollBox(this, *this);
    ScrollBox1->SetName("ScrollBox1");
    ScrollBox1->SetBevelOuter(bvNone);
    ScrollBox1->SetAlign(alClient);
    ScrollBox1->SetParent(PreviewPanel);
    PBox = new TqvPBox(*this);
    PBox->SetParent(ScrollBox1);
    PBox->setWhatsThis(PreviewHelpTopic(kHelpPages));

    auto pageButton = [this](const char* name, bool up) {
        auto* made = new TqvSpeedButton(this);
        made->SetName(name);
        made->SetParent(RPanel);
        made->SetGlyph(ArrowGlyph(up));
        made->SetBounds(0, 0, kBarSize, kBarSize);
        return made;
    };
    PgUp = pageButton("PgUp", true);
    PgDown = pageButton("PgDown", false);
    PgUp->OnClick = [this](TObject*) { PgUpClick(); };
    PgDown->OnClick = [this](TObject*) { PgDownClick(); };
    auto bar = [](QWidget* parent, Qt::Orientation orientation, const char* name) {
        auto* made = Named(new QScrollBar(orientation, parent), name);
        made->setSingleStep(kSmallChange);
        made->setPageStep(kLargeChange);
        // Clicking a bar must not take the focus from ScrollBox1, through which the preview's keys
        // act; should a bar get it all the same, the FocusIn handler below passes it back.
        made->setFocusPolicy(Qt::NoFocus);
        return made;
    };
    VScrollBar = bar(RPanel, Qt::Vertical, "VScrollBar");
    HScrollBar = bar(BPanel, Qt::Horizontal, "HScrollBar");
    ::Connect(VScrollBar, &QScrollBar::valueChanged, this, &TqvPreviewForm::SetVPosition);
    ::Connect(HScrollBar, &QScrollBar::valueChanged, this, &TqvPreviewForm::SetHPosition);

    // The label comes in by reference so that the form's own Label1 or Label2 is set. It is 6
    // pixels narrower than its panel, 3 on either side: 104 of 110.
    auto bevel = [this](const char* name, const char* labelName, QLabel*& label) {
        auto* made = MakePanel(this, name, alLeft);
        made->SetBevelOuter(bvLowered);
        made->SetWidth(kBevelWidth);
        made->SetParent(BPanel);
        label = Named(new QLabel(made), labelName);
        label->setGeometry(3, 1, kBevelWidth - 6, kBarSize);
        made->setWhatsThis(PreviewHelpTopic(kHelpStatus));
        return made;
    };
    Bevel1 = bevel("Bevel1", "Label1", Label1);
    Bevel2 = bevel("Bevel2", "Label2", Label2);
    // The helper made panel and label at single width, so both are widened here: 220 pixels for
    // the panel and 214 for the label.
    Bevel2->SetWidth(2 * kBevelWidth);
    Label2->setGeometry(3, 1, 2 * kBevelWidth - 6, kBarSize);

    ConnectEvent(RPanel, QEvent::Resize, [this](QEvent*) { LayOutPanels(); });
    ConnectEvent(BPanel, QEvent::Resize, [this](QEvent*) { LayOutPanels(); });
    // The fitted zoom and the number of pages in a row depend on the box's width and height, so a
    // new size needs a full layout. It is done without keepPosition, which brings the top of the
    // current page back into view.
    ConnectEvent(PBox, QEvent::Resize, [this](QEvent*) {
        if (!m_layingOut) {
            LayOut();
        }
    });
    // The page area keeps the keyboard.
    for (QScrollBar* scrollBar : {VScrollBar, HScrollBar}) {
        ConnectEvent(scrollBar, QEvent::FocusIn, [this](QEvent*) { ScrollBox1->setFocus(); });
    }
}

void TqvPreviewForm::BuildMenu() {
    ProcMenu = Named(new QMenu(this), "ProcMenu");
    auto* group = new QActionGroup(ProcMenu);
    // The tag is kept twice: as the action's data, which LayOut compares to set the check mark,
    // and in the handler, which passes it to ZoomItemClick. The group is exclusive by Qt's
    // default, so one item at most is checked.
    auto item = [this, group](const QString& caption, int tag) {
        QAction* action = ProcMenu->addAction(caption);
        action->setData(tag);
        action->setCheckable(true);
        action->setActionGroup(group);
        ::Connect(action, &QAction::triggered, this, [this, tag] { ZoomItemClick(tag); });
        ZoomItems.push_back(action);
    };
    // Percentages and modes share one range of tags. The modes take 1 to 3, so a percentage that
    // low could not be offered here.
    for (int percent : {200, 150, 100, 75, 50, 25, 10}) {
        item(QString::number(percent) + QLatin1Char('%'), percent);
    }
    for (int mode = 1; mode <= 3; ++mode) {
        item(EngineText(kStrPageWidth + mode - 1), mode);
    }
    EditItems.push_back(ProcMenu->addSeparator());
    for (int text = 0; text < 3; ++text) {
        EditItems.push_back(ProcMenu->addAction(EngineText(kStrEditPage + text)));
    }
    // Editing prepared pages needs a report designer, which this program does not have.
    for (QAction* action : EditItems) {
        action->setVisible(false);
    }
}

// ApplyToolbar must come before ResetView: it may put the report's initial zoom mode into
// LastZoomMode, which ResetView then copies. The report must not be null.
void TqvPreviewForm::ShowPreview(TqvReport* report) {
    Connect(report);
    ApplyToolbar();
    ResetView();
    if (report->ModalPreview) {
        ShowModal();
    } else {
        Show();
    }
}

// Lays out nothing; the caller does that afterwards, by ResetView or LayOut. The old pages are
// freed first, while the report they refer to is still the connected one.
void TqvPreviewForm::Connect(TqvReport* report) {
    Pages.reset();
    if (Report != nullptr && Report != report) {
        Report->RemoveFreeNotification(this);
    }
    Report = report;
    Report->FreeNotification(this);
    Pages = report->TakeEMFPages();
    SearchHit = false;
    // No page has index -1, so the next F3 starts at the top of the current page instead of
    // resuming in the old report.
    HitPage = -1;
}

// Report stays set and the free notification stays registered, so Reconnect with the same report
// has just the pages to fetch. A second call finds no pages and gives nothing back.
void TqvPreviewForm::Disconnect() {
    if (Report != nullptr && Pages) {
        Report->SetEMFPages(std::move(Pages));
    }
    SearchHit = false;
}

void TqvPreviewForm::Reconnect(TqvReport* report) {
    if (Report != report) {
        Connect(report);
    } else {
        Pages = report->TakeEMFPages();
    }
    // A report that now has fewer pages is no problem: LayOut clamps the current page to the new
    // count.
    LayOut(true);
}

// Needs a connected report, as the command receives it by reference. The pages are taken back when
// the scope is left, by return or by exception, but they are not laid out again here.
void TqvPreviewForm::WithPagesLent(const std::function<void(TqvReport& report)>& command) {
    TqvReport* report = Report;
    Disconnect();
    TOnExit takeBack([this, report] {
        // The command may have ended the report, which sets Report to null through Notification,
        // or connected another one; in both cases the saved pointer must not be used.
        if (Report == report && report != nullptr) {
            Pages = report->TakeEMFPages();
        }
    });
    command(*report);
}

bool TqvPreviewForm::HasPages() const {
    return Report != nullptr && Pages && Pages->Count() > 0;
}

void TqvPreviewForm::ApplyToolbar() {
    if (Report == nullptr || IsDesigning()) {
        return;
    }
    const TqvPreviewButtons buttons = Report->PreviewButtons;
    // Help and exit act on a window of their own, so a panel that borrows the toolbar does not
    // show them.
    const bool own = Embedded == nullptr;
    ZoomBtn->SetVisible(buttons.Contains(pbZoom));
    LoadBtn->SetVisible(buttons.Contains(pbLoad));
    SaveBtn->SetVisible(buttons.Contains(pbSave));
    PrintBtn->SetVisible(buttons.Contains(pbPrint));
    FindBtn->SetVisible(buttons.Contains(pbFind));
    HelpBtn->SetVisible(buttons.Contains(pbHelp) && own);
    ExitBtn->SetVisible(buttons.Contains(pbExit) && own);
    PageSetupBtn->SetVisible(buttons.Contains(pbPageSetup));
    // A separator goes with the buttons beside it. In a panel whose only button of the last group
    // is help, for instance, HelpBtn is hidden and qvTBSeparator3 with it.
    qvTBSeparator1->SetVisible(ZoomBtn->Visible());
    qvTBSeparator3->SetVisible(FindBtn->Visible() || HelpBtn->Visible());
    // Printing needs no installed printer: the print dialog offers a PDF file then. Page
    // set-up works on a printer's settings.
    PageSetupBtn->SetEnabled(!::Printer().Printers().empty());
    if (Report->InitialZoom != pzDefault) {
        // The cast relies on both enumerations giving a mode the same number. As LastZoomMode is
        // static, the report's choice also carries over to later previews whose reports ask for
        // the default.
        LastZoomMode = static_cast<TqvZoomMode>(Report->InitialZoom);
    }
    for (TqvSpeedButton* each :
         {ZoomBtn, LoadBtn, SaveBtn, PrintBtn, PageSetupBtn, FindBtn, HelpBtn, ExitBtn}) {
        each->SetGrayedInactive(Report->GrayedButtons);
    }
}

// Needs the pages connected first. The zoom is copied before LayOut, which may replace it by the
// one its mode calculates.
void TqvPreviewForm::ResetView() {
    Zoom = LastZoom;
    ZoomMode = LastZoomMode;
    CurrentPage = 1;
    HScrollBar->setValue(0);
    VScrollBar->setValue(0);
    LayOut();
    UpdatePageText();
}

std::vector<TSize> TqvPreviewForm::PageSizes() const {
    std::vector<TSize> sizes;
    if (Pages) {
        sizes.reserve(static_cast<std::size_t>(Pages->Count()));
        for (int i = 0; i < Pages->Count(); ++i) {
            const TqvPrnInfo& info = Pages->Pages(i).PrnInfo;
            sizes.push_back({info.Pgw, info.Pgh});
        }
    }
    return sizes;
}

// Works in a fixed order, as each step needs the one before: page sizes, zoom, pages per row,
// places, panels, scroll ranges and, last, the position.
void TqvPreviewForm::LayOut(bool keepPosition) {
    TKeepValue<bool> laying(m_layingOut, true);
    const std::vector<TSize> sizes = PageSizes();
    const TSize box{PBox->width(), PBox->height()};
    // The inner maximum keeps the range valid without pages, where it is 1 to 1. With 3 pages a
    // current page of 5 becomes 3.
    CurrentPage = std::clamp(CurrentPage, 1, std::max<int>(1, static_cast<int>(sizes.size())));
    if (!sizes.empty()) {
        // In a fitting mode the result replaces Zoom and depends on the size of the current page,
        // so with mixed paper sizes the same mode can give different factors.
        Zoom = ModeZoom(ZoomMode, Zoom, box, sizes[static_cast<std::size_t>(CurrentPage - 1)]);
    }
    const int percent = static_cast<int>(Round(Zoom * 100));
    for (QAction* action : ZoomItems) {
        const int tag = action->data().toInt();
        // A mode checks its own item, whatever percentage it comes to. In percent mode a zoom the
        // menu does not list, such as 80, leaves the items unchecked.
        action->setChecked(ZoomMode == zmPercent ? tag == percent : tag == ZoomMode);
    }
    ZoomBtn->SetCaption(IntToStr(percent) + "%");
    const int perRow = PagesPerRow(sizes, Zoom, box.cx, ZoomMode);
    m_places = PlacePages(sizes, Zoom, box.cx, perRow);
    int right = 0;
    int bottom = 0;
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        Pages->Pages(static_cast<int>(i)).LayoutRect = m_places[i];
        right = std::max(right, m_places[i].Right);
        bottom = std::max(bottom, m_places[i].Bottom);
    }
    LayOutPanels();
    const int hMax = ScrollMaximum(right, box.cx);
    const int vMax = ScrollMaximum(bottom, box.cy);
    // Narrowing a range makes Qt move the bar's value into it. The valueChanged signal then runs
    // SetHPosition or SetVPosition, so the offsets follow, and the current page may too.
    HScrollBar->setRange(0, hMax);
    VScrollBar->setRange(0, vMax);
    HScrollBar->setEnabled(hMax > 0);
    VScrollBar->setEnabled(vMax > 0);
    if (!keepPosition && !m_places.empty()) {
        ScrollPageIntoView(CurrentPage);
    }
    UpdatePageText();
    PBox->update();
}

// Stacks the bar and the two buttons from the bottom up: in a panel 400 high PgDown is at 384,
// PgUp at 368 and the bar takes the 368 pixels above them. The maximum with 0 guards against
// negative sizes while a window is very small.
void TqvPreviewForm::LayOutPanels() {
    const int height = RPanel->height();
    PgDown->SetBounds(0, height - kBarSize, kBarSize, kBarSize);
    PgUp->SetBounds(0, height - 2 * kBarSize, kBarSize, kBarSize);
    VScrollBar->setGeometry(0, 0, kBarSize, std::max(0, height - 2 * kBarSize));
    // The horizontal bar takes what the two status panels leave. If Bevel2 ends at 330 in a panel
    // 800 wide, that is 470, or 454 when the corner under the visible right panel is kept free.
    int left = Bevel2->Left() + Bevel2->Width();
    int width = BPanel->width() - left;
    if (RPanel->isVisible()) {
        width -= kBarSize;
    }
    HScrollBar->setGeometry(left, 1, std::max(0, width), kBarSize);
}

// Runs both from the bar's signal and from direct calls. A direct call moves the bar, whose signal
// enters here again with the bar already in place, so it ends there. The offset is the negative
// position: at 120 a page placed at 150 is drawn at 30.
void TqvPreviewForm::SetHPosition(int position) {
    PrevHPos = -OffsetX;
    OffsetX = -position;
    if (HScrollBar->value() != position) {
        HScrollBar->setValue(position);
    }
    PBox->update();
}

void TqvPreviewForm::SetVPosition(int position) {
    PrevVPos = -OffsetY;
    OffsetY = -position;
    if (VScrollBar->value() != position) {
        VScrollBar->setValue(position);
    }
    const int page = PageAtLine(m_places, position + 11);
    if (page >= 0 && page + 1 != CurrentPage) {
        SetCurrentPage(page + 1);
    }
    PBox->update();
}

void TqvPreviewForm::SetCurrentPage(int page) {
    if (!Pages || page < 1 || page > Pages->Count()) {
        return;
    }
    CurrentPage = page;
    UpdatePageText();
    // A panel's handler can be told the same page more than once, since ScrollPageIntoView calls
    // this before and after it moves the bar.
    if (auto* panel = dynamic_cast<TqvPreview*>(Embedded); panel && panel->OnPageChanged) {
        panel->OnPageChanged(panel, page);
    }
}

void TqvPreviewForm::ScrollPageIntoView(int page) {
    if (page < 1 || page > static_cast<int>(m_places.size())) {
        return;
    }
    SetCurrentPage(page);
    // The first page would give a position near or below 0 and the last ones may lie past the
    // bar's end, hence the clamp. With a maximum of 1500 a page at 2000 stops at 1500, where
    // SetVPosition may pick an earlier page; the call at the end puts that right.
    const int position = m_places[static_cast<std::size_t>(page - 1)].Top - kPageGap;
    VScrollBar->setValue(std::clamp(position, 0, VScrollBar->maximum()));
    // The bar may have stood there already; the current page stays the one asked for.
    SetCurrentPage(page);
}

void TqvPreviewForm::UpdatePageText() {
    if (!Pages || Pages->Count() == 0) {
        Label1->clear();
        return;
    }
    Label1->setText(ToQString(LoadLocalizedStr(kStrPage) + " " + IntToStr(CurrentPage) + "/" +
                              IntToStr(Pages->Count())));
}

// The lookup is checked: an index without a place throws std::out_of_range.
TRect TqvPreviewForm::PageRect(int index) const {
    const TRect& place = m_places.at(static_cast<std::size_t>(index));
    return Rect(place.Left + OffsetX, place.Top + OffsetY, place.Right + OffsetX,
                place.Bottom + OffsetY);
}

// Starts from PageRect, so the scroll offsets are already in it. Offset and margin are added
// before scaling and so rounded once: at zoom 0.5 an Ofx of 10 and a left margin of 40 give 25
// pixels, and a Pw of 800 with margins of 40 on both sides gives a width of 360.
TRect TqvPreviewForm::ContentRect(int index) const {
    const TRect page = PageRect(index);
    const TqvPageInfo& info = Pages->Pages(index);
    if (info.UseMargins) {
        return page;
    }
    const TqvPrnInfo& p = info.PrnInfo;
    const TRect& m = info.Margins;
    auto scaled = [this](int units) { return static_cast<int>(Round(units * Zoom)); };
    const int left = page.Left + scaled(p.Ofx + m.Left);
    const int top = page.Top + scaled(p.Ofy + m.Top);
    return Rect(left, top, left + scaled(p.Pw - m.Left - m.Right),
                top + scaled(p.Ph - m.Top - m.Bottom));
}

int TqvPreviewForm::PageAt(int x, int y) const {
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        if (PageRect(static_cast<int>(i)).Contains({x, y})) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TqvPreviewForm::FormShow() {
    // The same test as in FormClose, so the position is restored for just those windows that save
    // it. An embedded or MDI preview is placed by its surroundings.
    if (Embedded == nullptr && (Report == nullptr || !Report->MDIPreview)) {
        RestoreFormPosition(*this);
    }
    ScrollBox1->setFocus();
}

void TqvPreviewForm::FormClose(TCloseAction& /*action*/) {
    if (Embedded != nullptr) {
        return;
    }
    if (Report == nullptr || !Report->MDIPreview) {
        RunGuarded([this] { SaveFormPosition(*this); });
    }
    // A modeless window frees itself; a modal one goes when its ShowPreview returns.
    if (!Modal()) {
        // Deletion waits for the event loop, because the window is still in the middle of handling
        // its own close.
        deleteLater();
    }
}

void TqvPreviewForm::FormKeyDown(unsigned short& key, TShiftState shift) {
    // The page area acts on the keys itself; elsewhere in the window they act as there.
    if (focusWidget() != ScrollBox1) {
        KeyDown(key, shift);
    }
}

// Leaving by return keeps the key as it was, so the caller passes it on; leaving the switch by
// break marks it as handled, even if the command found nothing to do. The bars limit the steps to
// their range themselves.
void TqvPreviewForm::KeyDown(unsigned short& key, TShiftState shift) {
    const bool ctrl = (shift & ssCtrl) != 0;
    auto step = [](QScrollBar* bar, int by) { bar->setValue(bar->value() + by); };
    switch (key) {
    case VK_UP:
        step(VScrollBar, -kSmallChange);
        break;
    case VK_DOWN:
        step(VScrollBar, kSmallChange);
        break;
    case VK_LEFT:
        step(HScrollBar, -kSmallChange);
        break;
    case VK_RIGHT:
        step(HScrollBar, kSmallChange);
        break;
    case VK_PRIOR:
        ctrl ? PgUpClick() : step(VScrollBar, -kLargeChange);
        break;
    case VK_NEXT:
        ctrl ? PgDownClick() : step(VScrollBar, kLargeChange);
        break;
    case VK_HOME:
        if (!ctrl) {
            return;
        }
        // Moving the bar is enough, as SetVPosition then finds the current page.
        VScrollBar->setValue(0);
        break;
    case VK_END:
        if (!ctrl) {
            return;
        }
        if (Pages && Pages->Count() > 0) {
            ScrollPageIntoView(Pages->Count());
        }
        break;
    case VK_SPACE:
        if (ZoomBtn->Visible()) {
            ZoomBtnClick();
        }
        break;
    case VK_ESCAPE:
        ExitBtnClick();
        break;
    case VK_F3:
        if (SearchText.empty()) {
            return;
        }
        // After a hit the search resumes behind it as long as its page is still current. With
        // HitPage 2 and the user now on page 5, it starts again at the first record of page index
        // 4.
        if (CurrentPage - 1 != HitPage) {
            SearchPage = CurrentPage - 1;
            SearchRecord = 0;
        }
        FindNext();
        break;
    case 'O':
    case 'S':
    case 'P':
    case 'F':
        if (!ctrl) {
            return;
        }
        if (key == 'O') {
            LoadBtnClick();
        } else if (key == 'S') {
            SaveBtnClick();
        } else if (key == 'F') {
            FindBtnClick();
        } else if (PrintBtn->Enabled()) {
            // Ctrl+P counts as handled even while the button is disabled, so it does not reach
            // another widget.
            PrintBtnClick();
        }
        break;
    default:
        return;
    }
    key = 0;
}

void TqvPreviewForm::ZoomBtnClick() {
    if (!HasPages()) {
        return;
    }
    ProcMenu->popup(ZoomBtn->mapToGlobal(QPoint(0, ZoomBtn->height())));
}

// The tag decides the meaning: 2 is a mode, while 75 sets percent mode with a zoom of 0.75.
void TqvPreviewForm::ZoomItemClick(int tag) {
    if (!HasPages()) {
        return;
    }
    if (tag >= zmPageWidth && tag <= zmTwoPages) {
        ZoomMode = static_cast<TqvZoomMode>(tag);
    } else {
        ZoomMode = zmPercent;
        Zoom = tag / 100.0;
    }
    // The old horizontal position means another place at the new zoom, so it goes back to the left
    // edge; vertically LayOut scrolls to the current page.
    HScrollBar->setValue(0);
    LayOut();
    // Stored after LayOut, which has by then put the calculated factor of a fitting mode into
    // Zoom.
    LastZoom = Zoom;
    LastZoomMode = ZoomMode;
}

// Moves by one page, not by one row: if the previous page stands level with the current one, the
// view may stay and just the page number changes.
void TqvPreviewForm::PgUpClick() {
    if (Pages && CurrentPage > 1) {
        ScrollPageIntoView(CurrentPage - 1);
    }
}

void TqvPreviewForm::PgDownClick() {
    if (Pages && CurrentPage < Pages->Count()) {
        ScrollPageIntoView(CurrentPage + 1);
    }
}

void TqvPreviewForm::HelpBtnClick() {
    // The next click shows the help text of the widget it hits, which BuildToolbar and
    // BuildPageArea set from the help page.
    QWhatsThis::enterWhatsThisMode();
}

void TqvPreviewForm::ExitBtnClick() {
    // The panel's page area stays where the application put it.
    if (Embedded != nullptr) {
        return;
    }
    // A modal window ends by its result, which lets ShowModal return; a modeless one closes and is
    // freed in FormClose.
    if (Modal()) {
        SetModalResult(mrOk);
    } else {
        Close();
    }
}

void TqvPreviewForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // Without this, Report would point to a destroyed object that the destructor and the commands
    // still use. Clearing the places as well keeps PageAt and the scrolling from finding pages
    // that are gone.
    if (operation == TOperation::opRemove && component == Report) {
        // The pages refer to their report.
        Pages.reset();
        Report = nullptr;
        m_places.clear();
        UpdatePageText();
        PBox->update();
    }
}

void InstallPreviewWindow() {
    SetPreviewWindowFactory([](TqvReport& report, const std::string& caption) {
        // The report owns the window, so a modeless preview still open goes with its report at the
        // latest.
        auto* window = new TqvPreviewForm(&report);
        if (report.MDIPreview) {
            window->SetWindowState(wsNormal);
        }
        window->SetCaption(caption);
        if (report.ModalPreview) {
            // ShowPreview returns after a modal window has closed, so the pointer frees the window
            // here, also when showing it throws. A modeless one must outlive this call and is left
            // to its owner and FormClose.
            std::unique_ptr<TqvPreviewForm> owned(window);
            owned->ShowPreview(&report);
        } else {
            window->ShowPreview(&report);
        }
    });
}
