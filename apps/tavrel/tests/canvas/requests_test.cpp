// The request queue: pushed requests wait for the drain, called ones are
// handled before the caller goes on, and one no room handles is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/area/requests.h"

namespace tavrel::desktop {
namespace {

struct Ping {
  std::string word;
};
struct Unhandled {};

TEST(Requests, ACallIsHandledAtOnceAPushAtTheDrainAndNobodysIsDropped) {
  Requests requests;
  std::vector<std::string> seen;
  requests.handle<Ping>([&](Ping& p) {
    seen.push_back(p.word);
    // What a called handler pushes waits for the drain like any other.
    if (p.word == "called") requests.push(Ping{"pushed by the handler"});
  });
  requests.push(Ping{"pushed"});
  EXPECT_TRUE(requests.call(Ping{"called"}));
  EXPECT_EQ(seen, std::vector<std::string>{"called"});
  EXPECT_FALSE(requests.call(Unhandled{}));
  requests.push(Unhandled{});
  requests.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"called", "pushed", "pushed by the handler"}));
  EXPECT_TRUE(requests.empty());
}

}  // namespace
}  // namespace tavrel::desktop
