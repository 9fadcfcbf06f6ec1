// What the report engine's dialogs share (engine texts as Qt text, dialog windows,
// buttons that close them with a modal result, pictures drawn without their transparent
// colour) and the installation of every window the engine asks for.
#pragma once

#include <QString>

#include "platform/gui/Graphics.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QWidget;
class TBitmap;
class TCanvas;
class TForm;

// String ids of the buttons every dialog shares.
inline constexpr int kStrOK = 55000;
inline constexpr int kStrCancel = 55001;

// The engine text of a string id as Qt text (empty when there is none).
QString EngineText(int id);

// A push button on `parent` that closes `form` with `modalResult`.
QPushButton* MakeModalButton(TForm* form, QWidget* parent, const char* name, const QString& caption,
                             int modalResult);

// A check box on `parent` with its name and the engine text of `stringId`.
QCheckBox* MakeCheckBox(QWidget* parent, const char* name, int stringId);

// The row of a dialog's buttons: `ok` then `cancel` at its right end.
QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel);

// Gives the laid-out window a dialog's frame (a title and a close box, no resizing) and
// places it in the middle of the screen.
void MakeDialogWindow(TForm* form);

// Draws the bitmap with its top-left corner at (x, y), leaving out its pixels of
// `transparentColor`.
void DrawTransparent(TCanvas& canvas, int x, int y, const TBitmap& bitmap, TColor transparentColor);

// Gives the engine its windows, which it does not show itself: the progress window a
// TqvProgressForm (for the engine starts from now on), the template reader's password
// question a TqvPasswForm, message and input boxes the platform's, a dialog page's form
// shown modally, Qt's page set-up dialog, links opened by the desktop, and a report's
// preview windows TqvPreviewForms; and lets templates hold the dialog pages' input
// controls. Once, at start-up.
void InstallReportDialogs();
