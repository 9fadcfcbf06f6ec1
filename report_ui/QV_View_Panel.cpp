// The preview panel: a hidden preview window whose page area and toolbar it shows.
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/gui/WindowKit.h"
#include "report_ui/QV_View.h"

TqvPreview::TqvPreview(TComponent* owner)
    : TqvCustomPreview(owner), Window(std::make_unique<TqvPreviewForm>(nullptr)) {
    SetBevelInner(bvNone);
    SetBevelOuter(bvLowered);
}

TqvPreview::~TqvPreview() {
    // The filter sits on a window this panel does not own, so it is taken off before the panel
    // goes.
    if (m_wheelSource != nullptr) {
        m_wheelSource->removeEventFilter(this);
    }
    // The window's page area and toolbar are the window's components, whatever their
    // parent is now.
    Window.reset();
}

// Can be repeated, and Connect runs it each time: it moves the window's parts into this panel and
// applies the toolbar and scroll bar choices made earlier.
void TqvPreview::Embed() {
    Window->Embedded = this;
    Window->WheelFactor = 3;
    Window->PreviewPanel->SetParent(this);
    if (m_showToolbar) {
        Window->ToolbarPanel->SetParent(this);
    }
    SetScrollBars(m_scrollBars);
    QWidget* form = window();
    // The panel may stand in another top-level window since the last call; the wheel filter then
    // moves along, so only one window is watched.
    if (form != m_wheelSource) {
        if (m_wheelSource != nullptr) {
            m_wheelSource->removeEventFilter(this);
        }
        m_wheelSource = form;
        m_wheelSource->installEventFilter(this);
    }
}

// Embedding comes first, so that the toolbar and the view are set up with the parts already in
// this panel.
void TqvPreview::Connect(TqvReport* report) {
    Embed();
    Window->Connect(report);
    Window->ApplyToolbar();
    Window->ResetView();
}

void TqvPreview::Disconnect() {
    Window->Disconnect();
}

void TqvPreview::Reconnect(TqvReport* report) {
    Window->Reconnect(report);
}

TqvReport* TqvPreview::ConnectedReport() const {
    return Window->Pages ? Window->Report : nullptr;
}

int TqvPreview::Page() const {
    return Window->CurrentPage;
}

void TqvPreview::SetShowToolbar(bool show) {
    m_showToolbar = show;
    // Before Embed has run only the choice is stored, and Embed applies it. Later, hiding puts the
    // toolbar back into the window's ClientPanel.
    if (Window->Embedded == this) {
        Window->ToolbarPanel->SetParent(show ? static_cast<QWidget*>(this) : Window->ClientPanel);
    }
}

void TqvPreview::SetScrollBars(TScrollStyle style) {
    m_scrollBars = style;
    Window->RPanel->SetVisible(style == ssBoth || style == ssVertical);
    Window->HScrollBar->setVisible(style == ssBoth || style == ssHorizontal);
}

bool TqvPreview::eventFilter(QObject* watched, QEvent* event) {
    // Wheel turns that no control of the window took scroll the pages.
    if (watched == m_wheelSource && event->type() == QEvent::Wheel && isVisible() &&
        Window->HasPages()) {
        // The same sum as in the paint box; with the factor 3 set by Embed one notch moves 30
        // pixels.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
        QScrollBar* bar = Window->VScrollBar;
        bar->setValue(bar->value() - steps * 10 * Window->WheelFactor);
        // Returning true ends the event here, so the watched window does not handle the turn as
        // well.
        return true;
    }
    return TqvCustomPreview::eventFilter(watched, event);
}
