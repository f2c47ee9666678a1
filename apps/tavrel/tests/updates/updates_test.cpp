// The release check: reading versions, the command with and without a
// fetcher, one worker at a time, a worker that ends without an answer, the
// dialog's buttons and Escape, and the feed fetcher against a server on
// this machine's loopback address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/tavrel_app.h"
#include "loopback_server.h"
#include "recording_app.h"
#include "updates/updates.h"

namespace tavrel::desktop {
namespace {

using testing::http;
using testing::LoopbackServer;
using testing::RecordingApp;
using Triple = std::array<std::uint64_t, 3>;

// Parts left out count as zero, so "2" reads as 2.0.0. Leading v's, outer spaces and a suffix
// after - or + are dropped; a fourth part, an empty part, a sign, an inner space or a number
// beyond 64 bits refuses the whole text.
TEST(UpdateVersions, ParseAndCompare) {
  const std::pair<std::string_view, std::optional<Triple>> cases[] = {
      {"v1.4", Triple{1, 4, 0}},
      {"2", Triple{2, 0, 0}},
      {"1.2.3-beta.1", Triple{1, 2, 3}},
      {" V10.0.0+build ", Triple{10, 0, 0}},
      {"vv0.6", Triple{0, 6, 0}},
      {"18446744073709551615", Triple{18446744073709551615ull, 0, 0}},
      {"1.2.3.4", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.", std::nullopt},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.x", std::nullopt},
      {"1. 2", std::nullopt},
  };
  for (const auto& [text, triple] : cases) EXPECT_EQ(updates::parse(text), triple) << text;

  EXPECT_TRUE(updates::is_newer("v0.7.0", "0.6.0"));
  EXPECT_FALSE(updates::is_newer("v0.6", "0.6.0"));
  EXPECT_FALSE(updates::is_newer("0.6.0", "0.6.0"));
  // Four parts are refused by parse above, and such a version does not count as newer.
  EXPECT_FALSE(updates::is_newer("0.6.0.1", "0.6.0"));
  // The suffix takes no part in the comparison: this is 1.0.0 against 0.9.9.
  EXPECT_TRUE(updates::is_newer("1.0.0-rc.1", "0.9.9"));
  // Parts compare as numbers; as text, "10" would sort before "9".
  EXPECT_TRUE(updates::is_newer("V10.0.0", "9.99.99"));
  EXPECT_FALSE(updates::is_newer("0.5.9", "0.6.0"));
}

// A fetcher that waits until it is let go, counting its calls.
struct HeldFetcher {
  std::mutex mutex;
  std::condition_variable cv;
  // Guarded by the mutex and never reset, so once released, later calls pass without waiting.
  bool go = false;
  // Atomic because the worker raises it before taking the lock while the test's thread reads it.
  std::atomic<int> calls = 0;
  // Written without the mutex, so a test changes it only before a check starts or once the last
  // one has answered.
  updates::Result result = updates::Release{"v0.7.0", "https://veltrane.example/tavrel/releases/0.7.0"};

  std::shared_ptr<const updates::Fetcher> fetcher() {
    // The lambda holds a bare this, so the object must outlive the call; the tests wait for the
    // answer before they leave.
    return std::make_shared<const updates::Fetcher>([this]() -> updates::Result {
      ++calls;
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return go; });
      // An error here is thrown instead of returned, which is how a test makes the worker end
      // without an answer.
      if (!result) throw std::runtime_error("boom");
      return result;
    });
  }
  void release() {
    {
      // Setting the flag under the lock keeps the waiter from missing the wake-up between testing
      // it and going to sleep.
      std::lock_guard lock(mutex);
      go = true;
    }
    cv.notify_all();
  }
};

struct Checks {
  ui::Harness h;
  RecordingApp app;
  Checks() { testing::start_quickly(h, app); }
  // Frames until the check has an answer (at most about 10 s).
  void until_answered() {
    for (int i = 0; i < 1000 && std::holds_alternative<updates::Checking>(app.updates->state); ++i) {
      h.frame(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop can stop before the answer has been drawn, and the tests look up its texts next.
    h.frame(app);
  }
};

TEST(UpdateCheck, WithoutAFetcherTheReleasesPageOpens) {
  Checks c;
  updates::check(c.app.room());
  EXPECT_EQ(c.app.last_url, std::optional<std::string>(std::string(updates::kReleasesPage)));
  EXPECT_FALSE(c.app.updates->window_open);
  EXPECT_TRUE(std::holds_alternative<updates::NotChecked>(c.app.updates->state));
}

TEST(UpdateCheck, TwoQuickRunsStartOneWorkerAndANewerReleaseIsOffered) {
  Checks c;
  HeldFetcher held;
  c.app.updates->fetcher = held.fetcher();
  updates::check(c.app.room());
  // The fetcher is still held, so this run falls while the first check is under way.
  updates::check(c.app.room());
  EXPECT_TRUE(c.app.updates->window_open);
  c.h.frame(c.app);
  EXPECT_NE(c.h.node("Checking for a newer version…"), nullptr);
  held.release();
  c.until_answered();
  // Counted only after the answer, when a second worker would have had time to call too.
  EXPECT_EQ(held.calls, 1);
  ASSERT_TRUE(std::holds_alternative<updates::Done>(c.app.updates->state));
  EXPECT_NE(c.h.node("Tavrel 0.7.0 is available."), nullptr);

  // Escape closes it and opens nothing; the answer stays.
  c.h.key(ui::Key::Escape);
  c.h.frame(c.app);
  EXPECT_FALSE(c.app.updates->window_open);
  EXPECT_FALSE(c.app.last_url);
  EXPECT_TRUE(std::holds_alternative<updates::Done>(c.app.updates->state));

  // Download opens the release's page.
  c.app.updates->window_open = true;
  // The window was opened by hand, without a new check, so this frame draws the dialog from the
  // kept answer.
  c.h.frame(c.app);
  const ui::AccessNode* download = c.h.node("Download");
  ASSERT_NE(download, nullptr);
  c.h.access_request(ui::Id{download->id}, ui::AccessAction::Click);
  c.h.frame(c.app);
  EXPECT_FALSE(c.app.updates->window_open);
  EXPECT_EQ(c.app.last_url, std::optional<std::string>("https://veltrane.example/tavrel/releases/0.7.0"));
}

TEST(UpdateCheck, UpToDateFailedAndAWorkerThatEndsWithoutAnAnswer) {
  Checks c;
  HeldFetcher held;
  held.result = updates::Release{"v0.6", "https://veltrane.example/x"};
  // Released before the check starts, so the worker does not wait.
  held.release();
  c.app.updates->fetcher = held.fetcher();
  updates::check(c.app.room());
  c.until_answered();
  EXPECT_NE(c.h.node("Tavrel 0.6.0 is up to date."), nullptr);
  EXPECT_EQ(c.h.node("Download"), nullptr);

  held.result = std::unexpected(std::string("unused"));
  updates::check(c.app.room());
  // The wait ends at once unless the state is Checking, so this relies on check leaving the
  // earlier Done before it returns.
  c.until_answered();
  const auto* failed = std::get_if<updates::Failed>(&c.app.updates->state);
  ASSERT_NE(failed, nullptr);
  // The dialog gets a general message, neither the exception's "boom" nor the "unused" text.
  EXPECT_EQ(failed->error, "the update check stopped unexpectedly");
  EXPECT_NE(c.h.node("Couldn't check for updates: the update check stopped unexpectedly"), nullptr);
  EXPECT_NE(c.h.node("Close"), nullptr);
}

std::string fetched(const std::string& address) {
  // The fetcher runs on the calling thread, so this blocks until it has a release or an error.
  const updates::Result result = updates::feed_fetcher(address)();
  return result ? result->version + " " + result->page : "error: " + result.error();
}

TEST(UpdateFeed, TheFetcherReadsALoopbackFeedAndRefusesWhatItShouldNot) {
  {
    LoopbackServer server(http("200 OK", R"({"version":"v0.7.0","page":"https://veltrane.example/r/0.7.0"})"));
    EXPECT_EQ(fetched(server.address()), "v0.7.0 https://veltrane.example/r/0.7.0");
  }
  {
    LoopbackServer server(http("404 Not Found", "{}"));
    EXPECT_EQ(fetched(server.address()), "error: the release feed answered with status 404");
  }
  {
    LoopbackServer server(http("200 OK", "{not json"));
    EXPECT_EQ(fetched(server.address()), "error: the release feed's answer is not a release");
  }
  {
    // 65 KiB is 66,560 bytes, 1,024 over the limit. Blanks are not a release either, so the
    // expected message also shows that size is judged first.
    LoopbackServer server(http("200 OK", std::string(65 * 1024, ' ')));
    EXPECT_EQ(fetched(server.address()), "error: the release feed's answer is larger than 64 KiB");
  }
  {
    // The j delimiter is needed because the text contains a parenthesis followed by a quote, which
    // would end a plain raw string.
    LoopbackServer server(http("200 OK", R"j({"version":"v9","page":"javascript:alert(1)"})j"));
    const std::string answer = fetched(server.address());
    EXPECT_TRUE(answer.starts_with("error: the release page's address is refused: ")) << answer;
  }
  {
    // Plain http reaches only this machine; nothing is asked.
    EXPECT_EQ(fetched("http://192.0.2.1/feed"),
              "error: the release feed must be an https address (plain http only to this machine)");
    // A loopback host does not help when the scheme is neither https nor http.
    EXPECT_EQ(fetched("ftp://127.0.0.1/feed"),
              "error: the release feed must be an https address (plain http only to this machine)");
    EXPECT_EQ(fetched("http://127.0.0.1@192.0.2.1/feed"),
              "error: the release feed must be an https address (plain http only to this machine)");
  }
  {
    LoopbackServer server(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetched(server.address()), "error: the release feed did not answer within 10 seconds");
    // Five seconds of slack over the fetcher's limit of 10, for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
}

}  // namespace
}  // namespace tavrel::desktop
