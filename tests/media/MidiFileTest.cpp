#include "media/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/storage/TempFolder.h"
#include "tools/writers/MidiWriter.h"

namespace kobre {
namespace {

std::vector<uint8_t> header(uint16_t format, uint16_t tracks, uint16_t division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          static_cast<uint8_t>(format >> 8),
          static_cast<uint8_t>(format),
          static_cast<uint8_t>(tracks >> 8),
          static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

std::vector<uint8_t> withTrack(std::vector<uint8_t> file, const std::vector<uint8_t>& body,
                               uint32_t declared = UINT32_MAX) {
  const uint32_t n = declared == UINT32_MAX ? static_cast<uint32_t>(body.size()) : declared;
  file.insert(file.end(),
              {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST(MidiFile, NotesOfBothFormatsAtTheirTempo) {
  // Two quarter notes at 60 beats a minute: one second each.
  const std::vector<writers::MidiNote> notes = {{0, 480, 60, 100, 0}, {480, 480, 64, 90, 1}};
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    MidiSong song;
    ASSERT_TRUE(readMidiFile(writers::writeMidiFile(notes, 60, 5, format), song));
    // Two program changes, two note-ons, two note-offs.
    ASSERT_EQ(song.events.size(), 6u);
    EXPECT_EQ(song.events[0].status, 0xC0);
    EXPECT_EQ(song.events[0].data1, 5);
    EXPECT_EQ(song.events[2].status, 0x90);
    EXPECT_EQ(song.events[2].data1, 60);
    EXPECT_EQ(song.events[2].timeUs, 0u);
    const MidiEvent& second = song.events[4];  // the first note ends as the second starts
    EXPECT_EQ(second.status, 0x91);
    EXPECT_EQ(second.timeUs, 1000000u);
    EXPECT_EQ(song.events[5].status, 0x81);
    EXPECT_EQ(song.events[5].timeUs, 2000000u);
    EXPECT_EQ(song.lengthUs, 2000000u);
  }
}

TEST(MidiFile, RunningStatusAndTempoChangesMidway) {
  // 96 ticks a quarter: a note-on, another one 96 ticks later with running
  // status, then the tempo drops to one quarter a second (a meta event ends
  // running status, so the note-off names its own).
  std::vector<uint8_t> body = {0x00, 0x90, 60,   100,                     //
                               0x60, 62,   100,                           //
                               0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  //
                               0x60, 0x80, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
  MidiSong song;
  ASSERT_TRUE(readMidiFile(withTrack(header(0, 1, 96), body), song));
  ASSERT_EQ(song.events.size(), 3u);
  EXPECT_EQ(song.events[1].data1, 62);
  EXPECT_EQ(song.events[1].timeUs, 500000u);
  EXPECT_EQ(song.events[2].timeUs, 1500000u);
}

// Two quarter notes at 60 beats a minute in the styles of files from other tools: running status
// that goes on across meta and system exclusive events, and the file inside a RIFF "RMID" file.
TEST(MidiFile, RunningStatusAcrossMetaEventsAndRmidFilesKeepTheirTempo) {
  const std::vector<writers::MidiNote> notes = {{0, 480, 60, 100, 0}, {480, 480, 64, 90, 0}};
  writers::MidiStyle running;
  running.runningStatus = true;
  running.eventsBetween = true;
  const std::vector<uint8_t> runningFile = writers::writeMidiFile(notes, 60, 5, 0, running);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"running status after meta and SysEx", runningFile},
      {"RMID", writers::wrapRmid(writers::writeMidiFile(notes, 60, 5, 1))},
      {"RMID with running status", writers::wrapRmid(runningFile)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiSong song;
    ASSERT_TRUE(readMidiFile(c.bytes, song));
    ASSERT_EQ(song.events.size(), 5u);
    const uint64_t times[] = {0, 0, 1000000, 1000000, 2000000};
    const uint8_t keys[] = {5, 60, 60, 64, 64};
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(song.events[i].timeUs, times[i]) << i;
      EXPECT_EQ(song.events[i].data1, keys[i]) << i;
    }
    EXPECT_EQ(song.lengthUs, 2000000u);
  }
  // The writer really leaves the status bytes out after the meta events.
  const uint8_t afterMarker[] = {0xFF, 0x06, 0x04, 'n', 'o', 't', 'e', 0x00, 64};
  EXPECT_NE(std::search(runningFile.begin(), runningFile.end(), std::begin(afterMarker),
                        std::end(afterMarker)),
            runningFile.end());
}

// A file written by another program: abc2midi (package abcmidi, installed by scripts/setup
// --test) from a tune of four quarter notes at 60 beats a minute.
TEST(MidiFile, AFileFromAbc2midiKeepsItsTempo) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/abc2midi")) << "run scripts/setup --test";
  testing::TempFolder dir;
  dir.write("tune.abc", std::string_view("X:1\nT:scale\nM:4/4\nL:1/4\nQ:1/4=60\nK:C\nC E G c|\n"));
  const std::string command =
      "cd '" + dir.str() + "' && /usr/bin/abc2midi tune.abc -o tune.mid" + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir.path("tune.mid"), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  MidiSong song;
  ASSERT_TRUE(readMidiFile(bytes, song));
  std::vector<uint64_t> onsets;
  for (const MidiEvent& e : song.events)
    if ((e.status & 0xF0) == 0x90 && e.data2 != 0) onsets.push_back(e.timeUs);
  ASSERT_EQ(onsets.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(onsets[i]), 1e6 * double(i), 10000.0) << i;
  // The last note ends after four seconds (the file's end of track follows a little later).
  EXPECT_NEAR(double(song.events.back().timeUs), 4e6, 10000.0);
  EXPECT_EQ(song.events.back().data2, 0);
}

TEST(MidiFile, RefusesDamagedFiles) {
  const std::vector<uint8_t> good = {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
      {"header only", header(0, 1, 96)},
      {"format 2", withTrack(header(2, 1, 96), good)},
      {"zero division", withTrack(header(0, 1, 0), good)},
      {"track longer than the file", withTrack(header(0, 1, 96), good, 400)},
      {"cut inside an event", withTrack(header(0, 1, 96), {0x00, 0x90, 60})},
      {"data byte with no status", withTrack(header(0, 1, 96), {0x00, 60, 100})},
      {"length past the track", withTrack(header(0, 1, 96), {0x00, 0xFF, 0x01, 0x7F, 'a'})},
      {"over-long delta", withTrack(header(0, 1, 96), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"fewer tracks than the header says", withTrack(header(1, 2, 96), good)},
      {"RMID without a data chunk",
       {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 0, 0, 0, 0}},
      {"RMID whose data chunk runs past the file",
       {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 99, 0, 0, 0, 'M'}},
      {"RIFF of another kind", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
  };
  for (const Case& c : cases) {
    MidiSong song;
    EXPECT_FALSE(readMidiFile(c.bytes, song)) << c.name;
  }
  MidiSong song;
  EXPECT_TRUE(readMidiFile(withTrack(header(0, 1, 96), good), song));
}

}  // namespace
}  // namespace kobre
