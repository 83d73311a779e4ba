// Compressed blocks: the stored and transferred form of one buffer.
//
// A block is raw (its size equals the uncompressed size), mode 0 (a dictionary
// coder) or mode 1 (the same with copies from an older version of the data).
// The uncompressed size travels beside the block, never inside it.
#pragma once

#include <stdint.h>

// Compresses `sourceBytes` bytes into `outputData`, which holds at least
// `sourceBytes`; mode 1 when an old version of about the same size is given.
// The block is stored raw unless it saves at least 4 bytes.  Flags must be 0.
void CmpCompress(void* outputData, unsigned* outputBytes, const void* sourceData, unsigned sourceBytes,
                 const void* oldSourceData, unsigned oldSourceBytes, unsigned flags);

// Decompresses a block into exactly `outputBytes` bytes.  Returns 1 on
// success, 0 on corrupt data (logged); the output then holds what was decoded
// so far.  Blocks come from files and the network: no block crashes or
// overruns, whatever it holds.
int CmpDecompress(void* outputData, unsigned outputBytes, const void* compressedData, unsigned compressedBytes,
                  const void* oldSourceData, unsigned oldSourceBytes);
