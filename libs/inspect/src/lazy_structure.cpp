#include "inspect/lazy_structure.h"

#include <algorithm>

namespace tavrel::inspect::structure {

Result<Object> convert(cos::Object&& object, std::uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(StructureError::nesting_limit());
  switch (object.kind()) {
    case cos::Object::Kind::Null: return Object();
    case cos::Object::Kind::Bool: return Object(*object.as_bool());
    case cos::Object::Kind::Integer: return Object(std::get<std::int64_t>(object.variant()));
    case cos::Object::Kind::Real:
      // IEEE rounding: values beyond the single-precision range become infinite.
      return Object(static_cast<float>(std::get<double>(object.variant())));
    case cos::Object::Kind::String: {
      cos::PdfString& s = *object.as_string_mut();
      return Object(String{std::move(s.bytes), s.hex ? String::Form::Hexadecimal : String::Form::Literal});
    }
    case cos::Object::Kind::Name: return Object(Name{std::move(std::get<cos::Name>(object.variant_mut()).bytes)});
    case cos::Object::Kind::Array: {
      cos::Array& items = *object.as_array_mut();
      Array out;
      out.reserve(items.size());
      for (cos::Object& item : items) {
        auto converted = convert(std::move(item), depth + 1);
        if (!converted) return std::unexpected(converted.error());
        out.push_back(std::move(*converted));
      }
      return Object(std::move(out));
    }
    case cos::Object::Kind::Dictionary: {
      auto dict = convert_dict(std::move(*object.as_dict_mut()), depth + 1);
      if (!dict) return std::unexpected(dict.error());
      return Object(std::move(*dict));
    }
    case cos::Object::Kind::Stream: {
      cos::Stream& s = *object.as_stream_mut();
      auto dict = convert_dict(std::move(s.dict), depth + 1);
      if (!dict) return std::unexpected(dict.error());
      return Object(Stream(std::move(*dict), s.data.valid() ? std::move(s.data) : cos::Bytes()));
    }
    case cos::Object::Kind::Reference: return Object(*object.as_ref());
  }
  return Object();
}

Result<Dictionary> convert_dict(cos::Dict&& dict, std::uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(StructureError::nesting_limit());
  Dictionary out;
  out.reserve(dict.size());
  for (auto& [key, value] : dict.entries_mut()) {
    auto converted = convert(std::move(value), depth + 1);
    if (!converted) return std::unexpected(converted.error());
    out.insert(std::move(key), std::move(*converted));
  }
  return out;
}

Result<Object> convert(const cos::Object& object, std::uint32_t depth) { return convert(cos::Object(object), depth); }

Result<Dictionary> convert_dict(const cos::Dict& dict, std::uint32_t depth) {
  return convert_dict(cos::Dict(dict), depth);
}

Result<LazyStructure> LazyStructure::create(cos::Document doc) {
  auto trailer = convert_dict(doc.trailer(), 0);
  if (!trailer) return std::unexpected(trailer.error());
  return LazyStructure(std::move(doc), std::move(*trailer));
}

LazyStructure::LazyStructure(cos::Document doc, Dictionary trailer)
    : doc_(std::move(doc)), trailer_(std::move(trailer)) {
  const std::vector<std::uint32_t> numbers = doc_.object_numbers();
  slots_.resize(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) slots_[i].num = numbers[i];
}

Result<const Object*> LazyStructure::get_object(ObjRef id) const {
  auto slot = std::ranges::lower_bound(slots_, id.num, {}, &Slot::num);
  if (slot == slots_.end() || slot->num != id.num || doc_.generation(id.num) != id.gen) {
    return std::unexpected(StructureError::object_not_found(id));
  }
  if (!slot->filled) {
    slot->filled = true;
    if (auto loaded = doc_.read_uncached(id.num)) {
      if (auto converted = convert(std::move(*loaded), 0)) {
        slot->object = std::make_unique<const Object>(std::move(*converted));
      }
    }
    if (!slot->object) damaged_ = true;
  }
  if (!slot->object) return std::unexpected(StructureError::object_not_found(id));
  return slot->object.get();
}

bool LazyStructure::encrypted() const { return doc_.handlers()[0] != nullptr || trailer_.contains("Encrypt"); }

}  // namespace tavrel::inspect::structure
