#pragma once

#include <QObject>

namespace quenzel::app {

// Gives the commands whose captions are bare words a sentence saying what they
// do: the tooltip of their buttons and what a screen reader reads after the caption.
void DescribeCommands(QObject* window);

}  // namespace quenzel::app
