#pragma once

namespace quenzel::batch {

// Sixteen workers per core (at most 64): most of a small file's time is its flush.
int DefaultWorkers();

// How many large files a batch transforms at once (one per core): each holds
// buffers of several MiB and keeps a core busy making its keystream.
int LargeFilesAtOnce();

// What a transform makes durable before it reports a file done. Only
// benchmarks turn these off, to measure what each costs: without the flush a
// power cut may lose a file reported done, without the journal an interrupted
// file cannot be recovered.
struct Durability {
    bool flushFile = true;
    bool journal = true;
};

// How a batch runs: how many files are worked on at once (one unless a front
// end asks for more: DefaultWorkers()), and what is made durable.
struct BatchOptions {
    int workers = 1;
    Durability durability = {};
};

}  // namespace quenzel::batch
