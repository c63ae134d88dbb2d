#pragma once

#include <cstddef>
#include <functional>

#include "core/Feedback.h"

namespace quenzel::batch {

// Works through count items on `workers` threads while the calling thread passes
// what they report on to feedback, item after item in list order, exactly as one
// worker going through the list would: the first unfinished item's reports
// within about 10 ms, at once at the pumps in the middle of a long item (its
// bars move), later items' once their turn comes. Workers run at most eight
// items per worker (at least 64) ahead of the item being reported.
//
// work(i, out) runs on a worker and reports through out. afterItem(i) runs on
// the calling thread after the reports of an item that ended without an error,
// and is followed by feedback.Pump().
// An item that throws ends the run: no new item starts, the items before it
// finish, later ones in flight are rolled back where they can be (in the middle
// of a long file out.Pump() throws core::EInterrupted) or finish, and every
// started item's reports are passed on before the first error in list order is
// raised; up to the failed item that is what one worker would have reported. A
// feedback.Pump() that throws core::EInterrupted stops the run the same way from
// the item being reported and makes the result true (stopped); any other
// exception it throws is raised at the end.
bool RunInListOrder(size_t count, int workers, core::Feedback& feedback,
                    const std::function<void(size_t i, core::Feedback& out)>& work,
                    const std::function<void(size_t i)>& afterItem);

}  // namespace quenzel::batch
