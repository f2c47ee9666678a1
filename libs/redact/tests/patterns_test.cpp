// The built-in search patterns and word lists: the rules by example, the
// card-number and social-security-number finders against an independent
// reading of the rules in Python, and the invariants of every search.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <functional>
#include <random>

#include "corpus.h"
#include "platform/process.h"
#include "platform/text.h"
#include "redact/patterns.h"

namespace tavrel::redact::patterns {
namespace {

using Results = std::vector<std::string>;
using Finding = std::function<Results(const std::u32string&)>;

// Searches work on code points, so every UTF-8 literal is decoded before it reaches them. The
// offsets in a Match then count characters, not bytes.
std::u32string u32(std::string_view utf8) { return platform::decode_utf8_lossy(utf8); }

// The matched texts.
Finding found(Pattern pattern) {
  return [pattern](const std::u32string& text) {
    Results out;
    // The end of a match is exclusive and substr wants a length, hence the subtraction: {3, 14}
    // cuts 11 characters.
    for (const Match& m : find(pattern, text))
      out.push_back(platform::to_utf8(Text(text).substr(m.start, m.end - m.start)));
    return out;
  };
}
// Turns the length of the month name found at offset 0 into a string, so that a number fits the
// same Results type as matched texts. "jan2024" gives "3", and "0" means that no month starts
// there.
Finding month_length() {
  return [](const std::u32string& text) { return Results{std::to_string(month(text, 0))}; };
}
Finding word_length(std::string_view word) {
  // The decoded word is owned by the closure. The string_view parameter is not kept, so the
  // Finding may outlive the argument it was made from.
  return [w = u32(word)](const std::u32string& text) { return Results{std::to_string(word_at(text, 0, w))}; };
}
Finding words() {
  // The rows arrive decoded, while word_list takes UTF-8, so the text is encoded again here.
  return [](const std::u32string& text) { return word_list(platform::to_utf8(text)); };
}

TEST(Patterns, ByExample) {
  struct Case {
    std::string_view what;
    std::string text;
    Finding run;
    Results expected;
  };
  const Finding phone = found(Pattern::Phone), email = found(Pattern::Email), card = found(Pattern::CreditCard),
                ssn = found(Pattern::Ssn), date = found(Pattern::Date);
  const Results none;
  // Card rows turn on the check digit. In 4111 1111 1111 1111 every second digit from the right is
  // doubled: 8 and seven 2s make 22, the eight other 1s make 30, a multiple of ten. Ending in 2
  // the sum is 31, so there is no match. The month and word_at rows expect lengths in characters:
  // "Ağustos" is 7 although ğ takes two bytes.
  const Case cases[] = {
      {"phone", "Call (555) 123-4567 now", phone, {"(555) 123-4567"}},
      {"phone", "15551234567", phone, none},
      {"phone", "+49 30 1234567", phone, {"+49 30 1234567"}},
      {"phone", "+49301234567", phone, none},
      {"phone", "+1 555", phone, none},
      {"phone", "555-1234", phone, none},
      {"phone", "030 1234567", phone, {"030 1234567"}},
      {"phone", "01.02.2024", phone, none},
      {"phone", "0301.234.56", phone, {"0301.234.56"}},
      {"phone", "x555-123-4567", phone, none},
      {"phone", "call 555-123-4567.", phone, {"555-123-4567"}},
      {"phone", "555 123 4567 8901 2345 6789 0123", phone, none},
      {"phone", "4156 0457 9477 8976", phone, none},
      {"phone", "4156-0457-9477-8976", phone, none},
      {"phone", "4111 0301 234 56", phone, none},
      {"phone", "Fax: 030 1234567, 030 7654321.", phone, {"030 1234567", "030 7654321"}},
      {"email", "Write to jane.doe@example.org.", email, {"jane.doe@example.org"}},
      {"email", "a.b_c%d+e-f@mail.example.com", email, {"a.b_c%d+e-f@mail.example.com"}},
      {"email", "x@example.c x@example.c0m", email, none},
      {"email", ".jane@example.org", email, none},
      {"email", "-jane@example.org", email, none},
      {"email", "jöns@exämple.de", email, {"jöns@exämple.de"}},
      {"email", "名前user@example.com", email, {"user@example.com"}},
      {"email", "user@例え.com", email, none},
      {"email", "user@example..com", email, none},
      {"credit-card", "4111 1111 1111 1111", card, {"4111 1111 1111 1111"}},
      {"credit-card", "4111 1111 1111 1112", card, none},
      {"credit-card", "4111  1111 1111 1111", card, none},
      {"credit-card", "41111111111111111111", card, none},
      {"credit-card", "card4111-1111-1111-1111.", card, {"4111-1111-1111-1111"}},
      {"ssn", "123-45-6789", ssn, {"123-45-6789"}},
      {"ssn", "123 45-6789", ssn, {"123 45-6789"}},
      {"ssn", "000-12-3456 666-12-3456 912-34-5678", ssn, none},
      {"ssn", "123-45-67890", ssn, none},
      {"ssn", "x123-45-6789", ssn, {"123-45-6789"}},
      {"date", "15/01/2024", date, {"15/01/2024"}},
      {"date", "15.1.24", date, {"15.1.24"}},
      {"date", "2024-01-15", date, {"2024-01-15"}},
      {"date", "2024/1/5", date, {"2024/1/5"}},
      {"date", "123/4/56", date, none},
      {"date", "2024-001-15", date, none},
      {"date", "15-01/2024", date, none},
      {"date", "5. Januar 2024", date, {"5. Januar 2024"}},
      {"date", "31 December 2024", date, {"31 December 2024"}},
      {"date", "Jan. 5, 2024", date, {"Jan. 5, 2024"}},
      {"date", "5 MAYIS 2024", date, {"5 MAYIS 2024"}},
      {"date", "Mayis 5, 2024", date, {"Mayis 5, 2024"}},
      {"date", "January 2024", date, none},
      {"date", "5January 2024", date, none},
      {"date", "on 1 août 20245", date, none},
      {"month", "Sept", month_length(), {"0"}},
      {"month", "jan2024", month_length(), {"3"}},
      {"month", "Dec. 5", month_length(), {"4"}},
      {"month", "Ağustos", month_length(), {"7"}},
      {"month", "Januar 5", month_length(), {"6"}},
      {"month", "JANUARY", month_length(), {"7"}},
      {"word_at", "İSTANBUL", word_length("istanbul"), {"8"}},
      {"word_at", "ISTANBUL", word_length("ıstanbul"), {"8"}},
      {"word_at", "ÇORUM.", word_length("çorum"), {"5"}},
      {"word_at", "Mais", word_length("mai"), {"0"}},
      {"word_at", "Mai", word_length("mais"), {"0"}},
      {"word_list", "  Alice  \nalice\r\nAlice\n\nBob", words(), {"Alice", "alice", "Bob"}},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the message names the row, since
  // the line number is the same for all of them.
  for (const Case& c : cases) EXPECT_EQ(c.run(u32(c.text)), c.expected) << c.what << ": " << c.text;
}

// A page of telephone numbers and card numbers whose second group starts
// with 0: the card numbers hold no telephone number.
TEST(Patterns, PhonesBesideCardNumbers) {
  const std::array<std::string_view, 10> phones{"(555) 123-4567",  "030 1234567",  "+49 30 1234567", "555-987-6543",
                                                "0301.234.56",     "0171 2345678", "(212) 555-0199", "089 12345678",
                                                "+1 415 555 0100", "040-3344556"};
  // Taken alone, the tail of such a number, as in "0457 9477", has the shape of a national
  // telephone number with a leading 0, like "030 1234567".
  const std::array<std::string_view, 5> cards{"4156 0457 9477 8976", "5500 0000 0000 0004", "4111 0111 1111 1111",
                                              "3782 0224 6310 005", "6011 0009 9013 9424"};
  std::string page;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    page += fmt::format("Call {} today.\n", phones[i]);
    // A card follows every second telephone number: i = 1, 3, 5, 7, 9 picks cards 0 to 4, so ten
    // phones use up the five cards exactly.
    if (i % 2 == 1) page += fmt::format("Card: {}\n", cards[i / 2]);
  }
  const Results marks = found(Pattern::Phone)(u32(page));
  // Comparing the whole list catches a missed number, an extra mark inside a card and a wrong
  // order alike.
  EXPECT_EQ(marks, Results(phones.begin(), phones.end()));
}

TEST(Patterns, MatchesCountCharacters) {
  const std::u32string text = u32("日本 123-45-6789 ＋");
  // 日 and 本 are two characters in six bytes. With the space the number starts at 3 and its 11
  // characters end before 14; counted in bytes it would start at 7.
  EXPECT_EQ(find(Pattern::Ssn, text), (std::vector<Match>{{3, 14}}));
  EXPECT_EQ(find(Pattern::Ssn, u32("日本123-45-6789")), (std::vector<Match>{{2, 13}}));
  // A date right after a letter is no match, whereas the social security number in the same place
  // is one. With a space between, the date's ten characters run from 3 to 13.
  EXPECT_EQ(find(Pattern::Date, u32("日本2024-01-15")), (std::vector<Match>{}));
  EXPECT_EQ(find(Pattern::Date, u32("日本 2024-01-15")), (std::vector<Match>{{3, 13}}));
}

TEST(Patterns, MatchesNeverOverlap) {
  const std::u32string text = u32("123-45-6789 123-45-67890 4111111111111111 555 123 4567 x@y.zz@q.com 1.2.2024");
  for (const Pattern p : {Pattern::Phone, Pattern::Email, Pattern::CreditCard, Pattern::Ssn, Pattern::Date}) {
    std::size_t last = 0;
    for (const Match& m : find(p, text)) {
      // The previous end is exclusive, so a match may begin exactly where the last one stopped.
      // The strict comparison below rules out empty matches.
      EXPECT_LE(last, m.start) << p.id();
      EXPECT_LT(m.start, m.end) << p.id();
      last = m.end;
    }
    // Matches come in ascending order, so checking the last end is enough to bound them all.
    EXPECT_LE(last, text.size());
  }
}

TEST(Patterns, Ids) {
  // Converting to an id and back has to give the same pattern. The lookups below show that from_id
  // compares exactly: neither capitals nor an underscore for the hyphen are accepted.
  for (const Pattern p : {Pattern::Phone, Pattern::Email, Pattern::CreditCard, Pattern::Ssn, Pattern::Date})
    EXPECT_EQ(Pattern::from_id(p.id()), p);
  EXPECT_EQ(Pattern(Pattern::CreditCard).id(), "credit-card");
  EXPECT_EQ(Pattern::from_id("SSN"), std::nullopt);
  EXPECT_EQ(Pattern::from_id("credit_card"), std::nullopt);
}

TEST(WordList, Limits) {
  std::string many;
  for (int i = 0; i < 1500; ++i) many += fmt::format("word{}\n", i);
  const auto first = word_list(many);
  // The first thousand entries are kept and the rest dropped without an error, so the last one is
  // word999. ASSERT is needed because back() and the index further down rely on the size.
  ASSERT_EQ(first.size(), 1000u);
  EXPECT_EQ(first.back(), "word999");

  // Characters, not bytes: 300 two-byte letters keep 256.
  std::string long_line = "\t ";
  for (int i = 0; i < 300; ++i) long_line += "é";
  long_line += "  \n";
  const auto cut = word_list(long_line);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(platform::decode_utf8_lossy(cut[0]).size(), 256u);
  // A byte that is not valid UTF-8 is replaced by U+FFFD, which is the three bytes EF BF BD,
  // instead of the line being dropped.
  EXPECT_EQ(word_list("a\xFF\n"), (std::vector<std::string>{"a\xEF\xBF\xBD"}));
  EXPECT_TRUE(word_list("").empty());
  // U+3000, the ideographic space, is trimmed like an ASCII blank. That leaves the line empty, and
  // empty lines give no entry.
  EXPECT_TRUE(word_list("\u3000\n\r\n").empty());
}

// Random texts of digits, spaces, hyphens, letters and Arabic-Indic digits,
// many of them shaped like the numbers sought.
std::vector<std::u32string> generated_texts(std::size_t count) {
  // The fixed seed makes a failure repeatable with one standard library. The distribution's
  // algorithm is not fixed by the C++ standard, so another library may draw other texts; nothing
  // here depends on particular ones.
  std::mt19937 random(20240615);
  // Draws an index from 0 to n - 1. n must be at least 1, because n - 1 would wrap around for 0.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::u32string separators[] = {U" ", U"-", U"  ", U"--", U" -"};
  const std::u32string others[] = {U"a", U"x", U"Z", U"\u0660", U"\u0665", U"\u0669", U"é"};
  std::vector<std::u32string> out;
  while (out.size() < count) {
    std::u32string text;
    // One to eight pieces, and no piece is empty or holds a line feed. The oracle test relies on
    // that, as it writes one text per line.
    const std::size_t pieces = 1 + pick(8);
    for (std::size_t i = 0; i < pieces; ++i) {
      const auto digits = [&](std::size_t n) {
        for (std::size_t d = 0; d < n; ++d) text += static_cast<char32_t>(U'0' + pick(10));
      };
      const auto separator = [&] { text += pick(2) == 0 ? U'-' : U' '; };
      // Values 0 to 4 pick one shape each; 5, 6 and 7 share the default, so loose digit runs make
      // up three pieces in eight.
      switch (pick(8)) {
        case 0: text += separators[pick(std::size(separators))]; break;
        case 1: text += others[pick(std::size(others))]; break;
        // A number with a correct check digit is put in as it stands, since only about one random
        // sixteen-digit number in ten has one.
        case 2: text += pick(2) == 0 ? U"4111111111111111" : U"4111 1111-1111 1111"; break;
        // The separator is drawn anew for each gap, so hyphens and spaces mix within one number.
        // None follows the last group here, but the next piece may add one or run on with more
        // digits.
        case 3:
          for (std::size_t group = 0; group < 4; ++group) {
            digits(4);
            if (group < 3) separator();
          }
          break;
        case 4:
          digits(3);
          separator();
          digits(2);
          separator();
          digits(4);
          break;
        default: {
          digits(1 + pick(5));
          if (pick(2) == 0) separator();
        }
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

// Writes matches as "start,end" joined by spaces, for example "3,14 20,31", and an empty list as
// an empty string. It has to agree with the oracle's output character for character.
std::string spans(const std::vector<Match>& matches) {
  std::string out;
  for (const Match& m : matches) out += fmt::format("{}{},{}", out.empty() ? "" : " ", m.start, m.end);
  return out;
}

TEST(Patterns, CardsAndSocialSecurityNumbersAgreeWithAnIndependentReading) {
  const auto texts = generated_texts(10000);
  cos::testing::TempDir dir;
  std::string lines;
  for (const std::u32string& t : texts) lines += platform::to_utf8(t) + "\n";
  cos::testing::write_file(dir / "texts.txt", lines);
  platform::RunOptions options;
  // Standard error is captured so that the assertion below can show the script's own message when
  // it fails.
  options.capture_errors = true;
  const auto run = platform::run_captured(
      {TAVREL_PYTHON, std::string(TAVREL_TEST_DATA_DIR) + "/card_and_ssn_oracle.py", (dir / "texts.txt").string()},
      options);
  ASSERT_TRUE(run && run->exit && run->exit->code == 0) << (run ? run->err : "python did not start");
  std::vector<std::string> expected;
  std::size_t start = 0;
  while (start < run->out.size()) {
    const std::size_t lf = run->out.find('\n', start);
    expected.push_back(run->out.substr(start, lf - start));
    start = lf + 1;
  }
  // Answers are paired with texts by position, so a missing or extra line would shift all that
  // follow.
  ASSERT_EQ(expected.size(), texts.size());
  std::size_t ssns = 0, cards = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto s = find(Pattern::Ssn, texts[i]);
    const auto c = find(Pattern::CreditCard, texts[i]);
    ssns += s.size();
    cards += c.size();
    // The social security spans come first, then a bar, then the card spans; a text without either
    // is just "|". ASSERT stops at the first difference and shows the text that caused it.
    ASSERT_EQ(spans(s) + "|" + spans(c), expected[i]) << platform::to_utf8(texts[i]);
  }
  // The texts reach the interesting cases.
  EXPECT_GT(ssns, 100u);
  EXPECT_GT(cards, 100u);
}

}  // namespace
}  // namespace tavrel::redact::patterns
