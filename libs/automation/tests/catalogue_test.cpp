/*
 * Pins the catalogue of tools that clients are shown: its size and order, the flags on its
 * entries, and the exact JSON of chosen schemas. One function builds a fresh list at each call,
 * while another hands out a shared list that lookups by name point into. The first tests walk
 * whole lists for rules that span entries, and later ones look up single tools and compare their
 * schemas as text. The last test covers the helpers that build the recurring schema shapes.
 * Because totals and wording are fixed here, adding a tool or rewording a pinned description means
 * changing the expected values too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "automation/tools.h"
#include "engine/commands.h"
#include "json/write.h"
#include "platform/files.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

TEST(Catalogue, HoldsEveryToolOnceWithConsistentSchemas) {
  const std::vector<ToolDef> list = tools::tools();
  // Stops the test on a wrong size, since front() and back() need a list that is not empty.
  ASSERT_EQ(list.size(), 144u);
  EXPECT_EQ(list.front().name, "doc_open");
  EXPECT_EQ(list.back().name, "render_preview");
  std::set<std::string_view> names;
  std::set<std::string_view> commands;
  int read_only = 0, destructive = 0, with_command = 0, with_doc = 0;
  for (const ToolDef& def : list) {
    SCOPED_TRACE(std::string(def.name));
    EXPECT_TRUE(names.insert(def.name).second);
    // The two flags exclude each other, but a tool may have neither: with the totals below, 144 -
    // 36 - 37 leaves 71 that change something without being marked destructive.
    EXPECT_FALSE(def.read_only && def.destructive);
    EXPECT_FALSE(def.title.empty());
    EXPECT_FALSE(def.description.empty());
    const Value& schema = def.input_schema;
    EXPECT_EQ(schema["type"], Value("object"));
    EXPECT_EQ(schema["additionalProperties"], Value(false));
    // as_object gives null for anything but an object, so the assertion has to come before the
    // pointer is used.
    const Object* properties = schema["properties"].as_object();
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(schema["required"].as_array(), nullptr);
    // A required name with no property would make the schema impossible to satisfy, as additional
    // properties are refused.
    for (const Value& r : *schema["required"].as_array()) EXPECT_TRUE(properties->contains(*r.as_string()));
    read_only += def.read_only;
    destructive += def.destructive;
    if (def.command) {
      // A tool's command must exist in the engine's table, so renaming a command there without its
      // tool fails here.
      EXPECT_NE(engine::commands::command(*def.command), nullptr) << *def.command;
      ++with_command;
      commands.insert(*def.command);
    }
    with_doc += properties->contains("doc");
  }
  EXPECT_EQ(read_only, 36);
  EXPECT_EQ(destructive, 37);
  EXPECT_EQ(with_command, 79);
  // Fewer than the 79 tools with a command, because several tools may serve the same one. The set
  // counts each command once.
  EXPECT_EQ(commands.size(), 62u);
  // The other 20 tools take no document id.
  EXPECT_EQ(with_doc, 124);
  // Two builds give equal lists.
  const std::vector<ToolDef> again = tools::tools();
  // Compared as written text, so a difference in any key, value or array order shows up.
  for (std::size_t i = 0; i < list.size(); ++i)
    EXPECT_EQ(json::write(list[i].input_schema), json::write(again[i].input_schema));
}

TEST(Catalogue, EveryToolThatCanReplaceAFileIsDestructive) {
  // Their handlers write over a file the arguments name; those that only
  // ever take free names ("a (2).pdf") stay non-destructive.
  for (std::string_view name : {"doc_save",          "image_save",      "doc_export_data",     "accessibility_report",
                                "form_merge_data",   "doc_export_text", "doc_export_images",   "doc_export_all_images",
                                "measure_export",    "doc_optimize",    "doc_reduce",          "doc_combine",
                                "page_extract",      "doc_split",       "doc_create_multiple", "doc_print",
                                "sign_id_create",    "sign_document",   "comments_summarize",  "doc_export_office",
                                "doc_compare_report"}) {
    const ToolDef* def = tools::find(name);
    ASSERT_NE(def, nullptr) << name;
    // A tool missing from this list is not caught. One that gains the ability to overwrite a named
    // file has to be added by hand.
    EXPECT_TRUE(def->destructive) << name;
  }
  for (std::string_view name : {"action_run", "ocr_recognize_files", "doc_open", "page_insert_file"})
    EXPECT_FALSE(tools::find(name)->destructive) << name;
}

TEST(Catalogue, EverySchemaIsAValidJsonSchema) {
  // A second reader: the schemas as protocol clients receive them, checked
  // against the 2020-12 meta-schema by an independent validator.
  Array schemas;
  // The name travels with each schema so that the script can say which tool failed.
  for (const ToolDef& def : tools::TOOLS()) schemas.push_back(Object{{"name", def.name}, {"schema", def.input_schema}});
  const std::string file = ::testing::TempDir() + "tavrel-schemas.json";
  {
    // The inner block closes the stream, which flushes it. Without that, Python could read a file
    // that is cut short.
    std::ofstream out(file, std::ios::binary);
    out << json::write(Value(std::move(schemas)));
  }
  // check_schema tests the schema itself, not data against it. The script stops at the first bad
  // one with status 1. A Python without the jsonschema package also ends with a nonzero status, so
  // the test then fails instead of being skipped.
  const std::string check =
      "import json, sys\n"
      "from jsonschema import Draft202012Validator as V\n"
      "for t in json.load(open(sys.argv[1])):\n"
      "    try:\n"
      "        V.check_schema(t['schema'])\n"
      "    except Exception as e:\n"
      "        print(t['name'], e)\n"
      "        sys.exit(1)\n";
  auto rc = platform::run_quietly({"python3", "-c", check, file});
  // Tells a process that could not be run from one that ran and reported a bad schema.
  ASSERT_TRUE(rc);
  EXPECT_EQ(*rc, 0);
  std::remove(file.c_str());
}

TEST(Catalogue, FindsByExactName) {
  ASSERT_NE(tools::find("doc_open"), nullptr);
  // The same address, not just an equal entry: lookups point into the shared list, so callers can
  // keep the pointer without copying.
  EXPECT_EQ(tools::find("doc_open"), &tools::TOOLS().front());
  // No trimming, no case folding and no near matches. The empty name finds nothing either.
  for (std::string_view miss : {"", "DOC_OPEN", "doc_open ", "doc_opne"}) EXPECT_EQ(tools::find(miss), nullptr) << miss;
  // The shared list is built once, whichever thread asks first.
  const std::vector<ToolDef>* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes to its own slot, so no lock is needed, and the joins below make the writes
  // visible before they are read.
  for (auto& s : seen) threads.emplace_back([&s] { s = &tools::TOOLS(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, &tools::TOOLS());
}

TEST(Catalogue, ToolsWithoutArgumentsStillListBothMembers) {
  for (std::string_view name :
       {"doc_list", "printers", "sign_windows_ids", "sign_keychain_ids", "action_list", "ocr_status"}) {
    const ToolDef* def = tools::find(name);
    ASSERT_NE(def, nullptr) << name;
    // Empty members are written out, not dropped, so a client can read both without checking that
    // they exist.
    EXPECT_EQ(json::write(def->input_schema),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})")
        << name;
  }
}

TEST(Catalogue, EntriesCarryTheirSchemas) {
  struct Case {
    std::string_view tool;
    std::string_view schema;
  };
  // Whole schemas as text, with object keys in alphabetical order, while arrays such as "required"
  // keep the order they were given. In comment_delete only "doc" is required, because a comment is
  // named either by "id" or by "page" and "index".
  const Case cases[] = {
      {"doc_open",
       R"({"additionalProperties":false,"properties":{"password":{"description":"User or owner password for encrypted files.","type":"string"},"path":{"type":"string"}},"required":["path"],"type":"object"})"},
      {"page_render",
       R"({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dpi":{"maximum":600,"minimum":1,"type":"number"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})"},
      {"measure_area",
       R"({"additionalProperties":false,"properties":{"author":{"maxLength":512,"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"label":{"maxLength":512,"type":"string"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"}},"required":["doc","page","points"],"type":"object"})"},
      {"comment_delete",
       R"({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})"},
  };
  for (const Case& c : cases) {
    const ToolDef* def = tools::find(c.tool);
    ASSERT_NE(def, nullptr) << c.tool;
    EXPECT_EQ(json::write(def->input_schema), c.schema) << c.tool;
  }
  const Value& props = tools::find("form_set_props")->input_schema;
  // oneOf accepts exactly one alternative, so arguments with both "field" and "fields" do not
  // match the schema.
  EXPECT_EQ(json::write(props["oneOf"]), R"([{"required":["field"]},{"required":["fields"]}])");
  EXPECT_EQ(json::write(tools::find("page_set_box")->input_schema["properties"]["margins"]["items"]),
            R"({"minimum":0,"type":"number"})");
  // An empty schema accepts a value of any type.
  EXPECT_EQ(json::write(tools::find("doc_initial_view")->input_schema["properties"]["magnification"]), "{}");
  // In JSON Schema "minimum" applies to numbers alone, so null still passes beside integers from 0
  // up.
  EXPECT_EQ(tools::find("doc_combine")->input_schema["properties"]["groups"]["items"],
            Value(Object{{"minimum", 0}, {"type", Array{"integer", "null"}}}));
}

TEST(SchemaHelpers, BuildTheSharedShapes) {
  EXPECT_EQ(json::write(tools::schema(Object{}, {})),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  // Required names keep their order; whatever is passed as properties stays.
  EXPECT_EQ(json::write(tools::schema(Value("x"), {"b", "a"})),
            R"({"additionalProperties":false,"properties":"x","required":["b","a"],"type":"object"})");
  EXPECT_EQ(json::write(tools::path_arg()),
            R"({"description":"A file path (relative to --root when set).","type":"string"})");
  EXPECT_EQ(*tools::pages("to delete")["description"].as_string(), "1-based page numbers to delete.");
  EXPECT_EQ(tools::pages("to delete")["minItems"], Value(1));
  // A key that is not there reads as a null value, so this shows that a bookmark path sets no
  // minimum length, unlike the page list above.
  EXPECT_EQ(tools::path("The bookmark")["minItems"], Value());
  EXPECT_EQ(
      *tools::path("The bookmark")["description"].as_string(),
      "The bookmark: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.");
  // The helper's own "page" wins over the one passed in, while "text", which it does not define,
  // is kept. Something that is not an object comes back unchanged.
  Value replaced = tools::comment_ref(Object{{"page", "old"}, {"text", Object{}}});
  EXPECT_EQ(replaced["page"], tools::comment_ref(Object{})["page"]);
  EXPECT_TRUE(replaced.get("text") != nullptr);
  EXPECT_EQ(tools::comment_ref(Value(3)), Value(3));
}

}  // namespace
}  // namespace tavrel::automation
