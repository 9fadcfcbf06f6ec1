// What every window is built with: Qt text from the sources' UTF-8 literals, widgets
// named as their components, buttons, a dialog's Enter and Escape keys, and the one way
// a widget's signal (or an event it receives) reaches a handler of the program.
//
// Main thread only, as every widget. Widgets belong to their Qt parent.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// A UTF-8 literal of the sources as Qt text.
inline QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Gives `object` the component's name as its Qt object name (tests and style sheets find
// it by that name) and returns it.
template <class T> T* Named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A push button of `parent` with its name and caption.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);
// A push button that triggers `action` and follows its enabled state.
QPushButton* MakeButton(QWidget* parent, const char* name, QAction* action, const QString& caption);

// The keys of a dialog window, as the platform's default and cancel buttons take them:
// Enter presses the push button that has the focus, else `defaultButton`; Escape presses
// `cancelButton`. Either may be null; a disabled or hidden button is not pressed.
void SetDialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton);

// Makes a line edit, a combo box or a memo at least as wide as it must be to show each of
// `texts` whole on one line in its font (frame, margins and the combo box's button
// included); a combo box's list becomes as wide as its widest item whenever items change.
// Fonts differ between desktops, so widths are measured, never fixed.
void FitTextWidth(QLineEdit* edit, std::initializer_list<QString> texts);
void FitTextWidth(QComboBox* combo, std::initializer_list<QString> texts);
void FitTextWidth(QPlainTextEdit* memo, std::initializer_list<QString> texts);

// To be called in a catch block at Qt's edge: hands the exception to the application's
// handler (HandleException: shown in a message box, EAbort silently); should showing it
// fail too, that is swallowed, so that nothing unwinds into Qt's code, which is not
// exception-safe.
void HandleEscapedException() noexcept;

// Runs `handler` where Qt calls into the program (a slot, an overridden event method);
// an exception it lets out ends here, in HandleEscapedException.
template <class Handler> void RunGuarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        HandleEscapedException();
    }
}

namespace WindowKitDetail {

template <class Signal> struct SignalArguments;
template <class C, class R, class... A> struct SignalArguments<R (C::*)(A...)> {
    using Type = std::tuple<A...>;
};
template <class C, class R, class... A> struct SignalArguments<R (C::*)(A...) const> {
    using Type = std::tuple<A...>;
};

template <class Handler, class Arguments, std::size_t... I>
constexpr bool AcceptsFirst(std::index_sequence<I...>) {
    return std::is_invocable_v<Handler&, std::tuple_element_t<I, Arguments>...>;
}

// Calls `handler` with as many of the signal's first arguments as it takes, as Qt calls
// a slot that takes fewer arguments than its signal sends.
template <std::size_t N, class Arguments, class Handler, class Values>
void CallWithFirst(Handler& handler, Values& values) {
    if constexpr (AcceptsFirst<Handler, Arguments>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(handler, std::get<I>(values)...);
        }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        CallWithFirst<N - 1, Arguments>(handler, values);
    } else {
        static_assert(N > 0, "the handler cannot be called with the signal's arguments");
    }
}

template <class Handler, class... A> auto Guarded(Handler handler, std::tuple<A...>*) {
    return [handler = std::move(handler)](A... arguments) mutable {
        RunGuarded([&] {
            auto values = std::forward_as_tuple(arguments...);
            CallWithFirst<sizeof...(A), std::tuple<A...>>(handler, values);
        });
    };
}

} // namespace WindowKitDetail

// Connects `signal` of `sender` to `handler` for as long as `receiver` lives; the handler
// runs on the receiver's thread, guarded as RunGuarded says. `handler` is any callable,
// or a member function of the receiver; it may take fewer of the signal's arguments
// than the signal sends.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, Receiver* receiver,
                                Handler handler) {
    using Arguments = typename WindowKitDetail::SignalArguments<Signal>::Type;
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        return QObject::connect(sender, signal, receiver,
                                WindowKitDetail::Guarded(std::bind_front(handler, receiver),
                                                         static_cast<Arguments*>(nullptr)));
    } else {
        return QObject::connect(
            sender, signal, receiver,
            WindowKitDetail::Guarded(std::move(handler), static_cast<Arguments*>(nullptr)));
    }
}

// Calls `handler` with every event of `type` that `watched` receives, before `watched`
// handles it (the event goes on to it), guarded as RunGuarded says, for as long as
// `watched` lives.
void ConnectEvent(QObject* watched, QEvent::Type type, std::function<void(QEvent* event)> handler);
