#include "app/forms/PageToolBar.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QToolButton>

#include "core/Translate.h"

namespace quenzel::app {

namespace {

class CompactButtonStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_ToolButton) {
            return size + QSize(2, 6);
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

// Enter on a focused button presses it, as Space does.
class EnterPresses : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                static_cast<QToolButton*>(watched)->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

class CrampedWrap : public QObject {
  public:
    CrampedWrap(QToolBar* bar, int tail) : QObject(bar), bar_(bar), tail_(tail) {
        bar->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A hidden bar's width is not yet the one it will be shown with.
        const bool sized = event->type() == QEvent::Resize || event->type() == QEvent::Show;
        if (sized && bar_->isVisible() && bar_->width() < bar_->sizeHint().width()) {
            bar_->removeEventFilter(this);
            Wrap();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void Wrap() {
        auto* layout = qobject_cast<QBoxLayout*>(bar_->parentWidget()->layout());
        if (!layout) {
            return;
        }
        QToolBar* row = BottomToolBar("", bar_->parentWidget());
        row->setObjectName(bar_->objectName() + QStringLiteral("Wrapped"));
        row->setAccessibleName(bar_->accessibleName());
        QList<QAction*> moved = bar_->actions().mid(bar_->actions().size() - tail_);
        for (QAction* action : moved) {
            bar_->removeAction(action);
        }
        // A separator left at the end would point at nothing.
        while (!bar_->actions().isEmpty() && bar_->actions().constLast()->isSeparator()) {
            bar_->removeAction(bar_->actions().constLast());
        }
        row->addActions(moved);
        MakeCompact(row);
        layout->insertWidget(layout->indexOf(bar_) + 1, row);
        QWidget* before = bar_->widgetForAction(bar_->actions().constLast());
        for (QAction* action : moved) {
            QWidget* button = row->widgetForAction(action);
            QWidget::setTabOrder(before, button);
            before = button;
        }
        row->show();
    }

    QToolBar* bar_;
    int tail_;
};

}  // namespace

void WrapWhenCramped(QToolBar* bar, int tail) {
    new CrampedWrap(bar, tail);
}

void MakeCompact(QToolBar* bar) {
    auto* style = new CompactButtonStyle(bar->style()->name());
    style->setParent(bar);
    auto* enter = new EnterPresses(bar);
    for (QAction* action : bar->actions()) {
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button) {
            continue;
        }
        button->setStyle(style);
        // A toolbar keeps its buttons out of the Tab chain; these are the page's
        // commands, so the keyboard reaches them. A button without a caption does nothing.
        if (!action->iconText().isEmpty()) {
            button->setFocusPolicy(Qt::TabFocus);
            button->installEventFilter(enter);
        }
    }
}

QToolBar* BottomToolBar(const char* name, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    // Shown when the buttons do not fit: it opens a menu of the ones left out.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        more->setAccessibleName(QString::fromUtf8(core::Tr("More commands")));
    }
    return bar;
}

}  // namespace quenzel::app
