/*
 * Helps to build Qt windows: buttons, some tied to an action, Enter and Escape keys, event hooks
 * and minimum widths. The width helpers measure the widest of the given texts and add the widget's
 * margins; for an edit or a combo the style then adds what it draws around them. Hooks and
 * shortcuts are children of the objects they serve, so callers keep no pointer to them.
 */
#include "platform/gui/WindowKit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "platform/gui/Application.h"

namespace {

// Hands the events of one type of the object it watches (its parent) to a handler.
class TEventHook : public QObject {
public:
    TEventHook(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(watched), m_type(type), m_handler(std::move(handler)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == m_type) {
            RunGuarded([&] { m_handler(event); });
        }
        // The handler only looks on: the event still goes to the object, which handles it after
        // this.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent*)> m_handler;
};

void Press(QPushButton* button) {
    if (button->isEnabled() && button->isVisible()) {
        button->click();
    }
}

} // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    return Named(new QPushButton(Text(caption), parent), name);
}

QPushButton* MakeButton(QWidget* parent, const char* name, QAction* action,
                        const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // enabledChanged tells only of later changes, so the present state is copied by hand.
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    return button;
}

void SetDialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton) {
    if (defaultButton != nullptr) {
        defaultButton->setDefault(true);
        // Return and the keypad's Enter are separate keys in Qt.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), window);
            Connect(shortcut, &QShortcut::activated, window, [window, defaultButton] {
                // A focused button wins over the default one: with the focus on the cancel button,
                // Enter presses that.
                auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
                Press(focused != nullptr ? focused : defaultButton);
            });
        }
    }
    if (cancelButton != nullptr) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        Connect(shortcut, &QShortcut::activated, window, [cancelButton] { Press(cancelButton); });
    }
}

void ConnectEvent(QObject* watched, QEvent::Type type, std::function<void(QEvent* event)> handler) {
    // Not a leak: the watched object is the hook's parent and deletes it, so the handler stays for
    // the object's whole life.
    new TEventHook(watched, type, std::move(handler));
}

namespace {

int Widest(const QFontMetrics& metrics, std::initializer_list<QString> texts) {
    int widest = 0;
    for (const QString& text : texts) {
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

// The room a line edit needs for `texts`: the widest, the edit's own margins of two pixels
// on each side, its text margins and one pixel for the cursor.
int TextRoom(const QLineEdit& edit, std::initializer_list<QString> texts) {
    const QMargins text = edit.textMargins();
    const QMargins contents = edit.contentsMargins();
    // A widest text of 50 pixels in an edit without margins needs 50 + 4 + 1 = 55.
    return Widest(edit.fontMetrics(), texts) + 2 * 2 + text.left() + text.right() +
           contents.left() + contents.right() + 1;
}

// A combo box's list as wide as its widest item, scroll bar and frame included.
void FitListWidth(QComboBox& combo) {
    QAbstractItemView& view = *combo.view();
    const int frame = 2 * view.frameWidth();
    // Items 120 pixels wide, a frame of 1 on each side and a scroll bar of 17 give 120 + 2 + 17 =
    // 139.
    view.setMinimumWidth(view.sizeHintForColumn(combo.modelColumn()) + frame +
                         view.verticalScrollBar()->sizeHint().width());
}

} // namespace

void FitTextWidth(QLineEdit* edit, std::initializer_list<QString> texts) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The style takes the frame from lineWidth; 0 keeps it from adding room for a frame the edit
    // does not draw.
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QSize room(TextRoom(*edit, texts), edit->fontMetrics().height());
    edit->setMinimumWidth(
        edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, room, edit).width());
}

void FitTextWidth(QComboBox* combo, std::initializer_list<QString> texts) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    // An editable combo holds its text in a line edit, whose margins count too.
    const int text = combo->lineEdit() != nullptr ? TextRoom(*combo->lineEdit(), texts)
                                                  : Widest(combo->fontMetrics(), texts);
    const QSize room(text, combo->fontMetrics().height());
    combo->setMinimumWidth(
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, room, combo).width());
    FitListWidth(*combo);
    QAbstractItemModel* model = combo->model();
    // The list is fitted again when items come, go or change. The connections go to the model the
    // combo has now, so a model of its own must be set before this call.
    auto refit = [combo] { FitListWidth(*combo); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, refit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, refit);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, refit);
}

void FitTextWidth(QPlainTextEdit* memo, std::initializer_list<QString> texts) {
    const QMargins contents = memo->contentsMargins();
    // The document margin is a real number, and rounding up keeps a fraction from cutting the
    // text. Text 200 wide, a margin of 4 and a frame of 1 give 200 + 8 + 2 + 1 = 211.
    const int margin = static_cast<int>(std::ceil(memo->document()->documentMargin()));
    memo->setMinimumWidth(Widest(memo->fontMetrics(), texts) + 2 * margin + 2 * memo->frameWidth() +
                          contents.left() + contents.right() + 1);
}

void HandleEscapedException() noexcept {
    try {
        // An exception leaving a noexcept function would end the program, so whatever
        // HandleException throws stops here.
        HandleException();
    } catch (...) {
        // Showing the error failed too; the event loop must go on regardless.
    }
}
