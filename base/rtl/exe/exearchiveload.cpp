// Loading an existing archive: header, master file table (MFT), directory,
// their cross-check and the free space; when the committed MFT cannot be
// relied on, the repair scans the file for MFT copies and checks every stream.
//
// Everything read here is untrusted: every count, index and offset is checked
// against the table and the file before anything is sized or read from it.
#include "base/rtl/exe/exearchivectx.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/exe/crc.h"
#include "base/rtl/log.h"

#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t REPAIR_BUFFER_BYTES = 0x100000;

// offset + bytes lies within the file, without overflow.
bool SpanInFile(uint64_t offset, uint64_t bytes, uint64_t fileBytes) {
    return offset <= fileBytes && bytes <= fileBytes - offset;
}

bool IsReservedValid(const MftEntry& entry) {
    return (entry.flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) == (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) &&
           entry.stream == 0 && entry.nextStream == 0 && entry.extraBytes == 0;
}

// Sorts by offset alone (equal offsets are refused by the callers anyway).
// Tables are sorted at every open and mostly hold their streams in the order
// they were written: a sorted run followed by a few (`tail`) others is merged
// in linear time; anything else takes a radix sort by 16-bit digits that
// skips the digits every offset shares.
void SortByOffset(TArray<ArchiveSpan>* spans, unsigned tail) {
    unsigned n = spans->Count();
    ArchiveSpan* middle = spans->end() - tail;
    std::sort(middle, spans->end(), ArchiveSpanByOffset());
    if (std::is_sorted(spans->begin(), middle, ArchiveSpanByOffset())) {
        std::inplace_merge(spans->begin(), middle, spans->end(), ArchiveSpanByOffset());
        return;
    }
    if (n < 16384) {  // below this the digit counts cost more than they save
        std::sort(spans->begin(), spans->end(), ArchiveSpanByOffset());
        return;
    }
    TArray<ArchiveSpan> temp;
    temp.SetCount(n);
    TArray<uint32_t> digits;
    digits.SetCount(65536);
    ArchiveSpan* from = spans->Ptr();
    ArchiveSpan* to = temp.Ptr();
    uint32_t* count = digits.Ptr();
    for (unsigned shift = 0; shift < 64; shift += 16) {
        memset(count, 0, 65536 * sizeof(uint32_t));
        for (unsigned i = 0; i < n; ++i)
            ++count[(from[i].offset >> shift) & 0xFFFF];
        if (count[(from[0].offset >> shift) & 0xFFFF] == n)
            continue;  // one digit for all
        uint32_t sum = 0;
        for (unsigned d = 0; d < 65536; ++d) {
            uint32_t here = count[d];
            count[d] = sum;
            sum += here;
        }
        for (unsigned i = 0; i < n; ++i)
            to[count[(from[i].offset >> shift) & 0xFFFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != spans->Ptr())
        memcpy(spans->Ptr(), from, n * sizeof(ArchiveSpan));
}

void Progress(ArchiveProgressProc progress, uint64_t numerator, uint64_t denominator) {
    if (progress)
        progress((unsigned)numerator, (unsigned)denominator);
}

}  // namespace

bool ArchiveCtx::ReadSync(uint64_t offset, void* buffer, uint64_t bytes) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (bytes) {
        uint32_t piece = bytes > REPAIR_BUFFER_BYTES ? REPAIR_BUFFER_BYTES : (uint32_t)bytes;
        if (!m_io.ReadSync(m_user, offset, out, piece))
            return false;
        offset += piece;
        out += piece;
        bytes -= piece;
    }
    return true;
}

// The spans of the entries, in offset order, may not overlap; the gaps
// between them are the free space.
bool ArchiveCtx::BuildFreeSpace(uint64_t fileBytes) {
    // The files' entries first, then the reserved ones (the header, the
    // directory and the table itself, written last).
    TArray<ArchiveSpan> spans;
    spans.SetCount(m_entryArray.Count(), 0);
    const MftEntry* entries = m_entryArray.Ptr();
    for (uint32_t index = INDEX_FIRST_FILE; index < m_entryArray.Count(); ++index) {
        if (entries[index].size)
            spans.Add(ArchiveSpan{entries[index].offset, entries[index].size});
    }
    unsigned files = spans.Count();
    for (uint32_t index = 0; index < INDEX_FIRST_FILE; ++index) {
        if (entries[index].size)
            spans.Add(ArchiveSpan{entries[index].offset, entries[index].size});
    }
    SortByOffset(&spans, spans.Count() - files);
    uint64_t end = 0;
    for (const ArchiveSpan& span : spans) {
        if (span.offset < end || !SpanInFile(span.offset, span.size, fileBytes))
            return false;
        if (span.offset > end)
            InsertFree(end, span.offset - end);
        end = RoundUp(span.offset + span.size);
    }
    m_endOfData = end;
    return true;
}

bool ArchiveCtx::MftLoad(uint64_t offset, uint64_t bytes, uint64_t fileBytes, uint32_t* generation) {
    if (bytes % MFT_ENTRY_BYTES || bytes < MFT_MIN_BYTES || bytes > ARCHIVE_MAX_MFT_BYTES ||
        !SpanInFile(offset, bytes, fileBytes))
        return false;
    uint32_t count = (uint32_t)(bytes / MFT_ENTRY_BYTES);

    ResetSpace();
    ArraySetCountZero(&m_entryArray, INDEX_FIRST_FILE);
    if (!ReadSync(offset, m_entryArray.Ptr(), MFT_MIN_BYTES))
        return false;
    const MftDescriptor* descriptor = (const MftDescriptor*)&m_entryArray[INDEX_DESCRIPTOR];
    uint32_t signature;
    memcpy(&signature, descriptor->signature, 4);
    if (signature != MFT_SIGNATURE || descriptor->zero1 || descriptor->entryCount != count)
        return false;
    *generation = descriptor->generation;

    const MftEntry& header = m_entryArray[INDEX_HEADER];
    const MftEntry& mft = m_entryArray[INDEX_MFT];
    if (!IsReservedValid(header) || !IsReservedValid(m_entryArray[INDEX_DIRECTORY]) || !IsReservedValid(mft) ||
        header.offset != 0 || header.size != ARCHIVE_HEADER_BYTES || mft.offset != offset || mft.size != bytes)
        return false;

    if (count > INDEX_FIRST_FILE) {
        ArraySetCountZero(&m_entryArray, count);
        if (!ReadSync(offset + MFT_MIN_BYTES, &m_entryArray[INDEX_FIRST_FILE], bytes - MFT_MIN_BYTES))
            return false;
    }
    if (MftCrc() != m_entryArray[INDEX_MFT].crc)
        return false;

    for (const MftEntry& entry : m_entryArray) {
        if (entry.size && ((entry.offset & (m_blockSize - 1)) || !SpanInFile(entry.offset, entry.size, fileBytes)))
            return false;
    }

    // Chains: every link stays in the table and names a used entry that is
    // not a first stream, and no entry is named twice.  Then every chain is a
    // simple path from its first entry, so none can loop or be shared, and an
    // unnamed further stream (a loop cut off from any first entry) is refused.
    // A chain holds each stream number once: a second one could never be found.
    TArray<uint32_t> namedBy;
    ArraySetCountZero(&namedBy, count);
    uint32_t further = 0;
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        MftEntry& entry = m_entryArray[index];
        if (!(entry.flags & FLAG_ENTRY_USED)) {
            entry = MftEntry();  // a free entry is all zero
            m_freeEntryList.Add(index);
            continue;
        }
        // The trailer lies within the stored bytes (the writer asserts it when
        // the stream is copied to another archive).
        if (entry.extraBytes > entry.size)
            return false;
        if (!(entry.flags & FLAG_FIRST_STREAM))
            ++further;
        uint32_t next = entry.nextStream;
        if (!next)
            continue;
        if (next < INDEX_FIRST_FILE || next >= count || namedBy[next])
            return false;
        uint8_t nextFlags = m_entryArray[next].flags;
        if (!(nextFlags & FLAG_ENTRY_USED) || (nextFlags & FLAG_FIRST_STREAM))
            return false;
        namedBy[next] = index;
    }
    uint32_t reached = 0;
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (!IsUsedFirst(index))
            continue;
        uint32_t streams[256 / 32] = {};
        for (uint32_t entry = index; entry && reached <= further; entry = m_entryArray[entry].nextStream) {
            unsigned stream = m_entryArray[entry].stream;
            if (streams[stream / 32] & (1u << (stream % 32)))
                return false;
            streams[stream / 32] |= 1u << (stream % 32);
            reached += entry != index;
        }
    }
    if (reached != further)
        return false;

    return BuildFreeSpace(fileBytes);
}

bool ArchiveCtx::DirectoryLoad(uint64_t fileBytes) {
    FileIdTableReset();
    const MftEntry directory = m_entryArray[INDEX_DIRECTORY];
    if (directory.size % sizeof(DirectoryRecord) || directory.size > ARCHIVE_MAX_DIRECTORY_BYTES ||
        !SpanInFile(directory.offset, directory.size, fileBytes))
        return false;
    m_slotArray.SetCount(directory.size / sizeof(DirectoryRecord));
    if (directory.size && !ReadSync(directory.offset, m_slotArray.Ptr(), directory.size))
        return false;
    if (CrcCompute(0, m_slotArray.Ptr(), directory.size) != directory.crc)
        return false;

    // Every index is checked against the table before the table of indices is
    // sized from the largest one.  An id naming a reserved entry or one beyond
    // the table names nothing and is dropped like any other dangling name.
    uint32_t count = (uint32_t)m_entryArray.Count();
    uint32_t largest = 0;
    for (uint32_t slot = 0; slot < m_slotArray.Count(); ++slot) {
        DirectoryRecord& record = m_slotArray[slot];
        if (record.fileId == FILE_ID_UNUSED) {
            record.mftIndex = 0;
            m_freeSlotList.Add(slot);
            continue;
        }
        if (record.mftIndex < INDEX_FIRST_FILE || record.mftIndex >= count) {
            LogMsg(LOG_WARNING, "Entry %u exists in directory but not mft", record.mftIndex);
            record = DirectoryRecord();
            m_freeSlotList.Add(slot);
            continue;
        }
        if (record.mftIndex > largest)
            largest = record.mftIndex;
    }

    FileIdTableSize((uint32_t)m_slotArray.Count());
    m_mftArray.Clear();
    ArraySetCountZero(&m_mftArray, largest + 1);
    for (uint32_t slot = 0; slot < m_slotArray.Count(); ++slot) {
        const DirectoryRecord& record = m_slotArray[slot];
        if (record.fileId == FILE_ID_UNUSED)
            continue;
        if (FileIdNodeFind(record.fileId))
            return false;  // an id named twice
        FileIdNode* node = m_hashUnusedList;
        m_hashUnusedList = node->nextInBucket;
        node->fileId = record.fileId;
        node->slot = slot;
        node->mftIndex = record.mftIndex;
        FileIdLink(node);
    }

    // Cross-check; the corrections reach the file with the next write-back.
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        bool named = index < m_mftArray.Count() && m_mftArray[index].refCount;
        bool first = IsUsedFirst(index);
        if (first && !named) {
            LogMsg(LOG_WARNING, "Entry %u exists in mft but not directory", index);
            MftDeleteChain(index);
        } else if (named && !first) {
            LogMsg(LOG_WARNING, "Entry %u exists in directory but not mft", index);
            FileIdDropEntry(index);
        }
    }
    return true;
}

bool ArchiveCtx::LoadDirectoryIfNeeded(uint64_t fileBytes) {
    bool anyUsed = false;
    for (uint32_t index = INDEX_FIRST_FILE; index < m_entryArray.Count() && !anyUsed; ++index)
        anyUsed = (m_entryArray[index].flags & FLAG_ENTRY_USED) != 0;
    if (!anyUsed) {
        FileIdTableReset();
        FileIdTableSize(0);
        return true;
    }
    const MftEntry& directory = m_entryArray[INDEX_DIRECTORY];
    return directory.size && !directory.extraBytes && DirectoryLoad(fileBytes);
}

bool ArchiveCtx::Load(uint64_t fileBytes, ArchiveProgressProc progress, bool* nothingCommitted) {
    *nothingCommitted = false;
    if (fileBytes < ARCHIVE_HEADER_BYTES)
        return false;
    ArchiveHeader header;
    if (!ReadSync(0, &header, ARCHIVE_HEADER_BYTES))
        return false;
    uint8_t signature[4];
    ArchiveMakeSignature(signature);
    uint32_t blockSize = header.blockSize;
    if (memcmp(header.signature, signature, 4) || header.headerBytes < ARCHIVE_HEADER_BYTES || !blockSize ||
        (blockSize & (blockSize - 1)) || blockSize - 1 > 0xFFFF || header.headerCrc != CrcCompute(0, &header, 12)) {
        m_blockSize = ARCHIVE_NEW_BLOCK_SIZE;
        return false;
    }
    m_header = header;
    m_blockSize = blockSize;
    m_committedMftOffset = header.mftOffset;
    m_committedMftBytes = header.mftBytes;

    bool verify = !SpanInFile(header.mftOffset, header.mftBytes, fileBytes) || (header.flags & FLAG_REPAIR_NEEDED);
    // A set modification flag only says the last run ended while dirty: the
    // committed table is still the valid one.
    m_header.flags &= ~(FLAG_MODIFICATION_IN_PROGRESS | FLAG_REPAIR_NEEDED);

    uint32_t generation;
    bool mftLoaded = header.mftBytes && MftLoad(header.mftOffset, header.mftBytes, fileBytes, &generation) &&
                     LoadDirectoryIfNeeded(fileBytes);
    if (mftLoaded && !verify)
        return true;

    LogMsg(LOG_NOTE, "Repairing corrupt archive");
    if (Repair(fileBytes, mftLoaded, progress))
        return true;
    // A header that never named a table and no table anywhere: an archive
    // whose creation did not complete, holding nothing.
    *nothingCommitted = !header.mftBytes;
    return false;
}

bool ArchiveCtx::Repair(uint64_t fileBytes, bool mftLoaded, ArchiveProgressProc progress) {
    uint64_t fileMb = (fileBytes + REPAIR_BUFFER_BYTES - 1) / REPAIR_BUFFER_BYTES;
    uint64_t progressDenomForScanMft = mftLoaded ? 0 : fileMb;
    uint64_t checkShare = fileMb > 10 ? fileMb : 10;
    uint64_t progressDenom = progressDenomForScanMft + checkShare;
    uint64_t progressNumer = 0;
    uint32_t blockSize = m_blockSize;
    ASSERT(!(REPAIR_BUFFER_BYTES % blockSize));

    // Reads never pass the end of the file, so a small archive needs no
    // full-size buffer (and reopening many small ones stays cheap).
    uint8_t* buffer = (uint8_t*)MEM_ALLOC((size_t)std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileBytes ? fileBytes : 1), 0);
    if (!mftLoaded) {
        if (!fileBytes) {
            MemFree(buffer);
            return false;
        }
        // The newest valid copy wins; generations compare by signed
        // difference so the newest survives the wrap.
        bool found = false, loadedIsBest = false;
        uint64_t bestOffset = 0, bestBytes = 0;
        uint32_t bestGeneration = 0;
        for (uint64_t chunk = 0; chunk < fileBytes; chunk += REPAIR_BUFFER_BYTES) {
            ASSERT(progressNumer < progressDenomForScanMft);
            Progress(progress, progressNumer++, progressDenom);
            uint32_t chunkBytes = (uint32_t)std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileBytes - chunk);
            if (!ReadSync(chunk, buffer, chunkBytes))
                continue;
            for (uint32_t pos = 0; pos + MFT_ENTRY_BYTES <= chunkBytes; pos += blockSize) {
                MftDescriptor candidate;
                memcpy(&candidate, buffer + pos, sizeof(candidate));
                uint32_t signature;
                memcpy(&signature, candidate.signature, 4);
                if (signature != MFT_SIGNATURE || candidate.zero1 || candidate.entryCount < INDEX_FIRST_FILE)
                    continue;
                // A copy that is not newer could not replace the best; skip its load.
                if (found && (int32_t)(candidate.generation - bestGeneration) <= 0)
                    continue;
                uint64_t bytes = (uint64_t)candidate.entryCount * MFT_ENTRY_BYTES;
                uint32_t generation;
                if (MftLoad(chunk + pos, bytes, fileBytes, &generation) && LoadDirectoryIfNeeded(fileBytes)) {
                    found = loadedIsBest = true;
                    bestOffset = chunk + pos;
                    bestBytes = bytes;
                    bestGeneration = generation;
                } else {
                    loadedIsBest = false;
                }
            }
        }
        ASSERT(progressNumer == progressDenomForScanMft);
        uint32_t generation;
        if (!found || (!loadedIsBest && !(MftLoad(bestOffset, bestBytes, fileBytes, &generation) &&
                                          LoadDirectoryIfNeeded(fileBytes)))) {
            MemFree(buffer);
            return false;
        }
    }

    // Stream check: a stream whose bytes fail their CRC loses its whole file.
    // The entries are taken in offset order so that the file is read once,
    // front to back, in 1 MiB windows that serve every stream inside them.
    uint32_t count = (uint32_t)m_entryArray.Count();
    TArray<uint32_t> firstOf;
    ArraySetCountZero(&firstOf, count);
    TArray<ArchiveSpan> order;  // {offset, index}
    order.SetCount(count, 0);
    for (uint32_t index = INDEX_FIRST_FILE; index < count; ++index) {
        if (IsUsedFirst(index)) {
            for (uint32_t next = index; next; next = m_entryArray[next].nextStream)
                firstOf[next] = index;
        }
        if (m_entryArray[index].flags & FLAG_ENTRY_USED)
            order.Add(ArchiveSpan{m_entryArray[index].offset, index});
    }
    SortByOffset(&order, 0);
    uint64_t walked = order.Count() ? order.Count() : 1;
    uint64_t reported = ~(uint64_t)0;
    uint64_t windowStart = 0, windowEnd = 0;  // what the buffer holds
    for (uint32_t i = 0; i < order.Count(); ++i) {
        uint64_t fraction = ((uint64_t)i << 16) / walked;
        uint64_t step = progressDenomForScanMft + ((fraction * checkShare) >> 16);
        if (step != reported) {
            reported = step;
            ASSERT(step <= progressDenom);
            Progress(progress, step, progressDenom);
        }
        uint32_t index = (uint32_t)order[i].size;
        if (index >= m_entryArray.Count() || !(m_entryArray[index].flags & FLAG_ENTRY_USED))
            continue;  // its file was dropped already
        const MftEntry& entry = m_entryArray[index];
        uint32_t crc = 0;
        bool readable = true;
        if (entry.size && SpanInFile(entry.offset, entry.size, fileBytes)) {
            if (entry.size <= REPAIR_BUFFER_BYTES &&
                (entry.offset < windowStart || entry.offset + entry.size > windowEnd)) {
                uint32_t piece = (uint32_t)std::min<uint64_t>(REPAIR_BUFFER_BYTES, fileBytes - entry.offset);
                readable = ReadSync(entry.offset, buffer, piece);
                if (!readable)  // maybe a bad spot elsewhere in the window
                    readable = ReadSync(entry.offset, buffer, entry.size), piece = entry.size;
                windowStart = entry.offset;
                windowEnd = readable ? entry.offset + piece : entry.offset;
            }
            if (entry.size <= REPAIR_BUFFER_BYTES) {
                if (readable)
                    crc = CrcCompute(0, buffer + (entry.offset - windowStart), entry.size);
            } else {
                windowEnd = windowStart;  // the pieces below reuse the buffer
                for (uint64_t done = 0; done < entry.size && readable; done += REPAIR_BUFFER_BYTES) {
                    uint32_t piece = (uint32_t)std::min<uint64_t>(REPAIR_BUFFER_BYTES, entry.size - done);
                    readable = ReadSync(entry.offset + done, buffer, piece);
                    crc = CrcCompute(crc, buffer, piece);
                }
            }
        }
        if (!readable || crc != entry.crc) {
            uint32_t first = firstOf[index];
            MftDeleteChain(first);
            FileIdDropEntry(first);
        }
    }
    MemFree(buffer);
    Progress(progress, progressDenom, progressDenom);

    if (Writable()) {
        BeginModify();
        WriteBack();
    }
    return true;
}
