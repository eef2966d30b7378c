/*
 * Tests the text command layer of the media service by sending command strings through
 * `mci->sendString`, which returns 0 on success or an `mci` error code and fills a reply string
 * when one is given. The media fixture and its header supply the shared pieces: a temporary folder
 * `dir` for the files, a headless host whose virtual clock only moves through `pass`, a recorded
 * audio stream, the `notifications` count and `musicVolume`. Each test writes its media first,
 * opens it by file name, then drives playback by advancing the clock. Commands later in a test
 * depend on the devices that earlier commands opened.
 */
#include "media/MciStrings.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

#include "media/MciErrors.h"
#include "tests/media/MediaFixture.h"

namespace kobre::testing {
namespace {

// Decodes CP932 bytes into UTF-8 with iconv so the service's two forms of a text can be compared.
// Any conversion failure returns a marker string, so the comparison fails instead of the test
// stopping.
std::string cp932ToUtf8(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string in = bytes;
  // A one- or two-byte CP932 character becomes at most three UTF-8 bytes, so three times the input
  // plus some slack is always enough room.
  std::string out(bytes.size() * 3 + 16, '\0');
  // iconv takes non-const pointers, so it works on a copy of the input.
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  // iconv moves `src` and `dst` forward and lowers both counts as it goes. It returns (size_t)-1
  // on an invalid or cut-off sequence.
  const size_t rc = iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "<not CP932>";
  // Keeps only the bytes written: the buffer size minus the room iconv left unused.
  out.resize(out.size() - outLeft);
  return out;
}

class MciStringsTest : public MediaFixture {};

// Each malformed or misplaced command must give its own particular code. The two opens below are
// the state the table relies on: the repeated open of movie.mpg is refused because it is already
// open, and the window and put cases address open devices.
TEST_F(MciStringsTest, CommandsAndTheirErrors) {
  dir.write("movie.mpg", makeMovie(4, 25));
  dir.write("song.mid", makeMidi());
  dir.write("notes.txt", std::vector<uint8_t>{'x'});
  dir.write("broken.mpg", std::vector<uint8_t>(2000, 0x47));
  dir.write("broken.mid", std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0});
  // These two opens must succeed, because the later cases rely on both devices being open.
  ASSERT_EQ(mci->sendString("open movie.mpg type MPEGVideo", nullptr, false), 0u);
  ASSERT_EQ(mci->sendString("open song.mid", nullptr, false), 0u);
  // The table of commands with the code each must return; a code of 0 means success.
  struct Case {
    const char* command;
    uint32_t code;
  } cases[] = {
      {"", mci::kErrMissingCommandString},
      {"jump movie.mpg", mci::kErrUnrecognizedCommand},
      {"play nothing.mpg", mci::kErrInvalidDeviceName},
      {"play", mci::kErrMissingParameter},
      {"open missing.mpg type MPEGVideo", mci::kErrFileNotFound},
      {"open notes.txt", mci::kErrExtensionNotFound},
      {"open \"movie.mpg type MPEGVideo", mci::kErrNoClosingQuote},
      {"open movie.mpg type laserdisc", mci::kErrInvalidDeviceName},
      {"open movie.mpg type MPEGVideo", mci::kErrDeviceOpen},
      {"open broken.mpg type MPEGVideo", mci::kErrInvalidFile},
      {"open broken.mid", mci::kErrInvalidFile},
      {"window movie.mpg handle", mci::kErrMissingParameter},
      {"window movie.mpg handle x1", mci::kErrBadInteger},
      {"window movie.mpg size 3", mci::kErrUnrecognizedKeyword},
      {"put movie.mpg destination at 0 0 -5 10", mci::kErrOutOfRange},
      {"put movie.mpg destination at 0 0 800", mci::kErrMissingParameter},
      {"put song.mid destination at 0 0 800 600", mci::kErrUnsupportedFunction},
      {"play movie.mpg backwards", mci::kErrUnrecognizedKeyword},
      {"window MOVIE.MPG handle 7", 0},  // names match without case
      {"put movie.mpg destination at 0 0 800 600", 0},
  };
  // Each case is sent on its own, and a failing expectation prints its command.
  for (const Case& c : cases)
    EXPECT_EQ(mci->sendString(c.command, nullptr, false), c.code) << c.command;
  // None of the refused opens left a device behind: only the two opened above remain.
  EXPECT_EQ(mci->openDevices(), 2u);
  EXPECT_EQ(mci->sendString("close all", nullptr, false), 0u);
  EXPECT_EQ(mci->openDevices(), 0u);
  // Every code has its own text; an unknown one a generic text.
  EXPECT_NE(mci->errorText(mci::kErrInvalidFile), mci->errorText(mci::kErrFileNotFound));
  // For code 1, which has no text of its own, the service object and the free function give the
  // same text.
  EXPECT_EQ(mci->errorText(1), mci::errorText(1));
  EXPECT_EQ(mci::errorTextUtf8(1), "不明な MCI エラーです。");
}

// Device ids are counted from 1 in the order of opening and come back as the open command's reply.
// Commands other than open reply with an empty string.
TEST_F(MciStringsTest, OpenRepliesWithTheDeviceId) {
  dir.write("a.mpg", makeMovie(2, 25));
  dir.write("b.mid", makeMidi());
  std::string reply;
  ASSERT_EQ(mci->sendString("open a.mpg type MPEGVideo", &reply, false), 0u);
  EXPECT_EQ(reply, "1");
  ASSERT_EQ(mci->sendString("open b.mid", &reply, false), 0u);
  EXPECT_EQ(reply, "2");
  ASSERT_EQ(mci->sendString("play b.mid", &reply, false), 0u);
  // The reply is overwritten with an empty string; it does not keep the previous "2".
  EXPECT_EQ(reply, "");
}

TEST_F(MciStringsTest, MovieFramesFollowTheClockAndTheEndNotifies) {
  // Eight frames at 25 a second: 320 ms.
  dir.write("m.mpg", makeMovie(8, 25));
  // Each entry records the virtual time of a present and the colour index of the frame's centre
  // pixel.
  std::vector<std::pair<uint64_t, int>> shown;  // (virtual ms, colour)
  headless.host.onPresent([&](const uint32_t* px, uint64_t) {
    // Pixel (400, 300) of the 800-wide surface sits at 300 * 800 + 400 = 240400, the centre of the
    // destination set below.
    shown.push_back({headless.clock.now(), movieColourIndex(px[300 * 800 + 400])});
  });
  ASSERT_EQ(mci->sendString("open m.mpg type MPEGVideo", nullptr, false), 0u);
  ASSERT_EQ(mci->sendString("play m.mpg notify", nullptr, true), 0u);
  // The destination is set after play starts and still governs every frame shown.
  ASSERT_EQ(mci->sendString("put m.mpg destination at 0 0 800 600", nullptr, false), 0u);
  const uint64_t start = headless.clock.now();
  while (notifications == 0 && headless.clock.now() - start < 5000) pass(16);
  EXPECT_EQ(notifications, 1);
  const uint64_t took = headless.clock.now() - start;
  EXPECT_GE(took, 320u);
  // The movie lasts 320 ms; the 30 ms of slack allows for the 16 ms steps the clock moves in.
  EXPECT_LT(took, 350u);
  // Each frame shown once, in order, at its time.
  ASSERT_EQ(shown.size(), 8u);
  for (size_t k = 0; k < shown.size(); ++k) {
    // The colours repeat in cycles, so frame k shows colour k mod kMovieColours.size().
    EXPECT_EQ(shown[k].second, static_cast<int>(k % kMovieColours.size())) << k;
    // At 25 frames a second, frame k is due at k * 40 ms. Frame 3, for example, must appear
    // between 120 and 139 ms, a window wider than one step.
    EXPECT_GE(shown[k].first - start, k * 40) << k;
    EXPECT_LT(shown[k].first - start, k * 40 + 20) << k;
  }
  // A play without notify ends quietly; the movie starts again from its start.
  shown.clear();
  ASSERT_EQ(mci->sendString("play m.mpg", nullptr, true), 0u);
  // 1000 ms is far past the 320 ms movie, so a notification would have arrived by now.
  pass(1000);
  EXPECT_EQ(notifications, 1);
  ASSERT_FALSE(shown.empty());
  // The first frame of the second play shows colour 0, so playback started over at frame 0.
  EXPECT_EQ(shown.front().second, 0);
  EXPECT_EQ(mci->sendString("close m.mpg", nullptr, false), 0u);
}

TEST_F(MciStringsTest, DestinationPlacesTheFrameOverBlack) {
  dir.write("m.mpg", makeMovie(2, 25));
  ASSERT_EQ(mci->sendString("open m.mpg type MPEGVideo", nullptr, false), 0u);
  // The last two numbers are width and height: the frame covers x 100 to 299 and y 50 to 149, as
  // the probes below confirm.
  ASSERT_EQ(mci->sendString("put m.mpg destination at 100 50 200 100", nullptr, false), 0u);
  ASSERT_EQ(mci->sendString("play m.mpg", nullptr, false), 0u);
  pass(16);
  const auto& frame = headless.host.lastFrame();
  // The host frame is always the full 800 by 600 surface, not the movie's size.
  ASSERT_EQ(frame.size(), 800u * 600u);
  auto at = [&](int x, int y) { return movieColourIndex(frame[static_cast<size_t>(y * 800 + x)]); };
  // Probes one pixel inside each corner of the destination. The index -1 means a pixel that is no
  // movie colour, which is the black around the frame.
  EXPECT_EQ(at(101, 51), 0);
  EXPECT_EQ(at(298, 148), 0);
  // (99, 51) is just left of the rectangle, and (200, 151) is just below its bottom edge at y 149.
  EXPECT_EQ(at(99, 51), -1);
  EXPECT_EQ(at(200, 151), -1);
  EXPECT_EQ(at(700, 500), -1);
}

TEST_F(MciStringsTest, MovieSoundPlaysAtTheMusicVolume) {
  const auto tone = writers::makeSineWave(44100, 44100, 2, 440.0);
  dir.write("m.mpg", makeMovie(25, 25, tone));
  double level[2] = {};
  for (int i = 0; i < 2; ++i) {
    // A volume of 60 should scale the amplitude by 10^(-10/20) = 10^-0.5, which is about 0.316.
    musicVolume = i == 0 ? 100 : 60;  // 60: ten decibels down
    // The current recording length, halved to the unit the rms offsets use, marks where this round
    // starts.
    const size_t from = headless.audio.recorded().size() / 2;
    ASSERT_EQ(mci->sendString("open m.mpg type MPEGVideo", nullptr, false), 0u);
    ASSERT_EQ(mci->sendString("play m.mpg notify", nullptr, true), 0u);
    // The movie has 25 frames at 25 a second, so 1200 ms covers its one second and the end
    // notification.
    pass(1200);
    EXPECT_EQ(notifications, i + 1);
    EXPECT_EQ(mci->sendString("close m.mpg", nullptr, false), 0u);
    // Measures from 4410 to 26460 into the round, that is 0.1 s to 0.6 s at 44100 Hz, which skips
    // the start.
    level[i] = rms(headless.audio.recorded(), from + 4410, 22050);
  }
  // The louder round must be clearly audible, or the ratio below would mean nothing.
  EXPECT_GT(level[0], 1000.0);
  EXPECT_NEAR(level[1] / level[0], std::pow(10.0, -0.5), 0.05);
}

TEST_F(MciStringsTest, ErrorTextsAreJapanese) {
  // Every code the service gives has a text of its own, written in Japanese like the interface,
  // in CP932 for the engine's boxes; its UTF-8 reading is what iconv makes of the bytes.
  const uint32_t codes[] = {
      mci::kErrInvalidDeviceId,   mci::kErrUnrecognizedKeyword, mci::kErrUnrecognizedCommand,
      mci::kErrHardware,          mci::kErrInvalidDeviceName,   mci::kErrOutOfMemory,
      mci::kErrDeviceOpen,        mci::kErrCannotLoadDriver,    mci::kErrMissingCommandString,
      mci::kErrBadInteger,        mci::kErrMissingParameter,    mci::kErrUnsupportedFunction,
      mci::kErrFileNotFound,      mci::kErrDeviceNotReady,      mci::kErrInternal,
      mci::kErrExtensionNotFound, mci::kErrOutOfRange,          mci::kErrDeviceTypeRequired,
      mci::kErrNoClosingQuote,    mci::kErrInvalidFile,         mci::kErrNoWindow,
      mci::kErrFileRead,          mci::kErrSeqNoMidiPresent,    1};
  // Holds each CP932 text already seen. `insert(...).second` is false for a repeat, which flags
  // two codes that share a text.
  std::set<std::string> seen;
  for (uint32_t code : codes) {
    const std::string text = mci->errorText(code);
    const std::string utf8(mci::errorTextUtf8(code));
    EXPECT_TRUE(seen.insert(text).second) << code;
    // The CP932 bytes, read through iconv, must equal the UTF-8 form exactly.
    EXPECT_EQ(cp932ToUtf8(text), utf8) << code;
    // Kana in UTF-8 (U+3040..U+30FF) start with E3 81..E3 83.
    EXPECT_NE(utf8.find("\xE3\x81"), std::string::npos) << code << " " << utf8;
    // Rejects texts that begin an English sentence.
    EXPECT_EQ(utf8.find("The "), std::string::npos) << code << " " << utf8;
  }
}

// Files in the forms other tools write: a RIFF "RMID" file (".rmi") and running status that goes
// on after meta and system exclusive events. Both play, and at their tempo: two half-second
// notes at 120 beats a minute would be over after one second, at 60 after two.
TEST_F(MciStringsTest, RmidAndRunningStatusFilesPlayAtTheirTempo) {
  const std::vector<writers::MidiNote> notes = {{0, 480, 60, 110, 0}, {480, 480, 64, 110, 0}};
  writers::MidiStyle running;
  running.runningStatus = true;
  running.eventsBetween = true;
  // The arguments are notes, tempo, program and format. The RMID file wraps a format 1 file, and
  // the running-status file is format 0. At 60 beats a minute the song lasts two seconds.
  dir.write("song.rmi", writers::wrapRmid(writers::writeMidiFile(notes, 60, 0, 1)));
  dir.write("running.mid", writers::writeMidiFile(notes, 60, 0, 0, running));
  for (const char* name : {"song.rmi", "running.mid"}) {
    SCOPED_TRACE(name);
    const std::string file = name;
    const size_t from = headless.audio.recorded().size() / 2;
    ASSERT_EQ(mci->sendString("open " + file, nullptr, false), 0u);
    ASSERT_EQ(mci->sendString("play " + file, nullptr, false), 0u);
    std::string mode;
    // At 1.5 s the song must still be playing; at 120 beats a minute it would have ended at 1 s.
    pass(1500);
    ASSERT_EQ(mci->sendString("status " + file + " mode", &mode, false), 0u);
    EXPECT_EQ(mode, "playing");
    // The second note sounds in the second second.
    EXPECT_GT(rms(headless.audio.recorded(), from + 44100 + 4410, 22050), 200.0);
    // 2.5 s in total is past the two-second end.
    pass(1000);
    ASSERT_EQ(mci->sendString("status " + file + " mode", &mode, false), 0u);
    EXPECT_EQ(mode, "stopped");
  }
}

// Plays one file twice. The second open of the same name succeeds without adding a device, unlike
// the repeated movie open, which is refused.
TEST_F(MciStringsTest, MidiRendersIntoTheMixerAndMayBeOpenedAgain) {
  dir.write("song.mid", makeMidi(1.0));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t from = headless.audio.recorded().size() / 2;
    ASSERT_EQ(mci->sendString("open song.mid", nullptr, false), 0u);
    ASSERT_EQ(mci->sendString("play song.mid", nullptr, false), 0u);
    std::string mode;
    ASSERT_EQ(mci->sendString("status song.mid mode", &mode, false), 0u);
    EXPECT_EQ(mode, "playing");
    pass(500);
    // Within the first half second, the synthesized sound is already in the mixed recording.
    EXPECT_GT(rms(headless.audio.recorded(), from, 22050), 200.0);
    pass(1000);
    ASSERT_EQ(mci->sendString("status song.mid mode", &mode, false), 0u);
    EXPECT_EQ(mode, "stopped");
  }
  // Two opens of song.mid with no close leave exactly one device.
  EXPECT_EQ(mci->openDevices(), 1u);
}

}  // namespace
}  // namespace kobre::testing
