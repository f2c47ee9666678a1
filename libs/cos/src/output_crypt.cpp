/*
 * Seals an object by running the shared security walk over it with the handler.
 */
#include "output_crypt.h"

#include "cos/security.h"

namespace tavrel::cos::writer {

Object OutputCrypt::seal(const Object& object, std::uint32_t num, std::uint16_t gen) const {
  return security::walk(object, *handler_, num, gen, false);
}

}  // namespace tavrel::cos::writer
