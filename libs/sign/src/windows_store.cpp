// The certificate store of this system. Linux has no Windows certificate
// store: the Personal store is empty, so there is never a key to open.
#include "sign/windows.h"

namespace tavrel::sign::windows {

namespace {

// NTE_NOT_SUPPORTED: no key of this store can be used.
constexpr std::uint32_t kNotSupported = 0x80090029;

class EmptyStore final : public Store {
 public:
  StoreResult<std::vector<StoreCertificate>> certificates() override { return {}; }
  StoreResult<std::unique_ptr<KeyHandle>> acquire_key(const CertificateContext&, bool) override {
    return std::unexpected(StoreError::windows(kNotSupported));
  }
  StoreResult<std::vector<Bytes>> chain(const CertificateContext&) override {
    return std::unexpected(StoreError::windows(kNotSupported));
  }
};

}  // namespace

std::shared_ptr<Store> personal_store() { return std::make_shared<EmptyStore>(); }

}  // namespace tavrel::sign::windows
