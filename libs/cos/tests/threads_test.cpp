// Several threads reading one document and its clones at once; the suite is
// also run under the tsan preset.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "cos/document.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

// Spreads objects 1 to 300 over three kinds by n % 3, so that loads take different paths: streams
// that need a second object for /Length, plain dictionaries, and members of object streams.
testing::TestFile sample_file() {
  testing::TestFile f;
  for (std::uint32_t n = 1; n <= 300; ++n) {
    if (n % 3 == 0) {
      // The data length is n % 17, so some streams, such as 51, are empty.
      f.object(n,
               fmt::format("<< /Length {} 0 R /N {} >>\nstream\n{}\nendstream", 1000 + n, n, std::string(n % 17, 'x')));
      f.object(1000 + n, std::to_string(n % 17));
    } else if (n % 3 == 1) {
      f.object(n, fmt::format("<< /Kids [{} 0 R] /Name (object {}) >>", n + 1, n));
    }
  }
  for (std::uint32_t s = 0; s < 20; ++s) {
    std::vector<std::pair<std::uint32_t, std::string>> members;
    for (std::uint32_t k = 0; k < 5; ++k) {
      // Gives the numbers with n % 3 == 2, from 2 for s = 0, k = 0 to 299 for s = 19, k = 4, which
      // the loop above left out.
      const std::uint32_t n = 2 + 3 * (s * 5 + k);
      members.emplace_back(n, fmt::format("[{} (member) {}]", n, s));
    }
    f.object_stream(2000 + s, members);
  }
  f.entry(5000, XrefEntry::in_use(999999, 0));  // missing everywhere
  return f;
}

TEST(Threads, ReadersOfOneDocumentAndItsClonesAgree) {
  const testing::TestFile file = sample_file();
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t n = 1; n <= 300; ++n) numbers.push_back(n);
  numbers.push_back(5000);

  // What a single reader sees, from a document of its own.
  std::vector<std::optional<Object>> expected;
  {
    const Document alone = file.document();
    for (std::uint32_t n : numbers) {
      auto r = alone.try_get(n);
      expected.push_back(r ? std::optional<Object>(**r) : std::nullopt);
    }
  }
  // Makes sure that the expectations contain both a success and a failure; otherwise the
  // comparison could agree on nothing but errors.
  ASSERT_TRUE(expected[0].has_value());
  ASSERT_FALSE(expected.back().has_value());

  const Document shared = file.document();
  std::vector<Document> clones;
  for (int i = 0; i < 4; ++i) clones.push_back(shared.clone());
  constexpr int kThreads = 8;
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 to 3 share one document; 4 to 7 have a clone each.
      const Document& doc = t < 4 ? shared : clones[t - 4];
      for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < numbers.size(); ++i) {
          // Each thread walks in its own order, so loads of one object meet.
          const std::size_t k = (i * (t + 1) + round) % numbers.size();
          auto r = doc.try_get(numbers[k]);
          // Agreement means the same value or a failure in both; the error itself is not compared.
          const bool same = r ? expected[k] && **r == *expected[k] : !expected[k];
          if (!same) ++mismatches[t];
        }
        if (t == 7) {
          // One thread also goes through an ObjectReader, made anew in each round while the others
          // are still reading.
          ObjectReader reader = doc.object_reader();
          for (std::size_t k = 0; k < numbers.size(); ++k) {
            auto r = reader.try_get(numbers[k]);
            if (r ? !expected[k] || **r != *expected[k] : expected[k].has_value()) ++mismatches[t];
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// Objects read ahead on several threads are those try_get gives, kept
// under their own numbers; what is in memory or edited already stays as it
// is, what cannot be read is left for try_get; letting go empties the
// cache of them only.
TEST(Threads, ReadAheadKeepsWhatTryGetGivesAndLettingGoDropsIt) {
  testing::TestFile file;
  // By n % 5: 0 is a stream with an indirect /Length, 3 is left for the object stream below, and
  // the rest are dictionaries.
  for (std::uint32_t n = 1; n <= 3000; ++n) {
    if (n % 5 == 0) {
      file.object(
          n, fmt::format("<< /Length {} 0 R /N {} >>\nstream\n{}\nendstream", 10000 + n, n, std::string(n % 23, 'y')));
      file.object(10000 + n, std::to_string(n % 23));
    } else if (n % 5 != 3) {
      file.object(n, fmt::format("<< /Type /Annot /Rect [{} 0 10 10] /Contents (note {}) /P 1 0 R >>", n, n));
    }
  }
  std::vector<std::pair<std::uint32_t, std::string>> members;
  for (std::uint32_t n = 3; n <= 3000; n += 5) members.emplace_back(n, fmt::format("[{} (member)]", n));
  file.object_stream(20000, members);
  file.entry(30000, XrefEntry::in_use(999999, 0));  // nowhere

  // An unreadable number comes first, the others run downwards and 42 appears twice, so results
  // must not depend on sorted or unique input.
  std::vector<std::uint32_t> numbers{30000};
  for (std::uint32_t n = 3000; n >= 1; --n) numbers.push_back(n);
  numbers.push_back(42);  // twice
  std::vector<std::optional<Object>> expected;
  {
    const Document alone = file.document();
    for (const std::uint32_t n : numbers) {
      auto r = alone.try_get(n);
      expected.push_back(r ? std::optional<Object>(**r) : std::nullopt);
    }
  }
  ASSERT_FALSE(expected.front());

  Document doc = file.document();
  // Object 10 is loaded and 11 edited before reading ahead, so that neither may be replaced by it.
  const SharedObject earlier = doc.get(10);
  doc.set(11, 0, Object(std::int64_t{7}));
  doc.read_ahead(numbers, 4);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::uint32_t n = numbers[i];
    const auto held = doc.held(n);
    if (n == 11) {
      EXPECT_EQ(*doc.get(11), Object(std::int64_t{7}));
    } else if (!expected[i]) {
      // The failure is not kept as a result: nothing is held, and try_get still reports it.
      EXPECT_FALSE(held) << n;
      EXPECT_FALSE(doc.try_get(n)) << n;
    } else {
      // There are two layers to check: the outer one says whether the number is in memory at all,
      // the inner one whether an object was obtained.
      ASSERT_TRUE(held && *held) << n;
      EXPECT_EQ(***held, *expected[i]) << n;
    }
  }
  // Compares the handles and not the contents, so an equal object read a second time would fail.
  EXPECT_EQ(doc.held(10).value().value(), earlier);

  // This handle has to stay usable after let_go, since its object is compared with the one read
  // again below.
  const SharedObject kept = doc.get(12);
  const Document clone = doc.clone();
  doc.let_go(std::vector<std::uint32_t>{10, 12, 13, 11});
  // Asked through a clone made before the call: a clone with its own copy of the cache would still
  // hold these three.
  for (const std::uint32_t n : {10u, 12u, 13u}) EXPECT_FALSE(clone.held(n)) << n;
  EXPECT_TRUE(doc.held(14));
  // 11 was in the list too, but an edit is not a cached copy of the file and must survive.
  EXPECT_EQ(*doc.get(11), Object(std::int64_t{7}));
  EXPECT_EQ(*doc.get(12), *kept);
  EXPECT_EQ(*doc.get(10), *earlier);
}

}  // namespace
}  // namespace tavrel::cos
