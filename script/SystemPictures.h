// The pictures the runtime loads by itself (not named by any script line),
// grouped by what needs them. The linter reports the ones a game lacks and
// the language reference lists them; both read this table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kobre {

struct SystemPictureGroup {
  std::string_view need;  // what needs them, as the reference names it
  // Command words whose use needs the group; "text" stands for a text line.
  std::vector<std::string_view> usedBy;
  // Names under "cg" with their extension. A "#" stands for the game's
  // digit: 1 for the first game, 2 for the second (F1000 = 1); a name
  // without it is the first game's (or both games'). A name that starts
  // with "wav\\" is a sound under that folder instead.
  std::vector<std::string_view> names;
  // Names only the second game needs, written as they are.
  std::vector<std::string_view> secondGameOnly = {};
};

const std::vector<SystemPictureGroup>& systemPictureGroups();

// A table name for one game: "_Log#.psd" for game 1 is "_Log2.psd".
std::string systemPictureName(std::string_view tableName, int game);

// The path the runtime opens for a table name: "cg\\" and the name, or the
// name itself for a sound ("wav\\...").
std::string systemFilePath(std::string_view name);

}  // namespace kobre
