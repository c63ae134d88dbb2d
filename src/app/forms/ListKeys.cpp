/*
 * A key filter on an item view steps in only when a plain Up or Down would leave the unselected
 * current line where it is; other events go on to the view.
 */
#include "app/forms/ListKeys.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace quenzel::app {

namespace {

class ArrowsSelect : public QObject {
  public:
    explicit ArrowsSelect(QAbstractItemView* view) : QObject(view), view_(view) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((!up && key->key() != Qt::Key_Down) || key->modifiers() != Qt::NoModifier) {
            return false;
        }
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid() || view_->selectionModel()->isSelected(current)) {
            return false;
        }
        // Rows are counted among the current line's siblings: with three, last is 2, so Up acts on
        // row 0 and Down on row 2; with one, both act on row 0.
        const int last = view_->model()->rowCount(current.parent()) - 1;
        if (current.row() != (up ? 0 : last)) {
            return false;  // the view moves and selects the next line itself
        }
        view_->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
        return true;
    }

  private:
    QAbstractItemView* view_;
};

}  // namespace

void SelectCurrentLineOnArrows(QAbstractItemView* view) {
    view->installEventFilter(new ArrowsSelect(view));
}

}  // namespace quenzel::app
