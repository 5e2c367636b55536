#include "store/slot_scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "crypto/md5_many.h"
#include "store/byte_reader.h"
#include "store/record_digest.h"

namespace pelrion::store {

namespace {

// The entry of slot i of a run of whole slots.
std::string_view EntryAt(std::string_view slots, const SlotLayout& layout, std::size_t i) {
  return slots.substr(i * (kDigestSize + layout.entry_size) + kDigestSize, layout.entry_size);
}

// The entries' checks: free, or whether the slot's digest is the entry's MD5 (all the run's
// digests computed together). The slots that pass stay kValid.
void CheckEntries(std::string_view slots, const SlotLayout& layout,
                  std::span<SlotVerdict> verdicts) {
  const std::size_t slot_size = kDigestSize + layout.entry_size;
  std::vector<std::size_t> checked;
  std::vector<std::string_view> entries;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const std::string_view entry = EntryAt(slots, layout, i);
    const bool is_free = layout.is_free && layout.is_free(entry);
    verdicts[i] = is_free ? SlotVerdict::kFree : SlotVerdict::kValid;
    if (is_free) continue;
    checked.push_back(i);
    entries.push_back(entry);
  }
  std::vector<crypto::Md5Digest> digests(entries.size());
  crypto::Md5Many(entries, digests);
  for (std::size_t j = 0; j < checked.size(); ++j) {
    if (!DigestIs(slots.substr(checked[j] * slot_size, kDigestSize), digests[j])) {
      verdicts[checked[j]] = SlotVerdict::kBadDigest;
    }
  }
}

// A valid entry's heap item: in bounds, readable and, with ids in the headers, its own; its
// blob is copied into *blob and the digest its header holds into *digest.
SlotVerdict ReadHeapItem(std::string_view entry, const SlotLayout& layout, const HeapView& heap,
                         std::string* blob, crypto::Md5Digest* digest) {
  const HeapItem item = layout.item_of(entry);
  const std::size_t header_size = HeapHeaderSize(heap.header);
  // 64-bit sums: 32-bit offset + size must not wrap past the bounds test.
  if (std::uint64_t{item.offset} + header_size + item.size > heap.length) {
    return SlotVerdict::kOutsideHeap;
  }
  auto bytes = heap.read(item.offset, header_size + item.size);
  if (!bytes || bytes->size() != header_size + item.size) return SlotVerdict::kHeapReadError;
  std::string_view header = bytes->substr(0, header_size);
  if (heap.header == HeapHeader::kIdAndDigest) {
    const std::uint32_t id = layout.id_of ? layout.id_of(entry) : U32At(entry, 0).value_or(0);
    if (U32At(header, 0) != id) return SlotVerdict::kBadHeapHeader;
    header.remove_prefix(4);
  }
  if (header.size() != kDigestSize) return SlotVerdict::kBadBlobDigest;
  std::memcpy(digest->data(), header.data(), kDigestSize);
  blob->assign(bytes->substr(header_size));
  return SlotVerdict::kValid;
}

// The heap checks of the slots whose entries passed; their blobs' digests computed together.
void CheckHeapItems(std::string_view slots, const SlotLayout& layout, const HeapView& heap,
                    std::span<SlotVerdict> verdicts, std::span<std::string> blobs) {
  std::vector<std::size_t> read;
  std::vector<crypto::Md5Digest> stored;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    if (verdicts[i] != SlotVerdict::kValid) continue;
    crypto::Md5Digest digest{};
    verdicts[i] = ReadHeapItem(EntryAt(slots, layout, i), layout, heap, &blobs[i], &digest);
    if (verdicts[i] != SlotVerdict::kValid) continue;
    read.push_back(i);
    stored.push_back(digest);
  }
  std::vector<std::string_view> read_blobs;
  for (std::size_t i : read) read_blobs.push_back(blobs[i]);
  std::vector<crypto::Md5Digest> digests(read.size());
  crypto::Md5Many(read_blobs, digests);
  for (std::size_t j = 0; j < read.size(); ++j) {
    if (digests[j] == stored[j]) continue;
    verdicts[read[j]] = SlotVerdict::kBadBlobDigest;
    blobs[read[j]].clear();
  }
}

}  // namespace

void CheckSlots(std::string_view slots, const SlotLayout& layout, const HeapView* heap,
                std::span<SlotVerdict> verdicts, std::span<std::string> blobs) {
  for (std::string& blob : blobs) blob.clear();
  CheckEntries(slots, layout, verdicts);
  if (heap != nullptr) CheckHeapItems(slots, layout, *heap, verdicts, blobs);
}

SlotVerdict CheckSlot(std::string_view slot, const SlotLayout& layout, const HeapView* heap,
                      std::string* blob) {
  SlotVerdict verdict = SlotVerdict::kFree;
  std::string read;
  CheckSlots(slot, layout, heap, {&verdict, 1}, {&read, 1});
  if (blob != nullptr) *blob = std::move(read);
  return verdict;
}

std::size_t ScanSlots(std::string_view slot_bytes, const SlotLayout& layout, const HeapView* heap,
                      const std::function<void(ScannedSlot&, SlotVerdict)>& visit) {
  const std::size_t slot_size = kDigestSize + layout.entry_size;
  const std::size_t count = slot_bytes.size() / slot_size;
  std::array<SlotVerdict, kSlotCheckRun> verdicts;
  std::array<std::string, kSlotCheckRun> blobs;
  ScannedSlot scanned;
  for (std::size_t first = 0; first < count; first += kSlotCheckRun) {
    const std::size_t run = std::min(kSlotCheckRun, count - first);
    const std::string_view slots = slot_bytes.substr(first * slot_size, run * slot_size);
    CheckSlots(slots, layout, heap, std::span(verdicts).first(run), std::span(blobs).first(run));
    for (std::size_t i = 0; i < run; ++i) {
      scanned.slot_offset = (first + i) * slot_size;
      scanned.entry.assign(EntryAt(slots, layout, i));
      scanned.blob.swap(blobs[i]);  // the run's buffers keep their capacity for the next run
      visit(scanned, verdicts[i]);
    }
  }
  return count;
}

}  // namespace pelrion::store
