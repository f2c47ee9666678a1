// The check that an edit's own refresh leaves nothing stale: the tests of
// the edits whose refresh reads only part of the document again.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/session.h"

namespace tavrel::engine::testing {

// After `edit`, its undo and its redo, what the document shows (overview,
// field names and values, links, marks, signatures, bytes) is what reading
// it all again shows: the edit's own refresh left nothing stale.
inline void expect_scoped_refresh_is_full(Session& session, DocId id, Edit edit) {
  Document& doc = *session.get(id);
  const auto shown = [&] {
    std::vector<std::pair<std::string, std::vector<std::string>>> fields;
    for (const FormField& f : *doc.fields) fields.emplace_back(f.name, f.values);
    std::vector<std::pair<std::size_t, std::size_t>> links;
    for (const LinkItem& l : doc.links) links.emplace_back(l.page, l.index);
    return std::tuple(doc.info, fields, links, doc.marks, doc.signatures->size(), doc.bytes->size());
  };
  const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
      {"edit", [&] { return session.apply(id, edit).has_value(); }},
      {"undo", [&] { return session.undo(id).has_value(); }},
      {"redo", [&] { return session.redo(id).has_value(); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(step());
    const auto scoped = shown();
    ASSERT_TRUE(session.refresh(doc));
    const auto full = shown();
    EXPECT_TRUE(std::get<0>(scoped) == std::get<0>(full)) << "overview";
    EXPECT_TRUE(std::get<1>(scoped) == std::get<1>(full)) << "fields";
    EXPECT_TRUE(std::get<2>(scoped) == std::get<2>(full)) << "links";
    EXPECT_TRUE(std::get<3>(scoped) == std::get<3>(full)) << "marks";
    EXPECT_TRUE(std::get<4>(scoped) == std::get<4>(full)) << "signatures";
    EXPECT_TRUE(std::get<5>(scoped) == std::get<5>(full)) << "bytes";
  }
}

}  // namespace tavrel::engine::testing
