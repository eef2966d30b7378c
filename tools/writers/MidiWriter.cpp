/*
 * Builds Standard MIDI file bytes from a list of notes, and can wrap a finished file in a RIFF
 * container. writeMidiFile turns every note into a note-end and a note-on event, adds one program
 * change per channel used, and sorts them by tick with a tie-break order. It then writes them with
 * delta times into the notes track, using running status and in-between events if the style asks.
 * The tempo meta event goes at the head of that track for format 0, or into a tempo track of its
 * own for any other format. chunk frames the header and each track, and wrapRmid nests the result
 * in little-endian RIFF chunks.
 */
#include "tools/writers/MidiWriter.h"

#include <algorithm>

namespace kobre::writers {

namespace {

// Ticks per quarter note, written as the header's division field.
constexpr uint16_t kTicks = 480;

// A MIDI variable-length quantity: 7 bits per byte, most significant group first, with the high
// bit set on all but the last byte. For example, 200 (0xC8) gives buf 0x48 then 0x81 and is
// emitted as 0x81 0x48. A 32-bit value needs at most five groups, which is why buf has five bytes.
void varLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while ((v >>= 7) != 0) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(buf[--n]);
}

// Four-character id, then the body length as 32-bit big-endian, then the body with no padding.
void chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body) {
  out.insert(out.end(), id, id + 4);
  const auto n = static_cast<uint32_t>(body.size());
  out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> writeMidiFile(const std::vector<MidiNote>& notes, double bpm, uint8_t program,
                                   int format) {
  return writeMidiFile(notes, bpm, program, format, MidiStyle{});
}

std::vector<uint8_t> writeMidiFile(const std::vector<MidiNote>& notes, double bpm, uint8_t program,
                                   int format, const MidiStyle& style) {
  // order breaks ties at equal ticks. Program changes take the first numbers, and note-ons are
  // pushed past 1000000. So at any tick, program changes come first, then every note end, then the
  // note-ons, and a note ending where the next one on its key starts is closed before it reopens.
  struct Event {
    uint32_t tick;
    int order;
    std::vector<uint8_t> bytes;
  };
  std::vector<Event> events;
  int order = 0;
  std::vector<bool> used(16, false);
  // Only the low 4 bits of a channel are used, so channel 17 lands on channel 1.
  for (const MidiNote& n : notes) used[n.channel & 15] = true;
  for (int c = 0; c < 16; ++c)
    if (used[static_cast<size_t>(c)])
      events.push_back({0, order++, {static_cast<uint8_t>(0xC0 | c), program}});
  for (const MidiNote& n : notes) {
    const auto ch = static_cast<uint8_t>(n.channel & 15);
    // With running status a note ends as a note-on of velocity 0, so consecutive note events on
    // one channel share a status byte.
    const uint8_t noteEnd = style.runningStatus ? 0x90 : 0x80;
    events.push_back(
        {n.startTick + n.lengthTicks, order++, {static_cast<uint8_t>(noteEnd | ch), n.key, 0}});
    events.push_back(
        {n.startTick, 1000000 + order++, {static_cast<uint8_t>(0x90 | ch), n.key, n.velocity}});
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  // Microseconds per quarter note, stored in three bytes. For example, 120 bpm gives 500000
  // (0x07A120).
  const auto tempo = static_cast<uint32_t>(60000000.0 / bpm);
  const std::vector<uint8_t> tempoEvent = {0x00,
                                           0xFF,
                                           0x51,
                                           0x03,
                                           static_cast<uint8_t>(tempo >> 16),
                                           static_cast<uint8_t>(tempo >> 8),
                                           static_cast<uint8_t>(tempo)};
  const std::vector<uint8_t> endOfTrack = {0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> notesTrack;
  if (format == 0) notesTrack = tempoEvent;
  // The sort guarantees each e.tick is at least last, so the delta never goes negative.
  uint32_t last = 0;
  uint8_t running = 0;
  for (const Event& e : events) {
    varLen(notesTrack, e.tick - last);
    last = e.tick;
    const uint8_t status = e.bytes[0];
    // A 0x9n event with velocity 0 is a note end, not a note-on.
    const bool noteOn = (status & 0xF0) == 0x90 && e.bytes[2] != 0;
    if (style.eventsBetween && (status & 0xF0) == 0x90) {
      // Between events at the same time: the channel event follows at delta 0.
      if (noteOn)
        notesTrack.insert(notesTrack.end(), {0xFF, 0x06, 0x04, 'n', 'o', 't', 'e', 0x00});
      else
        notesTrack.insert(notesTrack.end(), {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00});
    }
    // running is updated after every channel event, whether or not its status byte was written.
    // The inserted meta or system exclusive bytes never touch it.
    const bool omit = style.runningStatus && status == running;
    notesTrack.insert(notesTrack.end(), e.bytes.begin() + (omit ? 1 : 0), e.bytes.end());
    running = status;
  }
  notesTrack.insert(notesTrack.end(), endOfTrack.begin(), endOfTrack.end());

  std::vector<uint8_t> out;
  // Any format other than 0 is written as format 1 with two tracks.
  const uint8_t tracks = format == 0 ? 1 : 2;
  chunk(out, "MThd",
        {0, static_cast<uint8_t>(format == 0 ? 0 : 1), 0, tracks, kTicks >> 8, kTicks & 0xFF});
  if (format != 0) {
    std::vector<uint8_t> tempoTrack = tempoEvent;
    tempoTrack.insert(tempoTrack.end(), endOfTrack.begin(), endOfTrack.end());
    chunk(out, "MTrk", tempoTrack);
  }
  chunk(out, "MTrk", notesTrack);
  return out;
}

// RIFF chunks carry little-endian sizes, and an odd body gets one pad byte that the size does not
// count. The 5-byte INAM body "test\0" is padded to 6, so the LIST chunk's size is 4 + 8 + 5 + 1 =
// 18.
std::vector<uint8_t> wrapRmid(const std::vector<uint8_t>& midiFile) {
  auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto riffChunk = [&](std::vector<uint8_t>& out, const char* id,
                       const std::vector<uint8_t>& body) {
    out.insert(out.end(), id, id + 4);
    le32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 == 1) out.push_back(0);
  };
  std::vector<uint8_t> info = {'I', 'N', 'F', 'O'};
  riffChunk(info, "INAM", {'t', 'e', 's', 't', 0});
  std::vector<uint8_t> form = {'R', 'M', 'I', 'D'};
  riffChunk(form, "LIST", info);
  riffChunk(form, "data", midiFile);
  std::vector<uint8_t> out;
  riffChunk(out, "RIFF", form);
  return out;
}

}  // namespace kobre::writers
