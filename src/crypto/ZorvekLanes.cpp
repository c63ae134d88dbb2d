// Several generators side by side. Each step of a key schedule or a stream waits
// on the table look-up before it, so one generator leaves most of a core idle;
// interleaving the steps of independent generators fills that time. Every lane
// goes through exactly the steps of the one-generator code in Zorvek.cpp.

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/SecureZero.h"
#include "crypto/Zorvek.h"
#include "crypto/tables.h"

namespace quenzel::crypto {

namespace {

// Beyond six lanes a core gains nothing more here: its load ports, not the
// waits, bound it.
constexpr int kMostLanes = TZORVEK::LanesAtOnce;
static_assert(kMostLanes == 6);

// One lane's working tables, local to the call, so that the compiler knows that
// no lane's stores reach another lane's loads.
struct alignas(64) ScheduleLane {
    uint8_t x[256];  // the permutation being stirred
    uint8_t w1[256];
    uint8_t w2[256];
    uint8_t key[256];
    // What a mix reads besides x, laid out for the step's dependent chain: w1
    // twice over, so that a byte plus the index needs no wrap, and the key's
    // look-up into w2, which depends on nothing but the step's low byte.
    uint8_t w1Twice[512];
    uint8_t keyed[256];
    uint8_t j;
};

template <int Lanes>
void MixLanes(ScheduleLane (&lanes)[Lanes], unsigned keyMask) {
    size_t index[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        ScheduleLane& lane = lanes[l];
        std::memcpy(lane.w1Twice, lane.w1, 256);
        std::memcpy(lane.w1Twice + 256, lane.w1, 256);
        // The key never exceeds 256 bytes, so its position n & keyMask repeats
        // with the low byte of n: 256 look-ups serve the mix's 2,048 steps.
        for (unsigned t = 0; t < 256; ++t) {
            lane.keyed[t] = lane.w2[static_cast<uint8_t>(lane.key[t & keyMask] + t)];
        }
        index[l] = lane.j;
    }
    for (unsigned n = 0; n < 2048; ++n) {
        const size_t t = n & 255;
#pragma GCC unroll 8
        for (int l = 0; l < Lanes; ++l) {
            ScheduleLane& lane = lanes[l];
            const uint8_t xt = lane.x[t];
            const size_t i =
                lane.x[static_cast<uint8_t>(xt + lane.w1Twice[lane.keyed[t] + index[l]])];
            index[l] = i;
            lane.x[t] = lane.x[i];
            lane.x[i] = xt;
        }
    }
    for (int l = 0; l < Lanes; ++l) {
        lanes[l].j = static_cast<uint8_t>(index[l]);
    }
}

void Substitute(ScheduleLane& lane, int count) {
    for (int x = 0; x < count; ++x) {
        lane.key[x] = KeySubstitution[lane.key[x]];
    }
}

struct alignas(64) StreamLane {
    uint8_t p[256];
    uint8_t q[256];
};

// Calls body(lanes, first) over [0, n) in runs of at most Most lanes.
template <int Most, typename Body>
void InLanes(size_t n, Body&& body) {
    size_t first = 0;
    for (; n - first >= Most; first += Most) {
        body(std::integral_constant<int, Most>{}, first);
    }
    if constexpr (Most > 1) {
        if (first < n) {
            InLanes<Most - 1>(n - first,
                              [&](auto lanes, size_t from) { body(lanes, first + from); });
        }
    }
}

}  // namespace

template <int Lanes>
void TZORVEK::ScheduleLanes(TZORVEK* const* generators, const uint8_t* const* keys, int count,
                            bool reuse) {
    ScheduleLane lanes[Lanes];
    const auto keyMask = static_cast<unsigned>(count - 1);
    for (int l = 0; l < Lanes; ++l) {
        TZORVEK& g = *generators[l];
        ScheduleLane& lane = lanes[l];
        std::memcpy(lane.key, keys[l], static_cast<size_t>(count));
        std::memcpy(lane.w1, BaseTable1.data(), 256);
        std::memcpy(lane.w2, BaseTable2.data(), 256);
        if (reuse) {
            std::memcpy(lane.x, g.PermP.data(), 256);
        } else {
            for (int x = 0; x < 256; ++x) {
                lane.x[x] = static_cast<uint8_t>(x);
            }
        }
        lane.j = 0;
        Substitute(lane, count);
    }
    // Each mixed permutation becomes a work table and the work table's old
    // contents are mixed next: w1, w2, then w1 again.
    for (const auto table : {&ScheduleLane::w1, &ScheduleLane::w2, &ScheduleLane::w1}) {
        MixLanes(lanes, keyMask);
        for (auto& lane : lanes) {
            std::swap(lane.x, lane.*table);
            Substitute(lane, count);
        }
    }
    MixLanes(lanes, keyMask);
    for (int l = 0; l < Lanes; ++l) {
        TZORVEK& g = *generators[l];
        ScheduleLane& lane = lanes[l];
        std::memcpy(g.PermP.data(), lane.x, 256);
        g.IndexP = lane.j;
        Substitute(lane, count);
        std::swap(lane.w1, lane.w2);
        Substitute(lane, count);
        std::memcpy(lane.x, reuse ? g.PermQ.data() : BaseTableQ.data(), 256);
        lane.j = 0;
    }
    MixLanes(lanes, keyMask);
    for (int l = 0; l < Lanes; ++l) {
        TZORVEK& g = *generators[l];
        std::memcpy(g.PermQ.data(), lanes[l].x, 256);
        g.IndexQ = lanes[l].j;
        g.StepIndex = 0;
    }
    core::SecureZeroObject(lanes);
}

template <int Lanes, bool Emit>
void TZORVEK::StreamLanes(TZORVEK* const* generators, uint8_t* const* buffers, int64_t count) {
    StreamLane lanes[Lanes];
    size_t s[Lanes];
    size_t ip[Lanes];
    size_t iq[Lanes];
    bool oneStep = true;
    for (int l = 0; l < Lanes; ++l) {
        const TZORVEK& g = *generators[l];
        std::memcpy(lanes[l].p, g.PermP.data(), 256);
        std::memcpy(lanes[l].q, g.PermQ.data(), 256);
        s[l] = static_cast<uint8_t>(g.StepIndex);
        ip[l] = g.IndexP;
        iq[l] = g.IndexQ;
        oneStep = oneStep && s[l] == s[0];
    }
    // Unlike the one-generator stream, the tables are not doubled: with lanes
    // filling the waits, the stores that doubling adds cost more than the wraps.
    auto step = [&](int l, size_t at, int64_t k) {
        uint8_t* p = lanes[l].p;
        uint8_t* q = lanes[l].q;
        const uint8_t ps = p[at];
        const uint8_t qs = q[at];
        ip[l] = p[q[static_cast<uint8_t>(ip[l] + ps)]];
        iq[l] = q[p[static_cast<uint8_t>(iq[l] + qs)]];
        const uint8_t pi = p[ip[l]];
        if constexpr (Emit) {
            buffers[l][k] = p[p[static_cast<uint8_t>(pi + 1)]];
        }
        p[at] = pi;
        p[ip[l]] = ps;
        const uint8_t qi = q[iq[l]];
        q[at] = qi;
        q[iq[l]] = qs;
    };
    if (oneStep) {
        // The usual case (lanes keyed together): one step index for all leaves
        // the registers to the lanes' own indexes.
        size_t at = s[0];
        for (int64_t k = 0; k < count; ++k) {
#pragma GCC unroll 4
            for (int l = 0; l < Lanes; ++l) {
                step(l, at, k);
            }
            at = (at + 1) & 255;
        }
        for (auto& each : s) {
            each = at;
        }
    } else {
        for (int64_t k = 0; k < count; ++k) {
#pragma GCC unroll 4
            for (int l = 0; l < Lanes; ++l) {
                step(l, s[l], k);
                s[l] = (s[l] + 1) & 255;
            }
        }
    }
    for (int l = 0; l < Lanes; ++l) {
        TZORVEK& g = *generators[l];
        std::memcpy(g.PermP.data(), lanes[l].p, 256);
        std::memcpy(g.PermQ.data(), lanes[l].q, 256);
        g.StepIndex = static_cast<int>(s[l]);
        g.IndexP = static_cast<uint8_t>(ip[l]);
        g.IndexQ = static_cast<uint8_t>(iq[l]);
    }
    core::SecureZeroObject(lanes);
}

void TZORVEK::RunWarmUpEach(std::span<TZORVEK* const> generators) {
    // Lanes run together only where their warm-ups are equally long.
    std::vector<TZORVEK*> pending;
    for (TZORVEK* g : generators) {
        if (g->WarmUp_ > 1) {
            pending.push_back(g);
        }
        if (g->WarmUp_ == 1) {
            g->WarmUp_ = 0;
        }
    }
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TZORVEK* a, const TZORVEK* b) { return a->WarmUp_ < b->WarmUp_; });
    for (size_t from = 0; from < pending.size();) {
        const int warmUp = pending[from]->WarmUp_;
        size_t to = from;
        while (to < pending.size() && pending[to]->WarmUp_ == warmUp) {
            pending[to++]->WarmUp_ = 0;
        }
        InLanes<kMostLanes>(to - from, [&](auto lanes, size_t first) {
            StreamLanes<decltype(lanes)::value, false>(pending.data() + from + first, nullptr,
                                                       warmUp - 1);
        });
        from = to;
    }
}

void TZORVEK::FillBytesEach(std::span<TZORVEK* const> generators, std::span<uint8_t* const> buffers,
                            int64_t count) {
    const std::vector<int64_t> counts(generators.size(), count);
    FillBytesEach(generators, buffers, counts);
}

void TZORVEK::FillBytesEach(std::span<TZORVEK* const> generators, std::span<uint8_t* const> buffers,
                            std::span<const int64_t> counts) {
    if (generators.size() != buffers.size() || generators.size() != counts.size()) {
        throw std::invalid_argument("one buffer and one count per generator");
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < generators.size(); ++i) {
        if (counts[i] > 0) {
            order.push_back(i);
        }
    }
    std::ranges::sort(order, [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    std::vector<TZORVEK*> running;
    std::vector<uint8_t*> at;
    for (const size_t i : order) {
        running.push_back(generators[i]);
        at.push_back(buffers[i]);
    }
    RunWarmUpEach(running);
    // Together as far as the shortest, which then drops out: the longest last.
    int64_t done = 0;
    while (!running.empty()) {
        const int64_t upTo = counts[order[running.size() - 1]];
        InLanes<kMostLanes>(running.size(), [&](auto lanes, size_t first) {
            StreamLanes<decltype(lanes)::value, true>(running.data() + first, at.data() + first,
                                                      upTo - done);
        });
        for (auto& buffer : at) {
            buffer += upTo - done;
        }
        done = upTo;
        while (!running.empty() && counts[order[running.size() - 1]] == done) {
            running.pop_back();
            at.pop_back();
        }
    }
}

void TZORVEK::RekeyEach(std::span<TZORVEK* const> generators, std::span<const uint8_t* const> ivs,
                        int count) {
    if (generators.size() != ivs.size()) {
        throw std::invalid_argument("one vector per generator");
    }
    CheckCount(count, "vector length");
    std::vector<const uint8_t*> keptKeys;
    for (TZORVEK* g : generators) {
        if (g->KeptKeyLength_ == 0) {
            throw std::logic_error("Rekey needs a generator that kept its key, and runs only once");
        }
        keptKeys.push_back(g->KeptKey_.data());
    }
    const bool sameKeptLength = std::all_of(generators.begin(), generators.end(), [&](auto* g) {
        return g->KeptKeyLength_ == generators.front()->KeptKeyLength_;
    });
    if (!sameKeptLength) {
        for (size_t i = 0; i < generators.size(); ++i) {
            generators[i]->Rekey(ivs[i], count);
        }
        return;
    }
    const int keptLength = generators.empty() ? 0 : generators.front()->KeptKeyLength_;
    InLanes<kMostLanes>(generators.size(), [&](auto lanes, size_t first) {
        ScheduleLanes<decltype(lanes)::value>(generators.data() + first, ivs.data() + first, count,
                                              true);
        ScheduleLanes<decltype(lanes)::value>(generators.data() + first, keptKeys.data() + first,
                                              keptLength, true);
    });
    for (TZORVEK* g : generators) {
        core::SecureZeroObject(g->KeptKey_);
        g->KeptKeyLength_ = 0;
    }
}

std::vector<TZORVEK> TZORVEK::CreateFromTexts(std::span<const std::string_view> texts,
                                              int keyLength, int warmUp) {
    CheckCount(keyLength, "key length");
    CheckWarmUp(warmUp);
    std::vector<TZORVEK> generators;
    std::vector<std::array<uint8_t, 64>> accumulators;
    for (const auto text : texts) {
        if (text.empty()) {
            throw std::invalid_argument("a text key must not be empty");
        }
        generators.push_back(TZORVEK{});
        accumulators.push_back(AccumulateText(text));
    }
    std::vector<TZORVEK*> each;
    std::vector<const uint8_t*> accumulated;
    std::vector<std::array<uint8_t, MaxKeyLength>> expanded(texts.size());
    std::vector<uint8_t*> expandedBytes;
    std::vector<const uint8_t*> expandedKeys;
    for (size_t i = 0; i < texts.size(); ++i) {
        each.push_back(&generators[i]);
        accumulated.push_back(accumulators[i].data());
        expandedBytes.push_back(expanded[i].data());
        expandedKeys.push_back(expanded[i].data());
    }
    // The text's own generator draws the key bytes; the result starts again from
    // the identity and reaches the text only through them.
    InLanes<kMostLanes>(texts.size(), [&](auto lanes, size_t first) {
        ScheduleLanes<decltype(lanes)::value>(each.data() + first, accumulated.data() + first, 64,
                                              false);
    });
    for (TZORVEK* g : each) {
        g->WarmUp_ = kTextWarmUp;
    }
    FillBytesEach(each, expandedBytes, keyLength);
    InLanes<kMostLanes>(texts.size(), [&](auto lanes, size_t first) {
        ScheduleLanes<decltype(lanes)::value>(each.data() + first, expandedKeys.data() + first,
                                              keyLength, false);
    });
    for (TZORVEK* g : each) {
        g->WarmUp_ = warmUp;
    }
    for (auto& a : accumulators) {
        core::SecureZeroObject(a);
    }
    for (auto& e : expanded) {
        core::SecureZeroObject(e);
    }
    return generators;
}

}  // namespace quenzel::crypto
