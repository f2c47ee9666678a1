#include <gtest/gtest.h>

#include "engine/commands.h"
#include "engine/link_safety.h"
#include "engine/url_finding.h"

namespace tavrel::engine {
namespace {

using links::BlockedLink;
using Kind = BlockedLink::Kind;

BlockedLink refused(Kind kind) { return BlockedLink{kind, 0, {}}; }

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Addresses a hostile document may carry. Each is refused, or accepted only
// with a warning on its host (international letters or mixed alphabets).
struct Hostile {
  std::string address;
  std::optional<Kind> kind;  // none: accepted, but its host is flagged
};

const std::vector<Hostile>& hostile_addresses() {
  static const std::vector<Hostile> table = {
      {"javascript:alert(1)", Kind::OtherScheme},
      {"JaVaScRiPt:alert(document.cookie)", Kind::OtherScheme},
      {"  javascript:void(0)  ", Kind::OtherScheme},
      {"vbscript:msgbox(1)", Kind::OtherScheme},
      {"data:text/html,<script>alert(1)</script>", Kind::OtherScheme},
      {"file:///etc/passwd", Kind::OtherScheme},
      {"FILE://server/share/run.exe", Kind::OtherScheme},
      {"smb://attacker.example/share", Kind::OtherScheme},
      {"C:\\Windows\\System32\\calc.exe", Kind::OtherScheme},
      {"ms-msdt:/id PCWDiagnostic /skip force", Kind::OtherScheme},
      {"search-ms:query=invoice&crumb=location:\\\\attacker\\share", Kind::OtherScheme},
      {"intent://scan/#Intent;scheme=zxing;end", Kind::OtherScheme},
      {"ftp://example.com/file", Kind::OtherScheme},
      {"about:blank", Kind::OtherScheme},
      {"\\\\attacker.example\\share\\evil.exe", Kind::NotComplete},
      {"/etc/passwd", Kind::NotComplete},
      {":http://example.com", Kind::NotComplete},
      {"1http://example.com", Kind::NotComplete},
      {"ht tp://example.com", Kind::NotComplete},
      {"java\tscript:alert(1)", Kind::HiddenCharacters},
      {"http://exa\u200Bmple.com/", Kind::HiddenCharacters},
      {"https://example.com/\u202Egpj.exe", Kind::HiddenCharacters},
      {"https://example.com\u00A0.evil.example/", Kind::HiddenCharacters},
      {"https://example.com/\u2066x\u2069", Kind::HiddenCharacters},
      {"https://example.com/\uFEFF", Kind::HiddenCharacters},
      {"http://example.com/\x01", Kind::HiddenCharacters},
      {"http://example.com/\u0085x", Kind::HiddenCharacters},
      {"http://example.com/\u3000x", Kind::HiddenCharacters},
      {"http://example.com/\u2028x", Kind::HiddenCharacters},
      {"http://example.com/\xFF\xFE", Kind::HiddenCharacters},
      {"https://example.com/" + repeat("a", 2029), Kind::TooLong},
      {"http:///etc/passwd", Kind::NotComplete},
      {"http://exa mple.com/", Kind::NotComplete},
      {"http:example.com", Kind::NotComplete},
      {"https://", Kind::NotComplete},
      {"mailto:", Kind::NotComplete},
      {"http://[::1/", Kind::NotComplete},
      {"http://[1:2:3]/", Kind::NotComplete},
      {"http://example.com:99999/", Kind::NotComplete},
      {"http://user@/", Kind::NotComplete},
      {"http://ex%00ample.com/", Kind::NotComplete},
      {"http://1.2.3.4.5/", Kind::NotComplete},
      {"http://256.1.1.1/", Kind::NotComplete},
      {"http://ex<ample.com/", Kind::NotComplete},
      {"http://xn--a.com/", Kind::NotComplete},
      {"mailto:a@example.com?attach=/etc/passwd", Kind::MailAttachment},
      {"mailto:a@example.com?Attachment = C:\\secret.txt", Kind::MailAttachment},
      {"mailto:a@example.com?insert+=/home/user/.ssh/id_rsa", Kind::MailAttachment},
      {"mailto:a@example.com?subject=x&ATTACH\"=\"x", Kind::MailAttachment},
      {"mailto:?to=a@example.com&attach=x", Kind::MailAttachment},
      {"mailto:a@example.com?%61ttach=/etc/passwd", Kind::MailAttachment},
      {"mailto:a@example.com?%2561ttach=/etc/passwd", Kind::MailAttachment},
      {"mailto:a@example.com?body=hi%0D%0Aattach=/x", Kind::MailAttachment},
      {"mailto:a@example.com?subject==?utf-8?B?aGk=?=", Kind::MailEncodedText},
      {"mailto:a@example.com?subject=%3D%3Futf-8%3FQ%3Fx%3F%3D", Kind::MailEncodedText},
      {"mailto:a@example.com?body=\\x41", Kind::MailEncodedText},
      {"mailto:a@example.com?body=\\101", Kind::MailEncodedText},
      {"mailto:a@example.com?body=%5CX41", Kind::MailEncodedText},
      // Accepted, with a warning in the confirmation: look-alike hosts.
      {"https://\u0430pple.com/login", std::nullopt},                  // Cyrillic a, Latin pple
      {"https://xn--pple-43d.com/", std::nullopt},                     // the same in ASCII form
      {"https://\u0440\u0430\u0443\u0440\u0430l.com/", std::nullopt},  // Cyrillic with a Latin l
      {"https://xn--80ak6aa92e.com/", std::nullopt},                   // all Cyrillic: international
  };
  return table;
}

// Addresses of ordinary documents: accepted exactly as written, with no
// mixed-alphabet warning.
const std::vector<std::string>& ordinary_addresses() {
  static const std::vector<std::string> table = {
      "https://example.com",
      "http://example.com/path/to/page.html?q=1&r=two#frag",
      "HTTPS://EXAMPLE.COM/Upper/Case",
      "https://sub.example.co.uk:8443/a/b",
      "http://127.0.0.1:8080/status",
      "http://[::1]/",
      "http://[2001:db8::1]:443/x",
      "https://user:secret@example.com/",
      "https://example.com/a b",
      "http://example.com/a%20b",
      "https://example.com/?attach=file",
      "https://example.com./",
      "http://localhost:3000/",
      "https://a-b_c.example.com/",
      "https://münchen.de/",
      "https://xn--mnchen-3ya.de/",
      "https://例え.jp/",
      "https://sonyストア.jp/",
      "https://中文abc.com/",
      "https://пример.рф/",
      "mailto:someone@example.com",
      "MAILTO:someone@example.com",
      "mailto:a@example.com?cc=b@example.com&subject=Hello%20there",
      "mailto:a@example.com?body=See%20the%20attachments",
      "mailto:a@example.com?body=reattach%20later",
      "mailto:a@example.com?body=C:\\\\x",
      "https://example.com/" + repeat("a", 2028),
  };
  return table;
}

TEST(LinkSafety, HostileAddressesAreRefusedOrFlagged) {
  ASSERT_GE(hostile_addresses().size(), 40u);
  for (const auto& h : hostile_addresses()) {
    const auto result = links::document_url(h.address);
    if (h.kind) {
      ASSERT_FALSE(result.has_value()) << h.address;
      EXPECT_EQ(result.error().kind, *h.kind) << h.address;
      continue;
    }
    ASSERT_TRUE(result.has_value()) << h.address << ": " << result.error().display();
    const auto shown = links::display_host(*result);
    ASSERT_TRUE(shown.has_value()) << h.address;
    EXPECT_TRUE(shown->international) << h.address;
    EXPECT_TRUE(shown->host.starts_with("xn--")) << h.address;
  }
}

TEST(LinkSafety, OrdinaryAddressesAreAcceptedUnchanged) {
  ASSERT_GE(ordinary_addresses().size(), 20u);
  for (const auto& address : ordinary_addresses()) {
    const auto result = links::document_url(address);
    ASSERT_TRUE(result.has_value()) << address << ": " << result.error().display();
    EXPECT_EQ(*result, address);
    if (const auto shown = links::display_host(address)) {
      EXPECT_FALSE(shown->mixed_scripts) << address;
    }
  }
}

TEST(LinkSafety, RefusalTexts) {
  EXPECT_EQ(links::document_url(" \t ").error().display(), "the address is empty");
  EXPECT_EQ(links::document_url("JavaScript:x").error(), (BlockedLink{Kind::OtherScheme, 0, "javascript"}));
  EXPECT_EQ(links::document_url("JavaScript:x").error().display(), "it is a \u201cjavascript:\u201d address");
  // 2048 characters pass the length test, 2049 do not; characters, not bytes.
  const std::string base = "https://example.com/";
  EXPECT_TRUE(links::document_url(base + repeat("é", 2048 - base.size())).has_value());
  const auto long_one = links::document_url(base + repeat("é", 2049 - base.size()));
  EXPECT_EQ(long_one.error(), (BlockedLink{Kind::TooLong, 2049, {}}));
  EXPECT_EQ(long_one.error().display(), "the address is 2049 characters long");
  EXPECT_EQ(links::document_url("x:").error().display(), "it is a \u201cx:\u201d address");
  EXPECT_EQ(links::document_url("example.com").error().display(), "the address isn't a complete web or email address");
  EXPECT_EQ(links::document_url("mailto:a@b.c?attach=x").error().display(),
            "it asks your email app to attach or insert a file from your computer");
  EXPECT_EQ(links::document_url("mailto:a@b.c?s==?x?=").error().display(),
            "it contains encoded text that some email apps turn into other instructions");
  EXPECT_EQ(*links::document_url("\n https://example.com/x \u3000"), "https://example.com/x");
}

TEST(LinkSafety, MailLayers) {
  EXPECT_EQ(links::check_mail_layer("body=attachments"), std::nullopt);
  EXPECT_EQ(links::check_mail_layer("body=an attachment here"), std::nullopt);
  EXPECT_EQ(links::check_mail_layer("attach"), std::nullopt);
  EXPECT_EQ(links::check_mail_layer("x=a\\\\x"), std::nullopt);  // the backslash is escaped
  EXPECT_EQ(links::check_mail_layer("x=a\\\\\\x"), refused(Kind::MailEncodedText));
  EXPECT_EQ(links::check_mail_layer("?=x=?"), std::nullopt);  // the closing mark comes first
  EXPECT_EQ(links::check_mail_layer("a&insertfile '\"+ = 1"), refused(Kind::MailAttachment));
  EXPECT_EQ(links::check_mail_layer("a&insertfile 'x' = 1"), std::nullopt);
  EXPECT_EQ(links::check_mail_layer("a&xattach=1"), std::nullopt);
  // Percent-encoded once: found on the second layer only.
  EXPECT_EQ(links::check_mail_layer("%61ttach=x"), std::nullopt);
  EXPECT_EQ(links::check_mail_parameters("%61ttach=x"), refused(Kind::MailAttachment));
  // Eight decodings are made; a ninth layer is never reached.
  std::string deep = "%61ttach=x";
  for (int i = 0; i < 7; ++i) deep.replace(0, 1, "%25");
  EXPECT_EQ(links::check_mail_parameters(deep), refused(Kind::MailAttachment));  // needs 8 decodings
  std::string deeper = "%61ttach=x";
  for (int i = 0; i < 8; ++i) deeper.replace(0, 1, "%25");
  EXPECT_EQ(links::check_mail_parameters(deeper), std::nullopt);  // would need 9
}

TEST(LinkSafety, AuthorityAndHost) {
  EXPECT_EQ(links::authority("HTTP://a@b:1/x"), "a@b:1");
  EXPECT_EQ(links::authority("https://h?q"), "h");
  EXPECT_EQ(links::authority("https://h\\x"), "h");
  EXPECT_EQ(links::authority("http:///x"), "");
  EXPECT_EQ(links::authority("http:/x"), std::nullopt);
  EXPECT_EQ(links::authority("ftp://h/"), std::nullopt);
  EXPECT_EQ(links::host("https://user:pw@mail@example.com:8080/x"), "example.com");
  EXPECT_EQ(links::host("http://[2001:db8::1]:80/"), "[2001:db8::1]");
  EXPECT_EQ(links::host("http://[2001:db8::1"), std::nullopt);
  EXPECT_EQ(links::host("http://user@/"), std::nullopt);
  EXPECT_EQ(links::host("http://:80/"), std::nullopt);
}

TEST(LinkSafety, DisplayHost) {
  struct Case {
    std::string address;
    std::optional<links::DisplayHost> shown;
  } cases[] = {
      {"https://EXAMPLE.com:8080/x", links::DisplayHost{"example.com", false, false}},
      {"http://0x7f.1/", links::DisplayHost{"127.0.0.1", false, false}},
      {"http://017700000001/", links::DisplayHost{"127.0.0.1", false, false}},
      {"http://[0:0:0:0:0:ffff:192.168.0.1]/", links::DisplayHost{"[::ffff:c0a8:1]", false, false}},
      {"http://[2001:DB8:0:0:1:0:0:1]/", links::DisplayHost{"[2001:db8::1:0:0:1]", false, false}},
      {"https://münchen.de/", links::DisplayHost{"xn--mnchen-3ya.de", true, false}},
      {"https://\u0430pple.com/", links::DisplayHost{"xn--pple-43d.com", true, true}},
      {"https://xn--80ak6aa92e.com/", links::DisplayHost{"xn--80ak6aa92e.com", true, false}},
      {"https://abc中文.com/", links::DisplayHost{"xn--abc-x68do18h.com", true, false}},
      {"https://abcカタカナ.jp/", links::DisplayHost{"xn--abc-mj4ba3j6c.jp", true, false}},
      {"https://abcабв.com/", links::DisplayHost{"xn--abc-8cdfg.com", true, true}},
      {"https://\u03b1\u0430.com/", links::DisplayHost{"xn--mxa8w.com", true, true}},  // Greek with Cyrillic
      {"https://ok.xn--pple-43d.com/", links::DisplayHost{"ok.xn--pple-43d.com", true, true}},
      {"https://example.com", links::DisplayHost{"example.com", false, false}},
      {"http:///x", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = links::display_host(c.address);
    ASSERT_EQ(got.has_value(), c.shown.has_value()) << c.address;
    if (got) {
      EXPECT_EQ(got->host, c.shown->host) << c.address;
      EXPECT_EQ(got->international, c.shown->international) << c.address;
      EXPECT_EQ(got->mixed_scripts, c.shown->mixed_scripts) << c.address;
    }
  }
}

// What the confirmation shows: international names as people read them.
TEST(LinkSafety, TheHostShownIsInUnicode) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://münchen.de/", "münchen.de"},
      {"https://xn--mnchen-3ya.de/x", "münchen.de"},
      {"https://例え.jp/", "例え.jp"},
      {"https://EXAMPLE.com:8080/x", "example.com"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},
  };
  for (const auto& [address, shown] : cases) {
    const auto got = links::display_host(address);
    ASSERT_TRUE(got.has_value()) << address;
    EXPECT_EQ(got->shown, shown) << address;
  }
}

TEST(LinkSafety, HelpLinks) {
  for (const auto id : {"help.contact", "help.app_page", "help.website"}) {
    const links::HelpLink* link = links::for_command(id);
    ASSERT_NE(link, nullptr) << id;
    // The help rows of the command table carry the same label and icon.
    const commands::CommandSpec* row = commands::command(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(link->label, row->label);
    EXPECT_EQ(link->icon, row->icon);
    // A configured page must itself pass the check that document links do.
    EXPECT_TRUE(links::document_url(link->address).has_value()) << link->address;
  }
  EXPECT_EQ(links::for_command("help.about"), nullptr);
  EXPECT_EQ(links::for_command("HELP.CONTACT"), nullptr);
}

TEST(UrlFinding, PageCharactersAndMatches) {
  const std::vector<links::GlyphText> glyphs = {
      {"s", true, 0},  {"e", false, 0}, {"e", false, 0}, {"w", true, 0},       {"w", false, 0}, {"w", false, 0},
      {".", false, 0}, {"x", false, 0}, {"y", true, 1},  {"\u00A0", false, 1}, {"z", true, 1},  {"fi", false, 1},
  };
  const auto page = links::page_characters(glyphs);
  // The no-break space became a plain space, so "z" needs none before it.
  EXPECT_EQ(page.chars, U"see www.x y zfi");
  ASSERT_EQ(page.glyph.size(), page.chars.size());
  EXPECT_EQ(page.glyph[3], 3u);    // the inserted space belongs to the glyph it precedes
  EXPECT_EQ(page.glyph[13], 11u);  // both characters of a ligature name its glyph
  EXPECT_EQ(page.glyph[14], 11u);
  // "www.x" spans glyphs 3 to 7.
  EXPECT_EQ(links::matched_glyphs(page, {4, 9, "http://www.x"}), (std::pair<std::size_t, std::size_t>{3, 7}));
  EXPECT_EQ(links::matched_glyphs(page, {4, 4, "x"}), std::nullopt);
  EXPECT_EQ(links::matched_glyphs(page, {13, 16, "x"}), std::nullopt);
  EXPECT_EQ(links::page_characters({}).chars, U"");
}

TEST(UrlFinding, Overlap) {
  const links::PageRect link{10, 10, 20, 20};
  EXPECT_TRUE(links::overlaps({15, 15, 30, 30}, link));
  EXPECT_TRUE(links::overlaps({30, 30, 15, 15}, link));   // corners in either order
  EXPECT_FALSE(links::overlaps({20, 10, 30, 20}, link));  // touching edges only
  EXPECT_FALSE(links::overlaps({0, 0, 5, 5}, link));
}

}  // namespace
}  // namespace tavrel::engine
