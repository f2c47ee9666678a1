// The bridges between AcroForm fields and XFA form data.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/features.h"

namespace tavrel::engine {

// One datum per AcroForm field, in field-list order.
std::vector<XfaDatum> xfa_field_data(const Features& features, const cos::Document& graph);

// New appearances for every field except signed signature fields; the first
// failure gives "{full name}: {error}".
std::expected<void, std::string> xfa_redraw(const Features& features, cos::Document& graph);

// Writes the datasets' values into the fields (no form script runs) and gives
// the full names of the fields whose value changed.
std::vector<std::string> xfa_values_from_datasets(const Features& features, cos::Document& graph,
                                                  const std::vector<FormField>& fields,
                                                  const std::vector<XfaDataValue>& values);

// Writes the fields' data into the datasets packet; the writer's notes, or
// the XFA error's text.
std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(const Features& features, cos::Document& graph,
                                                                       const std::optional<XfaTemplate>& xfa_template,
                                                                       LibraryRecord& datasets_state);

}  // namespace tavrel::engine
