/*
 * Puts the report windows, the settings store and single widgets into known states for a test and
 * reads back what they show. Two of the classes work by lifetime: the constructor sets global
 * hooks or a store path, and the destructor sets them again, so an object must outlive the work it
 * serves. The paint recorder listens to three widgets as an event filter, and the image helpers
 * turn a widget into pixels that can be compared with plain colours.
 */
#include "tests/report_ui/ReportUiTestSupport.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "platform/core/SettingsStore.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_progr.h"

ProgramDialogs::ProgramDialogs() {
    InstallReportDialogs();
}

ProgramDialogs::~ProgramDialogs() {
    SetProgressDialogFactory(nullptr);
    SetPasswordDialog(nullptr);
    SetEngineMessageBox(nullptr);
    SetEngineInputBox(nullptr);
    SetDialogPageShow(nullptr);
    SetPageSetupRunner(nullptr);
    SetUrlOpener(nullptr);
    SetPreviewWindowFactory(nullptr);
}

ProgressPaints::ProgressPaints(TqvProgressForm& form) : m_form(form) {
    for (QWidget* widget : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Label1),
                            static_cast<QWidget*>(form.Button1)}) {
        widget->installEventFilter(this);
    }
}

bool ProgressPaints::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, so other events leave the widget unmarked; insert() then succeeds
    // only for its first paint.
    if (event->type() == QEvent::Paint && m_painted.insert(watched).second) {
        if (watched == &m_form) {
            Events.push_back("window: " + m_form.windowTitle().toStdString());
        } else if (watched == m_form.Label1) {
            Events.push_back("Label1: " + m_form.Label1->text().toStdString());
        } else {
            Events.push_back("Button1: " + m_form.Button1->text().toStdString());
        }
    }
    // False passes the event on, so the widget still paints itself.
    return false;
}

QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

// With size 16 the second square starts at x = 16 + 4 = 20 and is 8 wide, leaving olive around it.
TBitmap GlyphStrip(std::initializer_list<TColor> colors, int size) {
    TBitmap bitmap(size * static_cast<int>(colors.size()), size);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Brush().SetColor(clOlive);
    canvas.FillRect(Rect(0, 0, bitmap.Width(), size));
    int left = 0;
    for (TColor color : colors) {
        canvas.Brush().SetColor(color);
        canvas.FillRect(Bounds(left + size / 4, size / 4, size / 2, size / 2));
        left += size;
    }
    return bitmap;
}

QImage Render(QWidget& widget) {
    // RGB32 makes each pixel opaque, so it compares equal to a value from Rgb().
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRect InkBounds(const QImage& image, QRgb background, QRect area) {
    // The copy counts from its own corner, so the bounds are moved back into the image's
    // coordinates; an empty result stays as it is.
    QRect bounds = InkBounds(image.copy(area), background);
    return bounds.isEmpty() ? bounds : bounds.translated(area.topLeft());
}

void SendEnter(QWidget& widget) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(&widget, &event);
}

void SendLeave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

TempSettingsStore::TempSettingsStore() {
    SetSettingsStoreFile(File());
}

TempSettingsStore::~TempSettingsStore() {
    // Runs before m_dir is destroyed, so the store is switched away while the folder still exists.
    SetSettingsStoreFile("");
}

std::string TempSettingsStore::File() const {
    return m_dir.File("registry.ini");
}

std::string TempSettingsStore::Contents() const {
    return std::filesystem::exists(File()) ? TempFolder::Read(File()) : std::string();
}
