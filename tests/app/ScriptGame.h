// A game folder for whole runs: the given scripts in the script archive and
// picture and sound archives that hold only a placeholder entry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/storage/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/ScriptWriter.h"

namespace kobre::testing {

// scripts: (name in the archive, UTF-8 source) pairs, "open.scr" first.
inline void writeScriptArchives(const TempFolder& dir,
                                const std::vector<std::pair<std::string, std::string>>& scripts) {
  writers::ArchiveWriter scriptArchive;
  for (const auto& [name, source] : scripts) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writers::ScriptWriter().build(source, {}, bytes)) << name;
    scriptArchive.add(name, bytes);
  }
  EXPECT_TRUE(scriptArchive.writeFile(dir.str() + "/arc.scr", true));
  writers::ArchiveWriter images;
  images.add("dummy.bmp", std::string_view("x"));
  EXPECT_TRUE(images.writeFile(dir.str() + "/arc.cg", true));
  writers::ArchiveWriter sounds;
  sounds.add("dummy.wav", std::string_view("x"));
  EXPECT_TRUE(sounds.writeFile(dir.str() + "/arc.wav", false));
}

}  // namespace kobre::testing
