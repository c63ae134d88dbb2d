/*
 * Two event filters steer the keyboard focus. One waits for a page to be shown or the window
 * activated, then lets Settle, run from the event loop, keep a focus on a reachable control or
 * place it on what FirstControl finds. The other withholds Ctrl+Tab from a control so that its
 * parents get it.
 */
#include "app/forms/PageFocus.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>

namespace quenzel::app {

namespace {

// The whole mask must match: StrongFocus passes, ClickFocus alone does not. A widget with a focus
// proxy is passed over, since the focus would land on the proxy.
bool IsControl(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isEnabled() && widget->isVisibleTo(widget->window());
}

class ShownPageFocus : public QObject {
  public:
    ShownPageFocus(QTabWidget* pages, QScrollArea* scroll)
        : QObject(pages), pages_(pages), scroll_(scroll) {
        pages->window()->installEventFilter(this);
        // Pages added after this call get no filter, so the tab widget must be filled first.
        for (int index = 0; index < pages->count(); ++index) {
            pages->widget(index)->installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool shown = event->type() == QEvent::Show && watched != pages_->window();
        if (shown || event->type() == QEvent::WindowActivate) {
            // After Qt has given the focus its own place (the page's, the window's).
            QTimer::singleShot(0, this, [this] { Settle(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Settle() {
        QWidget* focus = pages_->window()->focusWidget();
        if (!focus || !IsControl(focus)) {
            focus = FirstControl(pages_->currentWidget());
            if (!focus) {
                focus = pages_->tabBar();
            }
            // Placed for the keyboard: shown with its ring, as after Tab.
            pages_->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            focus->setFocus(Qt::OtherFocusReason);
        }
        if (scroll_->widget()->isAncestorOf(focus)) {
            scroll_->ensureWidgetVisible(focus);
        }
    }

    QTabWidget* pages_;
    QScrollArea* scroll_;
};

// Ignored, the key goes up to the parents, the page control among them.
class PassCtrlTab : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                (key->modifiers() & Qt::ControlModifier)) {
                // Returning true alone would end the key here; left unaccepted, it is offered by
                // Qt to the parent next.
                key->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void LetCtrlTabChangePages(QWidget* control) {
    control->installEventFilter(new PassCtrlTab(control));
}

QWidget* FirstControl(QWidget* page) {
    // The chain is a ring through the whole window, so the walk ends on coming back to page and
    // skips widgets outside it.
    for (QWidget* widget = page->nextInFocusChain(); widget && widget != page;
         widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && IsControl(widget)) {
            return widget;
        }
    }
    return nullptr;
}

void KeepFocusOnShownPage(QTabWidget* pages, QScrollArea* scroll) {
    new ShownPageFocus(pages, scroll);
}

}  // namespace quenzel::app
