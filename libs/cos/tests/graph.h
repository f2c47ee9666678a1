// Compares the object graphs of two documents from their trailers' /Root
// and /Info, following references in step, so that files whose objects are
// numbered differently (a rewrite by another program) can be compared.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "cos/document.h"

namespace tavrel::cos::testing {

class GraphComparison {
 public:
  GraphComparison(const Document& a, const Document& b) : a_(a), b_(b) {}

  // Empty when the graphs hold the same values: strings by their bytes,
  // stream data byte for byte, stream dictionaries without /Length.
  std::string first_difference() {
    for (const char* key : {"Root", "Info"}) {
      const Object* x = a_.trailer().get(key);
      const Object* y = b_.trailer().get(key);
      if (!x && !y) continue;
      if (!x || !y) return fmt::format("trailer /{} only in one", key);
      pending_.emplace_back(*x, *y, fmt::format("trailer /{}", key));
    }
    while (!pending_.empty()) {
      auto [x, y, where] = std::move(pending_.front());
      pending_.pop_front();
      if (auto d = compare(x, y, where); !d.empty()) return d;
    }
    return {};
  }

 private:
  std::string compare(const Object& x0, const Object& y0, const std::string& where) {
    // References are followed once per pair; a missing object is null.
    auto xr = x0.as_ref(), yr = y0.as_ref();
    if (xr || yr) {
      const std::pair<std::uint32_t, std::uint32_t> key{xr ? xr->num : 0, yr ? yr->num : 0};
      if (xr && yr && !seen_.insert(key).second) return {};
      pending_.emplace_back(*a_.resolve(x0), *b_.resolve(y0),
                            fmt::format("{} -> {}/{}", where, xr ? xr->num : 0, yr ? yr->num : 0));
      return {};
    }
    if (x0.kind() != y0.kind()) return where + ": kinds differ";
    switch (x0.kind()) {
      case Object::Kind::String:
        return x0.as_string()->bytes == y0.as_string()->bytes ? std::string() : where + ": strings differ";
      case Object::Kind::Array: {
        const Array &x = *x0.as_array(), &y = *y0.as_array();
        if (x.size() != y.size()) return where + ": array sizes differ";
        for (std::size_t i = 0; i < x.size(); ++i)
          if (auto d = compare(x[i], y[i], fmt::format("{}[{}]", where, i)); !d.empty()) return d;
        return {};
      }
      case Object::Kind::Dictionary: return dicts(*x0.as_dict(), *y0.as_dict(), where, {});
      case Object::Kind::Stream: {
        const Stream &x = *x0.as_stream(), &y = *y0.as_stream();
        if (x.data.view() == y.data.view())
          if (auto d = dicts(x.dict, y.dict, where, {"Length"}); d.empty()) return d;
        // Another program may store the data with other filters (qpdf
        // stores metadata uncompressed and drops crypt filters): then the
        // decoded data count.
        const auto dx = x.decoded(), dy = y.decoded();
        if (!dx || !dy || *dx != *dy) return where + ": stream data differ";
        return dicts(x.dict, y.dict, where, {"Length", "Filter", "DecodeParms"});
      }
      case Object::Kind::Real: return *x0.as_f64() == *y0.as_f64() ? std::string() : where + ": numbers differ";
      default: return x0 == y0 ? std::string() : where + ": values differ";
    }
  }

  std::string dicts(const Dict& x, const Dict& y, const std::string& where, std::set<std::string_view> ignored) {
    auto keys = [&ignored](const Dict& d) {
      std::set<std::string> k;
      for (const auto& [key, value] : d)
        if (!ignored.contains(key)) k.insert(key);
      return k;
    };
    if (keys(x) != keys(y)) return where + ": dictionary keys differ";
    for (const std::string& key : keys(x))
      if (auto d = compare(*x.get(key), *y.get(key), where + "/" + key); !d.empty()) return d;
    return {};
  }

  const Document& a_;
  const Document& b_;
  std::deque<std::tuple<Object, Object, std::string>> pending_;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen_;
};

inline std::string first_difference(const Document& a, const Document& b) {
  return GraphComparison(a, b).first_difference();
}

}  // namespace tavrel::cos::testing
