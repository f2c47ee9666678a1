// The digest cache of one open document: byte-range digests and signed
// versions keyed by a sampled fingerprint of the bytes they came from, and
// the document time-stamp candidates of the last scan, merged with the
// objects edited since where that is safe.
#include <algorithm>
#include <mutex>

#include "scan_reader.h"
#include "sign/validation.h"

namespace tavrel::sign::pdf {

namespace {

constexpr std::uint64_t kWindow = 1024;
constexpr std::uint64_t kWindows = 64;
constexpr std::size_t kMaxDigests = 64;
constexpr std::size_t kMaxRevisions = 9;
constexpr std::size_t kMaxCandidates = 4096;
constexpr std::uint64_t kSignedVersionBound = 1073741824;

// Runs `step` on the part under its lock; an exception leaving it breaks the
// part for good, since what it held may be half changed.
template <class PartT, class Step>
auto locked(PartT& part, Step&& step) {
  std::lock_guard lock(part.mutex);
  try {
    // The plain auto return type yields a value, so no reference into the part outlives the lock.
    return step(part);
  } catch (...) {
    part.broken = true;
    throw;
  }
}

bool is_candidate(const cos::Object& object) {
  const cos::Dict* d = object.dict_of();
  return d && is_doc_timestamp(*d) && d->contains("ByteRange");
}

// These must cover the keys that is_candidate() reads, also through is_doc_timestamp(). A key
// tested there but absent here would look missing in the full scan, and candidates would be
// dropped.
bool candidate_key(std::string_view key) { return key == "Type" || key == "SubFilter" || key == "ByteRange"; }

// Compares ownership, not addresses. Two empty pointers would count as equal, which the expired()
// test rules out.
bool same_source(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

std::vector<std::uint32_t> numbers_of(const std::vector<cos::ObjRef>& refs) {
  std::vector<std::uint32_t> out;
  out.reserve(refs.size());
  for (const cos::ObjRef& r : refs) out.push_back(r.num);
  return out;
}

}  // namespace

std::array<std::uint8_t, 32> fingerprint(ByteView data) {
  const std::uint64_t n = data.size();
  // The start of the last window. Up to 1024 bytes it is 0, and each window is then the whole
  // input.
  const std::uint64_t s = n > kWindow ? n - kWindow : 0;
  std::vector<ByteView> slices;
  slices.reserve(kWindows + 1);
  for (std::uint64_t k = 0; k < kWindows; ++k) {
    // Spreads the starts evenly from 0 to s, so the first and last bytes are always covered. For n
    // = 127024, s is 126000 and the windows start at 0, 2000, 4000 and so on up to 126000. The
    // 128-bit product keeps k * s from overflowing before the division.
    const auto start = static_cast<std::uint64_t>(static_cast<unsigned __int128>(k) * s / (kWindows - 1));
    const std::uint64_t end = std::min(start + kWindow, n);
    slices.push_back(data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  std::array<std::uint8_t, 8> length{};
  // The length goes in as eight big-endian bytes, so inputs of different sizes differ even where
  // their windows hold the same bytes.
  for (std::size_t i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  slices.push_back(length);
  const Bytes digest = keys::DigestAlg(keys::DigestAlg::Sha256).digest(slices);
  std::array<std::uint8_t, 32> out{};
  std::copy_n(digest.begin(), out.size(), out.begin());
  return out;
}

bool is_doc_timestamp(const cos::Dict& dict) {
  const cos::Object* subfilter = dict.get("SubFilter");
  if (!subfilter || !subfilter->is_name("ETSI.RFC3161")) return false;
  const cos::Object* type = dict.get("Type");
  return type && (type->is_name("Sig") || type->is_name("DocTimeStamp"));
}

// Looks at the given objects twice, first as the file has them and then as they are now, and
// returns those that are candidates now. No value means that the question cannot be settled object
// by object and the caller must scan everything; an empty list means that none of them is a
// candidate.
std::optional<std::vector<cos::ObjRef>> changed_timestamp_candidates(const cos::Document& doc,
                                                                     const std::vector<std::uint32_t>& numbers) {
  // As the file has them: only dictionaries and absent objects can be
  // followed object by object; a stream (an object stream above all) may
  // hold objects the edit list does not name.
  for (const cos::ScanItem& item : doc.scan_original_objects_subset(numbers)) {
    if (!item.object) return std::nullopt;
    const cos::Object& o = **item.object;
    if (o.as_dict()) continue;
    if (!o.is_null()) return std::nullopt;
    // A null object counts as absent only if the cross-reference has no entry for it or a free
    // one. Null behind a live entry gives up.
    const auto entry = doc.xref_entry(item.num);
    if (entry && entry->kind != cos::XrefEntry::Kind::Free) return std::nullopt;
  }
  std::vector<cos::ObjRef> found;
  ScanReader reader(doc);
  for (const std::uint32_t num : numbers) {
    auto loaded = reader.try_get(num);
    if (!loaded) return std::nullopt;
    const cos::Object& o = **loaded;
    // An object that is null now cannot be a candidate, but it does not spoil the answer for the
    // others.
    if (o.is_null()) continue;
    if (!o.as_dict()) return std::nullopt;
    if (is_candidate(o)) found.push_back({num, doc.generation(num)});
  }
  return found;
}

// Needs first_length <= data.size() and second_start <= end <= data.size(), as the spans are cut
// without a check. The key covers the bytes up to `end` only, so bytes appended after it still
// find the stored digest.
Bytes DigestCache::digest(keys::DigestAlg alg, ByteView data, std::uint64_t first_length, std::uint64_t second_start,
                          std::uint64_t end) {
  const DigestKey key{first_length, second_start, end, static_cast<std::uint8_t>(alg.value()),
                      fingerprint(data.first(static_cast<std::size_t>(end)))};
  auto hit = locked(digests_, [&](auto& part) -> std::optional<Bytes> {
    // A broken part behaves like an empty cache: the lookup misses, the store below does nothing,
    // and the caller still gets a computed digest.
    if (part.broken) return std::nullopt;
    for (const auto& [k, v] : part.value)
      if (k == key) return v;
    return std::nullopt;
  });
  if (hit) return std::move(*hit);
  // Computed with no lock held, so a long digest does not hold up other callers. Two threads may
  // therefore compute the same one, which is why the store below looks for the key again before it
  // adds an entry.
  Bytes computed =
      alg.digest({data.first(static_cast<std::size_t>(first_length)),
                  data.subspan(static_cast<std::size_t>(second_start), static_cast<std::size_t>(end - second_start))});
  locked(digests_, [&](auto& part) {
    if (part.broken) return;
    if (part.value.size() > kMaxDigests) part.value.clear();
    for (auto& [k, v] : part.value)
      if (k == key) {
        v = computed;
        return;
      }
    part.value.emplace_back(key, computed);
  });
  return computed;
}

// Needs end <= data->size(). The cache keeps a clone of its own and hands out another on each hit,
// so the caller never receives the stored document itself.
std::optional<cos::Document> DigestCache::revision(const cos::SharedBuffer& data, std::uint64_t end) {
  const ByteView all = data->span();
  const RevisionKey key{end, fingerprint(all.first(static_cast<std::size_t>(end)))};
  auto hit = locked(revisions_, [&](auto& part) -> std::optional<cos::Document> {
    if (part.broken) return std::nullopt;
    for (const auto& [k, v] : part.value)
      if (k == key) return v.clone();
    return std::nullopt;
  });
  if (hit) return hit;
  // The whole buffer is shared as it is; a prefix needs its own copy.
  cos::SharedBuffer prefix = end == all.size() ? data
                                               : cos::SharedBuffer(std::make_shared<const cos::Buffer>(
                                                     all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end)));
  auto parsed = cos::Document::open_with_stream_limit(prefix, std::nullopt, kSignedVersionBound);
  // A failed parse is not remembered; the next call tries again.
  if (!parsed) return std::nullopt;
  locked(revisions_, [&](auto& part) {
    if (part.broken) return;
    // At nine entries the whole list is dropped before the new one goes in; there is no eviction
    // one by one.
    if (part.value.size() >= kMaxRevisions) part.value.clear();
    for (auto& [k, v] : part.value)
      if (k == key) {
        v = parsed->clone();
        return;
      }
    part.value.emplace_back(key, parsed->clone());
  });
  return std::move(*parsed);
}

std::vector<std::uint32_t> DigestCache::timestamp_candidates(const cos::Document& doc) {
  const auto full_scan = [&doc](bool& complete) {
    std::vector<cos::ObjRef> found;
    ScanReader reader(doc);
    for (const std::uint32_t num : doc.object_numbers()) {
      // Most objects are told apart by their stored entries alone, without
      // building what else they hold (an element's array of millions of
      // numbers, a page's many annotations).
      if (const std::optional<cos::Object> stored = doc.stored_entries(num, candidate_key)) {
        if (is_candidate(*stored)) found.push_back({num, doc.generation(num)});
        continue;
      }
      auto loaded = reader.try_get(num);
      if (!loaded) {
        // An unreadable object is skipped and the others still count, but the flag keeps this
        // partial result from being stored.
        complete = false;
        continue;
      }
      if (is_candidate(**loaded)) found.push_back({num, doc.generation(num)});
    }
    return found;
  };

  // Unlike digest(), this holds the lock through the scan, so a second caller waits and can then
  // build on the stored result. It is a unique_lock because the broken path lets go before
  // scanning.
  std::unique_lock lock(candidates_.mutex);
  if (candidates_.broken) {
    lock.unlock();
    bool complete = true;
    return numbers_of(full_scan(complete));
  }
  try {
    std::optional<TimestampCandidates> stored = std::move(candidates_.value);
    // Moving from an optional leaves it engaged, so it is emptied by hand. From here on nothing
    // outdated stays behind if no new result is stored.
    candidates_.value.reset();
    const std::weak_ptr<const void> identity = doc.source_identity();
    const std::vector<std::uint32_t> edited = doc.modified_objects();
    const bool storable = doc.repair_notes().empty() && !doc.revisions().empty() && !doc.encryption_changed() &&
                          edited.size() <= kMaxCandidates;

    if (storable && stored && same_source(stored->source, identity)) {
      // Objects edited before the last scan are looked at again along with those edited now, since
      // either may have changed since. With stored numbers {4, 9} and edits {9, 12}, the merged
      // list is {4, 9, 12}.
      std::vector<std::uint32_t> merged = stored->numbers;
      merged.insert(merged.end(), edited.begin(), edited.end());
      std::sort(merged.begin(), merged.end());
      merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
      std::optional<std::vector<cos::ObjRef>> changed;
      if (merged.size() <= kMaxCandidates) changed = changed_timestamp_candidates(doc, merged);
      if (changed) {
        std::vector<cos::ObjRef> result = std::move(*changed);
        // Stored candidates outside the merged list still hold; those inside were just judged
        // afresh. With candidates 7 and 9 and the merged list {4, 9, 12}, 7 is kept, while 9 is
        // there only if it was found again. Without the test it could appear twice.
        for (const cos::ObjRef& c : stored->candidates)
          if (!std::binary_search(merged.begin(), merged.end(), c.num)) result.push_back(c);
        std::sort(result.begin(), result.end(),
                  [](const cos::ObjRef& a, const cos::ObjRef& b) { return a.num < b.num; });
        // A result too long to store is still returned.
        if (result.size() <= kMaxCandidates) candidates_.value = TimestampCandidates{merged, result, identity};
        return numbers_of(result);
      }
    }
    stored.reset();
    bool complete = true;
    std::vector<cos::ObjRef> found = full_scan(complete);
    // The last call is made only for whether it gives a value: if the present edits cannot be
    // followed object by object, a later call could not build on this result.
    if (storable && complete && found.size() <= kMaxCandidates && changed_timestamp_candidates(doc, edited))
      candidates_.value = TimestampCandidates{edited, found, identity};
    return numbers_of(found);
  } catch (...) {
    candidates_.broken = true;
    throw;
  }
}

namespace {

bool same_entry(const std::optional<cos::XrefEntry>& a, const std::optional<cos::XrefEntry>& b) {
  // Two absent entries are equal; one absent and one present are not.
  if (!a || !b) return a.has_value() == b.has_value();
  return a->kind == b->kind && a->offset == b->offset && a->stream == b->stream && a->index == b->index &&
         a->gen == b->gen;
}

// Whether `after`'s bytes begin with `before`'s, by the sampled fingerprint.
bool extends(const cos::Document& before, const cos::Document& after) {
  if (!before.source() || !after.source()) return false;
  const ByteView old_bytes = before.source()->span();
  const ByteView new_bytes = after.source()->span();
  return new_bytes.size() > old_bytes.size() &&
         fingerprint(old_bytes) == fingerprint(new_bytes.first(old_bytes.size()));
}

}  // namespace

// Hands the candidates known for `before` on to the cache of `after`, a longer version of the same
// file, so that its first lookup need not scan everything.
void DigestCache::carry_candidates(DigestCache& from, const cos::Document& before, const cos::Document& after) {
  // Taken from `from` under its lock, then stored here under this one:
  // never two locks at once.
  std::optional<TimestampCandidates> stored = locked(from.candidates_, [](auto& part) {
    std::optional<TimestampCandidates> taken;
    // Copied, not moved, so `from` keeps its own result.
    if (!part.broken) taken = part.value;
    return taken;
  });
  const bool usable = stored && same_source(stored->source, before.source_identity()) &&
                      before.repair_notes().empty() && after.repair_notes().empty() && !before.revisions().empty() &&
                      after.revisions().size() > before.revisions().size() && !before.encryption_changed() &&
                      !after.encryption_changed() && extends(before, after);
  std::optional<TimestampCandidates> carried;
  if (usable) {
    // Collects each object that may differ between the two versions: those already tracked, those
    // edited in `before`, and those whose cross-reference entry changed. The next
    // timestamp_candidates() call examines them again, so the candidates themselves can be carried
    // over unfiltered.
    std::vector<std::uint32_t> numbers = stored->numbers;
    const std::vector<std::uint32_t> edited = before.modified_objects();
    numbers.insert(numbers.end(), edited.begin(), edited.end());
    // Both lists are walked because an object may be live in only one version: one added is
    // missing from the first, one deleted from the second.
    for (const std::vector<std::uint32_t>& live : {before.object_numbers(), after.object_numbers()})
      for (const std::uint32_t num : live)
        if (!same_entry(before.xref_entry(num), after.xref_entry(num))) numbers.push_back(num);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.size() <= kMaxCandidates)
      carried = TimestampCandidates{std::move(numbers), std::move(stored->candidates), after.source_identity()};
  }
  locked(candidates_, [&](auto& part) {
    // Also stores "nothing" when the candidates could not be carried, which clears whatever this
    // cache held before.
    if (!part.broken) part.value = std::move(carried);
  });
}

std::size_t DigestCache::digest_entries() {
  return locked(digests_, [](auto& part) { return part.value.size(); });
}
std::size_t DigestCache::revision_entries() {
  return locked(revisions_, [](auto& part) { return part.value.size(); });
}
bool DigestCache::candidates_stored() {
  return locked(candidates_, [](auto& part) { return part.value.has_value(); });
}

}  // namespace tavrel::sign::pdf
