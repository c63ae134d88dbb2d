#include "app/forms/PageToolBar.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QToolButton>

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

}  // namespace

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
        more->setAccessibleName(QStringLiteral("More commands"));
    }
    return bar;
}

}  // namespace quenzel::app
