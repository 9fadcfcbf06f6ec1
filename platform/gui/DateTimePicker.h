// The date picker of the program's windows: a date edit showing "dd.MM.yyyy" with a
// calendar to drop down, which also takes a date typed whole over its selected text.
#pragma once

#include <QDate>
#include <QDateEdit>
#include <QString>

// Editing a section (day, month, year) works as in any date edit. A digit typed while the
// whole text is selected starts a typed date instead, which the section editing would
// take apart (its first digits went nowhere: "12.12.2010" gave 01.12.2010): digits and
// "." are collected (at most 10, Backspace takes one back) and shown as typed. The date is
// taken as soon as it holds a day, a month and a four-digit year, or when Enter, another
// key that is no part of a date or the loss of focus ends the typing; Escape gives the
// date back. The date stands selected afterwards. Text that is no date there (a day beyond its
// month, an unfinished year) is refused visibly: the date before the typing comes back, selected,
// with a tip under the picker saying "'<text>' is not a valid date".
class TDateTimePicker : public QDateEdit {
public:
    TDateTimePicker(const QDate& date, QWidget* parent);

    // True while a date typed over the selection is being collected.
    bool Typing() const { return m_typing; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowTyped();
    // Takes the typed date or refuses it; typing ends either way.
    void EndTyping();
    // The date shown and selected.
    void Show(const QDate& value);

    bool m_typing = false;
    QString m_typed;
    QDate m_before;
};
