// Documents the tests fill object by object from PDF syntax, and the
// checks they share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "organize/pages.h"
#include "syntax.h"

namespace tavrel::organize::testing {

using cos::testing::parse;
using cos::testing::snapshot;

// A new document (object 1 the page-tree root, object 2 the catalog) in
// which the test sets objects from their syntax.
struct Doc {
  cos::Document doc = cos::Document::new_empty();

  Doc& obj(std::uint32_t num, std::string_view text) {
    doc.set(num, 0, parse(text));
    return *this;
  }
  // A stream object of `data` as stored, its dictionary given in PDF syntax.
  Doc& stream(std::uint32_t num, std::string_view dict, std::string_view data) {
    const cos::Object parsed = parse(dict);
    doc.set(num, 0,
            cos::Object(cos::Stream::from_raw(parsed.as_dict() ? *parsed.as_dict() : cos::Dict(),
                                              cos::Buffer(data.begin(), data.end()))));
    return *this;
  }
  // A flat tree of `count` pages, objects 3 onwards, each with /Tag n.
  static Doc flat(int count) {
    Doc d;
    std::string kids;
    for (int i = 0; i < count; ++i) {
      d.obj(3 + i, "<< /Type /Page /Parent 1 0 R /Tag " + std::to_string(i) + " >>");
      kids += std::to_string(3 + i) + " 0 R ";
    }
    d.obj(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    return d;
  }

  std::string text(std::uint32_t num) const { return cos::writer::to_pdf(*doc.get(num)); }
  // The object numbers of the pages in walk order.
  std::vector<std::uint32_t> order() const {
    std::vector<std::uint32_t> out;
    const PageList list = walk(doc).value();
    for (const PageEntry& e : list) out.push_back(e.ref.num);
    return out;
  }
};

// A one-page PDF/X source: an output intent whose profile is object 30,
// XMP metadata, and /Title, the GTS_PDFX entries and /Trapped in /Info
// (object 40).
inline Doc pdfx_source(std::string_view profile = "profile bytes") {
  Doc d = Doc::flat(1);
  d.obj(2,
        "<< /Type /Catalog /Pages 1 0 R /Metadata 31 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
        "/OutputConditionIdentifier (CGATS TR 001) /DestOutputProfile 30 0 R >>] >>")
      .stream(30, "<< /N 4 >>", profile)
      .stream(31, "<< /Type /Metadata /Subtype /XML >>",
              "<x:xmpmeta><pdfxid:GTS_PDFXVersion>PDF/X-1:2001</pdfxid:GTS_PDFXVersion></x:xmpmeta>")
      .obj(40,
           "<< /Title (Print & <proof>) /GTS_PDFXVersion (PDF/X-1:2001) /GTS_PDFXConformance (PDF/X-1a:2001) "
           "/Trapped /False >>");
  d.doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{40, 0}));
  return d;
}

// One outline item to write: its depth (0 for the top level), title and
// further entries in PDF syntax (/Count, /Dest, /A …).
struct Item {
  int depth = 0;
  std::string title;
  std::string extra;
};

// Writes an outline into the document: the root is object 99 (with /Count
// `root_count` unless empty), the items objects 100 onwards in the given
// (depth-first) order, linked with /Parent, /First, /Last, /Prev and /Next.
inline void outline(Doc& d, const std::vector<Item>& items, std::string root_count = "") {
  const std::size_t n = items.size();
  std::vector<int> parent(n, -1);
  std::vector<std::vector<std::size_t>> children(n + 1);  // the root's last
  std::vector<std::size_t> open;                          // indices of the items above
  for (std::size_t i = 0; i < n; ++i) {
    while (static_cast<int>(open.size()) > items[i].depth) open.pop_back();
    parent[i] = open.empty() ? -1 : static_cast<int>(open.back());
    children[open.empty() ? n : open.back()].push_back(i);
    open.push_back(i);
  }
  auto num = [](std::size_t i) { return std::to_string(100 + i) + " 0 R"; };
  auto links = [&](const std::vector<std::size_t>& kids) {
    return kids.empty() ? std::string() : " /First " + num(kids.front()) + " /Last " + num(kids.back());
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto& siblings = children[parent[i] < 0 ? n : static_cast<std::size_t>(parent[i])];
    const auto at = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), i) - siblings.begin());
    std::string text = "<< /Title (" + items[i].title + ") /Parent " + (parent[i] < 0 ? "99 0 R" : num(parent[i]));
    if (at > 0) text += " /Prev " + num(siblings[at - 1]);
    if (at + 1 < siblings.size()) text += " /Next " + num(siblings[at + 1]);
    d.obj(static_cast<std::uint32_t>(100 + i), text + links(children[i]) + " " + items[i].extra + " >>");
  }
  d.obj(99, "<< /Type /Outlines" + links(children[n]) + (root_count.empty() ? "" : " /Count " + root_count) + " >>");
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Outlines 99 0 R >>");
}

// The syntax of a dictionary or a value.
inline std::string syntax(const cos::Dict& dict) { return cos::writer::to_pdf(cos::Object(dict)); }
inline std::string syntax(const cos::Object* value) { return value ? cos::writer::to_pdf(*value) : "(none)"; }
// The writer's form of a value given in PDF syntax.
inline std::string norm(std::string_view text) {
  const cos::Object value = parse(text);
  return syntax(&value);
}

// A copy of an object's dictionary (a stream's too); empty for anything else.
inline cos::Dict dict_of(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  return object && object->dict_of() ? *object->dict_of() : cos::Dict();
}
// The syntax of an entry of an object's dictionary.
inline std::string entry(const cos::Document& doc, cos::ObjRef ref, std::string_view key) {
  return syntax(dict_of(doc, ref).get(key));
}

}  // namespace tavrel::organize::testing
