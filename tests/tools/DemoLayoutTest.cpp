// The demo's picture recipes are what game makers copy, so their layout is
// checked: labels lie inside their pictures, animated marks leave the label
// text clear, the route select's return panel keeps off the route cards,
// the text the runtime draws on the save and load screens sits inside the
// boxes drawn for it, and event captions are not hidden by the message
// window. Pictures are drawn by the same recipe renderer the tool uses, each
// check drawing only the commands it compares.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/tools/ToolsSupport.h"
#include "tools/mkgame/PictureRecipe.h"
#include "tools/mkgame/RecipeText.h"

namespace kobre::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(KOBRE_SOURCE_DIR) + "/demo";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every picture of demo/cg by entry name.
const std::map<std::string, mkgame::PictureSpec>& demoPictures() {
  static const std::map<std::string, mkgame::PictureSpec> pictures = [] {
    std::map<std::string, mkgame::PictureSpec> out;
    for (const auto& e : fs::directory_iterator(kDemo + "/cg")) {
      if (e.path().extension() != ".pic") continue;
      std::vector<mkgame::RecipeBlock> blocks;
      std::string error;
      EXPECT_TRUE(
          mkgame::parseRecipeFile(e.path().filename().string(), readFile(e.path()), blocks, error))
          << error;
      for (const auto& block : blocks) {
        mkgame::PictureSpec spec;
        EXPECT_TRUE(mkgame::parsePictureSpec(block, spec, error)) << error;
        out[spec.name] = spec;
      }
    }
    return out;
  }();
  return pictures;
}

const mkgame::PictureSpec& picture(const std::string& name) {
  static const mkgame::PictureSpec none;
  auto it = demoPictures().find(name);
  EXPECT_NE(it, demoPictures().end()) << name;
  return it == demoPictures().end() ? none : it->second;
}

// A line's command word, after an optional layer selector ("@13-").
std::string command(const mkgame::RecipeLine& line) {
  if (line.words.empty()) return {};
  if (line.words[0][0] == '@') return line.words.size() > 1 ? line.words[1] : std::string();
  return line.words[0];
}

size_t argumentStart(const mkgame::RecipeLine& line) {
  return line.words[0][0] == '@' ? 2 : 1;
}

bool isLabel(const std::string& c) {
  return c == "label" || c == "clabel";
}
bool isMark(const std::string& c) {
  return c == "ellipse" || c == "ring";
}

// The layers of spec drawn on a clear canvas with only the lines whose
// command passes keep.
std::vector<QImage> drawOnly(const mkgame::PictureSpec& spec,
                             const std::function<bool(const std::string&)>& keep) {
  mkgame::PictureSpec part = spec;
  part.block.body.clear();
  part.alpha = true;  // a clear canvas, also for opaque pictures
  for (const auto& line : spec.block.body)
    if (keep(command(line))) part.block.body.push_back(line);
  std::vector<QImage> layers;
  std::string error;
  EXPECT_TRUE(mkgame::renderPicture(
      part, [](const std::string&) { return nullptr; }, layers, error))
      << spec.name << ": " << error;
  return layers;
}

// The rectangle of the pixels any layer draws (alpha above zero).
QRect inkRect(const std::vector<QImage>& layers) {
  QRect ink;
  for (const QImage& image : layers)
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) > 0) ink = ink.united(QRect(x, y, 1, 1));
  return ink;
}

// "A", "A+Bf", "A-Bf" at layer f.
int valueAt(const std::string& word, int f) {
  if (word.empty() || word.back() != 'f') return std::stoi(word);
  const std::string body = word.substr(0, word.size() - 1);
  const size_t split = body.find_first_of("+-", 1);
  if (split == std::string::npos) return std::stoi(body) * f;
  return std::stoi(body.substr(0, split)) + std::stoi(body.substr(split)) * f;
}

TEST(DemoLayout, LabelsLieInsideTheirPictures) {
  ensureGuiApp();
  ASSERT_FALSE(demoPictures().empty());
  for (const auto& [name, spec] : demoPictures()) {
    for (const auto& line : spec.block.body) {
      if (!isLabel(command(line))) continue;
      const size_t a = argumentStart(line);
      const bool centred = command(line) == "clabel";
      for (int f = 0; f < spec.layers; ++f) {
        const int x = valueAt(line.words[a], f), y = valueAt(line.words[a + 1], f);
        const int w = centred ? valueAt(line.words[a + 2], f) : 0;
        const int h = centred ? valueAt(line.words[a + 3], f) : std::stoi(line.words[a + 2]);
        EXPECT_TRUE(QRect(0, 0, spec.width, spec.height).contains(QRect(x, y, std::max(w, 1), h)))
            << name << " line " << line.number << ": " << line.text;
      }
    }
  }
}

TEST(DemoLayout, AnimatedMarksLeaveLabelTextClear) {
  ensureGuiApp();
  int compared = 0;
  for (const auto& [name, spec] : demoPictures()) {
    if (spec.layers < 2) continue;
    bool labels = false, marks = false;
    for (const auto& line : spec.block.body) {
      labels = labels || isLabel(command(line));
      marks = marks || isMark(command(line));
    }
    if (!labels || !marks) continue;
    ++compared;
    const auto text = drawOnly(spec, isLabel), dots = drawOnly(spec, isMark);
    ASSERT_EQ(text.size(), dots.size());
    for (size_t f = 0; f < text.size(); ++f) {
      int covered = 0;
      for (int y = 0; y < text[f].height(); ++y)
        for (int x = 0; x < text[f].width(); ++x)
          if (qAlpha(text[f].pixel(x, y)) > 0 && qAlpha(dots[f].pixel(x, y)) > 0) ++covered;
      EXPECT_EQ(covered, 0) << name << " layer " << f << ": a mark covers label text";
    }
  }
  EXPECT_GT(compared, 0);
}

// Where the route select places its pictures (x, y per game).
struct Placement {
  const char* name;  // "%d" is the game number plus one
  int x[2], y[2];
};

std::string forGame(const char* pattern, int game) {
  std::string name(pattern);
  const size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(game + 1));
  return name;
}

QRect placedInk(const Placement& p, int game) {
  return inkRect(drawOnly(picture(forGame(p.name, game)), [](const std::string&) { return true; }))
      .translated(p.x[game], p.y[game]);
}

TEST(DemoLayout, RouteSelectReturnPanelKeepsOffTheChoices) {
  ensureGuiApp();
  const Placement panels[] = {{"_MnPsMain%d.psd", {0, 514}, {121, 121}},
                              {"_MnPsMainSel%d.psd", {0, 514}, {121, 121}}};
  const Placement others[] = {
      {"_MnPsLeft%d.bmp", {201, 201}, {312, 162}},
      {"_MnPsLeftSel%d.bmp", {201, 201}, {312, 162}},
      {"_MnPsRight%d.bmp", {473, 473}, {162, 312}},
      {"_MnPsRightSel%d.bmp", {473, 473}, {162, 312}},
      {"_MnPsLeftWaku%d.psd", {189, 189}, {300, 150}},
      {"_MnPsRightWaku%d.psd", {461, 461}, {150, 300}},
      {"_MnPsLeftName%d.psd", {339, 339}, {300, 150}},
      {"_MnPsRightName%d.psd", {156, 156}, {150, 300}},
      {"_MnPsLeftAnm%d.psd", {0, 0}, {0, 0}},
      {"_MnPsRightAnm%d.psd", {727, 727}, {0, 0}},
      {"_MnPsRead%d.psd", {514, 0}, {455, 455}},
  };
  for (int game = 0; game < 2; ++game) {
    for (const Placement& panel : panels) {
      const QRect mine = placedInk(panel, game);
      ASSERT_FALSE(mine.isEmpty());
      for (const Placement& other : others)
        EXPECT_FALSE(mine.intersects(placedInk(other, game)))
            << forGame(panel.name, game) << " overlaps " << forGame(other.name, game);
    }
  }
}

// Whether every pixel of rect is drawn (alpha above zero) on layer 0.
bool covers(const QImage& layer, const QRect& rect) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (!layer.valid(x, y) || qAlpha(layer.pixel(x, y)) == 0) return false;
  return true;
}

TEST(DemoLayout, SaveDateAndCommentSitInsideTheirBoxes) {
  ensureGuiApp();
  // The runtime draws a slot's date at (slot x + 40, slot y + 17) in the
  // 22-pixel message font ("2026/12/13 07:26" is 16 half-width cells), and
  // the hovered slot's comment at y 506, x 53 or 307; the comment gets a
  // 6-pixel margin, as the box has rounded corners.
  struct Screen {
    const char* name;
    int commentX;
  };
  const Screen screens[] = {{"_LoadBack1.bmp", 53},
                            {"_LoadBack2.bmp", 307},
                            {"_SaveBack1.bmp", 307},
                            {"_SaveBack2.bmp", 53}};
  for (const Screen& screen : screens) {
    const mkgame::PictureSpec& spec = picture(screen.name);
    const auto slotBoxes = drawOnly(spec, [](const std::string& c) { return c == "cgrid"; });
    const auto boxes = drawOnly(spec, [](const std::string& c) { return c == "round"; });
    ASSERT_FALSE(slotBoxes.empty());
    ASSERT_FALSE(boxes.empty());
    for (int i = 0; i < 20; ++i) {
      const int x = i < 10 ? 80 : 464, y = 80 + 40 * (i % 10);
      EXPECT_TRUE(covers(slotBoxes[0], QRect(x + 40, y + 17, 16 * 11, 22)))
          << screen.name << ": the date of slot " << i + 1 << " leaves its box";
    }
    EXPECT_TRUE(covers(boxes[0], QRect(screen.commentX - 6, 500, 400, 34)))
        << screen.name << ": the comment touches its box's edge";
  }
}

TEST(DemoLayout, EventCaptionsClearTheMessageWindow) {
  ensureGuiApp();
  // The message window as "open.scr" defines it: window N X Y W H ...
  QRect window;
  std::istringstream open(readFile(kDemo + "/scr/open.scr"));
  for (std::string line; std::getline(open, line);) {
    const auto words = mkgame::splitWords(line);
    if (words.size() > 5 && words[0] == "window")
      window =
          QRect(std::stoi(words[2]), std::stoi(words[3]), std::stoi(words[4]), std::stoi(words[5]));
  }
  ASSERT_FALSE(window.isEmpty());
  for (const auto& [name, spec] : demoPictures()) {
    if (name.rfind("ev_", 0) != 0 && name.rfind("bg_", 0) != 0) continue;
    const auto text = drawOnly(spec, isLabel);
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(inkRect({text[0]}).intersects(window)) << name << ": caption under the window";
  }
}

}  // namespace
}  // namespace kobre::testing
