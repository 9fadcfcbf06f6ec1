#include "platform/gui/BackgroundWork.h"

#include <QCoreApplication>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/MainThread.h"

void RunOffMainThread(const std::function<void()>& work) {
    if (!IsMainThread()) {
        throw Exception("RunOffMainThread is for the main thread");
    }
    std::atomic<bool> done{false};
    std::exception_ptr error;
    QCoreApplication* application = QCoreApplication::instance();
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        // Wakes the wait below, which may be blocked until an event arrives.
        if (application != nullptr) {
            QMetaObject::invokeMethod(
                application, [] {}, Qt::QueuedConnection);
        }
    });
    // processEvents, unlike an event loop, goes on after the application was told to
    // quit: the worker uses what the caller owns, so the wait must not end early.
    while (!done.load(std::memory_order_acquire)) {
        if (application != nullptr) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            CheckSynchronize(10);
        }
    }
    worker.join();
    if (error) {
        std::rethrow_exception(error);
    }
}
