// Writes the game folders of bench/hostile_memory.sh: each one a small game
// whose opening script makes the runtime take on something large that costs
// little on disk (huge compressed pictures, hours of silence in a small
// Vorbis stream, a huge script, an archive index that fills its file).
//
//   kobre_hostile_game OUT
//
// makes OUT/pool (the large files, written once) and OUT/CASE for each case,
// whose loose files are links into the pool. Prints the case names.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/PsdWriter.h"
#include "tools/writers/ScriptWriter.h"
#include "tools/writers/WavWriter.h"

namespace fs = std::filesystem;
using namespace kobre;

namespace {

struct Case {
  const char* name;
  const char* what;
  std::string script;                                      // the opening script (UTF-8)
  std::vector<std::pair<std::string, std::string>> links;  // game path -> pool file
};

// One side x side layer of one colour, deflated (8000: 64 MB a channel in a
// few hundred kilobytes); the merged image in PackBits rows.
std::vector<uint8_t> squarePsd(uint32_t side) {
  writers::PsdDocument doc;
  doc.width = doc.height = side;
  doc.mergedCompression = 1;
  writers::PsdLayer layer;
  layer.right = layer.bottom = static_cast<int32_t>(side);
  layer.pixels.assign(size_t{side} * side, 0xFF336699u);
  layer.compression = 2;
  doc.layers.push_back(std::move(layer));
  return writers::writePsd(doc);
}

// 100 layers, so 100 frames of 800 x 800: 256 million bytes of pixels (as
// much as one picture may take) from a file of a few kilobytes.
std::vector<uint8_t> manyFramePsd() {
  writers::PsdDocument doc;
  doc.width = doc.height = 800;
  doc.mergedCompression = 1;
  for (int i = 0; i < 100; ++i) {
    writers::PsdLayer layer;
    layer.right = layer.bottom = 800;
    layer.pixels.assign(size_t{800} * 800, 0xFF000000u | uint32_t(i * 2));
    layer.compression = 2;
    doc.layers.push_back(std::move(layer));
  }
  return writers::writePsd(doc);
}

// An archive whose index fills a sparse file of the given size: every entry
// empty, nothing but zero bytes on disk.
bool writeIndexArchive(const std::string& path, uint64_t bytes) {
  std::vector<uint8_t> header(16, 0);
  const uint32_t count = static_cast<uint32_t>((bytes - 16) / 32);
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(count >> (8 * i));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), 16);
  out.close();
  return out.good() && ::truncate(path.c_str(), static_cast<off_t>(bytes)) == 0;
}

// A plain PCM WAVE of the given data size, all zero bytes (sparse on disk).
bool writeSparsePcm(const std::string& path, uint32_t dataBytes) {
  std::vector<uint8_t> head = writers::writePcmWave(std::vector<int16_t>{}, 44100, 2);
  if (head.size() != 44) return false;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 36 + dataBytes);
  put(40, dataBytes);
  return writers::writeHostFile(path, head) &&
         ::truncate(path.c_str(), static_cast<off_t>(44 + uint64_t{dataBytes})) == 0;
}

// A sound archive holding that PCM WAVE as its one entry "pcm.wav".
bool writeSparsePcmArchive(const std::string& path, uint32_t dataBytes) {
  std::vector<uint8_t> head = writers::writePcmWave(std::vector<int16_t>{}, 44100, 2);
  writers::ArchiveWriter archive;
  archive.add("pcm.wav", head);
  std::vector<uint8_t> image = archive.build(false);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const size_t entryAt = image.size() - head.size();
  put(entryAt + 4, 36 + dataBytes);
  put(entryAt + 40, dataBytes);
  put(16 + 4, 44 + dataBytes);  // the entry's size in the index
  return writers::writeHostFile(path, image) &&
         ::truncate(path.c_str(), static_cast<off_t>(entryAt + 44 + uint64_t{dataBytes})) == 0;
}

// A script of about megabytes MB (after its marker byte): the given first
// lines, then comment lines to the end.
bool writeHugeScript(const std::string& path, const std::string& head, int megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "N" << head;
  const std::string line = ";" + std::string(98, 'x') + "\r\n";
  for (int i = 0; i < megabytes * 10'000; ++i) out << line;
  return out.good();
}

bool writeGame(const fs::path& dir, const Case& c, const fs::path& pool) {
  fs::create_directories(dir / "cg");
  fs::create_directories(dir / "wav");
  fs::create_directories(dir / "scr");
  writers::ArchiveWriter scripts;
  std::vector<uint8_t> bytes;
  if (!c.script.empty()) {
    if (!writers::ScriptWriter().build(c.script, {}, bytes)) return false;
    scripts.add("open.scr", bytes);
  } else {
    scripts.add("dummy.scr", std::string_view("wait 1\r\n"));
  }
  writers::ArchiveWriter images, sounds;
  images.add("dummy.bmp", std::string_view("x"));
  sounds.add("dummy.wav", std::string_view("x"));
  bool ok = scripts.writeFile((dir / "arc.scr").string(), true) &&
            images.writeFile((dir / "arc.cg").string(), true);
  bool ownSounds = true;
  for (const auto& [at, from] : c.links) {
    fs::remove(dir / at);
    fs::create_symlink(fs::absolute(pool / from), dir / at);
    if (at == "arc.wav") ownSounds = false;
  }
  if (ownSounds) ok = ok && sounds.writeFile((dir / "arc.wav").string(), false);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kobre_hostile_game OUT\n";
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path pool = out / "pool";
  fs::create_directories(pool);
  auto make = [&](const char* name, auto writer) {
    if (fs::exists(pool / name)) return true;
    std::vector<uint8_t> bytes = writer();
    return !bytes.empty() && writers::writeHostFile((pool / name).string(), bytes);
  };
  // Three hours of 44100 Hz stereo silence: 1.9 GB decoded.
  const uint32_t threeHours = 44100u * 3 * 3600;
  bool ok =
      make("big.psd", [] { return squarePsd(8000); }) && make("frames.psd", manyFramePsd) &&
      make("silence.wav", [&] { return writers::writeLongSilentVorbisWave(threeHours, 44100, 2); });
  // 63 MB: the largest script the runtime takes; 200 MB: refused.
  if (ok && !fs::exists(pool / "huge.scr"))
    ok = writeHugeScript((pool / "huge.scr").string(), "wait 1\r\n", 63);
  if (ok && !fs::exists(pool / "huger.scr"))
    ok = writeHugeScript((pool / "huger.scr").string(), "wait 1\r\n", 200);
  // The script that also fills the picture bound and plays long sounds on
  // every channel.
  if (ok && !fs::exists(pool / "all.scr"))
    ok = writeHugeScript((pool / "all.scr").string(),
                         "bg3 mid1 mid2 mid3\r\nbgm1 silence\r\nse1 silence\r\nvo silence\r\n"
                         "wait 20\r\n",
                         63);
  if (ok) ok = make("mid.psd", [] { return squarePsd(5500); });
  if (ok && !fs::exists(pool / "pcm.wav"))
    ok = writeSparsePcm((pool / "pcm.wav").string(), 400u << 20);
  if (ok && !fs::exists(pool / "pcm-arc.wav"))
    ok = writeSparsePcmArchive((pool / "pcm-arc.wav").string(), 400u << 20);
  if (ok && !fs::exists(pool / "index.wav"))
    ok = writeIndexArchive((pool / "index.wav").string(), uint64_t{1} << 30);
  if (!ok) {
    std::cerr << "kobre_hostile_game: could not write the pool in " << pool << "\n";
    return 1;
  }

  std::vector<std::pair<std::string, std::string>> psds;
  for (int i = 1; i <= 5; ++i) psds.emplace_back("cg/big" + std::to_string(i) + ".psd", "big.psd");
  const std::vector<std::pair<std::string, std::string>> silence = {
      {"wav/silence.wav", "silence.wav"}};
  const std::vector<Case> cases = {
      {"baseline", "nothing loaded: the runtime's own memory", "wait 2\n", {}},
      {"pictures",
       "five 8000 x 8000 PSDs (deflated channels): three layers, the window frame, then a new "
       "background over them",
       "bg3 big1 big2 big3\nwindow 0 20 440 760 150 30 20 30 4 big4 0 0\nbg1 big5\nwait 2\n", psds},
      {"frames",
       "a PSD of 100 layers: 100 frames of 800 x 800",
       "sp 0 frames FADE_NONE\nwait 2\n",
       {{"cg/frames.psd", "frames.psd"}}},
      {"effect", "3 h of silent Vorbis played once as an effect", "se2 silence\nwait 50\n",
       silence},
      {"voice", "the same as a voice", "vo silence\nwait 50\n", silence},
      {"music", "the same as music, played once", "bgm2 silence\nwait 50\n", silence},
      {"music-loop", "the same as looping music", "bgm1 silence\nwait 50\n", silence},
      {"effect-loop", "the same as a looping effect", "se1 silence\nwait 50\n", silence},
      {"script", "a 63 MB script (the largest taken)", "", {{"scr/open.scr", "huge.scr"}}},
      {"script-200", "a 200 MB script", "", {{"scr/open.scr", "huger.scr"}}},
      {"archive",
       "a sound archive whose index fills 1 GB (sparse)",
       "wait 2\n",
       {{"arc.wav", "index.wav"}}},
      {"pcm",
       "a 400 MB plain PCM WAVE (sparse) as looping music, a looping effect and a voice at once",
       "bgm1 pcm\nse1 pcm\nvo pcm\nwait 20\n",
       {{"wav/pcm.wav", "pcm.wav"}}},
      {"pcm-archive",
       "the same 400 MB PCM WAVE as an entry of the sound archive, on the three channels",
       "bgm1 pcm\nse1 pcm\nvo pcm\nwait 20\n",
       {{"arc.wav", "pcm-arc.wav"}}},
      {"all",
       "the 63 MB script that first shows three 5500 x 5500 PSDs (363 MB of pixels) and plays "
       "the silence as looping music, looping effect and voice",
       "",
       {{"scr/open.scr", "all.scr"},
        {"cg/mid1.psd", "mid.psd"},
        {"cg/mid2.psd", "mid.psd"},
        {"cg/mid3.psd", "mid.psd"},
        {"wav/silence.wav", "silence.wav"}}},
  };
  for (const Case& c : cases) {
    if (!writeGame(out / c.name, c, pool)) {
      std::cerr << "kobre_hostile_game: could not write " << (out / c.name) << "\n";
      return 1;
    }
    std::cout << c.name << "\t" << c.what << "\n";
  }
  return 0;
}
