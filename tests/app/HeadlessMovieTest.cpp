// Movies and MIDI in whole headless runs of the kobre program, which opens
// its movie and MIDI modules on first use: the music under a message in
// --audio-out, the demo's movie in a --screenshot, and the error boxes when
// the modules cannot be opened.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "media/MciErrors.h"
#include "media/MovieDecoder.h"
#include "tests/storage/TempFolder.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/BmpWriter.h"
#include "tools/writers/MidiWriter.h"
#include "tools/writers/MovieWriter.h"
#include "tools/writers/ScriptWriter.h"
// Qt after the engine's headers (its keyword macros).
#include <QImage>
#include <QString>

namespace kobre::app {
namespace {

using kobre::testing::TempFolder;

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProgramRun {
  int code = -1;  // the exit code; -1 when the program did not exit (a crash)
  std::string out, err;
};

// The program headless with args (shell words), its standard output and
// error apart. `env` comes first on the command line (VAR='value' ...).
ProgramRun runProgram(const TempFolder& dir, const std::string& args, const std::string& env = "") {
  const std::string errFile = dir.str() + "/stderr.txt";
  const std::string command = "XDG_RUNTIME_DIR='" + dir.str() + "' " + env + " timeout 120 '" +
                              KOBRE_PROGRAM + "' --headless " + args + " 2>'" + errFile + "'";
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> err = readFile(errFile);
  run.err.assign(err.begin(), err.end());
  return run;
}

// A game folder whose script is `script` (a message window and a frame
// picture ready), in dir/game.
void writeGame(const TempFolder& dir, const std::string& script) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(writers::ScriptWriter().build(
      "window 0 20 440 760 150 30 20 30 4 frame 0 0\n" + script, {}, bytes));
  writers::ArchiveWriter scripts, images, sounds;
  scripts.add("open.scr", bytes);
  images.add("dummy.bmp", std::string_view("x"));
  sounds.add("dummy.wav", std::string_view("x"));
  std::filesystem::create_directories(dir.path("game"));
  ASSERT_TRUE(scripts.writeFile(dir.str() + "/game/arc.scr", true));
  ASSERT_TRUE(images.writeFile(dir.str() + "/game/arc.cg", true));
  ASSERT_TRUE(sounds.writeFile(dir.str() + "/game/arc.wav", false));
  dir.write("game/cg/frame.bmp",
            writers::writeBmp24(760, 150, std::vector<uint32_t>(760 * 150, 0x202040)));
}

std::vector<uint8_t> song() {
  std::vector<writers::MidiNote> notes;
  for (int i = 0; i < 16; ++i)
    notes.push_back(
        {static_cast<uint32_t>(i * 480), 460, static_cast<uint8_t>(60 + i % 8), 110, 0});
  return writers::writeMidiFile(notes, 120, 0);
}

TEST(HeadlessMedia, MidiPlaysUnderTheTextThatFollowsIt) {
  TempFolder dir;
  writeGame(dir, "midi song\nこんにちは\n");
  dir.write("game/song.mid", song());
  // Nobody clicks: the message waits.
  const ProgramRun run =
      runProgram(dir, "--max-polls 200 --audio-out '" + dir.str() + "/out.wav' --dump-sprites '" +
                          dir.str() + "/sprites.txt@150' '" + dir.str() + "/game'");
  EXPECT_EQ(run.code, 3) << run.out << run.err;
  EXPECT_EQ(run.out.find("スクリプトエラー"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("module"), std::string::npos) << run.err;
  const std::vector<uint8_t> dump = readFile(dir.path("sprites.txt"));
  const std::string sprites(dump.begin(), dump.end());
  EXPECT_NE(sprites.find("7\ttext\tこんにちは"), std::string::npos) << sprites;
  // The music is heard while the message waits (from half a second on).
  const std::vector<uint8_t> wav = readFile(dir.path("out.wav"));
  ASSERT_GT(wav.size(), 44u + 4u * 66150u);
  double sum = 0;
  const size_t from = 22050, count = 44100;
  for (size_t f = from; f < from + count; ++f) {
    const auto left = static_cast<int16_t>(wav[44 + f * 4] | wav[45 + f * 4] << 8);
    sum += double(left) * left;
  }
  EXPECT_GT(std::sqrt(sum / count), 200.0);
}

// The mean difference per channel between a screenshot and the closest
// frame of a movie scaled to the window.
double distanceToMovie(const QImage& shot, const std::vector<uint8_t>& movieBytes) {
  MovieDecoder movie;
  if (!movie.open(movieBytes)) return 1e9;
  std::vector<uint32_t> frame(800 * 600);
  double best = 1e9;
  while (movie.nextFrame()) {
    if (!movie.convert(frame.data(), 800, 800, 600)) break;
    double sum = 0;
    for (int y = 0; y < 600; y += 4)
      for (int x = 0; x < 800; x += 4) {
        const uint32_t a = shot.pixel(x, y), b = frame[static_cast<size_t>(y * 800 + x)];
        for (int s : {0, 8, 16})
          sum += std::abs(static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255));
      }
    best = std::min(best, sum / (200.0 * 150.0 * 3.0));
  }
  return best;
}

TEST(HeadlessMedia, AScreenshotDuringTheDemosMovieShowsTheMovie) {
  if (!std::filesystem::exists(std::filesystem::path(KOBRE_DEMO_DIR) / "arc.scr"))
    GTEST_SKIP() << "the demo game is not built";
  TempFolder copy;
  std::filesystem::copy(KOBRE_DEMO_DIR, copy.path("game"),
                        std::filesystem::copy_options::recursive);
  // The game select, the title's new game and the first route; then no
  // input, so the movie that opens the story plays to its end.
  copy.write("input.txt", std::string("60 - 150,450\n70 Ok\n71 -\n200 Ok\n201 -\n330 Ok\n331 -\n"));
  const ProgramRun run =
      runProgram(copy, "--input '" + copy.str() + "/input.txt' --max-polls 420 --screenshot '" +
                           copy.str() + "/movie.png@400' '" + copy.str() + "/game'");
  EXPECT_TRUE(run.code == 0 || run.code == 3) << run.out << run.err;
  EXPECT_EQ(run.out.find("スクリプトエラー"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("module"), std::string::npos) << run.err;
  QImage shot(QString::fromStdString(copy.str() + "/movie.png"), "PNG");
  ASSERT_FALSE(shot.isNull());
  const double d = distanceToMovie(shot, readFile(copy.path("game/mov/opening.mpg")));
  EXPECT_LT(d, 4.0);
}

// Without its modules the program shows the command-string service's box
// for a driver that cannot be loaded, says once per module in its log why,
// and goes on as after any such box: the movie is skipped, the MIDI piece
// stops the script.
TEST(HeadlessMedia, WithoutItsModulesAMovieAndAMidiPieceGiveTheirBoxesNotACrash) {
  TempFolder dir;
  writeGame(dir, "movie clip\nmovie clip\nmidi song\nこんにちは\n");
  dir.write("game/song.mid", song());
  std::vector<uint8_t> clip;
  std::string error;
  ASSERT_TRUE(writers::writeMpegMovie(writers::solidMovie(64, 48, 10, 25, {0xE02020}), clip, error))
      << error;
  dir.write("game/clip.mpg", clip);
  std::filesystem::create_directories(dir.path("no-modules"));
  const ProgramRun run = runProgram(dir, "--max-polls 200 '" + dir.str() + "/game'",
                                    "KOBRE_MODULE_DIR='" + dir.str() + "/no-modules'");
  ASSERT_NE(run.code, -1) << run.out << run.err;
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  const std::string driver(mci::errorTextUtf8(mci::kErrCannotLoadDriver));
  size_t boxes = 0;
  for (size_t at = run.out.find(driver); at != std::string::npos; at = run.out.find(driver, at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 3u) << run.out;                                // two movies, one MIDI piece
  EXPECT_NE(run.out.find("4074"), std::string::npos) << run.out;  // the movie's open
  EXPECT_NE(run.out.find("4159"), std::string::npos) << run.out;  // the MIDI piece's open
  // One line per module, with the loader's reason.
  for (const char* module : {"module kobre-movie: ", "module kobre-midi: "}) {
    const size_t at = run.err.find(module);
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(module, at + 1), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no-modules/kobre-", at), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kobre::app
