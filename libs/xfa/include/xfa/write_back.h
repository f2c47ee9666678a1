// Field values written into an XFA form's datasets and read back from them.
// The datasets XML is never regenerated: its text stays byte for byte, in
// its own encoding, and only the places that change are spliced; elements
// the data lacks are created, and what cannot be written is named in short
// notes, in the user's words, that collect over one write-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cos/ref.h"
#include "xfa/data.h"
#include "xfa/error.h"
#include "xfa/packets.h"

namespace tavrel::cos {
class Document;
class Object;
}  // namespace tavrel::cos

namespace tavrel::xfa::data {

// --- Merging values into the datasets XML ---

// New elements one batch may create.
inline constexpr std::size_t kMaxNewElements = 20'000;
// Steps of a path created by `Build::at`, and the highest occurrence of one.
inline constexpr std::size_t kMaxBuildDepth = 64;
inline constexpr std::uint64_t kMaxBuildOccurrence = 10'000;
// A write-back starts per-field notes only while fewer than this many exist.
inline constexpr std::size_t kMaxNotes = 20;
// Names one note lists before ", …".
inline constexpr std::size_t kMaxNoteNames = 5;

// The namespaces of the datasets and of the XDP document.
inline constexpr std::string_view kDataNamespace = "http://www.xfa.org/schema/xfa-data/1.0/";
inline constexpr std::string_view kXdpNamespace = "http://ns.adobe.com/xdp/";

// One unit of work of a single merge.
struct DataBatch {
  struct Wants {
    std::vector<Want> wants;
    friend bool operator==(const Wants&, const Wants&) = default;
  };
  // Deletes the element at the path.
  struct Remove {
    DataPath path;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // In this order.
  std::variant<Wants, Remove> batch;
  friend bool operator==(const DataBatch&, const DataBatch&) = default;
};

// One splice: the bytes [start, end) of the text become `text` (already
// escaped); start == end inserts.
struct Edit {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};

// New elements to write below an existing element (or into a new packet).
struct Build {
  // XML-safe already.
  std::string name;
  // Unescaped; written only when the node has no children.
  std::string value;
  // In order of creation.
  std::vector<Build> children;
  // Child name to the positions of the children of that name.
  std::unordered_map<std::string, std::vector<std::size_t>> index;

  Build() = default;
  explicit Build(std::string name) : name(std::move(name)) {}

  // The node at the path, the missing children appended (each taken from
  // `budget`); none for more than kMaxBuildDepth steps, an occurrence above
  // kMaxBuildOccurrence or too small a budget, after the nodes of the
  // earlier steps were made. The empty path gives this node.
  Build* at(const DataPath& path, std::size_t& budget);
  // Appends the XML of the children: no white space between elements, an
  // empty value as an empty start and end tag pair.
  void write_children(std::string& out) const;
};

// The XML name a data name gets for a new element: characters other than
// ASCII letters, digits, "_", "-" and "." become "_" (one per character),
// and a "_" goes in front of a name that is empty or does not begin with a
// letter or "_".
std::string safe_name(std::string_view name);

// The value escaped for character content (& < > " and CR as references),
// and whether characters XML cannot hold (controls other than tab and LF,
// U+007F..U+009F, U+FFFE, U+FFFF, bytes that are not UTF-8) were left out.
std::pair<std::string, bool> escape(std::string_view value);

// Adds the note "{message}: {som}", or extends the note that begins with
// `message` by ", {som}" up to kMaxNoteNames names and then ", …" once. A
// new note is started only while fewer than kMaxNotes exist.
void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view som);

// The element's qualified name as its start tag writes it; none when empty
// or running past `end`. `start` and `end` span the element.
std::optional<std::string> qname(std::string_view text, std::size_t start, std::size_t end);

// The splice that adds `content` at the end of the element's content (an
// empty-element tag opened into a start and end tag); none when the start
// tag's end, the name or the end tag cannot be found.
std::optional<Edit> append_edit(std::string_view text, std::size_t start, std::size_t end, std::string_view content);

// The XML of new elements holding the wanted values, for data that has no
// elements yet (within kMaxNewElements).
std::string build_children(const std::vector<Want>& wants, std::vector<std::string>& notes);

struct Merged {
  // In this order. Failed: a note says why.
  enum class Kind : std::uint8_t { Changed, Unchanged, Failed };
  Kind kind = Kind::Unchanged;
  // Changed: the new text.
  std::string text;
};

// One batch merged into the text of the datasets packet (`whole` false) or
// of the whole XDP document (`whole` true). A packet that uses the xfa or
// xdp prefix undeclared is read inside a wrapper that the result no longer
// holds.
Merged merge(std::string_view text, bool whole, const DataBatch& batch, std::vector<std::string>& notes);

// Every batch merged in order, each into the result of the last one that
// changed the text; none when no batch changed it.
std::optional<std::string> merge_all(std::string_view text, bool whole, const std::vector<DataBatch>& batches,
                                     std::vector<std::string>& notes);

// --- Writing data back and reading values back ---

// A field value as the data holds it.
struct FieldData {
  // Text fields, combo boxes and list boxes (several items joined by LF).
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // Check boxes.
  struct Check {
    bool on = false;
    friend bool operator==(const Check&, const Check&) = default;
  };
  // Radio groups: the export value of the chosen button.
  struct Radio {
    std::optional<std::string> chosen;
    friend bool operator==(const Radio&, const Radio&) = default;
  };
  // Push buttons and signatures: nothing is read or written.
  struct NoData {
    friend bool operator==(const NoData&, const NoData&) = default;
  };
  // In this order.
  std::variant<Text, Check, Radio, NoData> value;
  friend bool operator==(const FieldData&, const FieldData&) = default;
};

// One form field as the engine hands it over.
struct FieldDatum {
  // The full name.
  std::string name;
  FieldData value;
  // The field's dictionary.
  cos::ObjRef id;
};

// What a write-back did.
struct DatasetsWrite {
  std::vector<std::string> notes;
  // The stream that now holds the datasets packet or the XDP document.
  std::optional<cos::ObjRef> stream;
  // The changed XFA entry was stored into the document.
  bool written = false;
  friend bool operator==(const DatasetsWrite&, const DatasetsWrite&) = default;
};

// The most decoded bytes of a packet that is written back.
inline constexpr std::uint64_t kMaxWrittenPacket = 67'108'864;

// The wanted values of the fields: each datum's data path (through the
// template when `root` is given, else the steps of its SOM), NoData and
// empty paths skipped; dates as ISO when the field's date pattern reads
// them, check boxes as their on or off value, radio groups as the chosen
// value or the empty text.
std::vector<Want> wanted(const cos::Document& doc, const std::vector<FieldDatum>& data, const model::Subform* root);

// A check box's on and off values from its "LVItems" strings; "1" and the
// empty text without them.
std::pair<std::string, std::string> items_of(const cos::Document& doc, cos::ObjRef field);

// A packet's text and encoding; none, with a note, when it is no stream,
// cannot be decoded within kMaxWrittenPacket, or is neither UTF-8 nor
// UTF-16.
std::optional<std::pair<std::string, packets::PacketEncoding>> packet_text(const cos::Document& doc,
                                                                           const cos::Object& object,
                                                                           std::vector<std::string>& notes);

// The bytes as a new Flate stream: in place of `old` when that is a
// reference equal to `reuse`, else as a new object.
cos::ObjRef put_stream(cos::Document& doc, const cos::Object& old, std::optional<cos::ObjRef> reuse,
                       std::string_view bytes);

// The batches merged into the document's datasets (a datasets packet is
// added when the XFA array has none) and the AcroForm stored back. Fails
// only when the catalog cannot be stored.
XfaResult<DatasetsWrite> rewrite(cos::Document& doc, const std::vector<DataBatch>& batches,
                                 std::optional<cos::ObjRef> reuse);

// The fields' values written into the datasets as one batch (the template
// read from the document when `root` is null).
XfaResult<DatasetsWrite> write_datasets_with(cos::Document& doc, const model::Subform* root,
                                             const std::vector<FieldDatum>& data, std::optional<cos::ObjRef> reuse);

// The changes scripts made, in order, as batches: the wants between two
// removals (the last per path and kind kept; an `Instances` op as one
// instance want per occurrence, at most kMaxBuildOccurrence), and each
// removal alone. Ops with an empty path are left out.
std::vector<DataBatch> data_batches(const std::vector<DataOp>& ops);

// The ops written into the datasets as `data_batches`; no batch, nothing
// read or written.
XfaResult<DatasetsWrite> write_data_ops(cos::Document& doc, const std::vector<DataOp>& ops,
                                        std::optional<cos::ObjRef> reuse);

// The value the datasets hold for each field, in datum order; fields
// without data, and NoData ones, get no entry.
std::vector<std::pair<std::string, FieldData>> read_values_with(const cos::Document& doc, const model::Subform* root,
                                                                const std::vector<FieldDatum>& data);
// The same with the template read from the document.
std::vector<std::pair<std::string, FieldData>> read_values(const cos::Document& doc,
                                                           const std::vector<FieldDatum>& data);

}  // namespace tavrel::xfa::data
