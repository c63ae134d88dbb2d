#pragma once

#include <functional>

#include "core/Feedback.h"

namespace quenzel::core {

// Where a command's work runs once its questions are answered. The window hands
// it to a thread of its own and keeps handling its events; the command line and
// the tests run it in place. Either way it returns once the work has ended, and
// raises what the work raised.
using Work = std::function<void(Feedback& out)>;
using RunWork = std::function<void(const Work& work)>;

// Runs the work here and now, reporting to out.
inline RunWork RunInPlace(Feedback& out) {
    return [&out](const Work& work) { work(out); };
}

}  // namespace quenzel::core
