#pragma once

#include "safe/SafeRecord.h"

namespace quenzel::safe {

// One slot in the stored layout, in secret pages, zero when made and zeroed when
// dropped: where a record is built, or passes to and from the bzip2 stream.
class SlotBuffer {
  public:
    SlotBuffer();
    SlotBuffer(const SlotBuffer&) = delete;
    SlotBuffer& operator=(const SlotBuffer&) = delete;
    ~SlotBuffer();

    SafeRecord& operator*() { return *slot_; }
    SafeRecord* operator->() { return slot_; }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(slot_); }
    void Zero();

  private:
    SafeRecord* slot_;
};

}  // namespace quenzel::safe
