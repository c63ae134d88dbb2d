#include "app/forms/FocusRing.h"

#include <QEvent>
#include <QFocusFrame>
#include <QPalette>

namespace quenzel::app {

namespace {

// The style fills the frame's border with the text colour; the highlight colour
// reads as focus, as the line edits' own rings do.
class FocusRing : public QObject {
  public:
    explicit FocusRing(QWidget* widget) : QObject(widget), ring_(new QFocusFrame(widget)) {
        QPalette palette = ring_->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
        ring_->setPalette(palette);
        ring_->setWidget(nullptr);
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            ring_->setWidget(static_cast<QWidget*>(watched));
        } else if (event->type() == QEvent::FocusOut) {
            ring_->setWidget(nullptr);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QFocusFrame* ring_;
};

}  // namespace

void ShowFocusRing(QWidget* widget) {
    new FocusRing(widget);
}

}  // namespace quenzel::app
