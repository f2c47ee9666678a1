// Attachments, the bytes of embedded files, and layer-state actions.
#include <algorithm>
#include <exception>

#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "render/raster.h"

namespace tavrel::inspect {

namespace {

using structure::StructureError;

// Opens a view of its own over the bytes, follows the source to a file specification, then takes
// the embedded stream from it. Each step that finds nothing returns its own message. The view ends
// with this function, so what is returned must be a buffer and not a pointer or span into the
// document.
std::expected<cos::Buffer, std::string> read_attachment(const cos::SharedBuffer& bytes,
                                                        const std::optional<std::string>& password,
                                                        const AttachmentSource& source) {
  using Error = std::unexpected<std::string>;
  auto view = structure::FallbackStructure::open(bytes, password, kInspectStreamLimit);
  if (!view) return Error(view.error());
  const structure::FallbackStructure& doc = **view;
  const Inspector in(doc);

  const Object* file_spec = nullptr;
  if (const auto* key = std::get_if<AttachmentSource::NameTree>(&source.value)) {
    auto catalog = doc.catalog();
    const Object* names_entry = catalog ? (*catalog)->get("Names") : nullptr;
    const Dictionary* names = names_entry ? in.dict(*names_entry) : nullptr;
    if (!names) return Error("no /Names");
    const Object* files_entry = names->get("EmbeddedFiles");
    const Dictionary* files = files_entry ? in.dict(*files_entry) : nullptr;
    if (!files) return Error("no /EmbeddedFiles");
    std::unordered_set<const Dictionary*> visited;
    // The key must equal the name exactly, and the first match wins when a tree holds the same
    // name twice.
    for (const auto& [name, value] : in.name_tree(*files, visited, 0)) {
      if (name == key->key) {
        file_spec = value;
        break;
      }
    }
    if (!file_spec) return Error("attachment not found");
  } else {
    const auto& at = std::get<AttachmentSource::Annotation>(source.value);
    std::optional<ObjRef> page_id;
    // The map runs from page object to page index, so the page is found by searching its values.
    for (const auto& [id, index] : in.page_index()) {
      if (index == at.page) page_id = id;
    }
    if (!page_id) return Error("page not found");
    auto page = doc.get_dictionary(*page_id);
    if (!page) return Error(page.error().display());
    auto annots_entry = structure::required(**page, "Annots");
    if (!annots_entry) return Error(annots_entry.error().display());
    auto annots = doc.dereference(**annots_entry);
    if (!annots) return Error(annots.error().display());
    const structure::Array* list = annots->object->as_array();
    if (!list) {
      return Error(StructureError::wrong_type(Object::Kind::Array, annots->object->kind()).display());
    }
    // The index is the entry's position in the page's whole /Annots, as read_annotations counts
    // it: entries it passes over as repeats still count. In a list A, A, B, the annotation B has
    // index 2.
    if (at.index >= list->size()) return Error("annotation not found");
    const Dictionary* annot = in.dict((*list)[at.index]);
    file_spec = annot ? annot->get("FS") : nullptr;
    if (!file_spec) return Error("annotation has no file");
  }

  auto spec_object = doc.dereference(*file_spec);
  const Dictionary* spec = spec_object ? spec_object->object->dict_of() : nullptr;
  if (!spec) return Error("bad file specification");
  const Object* ef_entry = spec->get("EF");
  const Dictionary* ef = ef_entry ? in.dict(*ef_entry) : nullptr;
  if (!ef) return Error("the file is not embedded (external reference)");
  // F is tried only when UF is absent; a UF that is present but is no stream ends in an error.
  const Object* embedded = ef->get("UF");
  if (!embedded) embedded = ef->get("F");
  if (!embedded) return Error("no embedded stream");
  auto stream_object = doc.dereference(*embedded);
  if (!stream_object) return Error(stream_object.error().display());
  const structure::Stream* stream = stream_object->object->as_stream();
  if (!stream) {
    return Error(StructureError::wrong_type(Object::Kind::Stream, stream_object->object->kind()).display());
  }
  // Without a Filter the stored bytes are already the file's bytes, so they are copied out as they
  // are; otherwise they are decoded below, by object id.
  if (!stream->dict().contains("Filter")) return cos::Buffer(stream->content().begin(), stream->content().end());
  // The reader keeps every stream as an object of its own, so a stream was
  // reached through a reference.
  if (!stream_object->id) return Error("no embedded stream");
  return doc.decoded_stream(*stream_object->id, kAttachmentLimit);
}

}  // namespace

// Describes an attachment without decoding it, and has no failure result: a specification that is
// not a dictionary still gives an entry with the fallback name and the source, and a file that is
// not embedded is listed without a size.
Attachment Inspector::attachment(const Object& file_spec, std::string fallback_name, AttachmentSource source) const {
  Attachment out{std::move(fallback_name), std::nullopt, std::nullopt, std::move(source)};
  const Dictionary* spec = dict(file_spec);
  if (!spec) return out;

  if (const Object* ef_entry = spec->get("EF")) {
    if (const Dictionary* ef = dict(*ef_entry)) {
      const Object* embedded = ef->get("F");
      if (!embedded) embedded = ef->get("UF");
      if (const auto* stream = embedded ? resolve(*embedded).as_stream() : nullptr) {
        std::optional<std::uint64_t> stated;
        if (const Object* params_entry = stream->dict().get("Params")) {
          if (const Dictionary* params = dict(*params_entry)) {
            if (const Object* size = params->get("Size"); size && size->as_integer()) {
              stated = static_cast<std::uint64_t>(*size->as_integer());
            }
          }
        }
        // The stated Size wins, even when it is 0. The alternative is the length as stored, before
        // any filter is undone: a stream of 1200 compressed bytes that states 5000 is listed as
        // 5000, and as 1200 if it states nothing.
        out.size = stated ? *stated : stream->content().size();
      }
    }
  }
  // The name is UF, then F, then the caller's fallback.
  if (auto name = text(*spec, "UF")) {
    out.name = std::move(*name);
  } else if (auto f = text(*spec, "F")) {
    out.name = std::move(*f);
  }
  out.description = text(*spec, "Desc");
  return out;
}

// Reads State as a running list in which a name sets the state for the references after it, up to
// the next name. OFF, a, b, ON, c gives a and b Off and c On, in that order.
LinkTarget::Layers Inspector::layer_state(const Dictionary& action) const {
  LinkTarget::Layers out;
  if (const Object* state_entry = action.get("State")) {
    if (const auto* states = resolve(*state_entry).as_array()) {
      // The state in force, when one is set (a plain flag: GCC 12 misreads
      // an optional enumeration here as possibly uninitialised).
      LayerState current = LayerState::On;
      bool set = false;
      // The limit counts array entries, names included, so fewer changes than that may come out.
      const std::size_t count = std::min(states->size(), kMaxLayerStates);
      for (std::size_t i = 0; i < count; ++i) {
        const Object& item = (*states)[i];
        if (const auto* n = item.as_name()) {
          set = true;
          if (n->bytes == "ON") {
            current = LayerState::On;
          } else if (n->bytes == "OFF") {
            current = LayerState::Off;
          } else if (n->bytes == "Toggle") {
            current = LayerState::Toggle;
          } else {
            // An unknown name drops the state in force, so the references after it are skipped
            // until a known name comes, and not given the previous state.
            set = false;
          }
        } else if (const ObjRef* ref = item.as_reference(); ref && set) {
          out.changes.push_back({current, *ref});
        }
      }
    }
  }
  // An absent or non-boolean entry leaves the default of preserve_rb.
  if (const Object* preserve = action.get("PreserveRB")) {
    if (const bool* b = resolve(*preserve).as_bool()) out.preserve_rb = *b;
  }
  return out;
}

// Turns an exception thrown while reading into an error string, so callers have one kind of
// failure to handle; errors that read_attachment returns pass through unchanged.
std::expected<cos::Buffer, std::string> attachment_data(const cos::SharedBuffer& bytes,
                                                        const std::optional<std::string>& password,
                                                        const AttachmentSource& source) {
  try {
    return read_attachment(bytes, password, source);
  } catch (...) {
    return std::unexpected("reading the attachment crashed: " +
                           render::raster::panic_message(std::current_exception()));
  }
}

}  // namespace tavrel::inspect
