// Saved batches of steps (the Action Wizard's actions): the twelve step kinds
// with the ids under which they are stored, and a batch of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"

namespace tavrel::engine {
class Session;
struct DocId;
}  // namespace tavrel::engine

namespace tavrel::engine::actions {

// In order of declaration; the ids are the stored form.
enum class StepKind : std::uint8_t {
  RecognizeText,            // "recognize_text"
  ReduceFileSize,           // "reduce_file_size"
  RemoveHiddenInformation,  // "remove_hidden_information"
  Sanitize,                 // "sanitize"
  FlattenComments,          // "flatten_comments"
  FlattenFields,            // "flatten_fields"
  AddWatermark,             // "add_watermark", with its text
  AddFooter,                // "add_footer", with its text
  AddHeader,                // "add_header", with its text
  SetTitle,                 // "set_title", with its text
  DetectFormFields,         // "detect_form_fields"
  RunJavascript,            // "run_javascript", with its text
};

struct Step {
  StepKind kind = StepKind::RecognizeText;
  // The argument of the five kinds that take one; empty for the others.
  std::string text;

  // The kind whose id equals `id` exactly; a kind that takes a text keeps a
  // copy of `text`, the others drop it. None for an unknown id.
  static std::optional<Step> from_id(std::string_view id, std::string_view text);
  std::string_view id() const;
  // What the step does, as batch logs and lists name it ("Add watermark").
  std::string_view label() const;
  // Whether the kind carries a text.
  bool takes_text() const;
  // One step of each kind, texts empty, in the order steps are offered
  // (the header before the footer).
  static std::vector<Step> all();

  friend bool operator==(const Step&, const Step&) = default;
};

// A batch: its title, description and steps, applied in order.
struct Action {
  std::string name;
  std::string description;
  std::vector<Step> steps;
  // One of the program's own actions rather than the user's.
  bool builtin = false;

  friend bool operator==(const Action&, const Action&) = default;
};

// The program's five actions, built afresh.
std::vector<Action> builtin();

// Carries out one step on an open document and appends its report line to
// `log`. A new id when the step replaced the document by another (only
// reducing the file size does). A document-changing edit that is refused
// fails the step, except the refusal that there was no hidden information
// to remove, which is only its line.
EditResult<std::optional<DocId>> apply_step(Session& session, DocId document, const Step& step,
                                            std::vector<std::string>& log);

}  // namespace tavrel::engine::actions
