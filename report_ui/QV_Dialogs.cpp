/*
 * Provides small builders for the Qt dialogs of the report interface and hands the report engine
 * the functions with which it opens windows. Dialog code makes its buttons and check boxes with
 * the builders, lays them out, and then calls MakeDialogWindow to fix and centre the form.
 * InstallReportDialogs registers the callbacks and must run before the engine needs one of them.
 */
#include "report_ui/QV_Dialogs.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QScreen>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_InputControls.h"
#include "report_ui/QV_View.h"
#include "report_ui/QV_passw.h"
#include "report_ui/QV_progr.h"

QString EngineText(int id) {
    return ToQString(LoadLocalizedStr(id));
}

QPushButton* MakeModalButton(TForm* form, QWidget* parent, const char* name, const QString& caption,
                             int modalResult) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // The form pointer is captured raw, so the form must outlive the button's clicks.
    Connect(button, &QPushButton::clicked, form,
            [form, modalResult] { form->SetModalResult(modalResult); });
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, int stringId) {
    return Named(new QCheckBox(EngineText(stringId), parent), name);
}

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
    // The row has no parent yet; the caller must add it to a layout. The leading stretch pushes
    // both buttons to the right.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void MakeDialogWindow(TForm* form) {
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
    // The form needs its layout before this call, otherwise the size is not fixed. With it, the
    // window follows the layout's size hint and the user cannot resize it.
    if (QLayout* layout = form->layout()) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    // Sizing comes before centring, which uses the final size: a 400 x 200 form on an available
    // area of 1920 x 1040 at the origin moves to (760, 420).
    form->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        form->move(screen->availableGeometry().center() - form->rect().center());
    }
}

void DrawTransparent(TCanvas& canvas, int x, int y, const TBitmap& bitmap,
                     TColor transparentColor) {
    // A temporary list of exactly the bitmap's size, built anew on each call, serves just to apply
    // the mask.
    TImageList images(bitmap.Width(), bitmap.Height());
    images.Draw(canvas, x, y, images.AddMasked(bitmap, transparentColor));
}

void InstallReportDialogs() {
    SetProgressDialogFactory([]() -> std::unique_ptr<TqvProgressDialog> {
        auto form = std::make_unique<TqvProgressForm>(nullptr);
        // Set before the form is shown, since Qt hides a visible window when its flags change. The
        // caller owns the form.
        form->setWindowFlag(Qt::WindowStaysOnTopHint);
        return form;
    });
    SetPasswordDialog(ShowPasswordDialog);
    SetEngineMessageBox(ShowMessageBox);
    SetEngineInputBox(InputBox);
    SetDialogPageShow([](TForm& form) { return form.ShowModal(); });
    SetPageSetupRunner([](QPrinter& printer) {
        QPageSetupDialog dialog(&printer);
        // Only an accepted dialog answers true; closing or cancelling it gives false.
        return dialog.exec() == QDialog::Accepted;
    });
    SetUrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); });
    InstallPreviewWindow();
    RegisterInputControls();
}
