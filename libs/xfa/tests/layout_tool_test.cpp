// The xfa-layout test program: a PDF's XFA form and an XDP text laid out
// and printed as JSON, and a layout error as {"error": text}.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "json/read.h"
#include "json/write.h"
#include "platform/process.h"

namespace tavrel::xfa::layout {
namespace {

struct Ran {
  int status = -1;
  json::Value out;
};

Ran run(const std::filesystem::path& file) {
  auto r = platform::run_captured({TAVREL_XFA_LAYOUT, file.string()}, {});
  EXPECT_TRUE(r && r->exit);
  Ran out;
  if (!r || !r->exit) return out;
  out.status = r->exit->code.value_or(-1);
  auto parsed = json::parse(r->out);
  EXPECT_TRUE(parsed) << r->out;
  if (parsed) out.out = std::move(*parsed);
  return out;
}

TEST(XfaLayoutTool, ButtonWidgetFormLaysOutEveryField) {
  const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "pdfjs" / "annotation-button-widget.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const Ran r = run(path);
  ASSERT_EQ(r.status, 0);
  const json::Object& o = *r.out.as_object();
  ASSERT_EQ(o.find("pages")->as_array()->size(), 1u);
  EXPECT_EQ(o.find("widgets")->as_u64(), 9u);
  std::map<std::string, int> kinds;
  std::set<std::string> names;
  for (const json::Value& item : *o.find("pages")->as_array()->at(0).as_object()->find("items")->as_array()) {
    const json::Object& i = *item.as_object();
    if (*i.find("type")->as_string() != "Widget") continue;
    ++kinds[*i.find("kind")->as_string()];
    names.insert(*i.find("name")->as_string());
    EXPECT_TRUE(i.contains("som") && i.contains("border") && i.contains("action") && i.contains("states"));
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"CheckBox", 3}, {"Radio", 6}}));
  EXPECT_EQ(names.size(), 9u);
}

// A filled form whose datasets hold stray "&" is read as an opening reads
// it. Its eligibility questions (33 positioned subforms, their content 18 to
// 25 points tall) each keep their minimum height of 21.513 mm: about two
// pages more than their content alone, so nine pages in all.
TEST(XfaLayoutTool, FilledFormWithStrayAmpersandsLaysOut) {
  const auto path = std::filesystem::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / "xfa-dynamic-form-filled.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  const Ran r = run(path);
  ASSERT_EQ(r.status, 0) << json::write(r.out);
  const json::Object& o = *r.out.as_object();
  const json::Array& pages = *o.find("pages")->as_array();
  EXPECT_EQ(pages.size(), 9u);
  EXPECT_EQ(o.find("widgets")->as_u64(), 219u);
  // The widgets of each page: the two questionnaires take pages 2 to 4 and
  // 4 to 6.
  std::vector<std::size_t> widgets;
  for (const json::Value& page : pages) {
    std::size_t n = 0;
    for (const json::Value& item : *page.as_object()->find("items")->as_array())
      n += *item.as_object()->find("type")->as_string() == "Widget";
    widgets.push_back(n);
  }
  EXPECT_EQ(widgets, (std::vector<std::size_t>{49, 49, 22, 36, 42, 17, 1, 0, 3}));
}

TEST(XfaLayoutTool, XdpTextAndLayoutErrors) {
  const auto dir = std::filesystem::temp_directory_path();
  auto write = [&](std::string_view name, const std::string& body) {
    const auto path = dir / fmt::format("tavrel-xfa-layout-{}-{}.xdp", ::getpid(), name);
    std::ofstream(path) << "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template "
                           "xmlns='http://www.xfa.org/schema/xfa-template/3.3/'><subform name='form1' layout='tb'>"
                        << body << "</subform></template></xdp:xdp>";
    return path;
  };
  const auto one = write("one",
                         "<field name='a' w='100pt' h='20pt'><ui><button/></ui><event activity='click'>"
                         "<script>app.launchURL('http://example.com')</script></event></field>");
  const Ran ok = run(one);
  EXPECT_EQ(ok.status, 0);
  const json::Object& w =
      *ok.out.as_object()->find("pages")->as_array()->at(0).as_object()->find("items")->as_array()->at(0).as_object();
  EXPECT_EQ(*w.find("kind")->as_string(), "Button");
  EXPECT_EQ(*w.find("action"), (json::Object{{"OpenUrl", "http://example.com"}}));

  std::string many;
  for (int i = 0; i < 501; ++i) many += "<draw w='10pt' h='700pt'><value><text>x</text></value></draw>";
  const auto over = write("over", many);
  const Ran failed = run(over);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, (json::Object{{"error", "the form lays out to more than 500 pages"}}));
  std::filesystem::remove(one);
  std::filesystem::remove(over);
}

}  // namespace
}  // namespace tavrel::xfa::layout
