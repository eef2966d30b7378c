// `kobre --help` and the README's list of headless options come from one
// table: the program prints the usage made from it, and the README holds the
// list made from it, word for word.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/HeadlessOptions.h"

namespace kobre::app {
namespace {

constexpr std::string_view kBegin = "<!-- headless options: made from app/HeadlessOptions.cpp";
constexpr std::string_view kEnd = "<!-- end of headless options -->";

std::string readme() {
  std::ifstream in(std::string(KOBRE_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UsageText, ReadmeListsTheOptionsOfTheTable) {
  const std::string md = readme();
  const size_t begin = md.find(kBegin);
  ASSERT_NE(begin, std::string::npos);
  const size_t start = md.find('\n', begin) + 1;
  const size_t end = md.find(kEnd, start);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(md.substr(start, end - start), headlessOptionsMarkdown())
      << "put this between the README's markers:\n"
      << headlessOptionsMarkdown();
}

TEST(UsageText, HelpPrintsTheUsageOfTheTable) {
  const std::string command = "timeout 60 '" + std::string(KOBRE_PROGRAM) + "' --help";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, kobreUsage());
  // Every option of the headless form is in both, with its help.
  for (const char* option : {"--auto-choose", "--dump-sprites", "--auto-ok", "POLL dialog ok"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_NE(headlessOptionsMarkdown().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kobre::app
