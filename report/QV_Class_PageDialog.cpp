// A dialog page at the start of a build: its control objects on a form of the page's
// settings, its script, and the form shown modally in place of the progress window.
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "platform/gui/Controls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// BorderStyle and Position values of a dialog page.
constexpr std::uint8_t kBorderSizeable = 2;
constexpr std::uint8_t kPositionDesigned = 0;

// The page's caption, colour, size, frame and place. Width and Height are the client
// area's: the frame around it is the desktop's.
void ApplyFormSettings(const TqvPage& page, TForm& form) {
    form.SetCaption(page.Caption);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, ToQColor(page.Color));
    form.setPalette(palette);
    form.setAutoFillBackground(true);
    if (page.BorderStyle == kBorderSizeable) {
        form.resize(page.Width, page.Height);
    } else {
        form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint);
        form.setFixedSize(page.Width, page.Height);
    }
    if (page.Position == kPositionDesigned) {
        form.move(page.Left, page.Top);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
}

// Hides the progress window for its lifetime and shows it again when it showed before.
class TProgressWindowHidden {
public:
    TProgressWindowHidden()
        : m_progress(ReportEngineStarted() ? Globals().ProgressDialog.get() : nullptr),
          m_wasVisible(m_progress != nullptr && m_progress->Visible()) {
        if (m_wasVisible) {
            m_progress->SetVisible(false);
        }
    }
    TProgressWindowHidden(const TProgressWindowHidden&) = delete;
    TProgressWindowHidden& operator=(const TProgressWindowHidden&) = delete;
    ~TProgressWindowHidden() {
        if (m_wasVisible) {
            m_progress->SetVisible(true);
        }
    }

private:
    TqvProgressDialog* m_progress;
    bool m_wasVisible;
};

} // namespace

void TqvPage::InitDialog() {
    TqvReport& report = WorkingReport();
    Engine.CurPage = this;
    Form = std::make_unique<TForm>(nullptr);
    bool hasControls = false;
    for (const std::unique_ptr<TqvView>& view : Objects) {
        view->OwnerPage = this;
        auto* object = dynamic_cast<TqvControl*>(view.get());
        if (object == nullptr || object->Control() == nullptr) {
            continue;
        }
        TControl* control = object->Control();
        control->SetParent(Form.get());
        control->SetBounds(object->Left, object->Top, object->Width, object->Height);
        object->SetPropertyValue("Visible", Variant(object->Visible != 0));
        hasControls = true;
    }
    auto runScript = [&] {
        try {
            RunScript(Script);
        } catch (const std::exception& e) {
            report.RaiseCalcError(e);
        }
    };
    if (!hasControls || !Visible) {
        runScript();
        return;
    }
    TProgressWindowHidden progressHidden;
    ApplyFormSettings(*this, *Form);
    runScript();
    // A script that failed has ended the build: asking the user would be in vain.
    if (MasterOfWork().Terminated) {
        return;
    }
    int result = Form->ModalResult();
    if (result == mrNone) {
        result = ShowDialogPage(*Form);
    }
    Engine.DialogCancelled = result == mrCancel;
}
