// Text recognition in the engine: the invisible text layer of recognised
// words as a row of the dispatch table, and the shared recogniser.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the row of RecognizeText (a std::vector<PlacedWord>): the words'
// text layer placed on the page as the tagged mark "OCR", with /LVHelv;
// and the services' recogniser and its availability.
void plug_ocr(Features& features);

}  // namespace tavrel::engine
