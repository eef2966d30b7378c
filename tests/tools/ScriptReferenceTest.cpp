// The language reference (docs/script.md), its man page and the runtime's
// command table are one: every command the dispatcher knows is in the
// reference with the arguments it reads, in dispatch order, and nothing
// else is; the man page is the reference's text; the system pictures the
// linter checks are all listed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/Lexer.h"
#include "script/SystemPictures.h"
#include "tools/docman/ManPage.h"

namespace kobre {
namespace {

std::string readSource(const std::string& relative) {
  std::ifstream in(std::string(KOBRE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Row {
  std::string word;
  std::string args;
};

// The rows of the command table: "| `word` | arguments | ... |".
std::vector<Row> referenceRows(const std::string& md) {
  std::vector<Row> rows;
  const size_t section = md.find("\n## Commands\n");
  const size_t end = md.find("\n## ", section + 1);
  std::istringstream in(md.substr(section, end - section));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("| `", 0) != 0) continue;
    const size_t close = line.find('`', 3);
    const size_t bar = line.find('|', close);
    const size_t bar2 = line.find('|', bar + 1);
    std::string args = line.substr(bar + 1, bar2 - bar - 1);
    args = args.substr(args.find_first_not_of(' '));
    args = args.substr(0, args.find_last_not_of(' ') + 1);
    rows.push_back({line.substr(3, close - 3), args == "—" ? "" : args});
  }
  return rows;
}

// The reference's names of a command's argument letters.
std::string argumentNames(std::string_view letters) {
  std::string out;
  for (char letter : letters) {
    std::string name = "?";
    for (const Lexer::ArgumentKind& k : Lexer::ArgumentKinds())
      if (k.letter == letter) name = std::string(k.name);
    out += (out.empty() ? "" : " ") + name;
  }
  return out;
}

TEST(ScriptReference, ListsEveryCommandOfTheDispatcherAndNoOther) {
  const std::vector<Row> rows = referenceRows(readSource("docs/script.md"));
  const std::vector<std::string_view> words = Lexer::CommandWords();
  ASSERT_EQ(rows.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(rows[i].word, words[i]) << "row " << i;
    EXPECT_TRUE(Lexer::IsCommandWord(rows[i].word)) << rows[i].word;
    EXPECT_EQ(rows[i].args, argumentNames(*Lexer::CommandArguments(words[i]))) << words[i];
  }
}

TEST(ScriptReference, EveryArgumentLetterHasAName) {
  for (std::string_view word : Lexer::CommandWords())
    EXPECT_EQ(argumentNames(*Lexer::CommandArguments(word)).find('?'), std::string::npos) << word;
}

TEST(ScriptReference, ManPageIsMadeFromTheReference) {
  const std::string made = docman::scriptManPage(readSource("docs/script.md"));
  EXPECT_EQ(readSource("docs/man/kobre-script.5"), made)
      << "remake it: build/tools/docman/kobre-docman docs/script.md > docs/man/kobre-script.5";
}

TEST(ScriptReference, ListsTheSystemPicturesTheLinterChecks) {
  const std::string md = readSource("docs/script.md");
  for (const SystemPictureGroup& group : systemPictureGroups()) {
    for (std::string_view name : group.names)
      EXPECT_NE(md.find("\"" + systemPictureName(name, 0) + "\""), std::string::npos) << name;
    for (std::string_view name : group.secondGameOnly)
      EXPECT_NE(md.find("\"" + std::string(name) + "\""), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace kobre
