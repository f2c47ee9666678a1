// xfa-data: field values written into a PDF's XFA datasets and read back.
//   xfa-data write IN OUT NAME=VALUE... [--then NAME=VALUE...]
//     Each NAME is the full name of an AcroForm field of IN: text and choice
//     fields take VALUE as their text, check boxes "on" or "off", radio
//     groups the chosen export value (empty for none); other fields carry no
//     data. The values are written into the datasets and OUT saved as an
//     incremental update; prints {"notes", "written", "stream"} ("N G" or
//     null) as one line. After --then, the next values are written with the
//     first stream passed for reuse, and a second line printed.
//   xfa-data ops IN OUT OPS.json
//     The same for script changes: a JSON array of {"set": SOM, "value":
//     text}, {"instances": SOM, "name": N, "count": n} and {"remove": SOM},
//     each SOM turned into a data path by its steps.
//   xfa-data read IN
//     Prints the value the datasets hold for every terminal field as
//     {name: value}: text, true or false for check boxes, text or null for
//     radio groups; fields without data are left out.
// Errors print {"error": text} and exit with 1.
#include <fmt/format.h>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "forms/listing.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "xfa/write_back.h"

using namespace tavrel;
namespace data = xfa::data;

namespace {

int error(const std::string& text) {
  std::printf("%s\n", json::write(json::Object{{"error", text}}).c_str());
  return 1;
}

// What a field of this kind hands to the data: `value` as the user's input.
data::FieldData field_data(forms::FieldKind kind, std::string_view value) {
  switch (kind) {
    case forms::FieldKind::Text:
    case forms::FieldKind::Combo:
    case forms::FieldKind::List: return {data::FieldData::Text{std::string(value)}};
    case forms::FieldKind::CheckBox: return {data::FieldData::Check{value == "on"}};
    case forms::FieldKind::Radio:
      return {data::FieldData::Radio{value.empty() ? std::nullopt : std::optional<std::string>(value)}};
    default: return {data::FieldData::NoData{}};
  }
}

void print(const data::DatasetsWrite& w) {
  json::Array notes;
  for (const auto& n : w.notes) notes.emplace_back(n);
  json::Value stream = w.stream ? json::Value(fmt::format("{} {}", w.stream->num, w.stream->gen)) : json::Value();
  const json::Member members[] = {{"notes", std::move(notes)}, {"written", w.written}, {"stream", stream}};
  std::printf("%s\n", json::write_in_order(members).c_str());
}

std::optional<cos::Document> open(const char* path, std::string& failure) {
  auto bytes = platform::read_file(path, std::numeric_limits<std::size_t>::max());
  if (!bytes) {
    failure = std::string("cannot read ") + path;
    return std::nullopt;
  }
  auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end()));
  if (!opened) {
    failure = opened.error().display();
    return std::nullopt;
  }
  return std::move(*opened);
}

bool save(const cos::Document& doc, const char* path, std::string& failure) {
  auto saved = cos::writer::write_incremental(doc, {});
  if (!saved) {
    failure = saved.error().display();
    return false;
  }
  const std::string_view out(reinterpret_cast<const char*>(saved->data()), saved->size());
  if (!platform::write_file_atomically(path, out)) {
    failure = std::string("cannot write ") + path;
    return false;
  }
  return true;
}

// NAME=VALUE arguments as data of the fields of those names.
std::optional<std::vector<data::FieldDatum>> datums(const std::vector<forms::Field>& fields,
                                                    const std::vector<std::string_view>& args, std::string& failure) {
  std::vector<data::FieldDatum> out;
  for (std::string_view arg : args) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
      failure = fmt::format("expected NAME=VALUE, got {}", arg);
      return std::nullopt;
    }
    const std::string_view name = arg.substr(0, eq);
    const auto field =
        std::find_if(fields.begin(), fields.end(), [&](const forms::Field& f) { return f.name == name; });
    if (field == fields.end()) {
      failure = fmt::format("no field named {}", name);
      return std::nullopt;
    }
    out.push_back({field->name, field_data(field->kind, arg.substr(eq + 1)), field->object});
  }
  return out;
}

std::optional<std::vector<data::DataOp>> ops_of(const json::Value& value, std::string& failure) {
  const json::Array* list = value.as_array();
  if (!list) {
    failure = "the ops are not a JSON array";
    return std::nullopt;
  }
  std::vector<data::DataOp> ops;
  for (const json::Value& item : *list) {
    const json::Object* o = item.as_object();
    const json::Value* set = o ? o->find("set") : nullptr;
    const json::Value* instances = o ? o->find("instances") : nullptr;
    const json::Value* remove = o ? o->find("remove") : nullptr;
    auto text = [&](const json::Value* v) -> std::string { return v && v->as_string() ? *v->as_string() : ""; };
    if (set) {
      ops.push_back({data::DataOp::Set{data::som_to_path(text(set)), text(o->find("value"))}});
    } else if (instances) {
      const json::Value* count = o->find("count");
      ops.push_back({data::DataOp::Instances{data::som_to_path(text(instances)), text(o->find("name")),
                                             count ? count->as_u64().value_or(0) : 0}});
    } else if (remove) {
      ops.push_back({data::DataOp::Remove{data::som_to_path(text(remove))}});
    } else {
      failure = "an op is none of set, instances and remove";
      return std::nullopt;
    }
  }
  return ops;
}

int write_mode(int argc, char** argv) {
  std::string failure;
  auto doc = open(argv[2], failure);
  if (!doc) return error(failure);
  std::vector<std::string_view> first, then;
  bool after = false;
  for (int i = 4; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--then") {
      after = true;
      continue;
    }
    (after ? then : first).push_back(arg);
  }
  const std::vector<forms::Field> fields = forms::fields(*doc);
  auto values = datums(fields, first, failure);
  if (!values) return error(failure);
  auto written = data::write_datasets_with(*doc, nullptr, *values, std::nullopt);
  if (!written) return error(written.error().display());
  std::optional<data::DatasetsWrite> second;
  if (after) {
    auto more = datums(fields, then, failure);
    if (!more) return error(failure);
    auto next = data::write_datasets_with(*doc, nullptr, *more, written->stream);
    if (!next) return error(next.error().display());
    second = std::move(*next);
  }
  if (!save(*doc, argv[3], failure)) return error(failure);
  print(*written);
  if (second) print(*second);
  return 0;
}

int ops_mode(char** argv) {
  std::string failure;
  auto doc = open(argv[2], failure);
  if (!doc) return error(failure);
  auto text = platform::read_file(argv[4], std::numeric_limits<std::size_t>::max());
  if (!text) return error(std::string("cannot read ") + argv[4]);
  auto parsed = json::parse(*text);
  if (!parsed) return error("the ops are not JSON");
  auto ops = ops_of(*parsed, failure);
  if (!ops) return error(failure);
  auto written = data::write_data_ops(*doc, *ops, std::nullopt);
  if (!written) return error(written.error().display());
  if (!save(*doc, argv[3], failure)) return error(failure);
  print(*written);
  return 0;
}

int read_mode(char** argv) {
  std::string failure;
  auto doc = open(argv[2], failure);
  if (!doc) return error(failure);
  std::vector<data::FieldDatum> all;
  for (const forms::Field& f : forms::fields(*doc)) all.push_back({f.name, field_data(f.kind, ""), f.object});
  json::Object out;
  for (const auto& [name, value] : data::read_values(*doc, all)) {
    if (out.contains(name)) continue;
    json::Value v;
    if (const auto* t = std::get_if<data::FieldData::Text>(&value.value)) v = t->text;
    if (const auto* c = std::get_if<data::FieldData::Check>(&value.value)) v = c->on;
    if (const auto* r = std::get_if<data::FieldData::Radio>(&value.value))
      v = r->chosen ? json::Value(*r->chosen) : nullptr;
    out.insert(name, std::move(v));
  }
  std::printf("%s\n", json::write(out).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc >= 4) return write_mode(argc, argv);
  if (mode == "ops" && argc == 5) return ops_mode(argv);
  if (mode == "read" && argc == 3) return read_mode(argv);
  std::fputs("usage: xfa-data write IN OUT NAME=VALUE... [--then NAME=VALUE...] | ops IN OUT OPS.json | read IN\n",
             stderr);
  return 2;
}
