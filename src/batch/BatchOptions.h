#pragma once

namespace quenzel::batch {

// Four workers per core (at most 64): most of a small file's time is its flush.
int DefaultWorkers();

// How a batch runs: how many files are worked on at once. One unless a front
// end asks for more (DefaultWorkers()).
struct BatchOptions {
    int workers = 1;
};

}  // namespace quenzel::batch
