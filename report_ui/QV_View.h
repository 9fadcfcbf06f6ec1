// The preview of a report's prepared pages: the preview window TqvPreviewForm, the panel
// TqvPreview that puts the window's toolbar and page area on an application's window,
// and the paint box TqvPBox that draws the pages. Pages can be scrolled, zoomed, dragged,
// followed by their "@N" links, searched, loaded and saved (as prepared reports or through
// every registered export filter), printed and set up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report_ui/QV_View_Layout.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QScrollBar;
class TqvEMFPages;
class TqvPreviewForm;
class TqvSpeedButton;
class TqvTBButton;
class TqvTBSeparator;

// Context numbers of the preview's help: the toolbar buttons 200 to 205, the status bevels
// 206, the page area 207.
inline constexpr int kHelpZoom = 200;
inline constexpr int kHelpStatus = 206;
inline constexpr int kHelpPages = 207;

// The help text of a context number: its section of the preview's help page (HTML);
// empty for a number the page has no section for.
QString PreviewHelpTopic(int context);

// The paint surface: pages on grey, each white with a black frame and a shadow, drawn by
// the one painter of prepared pages. It owns no pages; its window does.
class TqvPBox : public TCustomPanel {
public:
    explicit TqvPBox(TqvPreviewForm& window);

    TqvPreviewForm& Window;
    bool Dragging = false;
    // The mouse's last position while dragging.
    int DragX = 0;
    int DragY = 0;
    // The page under the last click, from 1; 0 none.
    int ClickedPage = 0;
    // Set by a double click: the press that follows it is not a click.
    bool IgnoreNextDown = false;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseDoubleClick(TShiftState shift, int x, int y) override;
    void wheelEvent(QWheelEvent* event) override;
};

// The page area's frame, which keeps the keyboard: the preview's keys act through it.
class TqvScrollBox : public TPanel {
public:
    TqvScrollBox(TComponent* owner, TqvPreviewForm& window);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TqvPreviewForm& m_window;
};

// The preview window, and the implementation the panel lends out. Made per preview, owned
// by its report (or by the panel); it owns the pages it took over while connected.
class TqvPreviewForm : public TForm {
public:
    explicit TqvPreviewForm(TComponent* owner);
    ~TqvPreviewForm() override;

    // Connects the report, applies its toolbar settings, resets zoom and position, then
    // shows the window: modally when the report says so (then it ends with its result).
    void ShowPreview(TqvReport* report);
    // Frees the pages held, takes the report's (the report keeps an empty list), and
    // takes the zoom the report asks for.
    void Connect(TqvReport* report);
    // Gives the pages back to the report.
    void Disconnect();
    // Takes the report's pages again (after Disconnect), keeping zoom and position.
    void Reconnect(TqvReport* report);
    // The toolbar by the report's PreviewButtons (help and exit only in the window itself).
    void ApplyToolbar();
    // Zoom from LastZoom / LastZoomMode, page 1, laid out.
    void ResetView();
    // Zoom by the mode, rows, places, panels and scroll ranges; the current page in view
    // unless `keepPosition`.
    void LayOut(bool keepPosition = false);
    // Scroll positions; each change moves the pages and, vertically, the current page.
    void SetHPosition(int position);
    void SetVPosition(int position);
    // The page from 1 (ignored outside the pages), shown in Label1 and told to the panel.
    void SetCurrentPage(int page);
    // Its top 10 pixels below the view's top.
    void ScrollPageIntoView(int page);
    // The window's keys (also the panel's): arrows, pages, Ctrl+Home/End, Space, Esc, F3,
    // Ctrl+O/S/P/F. A key handled becomes 0.
    void KeyDown(unsigned short& key, TShiftState shift);

    // Commands of the toolbar, menu and keys; nothing without pages.
    void ZoomBtnClick();
    // A menu item's Tag: 1 to 3 a zoom mode, otherwise a percentage.
    void ZoomItemClick(int tag);
    void PgUpClick();
    void PgDownClick();
    void FindBtnClick();
    // Finds the next hit from SearchPage / SearchRecord; false when there is none.
    bool FindNext();
    void LoadBtnClick();
    void SaveBtnClick();
    void PrintBtnClick();
    void PageSetupBtnClick();
    void HelpBtnClick();
    void ExitBtnClick();

    // The page's content rectangle in the paint box (scrolled): the paper for a page that
    // honours its margins, else the printable area less the margins.
    TRect ContentRect(int index) const;
    // The page's place in the paint box, scrolled.
    TRect PageRect(int index) const;
    // The page under a point of the paint box, from 0; -1 none.
    int PageAt(int x, int y) const;
    // Whether a report's pages are connected (commands do nothing otherwise).
    bool HasPages() const;

    // Holds the toolbar and the page area while they are the window's own.
    TPanel* ClientPanel;
    // The toolbar and the page area, lent to a panel while embedded.
    TPanel* ToolbarPanel;
    TPanel* Panel1;
    TqvTBButton* ZoomBtn;
    TqvTBButton* LoadBtn;
    TqvTBButton* SaveBtn;
    TqvTBButton* PrintBtn;
    TqvTBButton* PageSetupBtn;
    TqvTBButton* FindBtn;
    TqvTBButton* HelpBtn;
    TqvTBButton* ExitBtn;
    TqvTBSeparator* qvTBSeparator1;
    TqvTBSeparator* qvTBSeparator2;
    TqvTBSeparator* qvTBSeparator3;
    TPanel* PreviewPanel;
    TqvScrollBox* ScrollBox1;
    TPanel* RPanel;
    TqvSpeedButton* PgUp;
    TqvSpeedButton* PgDown;
    QScrollBar* VScrollBar;
    TPanel* BPanel;
    TPanel* Bevel1;
    TPanel* Bevel2;
    QLabel* Label1;
    QLabel* Label2;
    QScrollBar* HScrollBar;
    QMenu* ProcMenu;
    // The zoom items (Tags 200 ... 10, 1, 2, 3), then the page-editing items, hidden.
    std::vector<QAction*> ZoomItems;
    std::vector<QAction*> EditItems;
    TOpenDialog OpenDialog;
    TSaveDialog SaveDialog;

    TqvPBox* PBox;
    TqvReport* Report = nullptr;
    std::unique_ptr<TqvEMFPages> Pages;
    int CurrentPage = 1;
    int OffsetX = 0;
    int OffsetY = 0;
    int PrevHPos = 0;
    int PrevVPos = 0;
    double Zoom = 1.0;
    TqvZoomMode ZoomMode = zmPercent;
    bool PaintEnabled = true;
    std::string SearchText;
    bool SearchCaseSensitive = false;
    bool SearchHit = false;
    // The text found, in report units from the paper's corner of page HitPage (from 0).
    TRect HitBounds;
    int HitPage = -1;
    // Where the search resumes: the page (from 0) and the text record on it.
    int SearchPage = 0;
    int SearchRecord = 0;
    int WheelFactor = 1;
    // Set while a panel holds the window's toolbar and page area.
    TqvCustomPreview* Embedded = nullptr;

    // The zoom of the last preview, kept until the program ends.
    static double LastZoom;
    static TqvZoomMode LastZoomMode;

    // Forgets the pages of a report that goes.
    void Notification(TComponent* component, TOperation operation) override;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(unsigned short& key, TShiftState shift) override;

private:
    void BuildToolbar();
    void BuildPageArea();
    void BuildMenu();
    void LayOutPanels();
    void UpdatePageText();
    // The page sizes (report units) the layout works on.
    std::vector<TSize> PageSizes() const;
    // The pages back to the report for a command that calls it, and taken again after it
    // (also when it fails).
    void WithPagesLent(const std::function<void(TqvReport& report)>& command);

    // The rectangle (report units from the paper's corner) a page's objects are drawn into.
    TRect ContentUnits(int index) const;
    // Scrolls the hit of a search into view.
    void ShowHit();

    // The places of the pages before scrolling.
    std::vector<TRect> m_places;
    // Set while the layout runs: the paint box's resizing then lays out nothing.
    bool m_layingOut = false;
    friend class TqvPBox;
};

// A panel on an application's window that shows a report's pages: it owns a hidden
// preview window and puts the window's page area (and, with ShowToolbar, its toolbar) on
// itself. Resizing lays the pages out again; the parent window's wheel turns scroll it.
class TqvPreview : public TqvCustomPreview {
public:
    explicit TqvPreview(TComponent* owner);
    ~TqvPreview() override;

    void Connect(TqvReport* report) override;
    void Disconnect() override;
    void Reconnect(TqvReport* report) override;
    TqvReport* ConnectedReport() const override;
    // The current page, from 1.
    int Page() const;

    bool ShowToolbar() const { return m_showToolbar; }
    void SetShowToolbar(bool show);
    // ssBoth, ssVertical, ssHorizontal or ssNone.
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle style);

    // The current page changed: the panel and the page number.
    std::function<void(TObject* sender, int page)> OnPageChanged;
    // Shown by the right button instead of the window's zoom menu, when set.
    QMenu* PopupMenu = nullptr;

    std::unique_ptr<TqvPreviewForm> Window;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Embed();

    bool m_showToolbar = true;
    TScrollStyle m_scrollBars = ssBoth;
    QWidget* m_wheelSource = nullptr;
};

// Makes the report's preview windows TqvPreviewForms (see SetPreviewWindowFactory).
void InstallPreviewWindow();
