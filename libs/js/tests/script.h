// Running small scripts in a real context for the tests of the host's
// objects and functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "js/run.h"

namespace tavrel::js::testing {

inline Outcome run_with(std::string_view script, const DocInfo& doc = {}, const std::vector<FieldState>& fields = {},
                        const Limits& limits = {}) {
  return run(script, Event::doc("Console"), doc, fields, {}, limits);
}

inline std::string error_text(const Outcome& outcome) { return outcome.error ? outcome.error->display() : "(none)"; }

// "name:attributes:length" for each name, the attributes as get/set and
// w(ritable), e(numerable), c(onfigurable), the length for functions.
inline constexpr const char* kDescribe = R"(
  function describe(owner, names) {
    return names.map(function (n) {
      var d = Object.getOwnPropertyDescriptor(owner, n);
      if (!d) return n + ':missing';
      var v = d.get ? '' : d.value;
      return n + ':' + (d.get ? 'get' : '') + (d.set ? 'set' : '') + (d.writable ? 'w' : '') +
             (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : '') +
             (typeof v === 'function' ? ':' + v.length : '');
    }).join(' ');
  }
)";

}  // namespace tavrel::js::testing
