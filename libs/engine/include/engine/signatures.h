// Signing and validation as the engine hands them to the signature library:
// the records that Session::sign carries, the function that signs with them,
// and the digest cache and listing that validate a document's signatures.
#pragma once

#include "engine/features.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"
#include "sign/validation.h"

namespace tavrel::engine {

// Fills SignaturesFeature. new_digest_cache makes a sign::pdf::DigestCache;
// list_cached validates with it, trusting the sign::x509::Certificate
// records of the store and judging at the session's time a signature that
// carries none, and each SignatureInfo's details hold the
// sign::pdf::SignatureInfo. sign: the identity record is a
// sign::pkcs12::DigitalId, the options record a sign::pdf::SignOptions; an
// empty signing date in the options is replaced by the session's. The
// result is sign::pdf::sign's, its error as display text.
void plug_signatures(Features& features);

}  // namespace tavrel::engine
