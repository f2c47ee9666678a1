#include "engine/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "object_layer.h"
#include "inspect/inspect.h"
#include "render/pool.h"
#include "xfa_data.h"

namespace tavrel::engine {

std::string DocId::debug(bool alternate) const {
  if (alternate) return fmt::format("DocId(\n    {},\n)", value);
  return fmt::format("DocId({})", value);
}

std::vector<std::string> Document::repair_log() const {
  if (!editor) return {};
  return editor->graph.repair_notes();
}

void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& warnings) {
  for (const std::string& text : warnings) {
    if (std::find(list.begin(), list.end(), text) != list.end()) continue;
    if (list.size() >= kWarningLimit) continue;
    list.push_back(text);
  }
}

unsigned render_workers(unsigned processors) {
  if (processors == 0) processors = 4;
  return std::clamp(processors, 2u, 8u) - 1;
}

Features Features::defaults() {
  Features f;
  f.inspect = [](const cos::SharedBuffer& bytes, const std::optional<std::string>& password) {
    return inspect::inspect(bytes, password);
  };
  f.make_pool = [](const PoolRequest& request) {
    return std::make_shared<render::raster::RenderPool>(render::raster::RenderPool::with_mode(
        request.bytes, request.workers, request.config, request.inline_mode));
  };
  return f;
}

Session::Session() : Session(Features::defaults()) {}

Session::Session(Features features)
    : features_(std::move(features)), trusted_certificates_(std::make_shared<const TrustStore>()) {
  if (!features_.inspect) features_.inspect = Features::defaults().inspect;
}

Session::~Session() = default;

Document* Session::get(DocId id) {
  for (auto& doc : documents_)
    if (doc->id == id) return doc.get();
  return nullptr;
}

const Document* Session::get(DocId id) const {
  for (const auto& doc : documents_)
    if (doc->id == id) return doc.get();
  return nullptr;
}

void Session::close(DocId id) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& doc) { return doc->id == id; });
  if (it != documents_.end()) documents_.erase(it);
}

unsigned Session::workers() const {
  return render_workers(features_.processors.value_or(std::thread::hardware_concurrency()));
}

std::optional<std::int64_t> Session::clock_secs() const {
  std::int64_t secs = dates_.secs_as_read();
  if (secs < 0) return std::nullopt;
  return secs;
}

std::optional<std::string> Session::now_pdf_date() const {
  auto secs = clock_secs();
  if (!secs) return std::nullopt;
  return pdf_date(*secs);
}

void Session::rebuild_pool(Document& doc) {
  if (!features_.make_pool) {
    doc.pool = nullptr;
    return;
  }
  // The old pool is released once the new one is in place.
  RenderPoolHandle old = std::move(doc.pool);
  doc.pool = features_.make_pool(PoolRequest{doc.display_bytes, workers(), doc.render_config, false});
}

cos::SharedBuffer Session::display_bytes(const cos::Document* graph, const cos::SharedBuffer& fallback) const {
  if (!graph || !features_.annotations.with_missing_appearances) return fallback;
  auto copy = features_.annotations.with_missing_appearances(*graph);
  if (!copy) return fallback;
  auto written = write_update(*copy, std::nullopt);
  if (!written) return fallback;
  return *written;
}

SharedFields Session::list_fields(const cos::Document& graph, std::size_t* adopted) const {
  FieldList list;
  if (features_.forms.fields_with_adopted) list = features_.forms.fields_with_adopted(graph);
  if (features_.xfa.mark_script_buttons) features_.xfa.mark_script_buttons(graph, list.fields);
  if (adopted) *adopted = list.adopted;
  return std::make_shared<const std::vector<FormField>>(std::move(list.fields));
}

std::vector<SignatureInfo> Session::validate(const Document& doc, const cos::SharedBuffer& bytes) const {
  if (!doc.editor || !features_.signatures.list_cached) return {};
  const TrustStore& store = doc.trusted_certificates ? *doc.trusted_certificates : *trusted_certificates_;
  return features_.signatures.list_cached(doc.editor->graph, bytes, store, doc.digest_cache);
}

// --- Opening ---

std::expected<DocId, OpenError> Session::open(std::string name, std::optional<std::filesystem::path> path,
                                              cos::SharedBuffer bytes, std::optional<std::string> password) {
  auto result = guard([&] { return open_unguarded(std::move(name), std::move(path), bytes, std::move(password)); });
  if (!result)
    return std::unexpected(OpenError::not_pdf(fmt::format("reading it failed unexpectedly ({})", result.error())));
  return std::move(*result);
}

namespace {

// The state the open pipeline carries from step to step.
struct Current {
  DocInfo info;
  cos::SharedBuffer bytes;
  std::optional<cos::Document> graph;
};

}  // namespace

std::expected<DocId, OpenError> Session::open_unguarded(std::string name, std::optional<std::filesystem::path> path,
                                                        cos::SharedBuffer bytes,
                                                        std::optional<std::string> password) {
  // 1. Parse.
  std::optional<cos::Document> graph;
  std::optional<std::string> unreadable;
  {
    auto parsed = guard([&] { return cos::Document::open_with_stream_limit(bytes, password, kDecodeBound); });
    if (!parsed)
      unreadable = "the document structure could not be read for editing";
    else if (!*parsed)
      unreadable = parsed->error().display();
    else
      graph.emplace(std::move(**parsed));
  }

  // 2. Inspect, retrying with the password bytes the object layer accepted.
  std::optional<std::string> password_text_used = password;
  auto inspected = features_.inspect(bytes, password);
  if (!inspected) {
    if (inspected.error().kind() != OpenError::Kind::WrongPassword) return std::unexpected(inspected.error());
    std::optional<std::string> accepted = graph ? accepted_password(*graph) : std::nullopt;
    if (!accepted) return std::unexpected(OpenError::wrong_password());
    std::string text = password_text(*accepted);
    inspected = features_.inspect(bytes, text);
    if (!inspected) return std::unexpected(inspected.error());
    password_text_used = std::move(text);
  }

  Current current{std::move(*inspected), bytes, std::move(graph)};

  // 3. Rewrite options: the modification date of rewrites made while opening.
  const std::optional<std::string> mod_date = now_pdf_date();

  // Reopen after the pipeline changed a copy of the graph.
  auto reopen = [&](const cos::Document& copy) -> std::expected<Current, std::string> {
    auto written = write_update(copy, mod_date);
    if (!written) return std::unexpected(written.error());
    auto info = features_.inspect(*written, password_text_used);
    if (!info) return std::unexpected(info.error().display());
    auto parsed = cos::Document::open_with_stream_limit(*written, password, kDecodeBound);
    if (!parsed) return std::unexpected(parsed.error().display());
    return Current{std::move(*info), *written, std::move(*parsed)};
  };

  // 4–6. XFA forms.
  std::optional<XfaReport> layout;
  const XfaFeature& xfa = features_.xfa;
  if (current.info.xfa && current.graph) {
    bool as_static = !*current.info.xfa;
    if (!as_static) {
      std::optional<XfaReport> earlier;
      if (xfa.existing_layout) earlier = xfa.existing_layout(*current.graph);
      if (earlier) {
        as_static = true;
      } else if (xfa.render_into) {
        std::expected<Current, std::string> laid_out = std::unexpected(std::string());
        std::optional<XfaReport> report;
        {
          cos::Document copy = current.graph->clone();
          auto run = guard([&] { return xfa.render_into(copy); });
          if (!run) {
            laid_out = std::unexpected(fmt::format("laying it out failed unexpectedly ({})", run.error()));
          } else if (!*run) {
            laid_out = std::unexpected(run->error());
          } else {
            report = std::move(**run);
            if (auto redrawn = xfa_redraw(features_, copy); !redrawn)
              laid_out = std::unexpected(redrawn.error());
            else
              laid_out = reopen(copy);
          }
        }
        if (laid_out) {
          current = std::move(*laid_out);
          layout = std::move(report);
        } else {
          current.info.warnings.push_back(
              fmt::format("This dynamic XFA form could not be laid out: {}", laid_out.error()));
        }
      }
    }
    if (as_static) {
      if (xfa.existing_layout) layout = xfa.existing_layout(*current.graph);
      std::vector<std::string> changed;
      std::optional<cos::Document> copy;
      auto applied = guard([&] {
        copy.emplace(current.graph->clone());
        auto data = xfa_field_data(features_, *copy);
        FieldList fields;
        if (features_.forms.fields_with_adopted) fields = features_.forms.fields_with_adopted(*copy);
        std::vector<XfaDataValue> values;
        if (xfa.read_values) values = xfa.read_values(*copy, data);
        changed = xfa_values_from_datasets(features_, *copy, fields.fields, values);
      });
      std::optional<std::string> failure;
      if (!applied) {
        failure = fmt::format("reading its data failed unexpectedly ({})", applied.error());
      } else if (!changed.empty()) {
        auto reopened = reopen(*copy);
        if (!reopened) {
          failure = reopened.error();
        } else {
          current = std::move(*reopened);
          std::string names;
          for (std::size_t i = 0; i < changed.size() && i < 5; ++i) {
            if (i) names += ", ";
            names += changed[i];
          }
          std::string more = changed.size() > 5 ? fmt::format(" and {} more", changed.size() - 5) : "";
          current.info.warnings.push_back(fmt::format(
              "{} form field value{} were taken from this form's XFA data (filled in by another viewer): {}{}",
              changed.size(), changed.size() == 1 ? "" : "s", names, more));
        }
      }
      if (failure)
        current.info.warnings.push_back(
            fmt::format("The values in this form's XFA data could not be applied: {}", *failure));
    }
  }

  // 7. Opening scripts.
  JsOutput collected;
  bool ran_too_long = false;
  std::optional<XfaTemplate> kept_template;
  if (layout && current.graph && xfa.template_of) {
    auto parsed = xfa.template_of(*current.graph);
    if (parsed && xfa.has_scripts && xfa.has_scripts(*parsed)) kept_template = *parsed;
    if (!scripts_off && kept_template && xfa.runner) {
      std::optional<cos::Document> copy;
      std::optional<XfaChanges> changes;
      std::optional<std::string> error;
      auto ran = guard([&] {
        copy.emplace(current.graph->clone());
        auto runner = xfa.runner(*copy, *kept_template, collected, std::chrono::milliseconds(3000));
        if (!runner) return;
        std::vector<XfaRunner::Event> events;
        for (auto& event : runner->live_events())
          if (event.activity == "initialize" || event.activity == "docReady") events.push_back(event);
        for (const auto& event : events) {
          auto result = runner->run(event, std::string());
          if (!result) {
            error = result.error();
            break;
          }
        }
        if (!error) {
          if (auto calc = runner->calculates(); !calc) error = calc.error();
        }
        if (!error) {
          if (auto finished = runner->finish(); !finished)
            error = finished.error();
          else
            changes = *finished;
        }
        ran_too_long = runner->ran_too_long();
      });
      if (!ran) error = fmt::format("its scripts failed unexpectedly ({})", ran.error());
      if (error) {
        collected.notices.push_back(fmt::format("The form's scripts could not run: {}", *error));
      } else if (copy && !copy->overlay().empty()) {
        auto reopened = reopen(*copy);
        if (!reopened) {
          collected.notices.push_back(fmt::format("The form's scripts could not be applied: {}", reopened.error()));
        } else {
          current = std::move(*reopened);
          if (changes && !changes->all_zero())
            current.info.warnings.push_back(fmt::format(
                "This form's scripts changed it on opening ({}); saving keeps those changes", changes->describe()));
        }
      }
    }
  }

  // 8. Warnings to note on the document.
  std::vector<std::string> to_note;
  if (current.info.xfa) to_note = current.info.warnings;

  // 9. Render settings.
  RenderConfig config;
  if (password_text_used) config.password = std::make_shared<const std::string>(*password_text_used);
  config.layers = std::make_shared<const std::vector<LayerChoice>>();

  auto doc = std::unique_ptr<Document>(new Document());
  doc->name = std::move(name);
  doc->path = std::move(path);
  doc->password = password_text_used;
  doc->render_config = config;
  doc->bytes = current.bytes;
  doc->trusted_certificates = trusted_certificates_;
  doc->xfa_layout = std::move(layout);

  // 10. The object graph.
  if (current.graph) {
    doc->editor.emplace(Editor{std::move(*current.graph), {}, {}, Keys{password_text_used, password}});
  } else {
    doc->unreadable = unreadable;
  }
  cos::Document* g = doc->editor ? &doc->editor->graph : nullptr;

  // 11. The render pool.
  doc->display_bytes = display_bytes(g, doc->bytes);
  rebuild_pool(*doc);

  // 12. Page-level data.
  std::size_t adopted = 0;
  if (g) {
    doc->fields = list_fields(*g, &adopted);
    if (adopted == 1)
      g->note_repair("the form's /Fields list omits 1 field; it was read from the page annotations");
    else if (adopted > 1)
      g->note_repair(
          fmt::format("the form's /Fields list omits {} fields; they were read from the page annotations", adopted));
    if (features_.marks.marks_present) doc->marks = features_.marks.marks_present(*g);
    if (features_.marks.list_added) doc->added = features_.marks.list_added(*g);
    if (features_.annotations.links) doc->links = features_.annotations.links(*g);
  } else {
    doc->fields = std::make_shared<const std::vector<FormField>>();
  }

  // 13. Signatures.
  if (features_.signatures.new_digest_cache) doc->digest_cache = features_.signatures.new_digest_cache();
  doc->signatures = std::make_shared<const std::vector<SignatureInfo>>(validate(*doc, doc->bytes));
  doc->info = std::move(current.info);

  // 15. Finishing (before registering, so that nothing half-made is ever seen).
  if (!ran_too_long) doc->xfa_template = std::move(kept_template);
  doc->js_output.append(std::move(collected));
  if (ran_too_long)
    doc->js_output.notices.push_back(
        "A script of this form ran too long and was abandoned; the form's scripts are off for this document "
        "(reopen it to run them again)");
  note_warnings(doc->warnings, to_note);

  // 14. Identity and registration.
  doc->id = DocId{next_id_ + 1};
  documents_.push_back(std::move(doc));
  ++next_id_;
  return documents_.back()->id;
}

}  // namespace tavrel::engine
