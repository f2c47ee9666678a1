// Signing as the engine hands it to the signature library: the records that
// Session::sign carries and the function that signs with them.
#pragma once

#include "engine/features.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"

namespace tavrel::engine {

// Fills SignaturesFeature::sign: the identity record is a
// sign::pkcs12::DigitalId, the options record a sign::pdf::SignOptions; an
// empty signing date in the options is replaced by the session's. The
// result is sign::pdf::sign's, its error as display text.
void plug_signatures(Features& features);

}  // namespace tavrel::engine
