// Certification paths: each pass looks through the pool for the issuer of the
// last certificate of the path and tests it as a CA; the last refusal of a
// pass that found no issuer becomes the path's note.
#include <fmt/format.h>

#include <algorithm>

#include "certificate_reasons.h"
#include "sign/x509.h"

namespace tavrel::sign::x509 {

namespace {

constexpr std::size_t kMaxPath = 10;

// Why `candidate` may not issue the next certificate of a path that already
// holds `below` certificates, if it may not.
std::optional<std::string> refusal(const Certificate& candidate, std::size_t below,
                                   const std::optional<der::Time>& at) {
  const Extensions& e = candidate.extensions;
  constexpr const char* kNotCa = "is not a CA certificate that may issue certificates";
  // Versions 1 and 2 without basic constraints predate them: only a
  // self-signed one is taken as a CA.
  const bool ca = candidate.version > 1 || e.has_basic_constraints ? e.is_ca : candidate.is_self_signed();
  if (!ca) return kNotCa;
  if (e.key_usage && (*e.key_usage & kKeyCertSign) == 0) return kNotCa;
  if (e.path_len && *e.path_len < below - 1) return "does not allow this many CA certificates below it (path length)";
  if (!candidate.unrecognised_critical.empty()) return unrecognised_critical_reason(candidate);
  if (at && !candidate.valid_at(*at)) return "was not valid at the time of signing";
  return std::nullopt;
}

}  // namespace

Chain build_chain_noted(const Certificate& signer, std::span<const Certificate> pool,
                        const std::optional<der::Time>& at) {
  Chain chain{{&signer}, std::nullopt};
  if (pool.empty()) return chain;
  while (chain.certificates.size() < kMaxPath) {
    const Certificate& current = *chain.certificates.back();
    if (current.issuer.der == current.subject.der) return chain;
    std::optional<std::string> note;
    const Certificate* accepted = nullptr;
    for (const Certificate& candidate : pool) {
      if (candidate.subject.der != current.issuer.der) continue;
      if (std::any_of(chain.certificates.begin(), chain.certificates.end(),
                      [&](const Certificate* c) { return *c == candidate; }))
        continue;
      if (!current.signed_by(candidate)) continue;
      if (const auto reason = refusal(candidate, chain.certificates.size(), at)) {
        note = fmt::format("The certificate of {} {}, so it is not used to vouch for {}.",
                           candidate.subject.display_name(), *reason, current.subject.display_name());
        continue;
      }
      accepted = &candidate;
      break;
    }
    if (!accepted) {
      chain.note = std::move(note);
      return chain;
    }
    chain.certificates.push_back(accepted);
  }
  return chain;
}

}  // namespace tavrel::sign::x509
