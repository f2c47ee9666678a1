// The stream operations: reading the filter chain, decoding within a bound,
// and making streams from plain bytes.
#include <algorithm>

#include "cos/object.h"

namespace tavrel::cos {
namespace {

namespace flt = tavrel::filters;

flt::Params params_of(const Dict& d) {
  flt::Params p;
  p.predictor = d.integer("Predictor").value_or(p.predictor);
  p.colors = d.integer("Colors").value_or(p.colors);
  p.bits_per_component = d.integer("BitsPerComponent").value_or(p.bits_per_component);
  p.columns = d.integer("Columns").value_or(p.columns);
  p.early_change = d.integer("EarlyChange").value_or(p.early_change);
  return p;
}

CosResult<Buffer> decode_error(const flt::FilterError& e) { return std::unexpected(CosError::decode(e.display())); }

}  // namespace

flt::Chain Stream::filters() const {
  std::vector<std::string_view> names;
  if (const Object* f = dict.get("Filter")) {
    if (auto n = f->as_name()) {
      names.push_back(*n);
    } else if (const Array* a = f->as_array()) {
      for (const Object& e : *a)
        if (auto n = e.as_name()) names.push_back(*n);
    }
  }
  // Parameter slots by position; null where a position has none.
  std::vector<const Dict*> params;
  if (const Object* dp = dict.get("DecodeParms")) {
    if (const Dict* d = dp->as_dict()) {
      params.push_back(d);
    } else if (const Array* a = dp->as_array()) {
      for (const Object& e : *a) params.push_back(e.dict_of());
    }
  }
  flt::Chain chain;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Crypt") continue;
    const Dict* p = i < params.size() ? params[i] : nullptr;
    chain.emplace_back(flt::Filter::from_name(names[i]), p && !p->empty() ? params_of(*p) : flt::Params{});
  }
  return chain;
}

CosResult<Buffer> Stream::raw_within(std::uint64_t bound) const {
  bound = std::min(bound, flt::kMaxBound);
  const auto raw = data.span();
  if (raw.size() > bound) return decode_error(flt::FilterError::too_large(bound));
  return Buffer(raw.begin(), raw.end());
}

CosResult<Buffer> Stream::decoded_within(std::uint64_t bound, std::uint64_t expect) const {
  const auto chain = filters();
  if (chain.empty()) return raw_within(bound);
  auto r = flt::decode_tolerant(chain, data.span(), std::min(bound, flt::kMaxBound), expect);
  if (!r) return decode_error(r.error());
  return std::move(r->data);
}

CosResult<Buffer> Stream::decoded_strict() const {
  const auto chain = filters();
  if (chain.empty()) return raw_within(flt::kMaxBound);
  auto r = flt::decode(chain, data.span(), flt::kMaxBound);
  if (!r) return decode_error(r.error());
  return std::move(*r);
}

CosResult<Buffer> Stream::decoded_first_filter_strict(std::uint64_t bound) const {
  auto chain = filters();
  if (chain.empty()) return raw_within(bound);
  chain.resize(1);
  auto r = flt::decode(chain, data.span(), std::min(bound, flt::kMaxBound));
  if (!r) return decode_error(r.error());
  return std::move(*r);
}

Stream Stream::flate(Dict dict, std::span<const std::uint8_t> plain) {
  // Room for the one key: a dictionary built whole would double its entries
  // to take it, and appearances are made by the hundred thousand.
  if (!dict.contains("Filter")) dict.entries_mut().reserve(dict.size() + 1);
  dict.set("Filter", Object::name("FlateDecode"));
  dict.remove("DecodeParms");
  // A repeat of the last small stream made on this thread (the same icon
  // for thousands of comments) shares its stored bytes, which nothing
  // changes once made: each copy then costs its dictionary alone.
  constexpr std::size_t kShared = 4096;
  thread_local Buffer last_plain;
  thread_local Bytes last_data;
  if (plain.size() <= kShared && last_data.buffer && std::ranges::equal(plain, last_plain))
    return Stream{std::move(dict), last_data};
  Bytes data = Bytes::owned(flt::encode_flate(plain));
  if (plain.size() <= kShared) {
    last_plain.assign(plain.begin(), plain.end());
    last_data = data;
  }
  return Stream{std::move(dict), std::move(data)};
}

Stream Stream::from_raw(Dict dict, Buffer raw) { return Stream{std::move(dict), Bytes::owned(std::move(raw))}; }

}  // namespace tavrel::cos
