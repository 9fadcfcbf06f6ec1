// Helpers of the report engine's control tests: glyph bitmaps, widgets rendered to
// images, pixel counts, mouse enter and leave, the progress window's first paints, and a
// settings store of their own.
#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/gui/CanvasTestSupport.h"

QRgb Rgb(TColor color);

// `colors.size()` images of `size` x `size` side by side on the transparent olive, each
// with a square of its colour, size / 2 wide, from (size / 4, size / 4).
TBitmap GlyphStrip(std::initializer_list<TColor> colors, int size);

// The widget painted as it shows, 32-bit RGB.
QImage Render(QWidget& widget);
// The bounds of the pixels within `area` that differ from `background`.
QRect InkBounds(const QImage& image, QRgb background, QRect area);

// The mouse coming over the widget and leaving it, as the window system reports it.
void SendEnter(QWidget& widget);
void SendLeave(QWidget& widget);

// The program's report windows (InstallReportDialogs: progress window, password dialog,
// message and input boxes, dialog pages, page set-up, links, preview window; the dialog
// pages' input controls) for the object's life. Made before the engine starts, so
// that the start makes the progress window.
class ProgramDialogs {
public:
    ProgramDialogs();
    ~ProgramDialogs();
    ProgramDialogs(const ProgramDialogs&) = delete;
    ProgramDialogs& operator=(const ProgramDialogs&) = delete;
};

class TqvProgressForm;

// The first paints of the progress window, of its first line and of Cancel, in the order they
// come, each with the text it showed ("window: <caption>", "Label1: <line>", "Button1:
// <caption>"): a test reads them at the start of the work to see what was on screen by then.
class ProgressPaints : public QObject {
public:
    explicit ProgressPaints(TqvProgressForm& form);

    std::vector<std::string> Events;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TqvProgressForm& m_form;
    std::set<QObject*> m_painted;
};

// Points the settings store at a file of a temporary folder for the test's life.
class TempSettingsStore {
public:
    TempSettingsStore();
    ~TempSettingsStore();
    TempSettingsStore(const TempSettingsStore&) = delete;
    TempSettingsStore& operator=(const TempSettingsStore&) = delete;

    std::string File() const;
    // The store's file as it is now ("" when it does not exist).
    std::string Contents() const;

private:
    TempFolder m_dir;
};
