#include "output_crypt.h"

namespace tavrel::cos::writer {

CosResult<Object> OutputCrypt::seal(Object object, std::uint32_t, std::uint16_t) const {
  if (!handler_) return object;
  // No security handler can encrypt yet; writing the objects in the clear
  // would silently drop the document's protection.
  return std::unexpected(CosError::unsupported("writing encrypted files is not available"));
}

}  // namespace tavrel::cos::writer
