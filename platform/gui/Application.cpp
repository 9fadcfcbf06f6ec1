#include "platform/gui/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/core/FileNames.h"
#include "platform/core/MainThread.h"
#include "platform/core/Timer.h"
#include "platform/gui/WindowKit.h"

TApplication* Application = nullptr;

namespace {

// Exceptions must not unwind through Qt's event dispatching: every event goes
// through notify, so an exception from any handler ends here and is shown.
class TQtApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        RunGuarded([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

class QtTimerBackend : public TTimerBackend {
public:
    explicit QtTimerBackend(TTimer& timer) {
        QObject::connect(&m_timer, &QTimer::timeout, [&timer] { timer.Tick(); });
    }
    void Start(unsigned intervalMs) override {
        m_timer.start(static_cast<int>(std::min<unsigned>(intervalMs, INT_MAX)));
    }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

std::string ProgramName() {
    return ExtractFileBaseName(ProgramFileName());
}

// What the handler shows for an exception.
std::string ExceptionText(const std::exception& e) {
    if (const auto* platform = dynamic_cast<const Exception*>(&e)) {
        return platform->Message();
    }
    return e.what();
}

// Rethrows the current exception and hands it to `handle`, EAbort excepted.
void Dispatch(const std::function<void(const std::exception&)>& handle) {
    std::exception_ptr error = std::current_exception();
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        handle(e);
    } catch (...) {
        handle(Exception("Unknown exception"));
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : m_title(ProgramName()) {
    m_qtApp = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (m_qtApp == nullptr) {
        m_ownedQtApp = std::make_unique<TQtApplication>(argc, argv);
        m_qtApp = m_ownedQtApp.get();
    }
    Application = this;
    SetTimerBackendFactory([](TTimer& timer) -> std::unique_ptr<TTimerBackend> {
        return std::make_unique<QtTimerBackend>(timer);
    });
    // Worker threads post a drain of the call queue to the Qt event loop, one at a time: a
    // drain runs every call queued before it, and more of them waiting would run the calls
    // queued meanwhile in the same turn of the loop (a call that queues its own follow-up, to
    // let the loop turn, would not let it).
    QApplication* app = m_qtApp;
    auto drainPosted = std::make_shared<std::atomic<bool>>(false);
    SetWakeMainThread([app, drainPosted] {
        if (drainPosted->exchange(true)) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [drainPosted] {
                // Cleared first: a call queued from here on posts the next drain.
                drainPosted->store(false);
                CheckSynchronize();
            },
            Qt::QueuedConnection);
    });
}

TApplication::~TApplication() {
    DestroyComponents();
    SetWakeMainThread(nullptr);
    SetTimerBackendFactory(nullptr);
    if (Application == this) {
        Application = nullptr;
    }
}

bool TApplication::LoadQtTranslations() {
    if (m_qtTranslator != nullptr) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
    return true;
}

void TApplication::Run() {
    if (!m_terminated) {
        QApplication::exec();
    }
    m_terminated = true;
}

void TApplication::Terminate() {
    m_terminated = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
    return ShowMessageBox(text, caption, flags);
}

void TApplication::HandleException(TObject* sender) {
    Dispatch([&](const std::exception& e) {
        if (OnException) {
            OnException(sender, e);
        } else {
            ShowException(e);
        }
    });
}

void TApplication::ShowException(const std::exception& e) {
    ShowMessageBox(ExceptionText(e), m_title, MB_OK | MB_ICONSTOP);
}

void HandleException() {
    if (Application != nullptr) {
        Application->HandleException(nullptr);
        return;
    }
    Dispatch([](const std::exception& e) {
        ShowMessageBox(ExceptionText(e), ProgramName(), MB_OK | MB_ICONSTOP);
    });
}

std::string ApplicationTitle() {
    return Application != nullptr ? Application->Title() : ProgramName();
}
