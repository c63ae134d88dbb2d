#include "app/forms/PageToolBar.h"

#include <QAction>
#include <QProxyStyle>
#include <QStyle>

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

}  // namespace

void MakeCompact(QToolBar* bar) {
    auto* style = new CompactButtonStyle(bar->style()->name());
    style->setParent(bar);
    for (QAction* action : bar->actions()) {
        if (QWidget* button = bar->widgetForAction(action)) {
            button->setStyle(style);
        }
    }
}

QToolBar* BottomToolBar(const char* name, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}

}  // namespace quenzel::app
