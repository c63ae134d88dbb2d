#pragma once

#include <QAbstractItemView>

namespace quenzel::app {

// Up or Down on a current line that is not selected selects it, where the view
// would otherwise not move (the first line, the last, a list of one): the focus
// makes a line current without selecting it, and a command on "the selected
// line" must not find none.
void SelectCurrentLineOnArrows(QAbstractItemView* view);

}  // namespace quenzel::app
