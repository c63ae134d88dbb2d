#pragma once

namespace quenzel::safe {

// The threads a safe's bzip2 stream is compressed and decompressed on. 1: by
// libbz2's stream alone, block after block. By default the machine's cores, at
// most 4: each thread holds a block's state of up to 8 MB.
int BZip2Threads();
// 0 goes back to the default.
void SetBZip2Threads(int threads);

}  // namespace quenzel::safe
