#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace tavrel::desktop {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

CommandLine parsed(std::vector<std::string> args) {
  auto result = parse_command_line(args);
  EXPECT_TRUE(std::holds_alternative<CommandLine>(result));
  return std::holds_alternative<CommandLine>(result) ? std::get<CommandLine>(result) : CommandLine{};
}

TEST(CommandLine, ReadsFilesOptionsAndSwitches) {
  struct Case {
    std::vector<std::string> args;
    CommandLine expected;
  };
  // clang-format off
  const Case cases[] = {
      {{"a.pdf", "-", "-x", "dir/b.pdf"}, {{{"a.pdf", "-", "-x", "dir/b.pdf"}, {}, {}, false}, false}},
      {{"--zoom"}, {{{}, Options{{"zoom", ""}}, {}, false}, false}},
      {{"--", "a.pdf"}, {{{}, Options{{"", "a.pdf"}}, {}, false}, false}},
      {{"--mode", "--new-window"}, {{{}, Options{{"mode", "--new-window"}}, {}, false}, false}},
      {{"----zoom", "150"}, {{{}, Options{{"zoom", "150"}}, {}, false}, false}},
      {{"--new-window", "a.pdf", "--create-images"}, {{{"a.pdf"}, {}, {}, true}, true}},
      {{"--control", "one.json", "--control", "two.json"}, {{{}, {}, "two.json", false}, false}},
      {{"--control", "one.json", "--control"}, {{{}, {}, std::nullopt, false}, false}},
      {{"file:///home/me/My%20Files/a.pdf", "--theme", "dark", "b.pdf"},
       {{{"/home/me/My Files/a.pdf", "b.pdf"}, Options{{"theme", "dark"}}, {}, false}, false}},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
  // "--version" ends the reading wherever it stands.
  EXPECT_TRUE(std::holds_alternative<ShowVersion>(
      parse_command_line(std::vector<std::string>{"a.pdf", "--version", "--zoom"})));
  // As a value it is just a value.
  EXPECT_EQ(parsed({"--zoom", "--version"}).launch.options, (Options{{"zoom", "--version"}}));
}

TEST(CommandLine, FileAddressesBecomePaths) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"file://server/share/a.pdf", "file://server/share/a.pdf"},
      {"file:///C:/a%2Bb.pdf", "C:/a+b.pdf"},
      {"file:///C:/100%", "C:/100%"},
      {"file:///C:/a%2", "C:/a%2"},
      {"file:///C:/My%20Files/a.pdf", "C:/My Files/a.pdf"},
      {"file://localhost/C:/a.pdf", "C:/a.pdf"},
      {"file://localhost", "file://localhost"},
      {"file://", "file://"},
      {"file:///tmp/%e2%82%ac.pdf", "/tmp/\u20ac.pdf"},
      {"file:///tmp/%FF.pdf", "file:///tmp/%FF.pdf"},
      {"file:///C:", "C:"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(file_url_path(url), path) << url;
  // Only the lower-case scheme is an address.
  EXPECT_EQ(parsed({"FILE:///a.pdf"}).launch.files, std::vector<std::string>{"FILE:///a.pdf"});
}

TEST(CommandLine, OnlyALaunchWithJustFilesHandsThemOver) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"a.pdf"}, true},
      {{"a.pdf", "b.pdf"}, true},
      {{}, false},
      {{"--new-window", "a.pdf"}, false},
      {{"a.pdf", "--zoom", "2"}, false},
      {{"a.pdf", "--control", "c.json"}, false},
      {{"--create-images", "a.png"}, false},
  };
  for (const auto& [args, hand_over] : cases) {
    EXPECT_EQ(hands_over(parsed(args)), hand_over) << ::testing::PrintToString(args);
  }
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(absolute_paths({"a.pdf", "", "/x/b.pdf"}), (std::vector<std::string>{here + "/a.pdf", "", "/x/b.pdf"}));
}

TEST(CommandLine, RendererChoiceComesFromTheVariable) {
  const std::pair<const char*, RendererChoice> cases[] = {
      {nullptr, RendererChoice::Auto}, {"", RendererChoice::Auto},   {" OpenGL ", RendererChoice::Gl},
      {"gl", RendererChoice::Gl},      {"GPU", RendererChoice::Gpu}, {"vulkan", RendererChoice::Auto},
  };
  for (const auto& [value, choice] : cases) EXPECT_EQ(renderer_choice(value), choice);
}

}  // namespace
}  // namespace tavrel::desktop
