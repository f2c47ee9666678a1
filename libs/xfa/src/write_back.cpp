// Field values and script changes written into the document's datasets, and
// field values read back from them.
#include <fmt/format.h>
#include <algorithm>

#include "cos/document.h"
#include "fields_internal.h"
#include "platform/text.h"
#include "xfa/model.h"
#include "xfa/packets.h"
#include "xfa/script.h"
#include "xfa/write_back.h"

namespace tavrel::xfa::data {

namespace {

// Compares the decoded text rather than the raw bytes; an object that is no string never matches.
bool is_text(const cos::Object& object, std::string_view text) {
  const cos::PdfString* s = object.as_string();
  return s && s->to_text() == text;
}

DataPath path_of(const cos::Document& doc, const FieldDatum& datum, const model::Subform* root) {
  const std::string som = som_of(doc, datum.id, datum.name);
  return root ? data_path(*root, som) : som_to_path(som);
}

// The path written step by step, as notes name a want without a field.
std::string path_text(const DataPath& path) {
  // Steps named form and row with occurrences 0 and 2 read "form[0].row[2]".
  std::string out;
  for (const Step& step : path) {
    if (!out.empty()) out += '.';
    out += fmt::format("{}[{}]", step.name, step.occurrence);
  }
  return out;
}

// The template root, read from the document when none is given; null when
// there is none.
struct Root {
  std::optional<model::Template> read;
  // Null means that paths are formed from SOM expressions alone, without the template.
  const model::Subform* root = nullptr;
};

// A given root is used as it is and the document is not read. Otherwise the template read from the
// document is held in read, and root points at its tree.
Root root_of(const cos::Document& doc, const model::Subform* given) {
  Root r;
  if (given) {
    r.root = given;
    return r;
  }
  if (auto t = script::template_of(doc)) {
    r.read = std::move(*t);
    r.root = &r.read->root;
  }
  return r;
}

// Turns the gathered wants into one batch and leaves the group empty for the next. An empty group
// adds no batch, so two removals in a row have nothing between them.
void close_group(std::vector<Want>& group, std::vector<DataBatch>& batches) {
  if (group.empty()) return;
  batches.push_back(DataBatch{DataBatch::Wants{keep_last_wants(std::move(group))}});
  // A moved-from vector has no guaranteed content, so it is cleared before it is filled again.
  group.clear();
}

}  // namespace

// The on and off texts of a check box, from the list the layout stored. No usable list gives "1"
// and an empty off text, and a single entry "Y" gives "Y" and an empty off text.
std::pair<std::string, std::string> items_of(const cos::Document& doc, cos::ObjRef field) {
  const cos::SharedObject object = doc.get(field);
  const cos::Dict* dict = object ? dict_of(*object) : nullptr;
  const cos::Object* items = dict ? dict->get("LVItems") : nullptr;
  const cos::SharedObject resolved = items ? doc.resolve(*items) : nullptr;
  const cos::Array* array = resolved ? resolved->as_array() : nullptr;
  std::vector<std::string> texts;
  if (array)
    for (const cos::Object& item : *array) {
      // Entries that are not strings are passed over without taking a place, so a null before "A"
      // and "B" still yields those two.
      if (const cos::PdfString* s = item.as_string()) texts.push_back(s->to_text());
      if (texts.size() == 2) break;
    }
  if (texts.empty()) return {"1", ""};
  return {std::move(texts[0]), texts.size() > 1 ? std::move(texts[1]) : std::string()};
}

// Turns field values into wants, each a data path with the text to store there. Fields without
// data and fields whose path comes out empty are left out, so nothing is asked for them.
std::vector<Want> wanted(const cos::Document& doc, const std::vector<FieldDatum>& data, const model::Subform* root) {
  std::vector<Want> wants;
  for (const FieldDatum& datum : data) {
    if (std::holds_alternative<FieldData::NoData>(datum.value.value)) continue;
    std::string som = som_of(doc, datum.id, datum.name);
    DataPath path = root ? data_path(*root, som) : som_to_path(som);
    if (path.empty()) continue;
    std::string value;
    if (const auto* text = std::get_if<FieldData::Text>(&datum.value.value)) {
      value = text->text;
      if (const auto pattern = date_pattern_of(doc, datum.id))
        if (auto iso = pattern_to_iso(text->text, *pattern)) value = std::move(*iso);
    } else if (const auto* check = std::get_if<FieldData::Check>(&datum.value.value)) {
      auto [on, off] = items_of(doc, datum.id);
      value = check->on ? std::move(on) : std::move(off);
    } else if (const auto* radio = std::get_if<FieldData::Radio>(&datum.value.value)) {
      // A group with nothing chosen still yields a want, with an empty value, instead of being
      // skipped.
      value = radio->chosen.value_or(std::string());
    }
    wants.push_back(Want{std::move(som), std::move(path), std::move(value), false});
  }
  return wants;
}

// Gives the packet's text with the encoding it was found in, so that rewrite can store it in the
// same one. Each failure adds a note and returns nothing, and the caller then stops before
// changing the document.
std::optional<std::pair<std::string, packets::PacketEncoding>> packet_text(const cos::Document& doc,
                                                                           const cos::Object& object,
                                                                           std::vector<std::string>& notes) {
  const cos::SharedObject resolved = doc.resolve(object);
  const cos::Stream* stream = resolved ? resolved->as_stream() : nullptr;
  if (!stream) {
    notes.emplace_back("The XFA data packet is not a stream; the field values were not written to it");
    return std::nullopt;
  }
  const auto bytes = stream->decoded_within(kMaxWrittenPacket);
  if (!bytes) {
    notes.push_back(fmt::format("The XFA data could not be decoded ({}); the field values were not written to it",
                                bytes.error().display()));
    return std::nullopt;
  }
  auto decoded = packets::decode(*bytes);
  if (!decoded) {
    notes.emplace_back(
        "The XFA data is neither UTF-8 nor UTF-16; the field values were not written to it, so it stays as it was");
    return std::nullopt;
  }
  return decoded;
}

// Overwrites the old stream only when its reference is the one given as reuse; in every other case
// a new object is added and the old one stays untouched. A caller that passes back the stream of
// an earlier result therefore replaces that stream instead of adding another.
cos::ObjRef put_stream(cos::Document& doc, const cos::Object& old, std::optional<cos::ObjRef> reuse,
                       std::string_view bytes) {
  cos::Stream stream = cos::Stream::flate(cos::Dict{}, bytes);
  if (const auto ref = old.as_ref(); ref && reuse && *ref == *reuse) {
    doc.set(ref->num, ref->gen, cos::Object(std::move(stream)));
    return *ref;
  }
  return cos::ObjRef{doc.add(cos::Object(std::move(stream))), 0};
}

// Merges the batches into the datasets of the XFA entry, which is either an array of named packets
// or one stream. A missing catalog, form or XFA entry is no error: the result comes back with
// written false and whatever notes were gathered. The only error comes from updating the catalog.
XfaResult<DatasetsWrite> rewrite(cos::Document& doc, const std::vector<DataBatch>& batches,
                                 std::optional<cos::ObjRef> reuse) {
  DatasetsWrite result;
  if (batches.empty()) return result;
  const cos::Object* root_entry = doc.trailer().get("Root");
  const auto catalog_ref = root_entry ? root_entry->as_ref() : std::nullopt;
  if (!catalog_ref) return result;
  const cos::SharedObject catalog = doc.get(*catalog_ref);
  const cos::Dict* catalog_dict = catalog ? dict_of(*catalog) : nullptr;
  const cos::Object* form_entry = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (!form_entry) return result;
  const cos::SharedObject form = doc.resolve(*form_entry);
  const cos::Dict* form_dict = form ? dict_of(*form) : nullptr;
  if (!form_dict) return result;
  // The form dictionary is edited as a copy and stored at the end, so an early return leaves the
  // document's own form as it was.
  cos::Dict changed = *form_dict;
  const cos::Object* xfa_entry = changed.get("XFA");
  if (!xfa_entry) return result;
  const cos::SharedObject xfa = doc.resolve(*xfa_entry);
  if (!xfa) return result;

  auto encoded = [](const std::string& text, packets::PacketEncoding encoding) {
    const std::vector<std::uint8_t> bytes = packets::encode(text, encoding);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };

  if (const cos::Array* packets = xfa->as_array()) {
    cos::Array array = *packets;
    std::optional<std::size_t> datasets;
    // The array alternates names and packets, so names stand at even indices; a name at the end
    // without a packet is ignored. In "template", t, "datasets", d the match is at 2 and the
    // packet at 3.
    for (std::size_t i = 0; i + 1 < array.size(); i += 2)
      if (is_text(array[i], "datasets")) {
        datasets = i + 1;
        break;
      }
    if (datasets) {
      const auto packet = packet_text(doc, array[*datasets], result.notes);
      if (!packet) return result;
      // The flag is false when the text is the datasets packet alone, and true below, where one
      // stream holds the entire XFA.
      const auto merged = merge_all(packet->first, false, batches, result.notes);
      if (!merged) return result;
      const cos::ObjRef stored = put_stream(doc, array[*datasets], reuse, encoded(*merged, packet->second));
      array[*datasets] = cos::Object(stored);
      result.stream = stored;
    } else {
      auto first = std::find_if(batches.begin(), batches.end(),
                                [](const DataBatch& b) { return std::holds_alternative<DataBatch::Wants>(b.batch); });
      // Without datasets there is nothing to remove from, so removals ahead of the first wants are
      // dropped, and removals alone write nothing.
      if (first == batches.end()) return result;
      std::string text = "<xfa:datasets xmlns:xfa=\"" + std::string(kDataNamespace) + "\"><xfa:data>" +
                         build_children(std::get<DataBatch::Wants>(first->batch).wants, result.notes) +
                         "</xfa:data></xfa:datasets>";
      // The first wants are already built into the new packet; the batches after them are merged
      // onto it in their order.
      const std::vector<DataBatch> rest(first + 1, batches.end());
      if (auto merged = merge_all(text, false, rest, result.notes)) text = std::move(*merged);
      const cos::ObjRef stored{doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, text))), 0};
      // The packets read in sequence form one XML document which the postamble closes, so the
      // datasets must stand before it. With no postamble they go to the end.
      const auto postamble =
          std::find_if(array.begin(), array.end(), [](const cos::Object& o) { return is_text(o, "postamble"); });
      // The inner insert returns the position of the new name, and the stream goes right after it:
      // "template", t, "postamble", p becomes "template", t, "datasets", d, "postamble", p.
      array.insert(array.insert(postamble, cos::Object(cos::PdfString::text("datasets"))) + 1, cos::Object(stored));
      result.stream = stored;
    }
    changed.set("XFA", cos::Object(std::move(array)));
  } else if (xfa->as_stream()) {
    // A copy is taken because xfa_entry points into changed, whose XFA entry is replaced below.
    const cos::Object old = *xfa_entry;
    const auto packet = packet_text(doc, old, result.notes);
    if (!packet) return result;
    const auto merged = merge_all(packet->first, true, batches, result.notes);
    if (!merged) return result;
    const cos::ObjRef stored = put_stream(doc, old, reuse, encoded(*merged, packet->second));
    changed.set("XFA", cos::Object(stored));
    result.stream = stored;
  } else {
    return result;
  }

  // A form with its own object is stored back under the same number; one held directly in the
  // catalog is changed through the catalog.
  if (const auto form_ref = form_entry->as_ref()) {
    // A form dictionary held as a stream keeps its data.
    if (const cos::Stream* s = form->as_stream()) {
      cos::Stream kept = *s;
      kept.dict = std::move(changed);
      doc.set(form_ref->num, form_ref->gen, cos::Object(std::move(kept)));
    } else {
      doc.set(form_ref->num, form_ref->gen, cos::Object(std::move(changed)));
    }
  } else {
    auto stored = doc.update_dict(catalog_ref->num, catalog_ref->gen,
                                  [&](cos::Dict& c) { c.set("AcroForm", cos::Object(std::move(changed))); });
    if (!stored) return std::unexpected(XfaError::cos(std::move(stored.error())));
  }
  // Set only once the form refers to the new data, so each earlier return reports nothing written.
  result.written = true;
  return result;
}

XfaResult<DatasetsWrite> write_datasets_with(cos::Document& doc, const model::Subform* root,
                                             const std::vector<FieldDatum>& data, std::optional<cos::ObjRef> reuse) {
  const Root r = root_of(doc, root);
  // The batch is there even when no field gave a want, so rewrite does not stop at its check for
  // no batches.
  std::vector<DataBatch> batches{DataBatch{DataBatch::Wants{wanted(doc, data, r.root)}}};
  return rewrite(doc, batches, reuse);
}

// Groups the script's changes while keeping their order where it matters: neighbouring sets and
// instances share a batch, and a removal stands alone. Set a, remove b, set c gives three batches,
// so c is written after b is gone.
std::vector<DataBatch> data_batches(const std::vector<DataOp>& ops) {
  std::vector<DataBatch> batches;
  std::vector<Want> group;
  for (const DataOp& op : ops) {
    if (const auto* set = std::get_if<DataOp::Set>(&op.op)) {
      if (!set->path.empty()) group.push_back(Want{path_text(set->path), set->path, set->value, false});
    } else if (const auto* instances = std::get_if<DataOp::Instances>(&op.op)) {
      // The count comes from a script, so it is capped before one want is built for each instance.
      const std::uint64_t n = std::min<std::uint64_t>(instances->count, kMaxBuildOccurrence);
      for (std::uint64_t k = 0; k < n; ++k) {
        DataPath path = instances->parent;
        path.push_back(Step{instances->name, k});
        // A count of 3 for row asks for row[0], row[1] and row[2] under the parent. These wants
        // carry no value and are flagged true, unlike those that set a text.
        group.push_back(Want{fmt::format("{}[{}]", instances->name, k), std::move(path), {}, true});
      }
    } else if (const auto* remove = std::get_if<DataOp::Remove>(&op.op)) {
      // Checked before the group is closed, so a removal without a path does not split the wants
      // around it.
      if (remove->path.empty()) continue;
      close_group(group, batches);
      batches.push_back(DataBatch{DataBatch::Remove{remove->path}});
    }
  }
  // The wants after the last removal are still open here and would be lost without this.
  close_group(group, batches);
  return batches;
}

XfaResult<DatasetsWrite> write_data_ops(cos::Document& doc, const std::vector<DataOp>& ops,
                                        std::optional<cos::ObjRef> reuse) {
  return rewrite(doc, data_batches(ops), reuse);
}

// The given data says only which fields to read and of which kind; the values come from the
// datasets. A field whose path finds no node is left out of the result, so it can be told from one
// whose data is empty.
std::vector<std::pair<std::string, FieldData>> read_values_with(const cos::Document& doc, const model::Subform* root,
                                                                const std::vector<FieldDatum>& data) {
  std::vector<std::pair<std::string, FieldData>> out;
  const auto packets = packets::read_packets(doc);
  // The first test catches a failed read, the second a document without packets; both give an
  // empty result.
  if (!packets || !*packets) return out;
  const auto tree = parse_datasets((*packets)->xml);
  if (!tree) return out;
  const Root r = root_of(doc, root);
  for (const FieldDatum& datum : data) {
    if (std::holds_alternative<FieldData::NoData>(datum.value.value)) continue;
    const DataPath path = path_of(doc, datum, r.root);
    // The empty path stands for no field's data, as on writing.
    if (path.empty()) continue;
    const DataNode* node = tree->find(path);
    if (!node) continue;
    FieldData value;
    if (std::holds_alternative<FieldData::Text>(datum.value.value)) {
      const auto pattern = date_pattern_of(doc, datum.id);
      // The reverse of wanted: ISO dates in the data are turned back into the field's own pattern.
      value.value = FieldData::Text{pattern ? iso_to_pattern(node->value, *pattern) : node->value};
    } else if (std::holds_alternative<FieldData::Check>(datum.value.value)) {
      // The node's text is judged against the on text of the stored item list, the same text that
      // wanted writes for a checked box.
      value.value = FieldData::Check{is_on(node->value, items_of(doc, datum.id).first)};
    } else {
      const std::string_view chosen = platform::trim_white_space(node->value);
      // Data that is blank after trimming means that no button is chosen, matching the empty value
      // written for such a group.
      value.value = FieldData::Radio{chosen.empty() ? std::nullopt : std::optional<std::string>(chosen)};
    }
    out.emplace_back(datum.name, std::move(value));
  }
  return out;
}

std::vector<std::pair<std::string, FieldData>> read_values(const cos::Document& doc,
                                                           const std::vector<FieldDatum>& data) {
  // With no root given, the template is looked up in the document itself.
  return read_values_with(doc, nullptr, data);
}

}  // namespace tavrel::xfa::data
