// The fallback reader over the qpdf library. It is built as a module of its
// own, loaded by the inspector the first time the fallback runs
// (fallback_structure.cpp), so that programs do not load qpdf and the
// libraries it needs at every start; the inspector's own code it uses comes
// from the program that loads it.
#include "qpdf_module.h"

// No PointerHolder: qpdf's handles are plain shared pointers here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Constants.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "cos/parser.h"
#include "filters/filters.h"

namespace tavrel::inspect::structure {

namespace {

// qpdf's own Flate, LZW and RunLength decoders have no output bound, and it
// decodes object and cross-reference streams on its own while reading. The
// adapter therefore registers bounded decoders for those filters; the bound
// and strictness in force are those of the adapter call running on this
// thread (qpdf decodes synchronously, inside the call).
struct DecodeContext {
  std::uint64_t bound = filters::kMaxBound;
  bool strict = false;
  // The last failure of a bounded decoder, for the caller's message.
  std::string failure;
};
thread_local DecodeContext t_decode;

class DecodeScope {
 public:
  DecodeScope(std::uint64_t bound, bool strict) : saved_(std::move(t_decode)) {
    t_decode = DecodeContext{bound, strict, {}};
  }
  ~DecodeScope() { t_decode = std::move(saved_); }
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

 private:
  DecodeContext saved_;
};

[[noreturn]] void fail_decode(std::string message) {
  t_decode.failure = message;
  throw std::runtime_error(message);
}

// Collects its input and hands on the decoded bytes when finished.
class BoundedDecoder final : public Pipeline {
 public:
  BoundedDecoder(filters::Filter filter, filters::Params params, Pipeline* next)
      : Pipeline("bounded decoder", next), filter_(std::move(filter)), params_(params) {}

  void write(unsigned char const* data, size_t len) override {
    if (len > t_decode.bound - std::min<std::uint64_t>(input_.size(), t_decode.bound)) {
      fail_decode(filters::FilterError::too_large(t_decode.bound).display());
    }
    input_.insert(input_.end(), data, data + len);
  }

  void finish() override {
    // qpdf finishes a pipeline again after a failure; once is enough.
    if (finished_) return;
    finished_ = true;
    const filters::Chain chain{{filter_, params_}};
    auto decoded = filters::run(chain, input_, t_decode.bound, t_decode.strict);
    input_.clear();
    if (!decoded) fail_decode(decoded.error().display());
    getNext()->write(decoded->data.data(), decoded->data.size());
    getNext()->finish();
  }

 private:
  filters::Filter filter_;
  filters::Params params_;
  std::vector<std::uint8_t> input_;
  bool finished_ = false;
};

class BoundedFilter final : public QPDFStreamFilter {
 public:
  explicit BoundedFilter(filters::Filter::Kind kind) : filter_(kind) {}

  bool setDecodeParms(QPDFObjectHandle parms) override {
    if (parms.isNull()) return true;
    if (!parms.isDictionary()) return false;
    const auto read = [&](const char* key, std::int64_t& into) {
      QPDFObjectHandle value = parms.getKey(key);
      if (value.isInteger()) into = value.getIntValue();
    };
    read("/Predictor", params_.predictor);
    read("/Colors", params_.colors);
    read("/BitsPerComponent", params_.bits_per_component);
    read("/Columns", params_.columns);
    read("/EarlyChange", params_.early_change);
    return true;
  }

  Pipeline* getDecodePipeline(Pipeline* next) override {
    pipeline_ = std::make_unique<BoundedDecoder>(filter_, params_, next);
    return pipeline_.get();
  }

 private:
  filters::Filter filter_;
  filters::Params params_;
  std::unique_ptr<Pipeline> pipeline_;
};

void register_bounded_filters() {
  static std::once_flag once;
  std::call_once(once, [] {
    using Kind = filters::Filter::Kind;
    const std::pair<const char*, Kind> names[] = {
        {"/FlateDecode", Kind::Flate},       {"/LZWDecode", Kind::LZW},         {"/RunLengthDecode", Kind::RunLength},
        {"/ASCIIHexDecode", Kind::ASCIIHex}, {"/ASCII85Decode", Kind::ASCII85},
    };
    for (const auto& [name, kind] : names) {
      QPDF::registerStreamFilter(name, [kind] { return std::make_shared<BoundedFilter>(kind); });
    }
  });
}

// The final sink of a decoded stream, held to a bound.
class BoundedSink final : public Pipeline {
 public:
  explicit BoundedSink(std::uint64_t bound) : Pipeline("bounded sink", nullptr), bound_(bound) {}

  void write(unsigned char const* data, size_t len) override {
    if (len > bound_ - std::min<std::uint64_t>(out.size(), bound_)) {
      fail_decode(filters::FilterError::too_large(bound_).display());
    }
    out.insert(out.end(), data, data + len);
  }
  void finish() override {}

  cos::Buffer out;

 private:
  std::uint64_t bound_;
};

// qpdf's parser gives up on direct objects nested more than 500 levels deep,
// so every object it hands out converts within this bound (a dictionary
// level counts 2); the bound only keeps the recursion safe.
constexpr std::uint32_t kMaxDepth = 1000;

ObjRef id_of(QPDFObjectHandle& handle) {
  return ObjRef{static_cast<std::uint32_t>(handle.getObjectID()), static_cast<std::uint16_t>(handle.getGeneration())};
}

Result<Dictionary> convert_dictionary(QPDFObjectHandle handle, std::uint32_t depth, std::uint64_t limit);

// Converts the value of a handle; contained indirect objects become
// references. A stream larger than `limit` throws.
Result<Object> convert_value(QPDFObjectHandle handle, std::uint32_t depth, std::uint64_t limit) {
  if (depth > kMaxDepth) return std::unexpected(StructureError::nesting_limit());
  const auto child = [&](QPDFObjectHandle item, std::uint32_t at) -> Result<Object> {
    if (item.isIndirect()) return Object(id_of(item));
    return convert_value(item, at, limit);
  };
  switch (handle.getTypeCode()) {
    case ::ot_boolean: return Object(handle.getBoolValue());
    case ::ot_integer: return Object(static_cast<std::int64_t>(handle.getIntValue()));
    case ::ot_real: {
      // qpdf keeps a real as its text; read it without the C locale.
      const auto value = cos::parser::parse_float(handle.getRealValue());
      return Object(static_cast<float>(value.value_or(0.0)));
    }
    case ::ot_name: {
      std::string name = handle.getName();
      if (!name.empty() && name.front() == '/') name.erase(0, 1);
      return Object(Name{std::move(name)});
    }
    case ::ot_string: return Object(String{handle.getStringValue()});
    case ::ot_array: {
      Array out;
      for (QPDFObjectHandle& item : handle.getArrayAsVector()) {
        auto converted = child(item, depth + 1);
        if (!converted) return std::unexpected(converted.error());
        out.push_back(std::move(*converted));
      }
      return Object(std::move(out));
    }
    case ::ot_dictionary: {
      auto dict = convert_dictionary(handle, depth + 1, limit);
      if (!dict) return std::unexpected(dict.error());
      return Object(std::move(*dict));
    }
    case ::ot_stream: {
      auto dict = convert_dictionary(handle.getDict(), depth + 1, limit);
      if (!dict) return std::unexpected(dict.error());
      std::shared_ptr<::Buffer> raw = handle.getRawStreamData();
      if (raw->getSize() > limit) throw std::runtime_error(filters::FilterError::too_large(limit).display());
      const auto* bytes = raw->getBuffer();
      return Object(Stream(std::move(*dict), cos::Bytes::owned(cos::Buffer(bytes, bytes + raw->getSize()))));
    }
    default: return Object();
  }
}

Result<Dictionary> convert_dictionary(QPDFObjectHandle handle, std::uint32_t depth, std::uint64_t limit) {
  if (depth > kMaxDepth) return std::unexpected(StructureError::nesting_limit());
  Dictionary out;
  for (auto& [key, value] : handle.getDictAsMap()) {
    Object converted;
    if (value.isIndirect()) {
      converted = Object(id_of(value));
    } else {
      auto direct = convert_value(value, depth + 1, limit);
      if (!direct) return std::unexpected(direct.error());
      converted = std::move(*direct);
    }
    out.insert(key.size() > 0 && key.front() == '/' ? key.substr(1) : key, std::move(converted));
  }
  return out;
}

class QpdfStructure final : public FallbackStructure {
 public:
  static std::expected<std::unique_ptr<FallbackStructure>, std::string> open(cos::SharedBuffer bytes,
                                                                             const std::optional<std::string>& password,
                                                                             std::uint64_t stream_limit);

  const Dictionary& trailer() const override { return trailer_; }
  Result<const Object*> get_object(ObjRef id) const override;
  bool encrypted() const override { return encrypted_; }
  std::expected<cos::Buffer, std::string> decoded_stream(ObjRef id, std::uint64_t bound) const override;

 private:
  QpdfStructure() = default;

  cos::SharedBuffer bytes_;
  std::uint64_t limit_ = 0;
  mutable QPDF qpdf_;
  // The ids that the cross-reference data list, ascending.
  std::vector<ObjRef> ids_;
  Dictionary trailer_;
  bool encrypted_ = false;
  // Converted objects; a failed conversion is kept as nothing.
  mutable std::map<ObjRef, std::unique_ptr<const Object>> cache_;
};

std::expected<std::unique_ptr<FallbackStructure>, std::string> QpdfStructure::open(
    cos::SharedBuffer bytes, const std::optional<std::string>& password, std::uint64_t stream_limit) {
  register_bounded_filters();
  if (!bytes) bytes = std::make_shared<const cos::Buffer>();
  std::unique_ptr<QpdfStructure> view(new QpdfStructure());
  view->bytes_ = std::move(bytes);
  view->limit_ = stream_limit;
  DecodeScope scope(stream_limit, false);
  try {
    QPDF& qpdf = view->qpdf_;
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("document", reinterpret_cast<const char*>(view->bytes_->data()), view->bytes_->size(),
                           password ? password->c_str() : nullptr);
    for (const auto& [og, entry] : qpdf.getXRefTable()) {
      if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) continue;
      view->ids_.push_back(ObjRef{static_cast<std::uint32_t>(og.getObj()), static_cast<std::uint16_t>(og.getGen())});
    }
    std::ranges::sort(view->ids_);
    QPDFObjectHandle trailer = qpdf.getTrailer();
    if (trailer.isDictionary()) {
      auto converted = convert_dictionary(trailer, 0, stream_limit);
      if (!converted) return std::unexpected(converted.error().display());
      view->trailer_ = std::move(*converted);
    }
    view->encrypted_ = qpdf.isEncrypted() || view->trailer_.contains("Encrypt");
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return view;
}

Result<const Object*> QpdfStructure::get_object(ObjRef id) const {
  if (!std::ranges::binary_search(ids_, id)) return std::unexpected(StructureError::object_not_found(id));
  auto [slot, fresh] = cache_.try_emplace(id);
  if (fresh) {
    DecodeScope scope(limit_, false);
    try {
      auto converted = convert_value(qpdf_.getObject(static_cast<int>(id.num), id.gen), 0, limit_);
      if (converted) slot->second = std::make_unique<const Object>(std::move(*converted));
    } catch (const std::exception&) {
      // Unreadable: reported as not found, like any missing object.
    }
  }
  if (!slot->second) return std::unexpected(StructureError::object_not_found(id));
  return slot->second.get();
}

std::expected<cos::Buffer, std::string> QpdfStructure::decoded_stream(ObjRef id, std::uint64_t bound) const {
  DecodeScope scope(bound, true);
  try {
    auto object = get_object(id);
    if (!object) return std::unexpected(object.error().display());
    if (!(*object)->as_stream()) {
      return std::unexpected(StructureError::wrong_type(Object::Kind::Stream, (*object)->kind()).display());
    }
    QPDFObjectHandle stream = qpdf_.getObject(static_cast<int>(id.num), id.gen);
    (void)qpdf_.getWarnings();  // clears the list, so that what follows is this stream's
    BoundedSink sink(bound);
    bool filtered = false;
    const bool ok = stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_all, false, false);
    if (ok && filtered) return std::move(sink.out);
    if (!t_decode.failure.empty()) return std::unexpected(t_decode.failure);
    std::vector<QPDFExc> warnings = qpdf_.getWarnings();
    if (!warnings.empty()) return std::unexpected(warnings.back().getMessageDetail());
    std::string filter = "unknown";
    if (QPDFObjectHandle f = stream.getDict().getKey("/Filter"); f.isName()) filter = f.getName().substr(1);
    return std::unexpected(filters::FilterError::unsupported(filter).display());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

}  // namespace tavrel::inspect::structure

extern "C" void tavrel_open_qpdf_structure(const tavrel::cos::SharedBuffer& bytes,
                                           const std::optional<std::string>& password, std::uint64_t stream_limit,
                                           tavrel::inspect::structure::FallbackOpening& out) {
  out = tavrel::inspect::structure::QpdfStructure::open(bytes, password, stream_limit);
}
