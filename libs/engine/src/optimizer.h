// Optimisation jobs as the engine hands them to the optimiser: the settings
// record, the steps around the optimiser's own run and the full rewrite.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/features.h"

namespace tavrel::engine {

// Fills ServicesFeature::optimize. The settings record is an
// optimize::OptimizeSettings (an empty record gives the defaults); the
// report an optimize::OptimizeCounts. The copy is written with object
// streams.
void plug_optimizer(Features& features);

// Removes the kinds of hidden information from the job's copy; the items
// removed, or the removal's error text. Finding none of a kind is no
// failure: the job goes on without removing anything.
std::expected<LibraryRecord, std::string> remove_hidden_kinds(cos::Document& copy,
                                                              const std::vector<std::uint8_t>& kinds);

}  // namespace tavrel::engine
