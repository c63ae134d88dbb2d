#pragma once

namespace quenzel::batch {

// Eight workers per core (at most 64): most of a small file's time is its flush.
int DefaultWorkers();

// How many large files a batch transforms at once (four per core): each holds
// buffers of several MiB, and a core is kept busy by few of them.
int LargeFilesAtOnce();

// How a batch runs: how many files are worked on at once. One unless a front
// end asks for more (DefaultWorkers()).
struct BatchOptions {
    int workers = 1;
};

}  // namespace quenzel::batch
