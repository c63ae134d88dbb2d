#pragma once

#include <QToolBar>

namespace quenzel::app {

// A page's toolbar of text buttons along its bottom.
QToolBar* BottomToolBar(const char* name, QWidget* parent);
// Buttons as narrow as their captions allow, so that a whole toolbar fits the
// fixed window width, and in the Tab chain, pressed by Enter or Space; call once
// the buttons are added.
void MakeCompact(QToolBar* bar);
// Once the bar has its width: when its buttons do not all fit (captions in some
// languages are longer), its last `tail` actions move to a second bar below it,
// in the parent's layout and next in the Tab chain. Call after MakeCompact.
void WrapWhenCramped(QToolBar* bar, int tail);

}  // namespace quenzel::app
