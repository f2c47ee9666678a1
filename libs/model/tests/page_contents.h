// The decoded content streams of a page, for the tests and benchmarks that
// read real files: /Contents as one stream or an array of them; what is not
// a stream or does not decode is left out.
#pragma once

#include <vector>

#include "cos/document.h"
#include "model/page.h"

namespace tavrel::model::testing {

struct PageContents {
  // The streams' references (none for a direct stream) and decoded bytes.
  std::vector<std::optional<cos::ObjRef>> refs;
  std::vector<cos::Buffer> streams;
};

inline PageContents page_contents(const cos::Document& doc, const Page& page) {
  PageContents out;
  const cos::Object* contents = page.dict.get("Contents");
  if (!contents) return out;
  auto add = [&](const cos::Object& item) {
    const cos::SharedObject value = doc.resolve(item);
    const cos::Stream* stream = value ? value->as_stream() : nullptr;
    if (!stream) return;
    auto decoded = stream->decoded_within(doc.stream_limit());
    if (!decoded) return;
    out.refs.push_back(item.as_ref());
    out.streams.push_back(std::move(*decoded));
  };
  const cos::SharedObject value = doc.resolve(*contents);
  if (const cos::Array* items = value ? value->as_array() : nullptr) {
    for (const cos::Object& item : *items) add(item);
  } else {
    add(*contents);
  }
  return out;
}

}  // namespace tavrel::model::testing
