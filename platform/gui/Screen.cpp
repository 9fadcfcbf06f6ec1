/*
 * Translates cursor numbers into Qt's shapes and shows them over one widget or over the whole
 * application. The one screen object remembers both the wanted cursor and whether it has an entry
 * on Qt's override stack; SetCursor keeps the two in step.
 */
#include "platform/gui/Screen.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace {

Qt::CursorShape Shape(TCursor cursor) {
    switch (cursor) {
    case crNone:
        return Qt::BlankCursor;
    case crCross:
        return Qt::CrossCursor;
    case crIBeam:
        return Qt::IBeamCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crUpArrow:
        return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag:
        return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
        return Qt::ForbiddenCursor;
    case crHSplit:
        return Qt::SplitHCursor;
    case crVSplit:
        return Qt::SplitVCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crHelp:
        return Qt::WhatsThisCursor;
    case crHandPoint:
        return Qt::PointingHandCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    // crArrow and unknown numbers get the arrow. crDefault does not come here: both callers handle
    // it first.
    default:
        return Qt::ArrowCursor;
    }
}

TScreen gScreen;

} // namespace

TScreen* const Screen = &gScreen;

void SetWidgetCursor(QWidget* widget, TCursor cursor) {
    if (cursor == crDefault) {
        widget->unsetCursor();
    } else {
        widget->setCursor(Shape(cursor));
    }
}

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == m_cursor) {
        return;
    }
    m_cursor = cursor;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // Without an application there is no override stack, so nothing is left to restore.
        m_overriding = false;
        return;
    }
    if (cursor == crDefault) {
        if (m_overriding) {
            QApplication::restoreOverrideCursor();
            m_overriding = false;
        }
    } else if (m_overriding) {
        // Changing the entry keeps the stack at one level: crHourGlass, crSizeAll, crDefault give
        // a set, a change and one restore.
        QApplication::changeOverrideCursor(QCursor(Shape(cursor)));
    } else {
        QApplication::setOverrideCursor(QCursor(Shape(cursor)));
        m_overriding = true;
    }
}
