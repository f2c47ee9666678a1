// The flat form a script run leaves for the next, whatever the language: a
// batch of runs over one version of a form (the opening scripts of a large
// form) then flattens it once, and each run applies only the values set
// since the run before, so that a run costs what its script does, not what
// the form holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "js/xfa_host.h"

namespace tavrel::js::xfa {

// What the last run left: the node list (its memory alone when its tree had
// no version), and, for a tree with a version, the list as flattened with
// the first `edits` edits applied and the position of the first node of each
// SOM.
struct KeptForm {
  std::vector<HNode> nodes;
  std::uint64_t version = 0;
  std::size_t edits = 0;
  std::unordered_map<std::string, std::size_t> by_som;
};

// The host of one run over `root` with `edits` (may be null), made from what
// `kept` holds when that is of the edits' version, else flattened anew in
// its memory. At its end the run gives the list back to `kept` put as it was
// before the run (values, presence, instances), so that nothing a script
// changed reaches the next run but through edits; a list without a version
// leaves only its memory, up to kKeptNodeBytes.
class KeptRun {
 public:
  KeptRun(KeptForm& kept, const XfaNode& root, const XfaTreeEdits* edits, std::string_view target,
          const XfaDocFacts& facts);
  ~KeptRun();
  KeptRun(const KeptRun&) = delete;
  KeptRun& operator=(const KeptRun&) = delete;

  XHost& host() { return host_; }

 private:
  KeptForm& kept_;
  XHost host_;
};

// The node list's memory kept between runs without a version: a batch of
// runs over a large form would otherwise have fresh memory mapped and
// faulted in for each.
inline constexpr std::size_t kKeptNodeBytes = std::size_t{16} << 20;

}  // namespace tavrel::js::xfa
