// The date picker: section editing left to the date edit, a date typed over the whole
// selection collected, then taken or refused.
#include "platform/gui/DateTimePicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolTip>

namespace {

constexpr int kLongestDate = 10;

// Day, month and a four-digit year: nothing more can follow.
bool Complete(const QString& typed) {
    static const QRegularExpression whole(QStringLiteral("^\\d{1,2}\\.\\d{1,2}\\.\\d{4}$"));
    return whole.match(typed).hasMatch();
}

} // namespace

TDateTimePicker::TDateTimePicker(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool digit = text.size() == 1 && text[0].isDigit();
    if (!m_typing) {
        QLineEdit* edit = lineEdit();
        if (digit && edit->hasSelectedText() && edit->selectedText() == edit->text()) {
            m_typing = true;
            m_before = date();
            m_typed = text;
            ShowTyped();
            event->accept();
            return;
        }
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (digit || text == QStringLiteral(".")) {
        if (m_typed.size() < kLongestDate) {
            m_typed += text;
            ShowTyped();
        }
        if (Complete(m_typed)) {
            EndTyping();
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        m_typed.chop(1);
        ShowTyped();
        event->accept();
        return;
    case Qt::Key_Escape:
        m_typing = false;
        Show(m_before);
        event->accept();
        return;
    default:
        EndTyping();
        QDateEdit::keyPressEvent(event);
        return;
    }
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event) {
    if (m_typing) {
        EndTyping();
    }
    QDateEdit::focusOutEvent(event);
}

void TDateTimePicker::ShowTyped() {
    // Shown as typed: the date edit must not read it as a half-edited section.
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(m_typed);
    lineEdit()->setCursorPosition(static_cast<int>(m_typed.size()));
}

void TDateTimePicker::EndTyping() {
    m_typing = false;
    const QDate typed = QDate::fromString(m_typed, QStringLiteral("d.M.yyyy"));
    if (Complete(m_typed) && typed.isValid() && typed >= minimumDate() && typed <= maximumDate()) {
        Show(typed);
        return;
    }
    const QString refused = m_typed;
    Show(m_before);
    QToolTip::showText(mapToGlobal(QPoint(0, height())),
                       QStringLiteral("'%1' is not a valid date").arg(refused), this);
}

void TDateTimePicker::Show(const QDate& value) {
    setDate(value);
    // The text still shows what was typed when the date did not change.
    lineEdit()->setText(textFromDateTime(dateTime()));
    selectAll();
}
