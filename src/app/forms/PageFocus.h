#pragma once

#include <QScrollArea>
#include <QTabWidget>
#include <QWidget>

namespace quenzel::app {

// The first control of page in the Tab order that the keyboard can reach now
// (shown, enabled); nullptr when it has none.
QWidget* FirstControl(QWidget* page);

// Ctrl+Tab and Ctrl+Shift+Tab on control go on to the page control, which
// shows the next or the previous page; a drive box or a date box would keep them.
void LetCtrlTabChangePages(QWidget* control);

// Keeps the focus where the user can see it and act: whenever a page of pages
// is shown or the window is activated again (a dialog closed), a focus that sits
// on no control (nothing, a hidden page's control, a page itself) moves to the
// first control of the shown page, or to the page tabs when it has none; and
// scroll brings the focused control into view.
void KeepFocusOnShownPage(QTabWidget* pages, QScrollArea* scroll);

}  // namespace quenzel::app
