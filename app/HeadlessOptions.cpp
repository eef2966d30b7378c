/*
 * Parses the headless runner's command line and input file, and builds the help texts from the
 * same tables. kOptions rows drive parsing, the terminal usage and the README markdown alike, so
 * one new row is both accepted and documented. kInputLines only feeds the texts; parseInputScript
 * reads the input file line by line into button and key, pad, menu and dialog steps. The shorter
 * parseInputScript overloads throw away the step kinds their callers do not take. boxLine formats
 * one message box as one stdout line.
 */
#include "app/HeadlessOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/frame/MenuCommands.h"
#include "common/Buttons.h"

namespace kobre::app {

namespace {

using platform::headless::InputStep;

// The whole text must be consumed: "0012" gives 12, but "12x", "", "+5" and a number too big for T
// fail, and so does "-3" for an unsigned T.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// One option of the command line. An option with a value names it in
// `value` (shown in the usage line) and reads it in `apply`; a flag has an
// empty `value` and gets an empty string. `apply` returns false with the
// message for a value it does not take. `help` is what `kobre --help` and the
// README say of it (one sentence or two, no line breaks). New options are
// one row here; the README's list is remade from these rows (see
// headlessOptionsMarkdown).
struct OptionSpec {
  std::string_view name;
  std::string_view value;
  bool repeats;  // may be given more than once (shown with "..." in the usage)
  std::string_view help;
  bool (*apply)(HeadlessOptions& out, const std::string& value, std::string& error);
};

// How long a poll is, and what Ok does to a message.
constexpr std::string_view kPollLength =
    "An input poll is one pass of a wait: each presents a frame and advances the virtual clock "
    "by 8 ms, so 125 polls are one second (`wait 2` lasts 250 polls). A message takes two Ok "
    "presses: the first finishes its typing, the second goes on (with Ok held on every second "
    "poll, as `--auto-ok` does, a message lasts about four polls).";

// How a run ends.
constexpr std::string_view kHeadlessEnd =
    "Every message box is printed on stdout as one line, `BOX<TAB>caption<TAB>text`. A game "
    "ends cleanly when its script runs past its last line: the box `最後まで実行しました` "
    "(caption `スクリプトエラー`) is printed and the exit code is 0. Exit codes: 0 the script "
    "ended, 1 start-up failed or another run uses the folder, 2 usage error, 3 `--max-polls` "
    "ran out.";

// Row order is the order of the usage line, the help and the README list; names are matched
// exactly by parseHeadlessArguments.
constexpr OptionSpec kOptions[] = {
    {"--input", "FILE", false,
     "replays the input file's lines at their input polls (the lines are listed below)",
     [](HeadlessOptions& o, const std::string& v, std::string&) {
       o.inputFile = v;
       return true;
     }},
    {"--auto-ok", "", false,
     "while the input file holds nothing (before its first line, and after a line `-`), holds Ok "
     "on every second poll, so messages and waits that take Ok go on by themselves; it picks no "
     "choice and no game on the game select",
     [](HeadlessOptions& o, const std::string&, std::string&) {
       o.autoOk = true;
       return true;
     }},
    {"--auto-choose", "first|last|random[:SEED]", false,
     "whenever choice boxes are shown, points at the first, the last or a random one and clicks "
     "Ok, as a player would (overriding the input file while the choice is up); on the title "
     "menu's game select it picks the first or last game; `random` without a seed draws one and "
     "prints `kobre: --auto-choose random:SEED` on stderr, so the run can be repeated",
     [](HeadlessOptions& o, const std::string& v, std::string& error) {
       const std::string_view text(v);
       if (text == "first") {
         o.autoChoose = AutoChoose::First;
       } else if (text == "last") {
         o.autoChoose = AutoChoose::Last;
       } else if (text == "random") {
         o.autoChoose = AutoChoose::Random;
       } else if (text.substr(0, 7) == "random:" && parseNumber(text.substr(7), o.autoChooseSeed)) {
         o.autoChoose = AutoChoose::Random;
         o.autoChooseSeeded = true;
       } else {
         error = "--auto-choose takes first, last, random or random:SEED";
         return false;
       }
       return true;
     }},
    {"--answer", "yes|no", false,
     "the answer to Yes/No questions (default: each box's default button)",
     [](HeadlessOptions& o, const std::string& v, std::string& error) {
       if (v != "yes" && v != "no") {
         error = "--answer takes yes or no";
         return false;
       }
       o.answerYes = v == "yes";
       return true;
     }},
    {"--max-polls", "N", false, "ends the run after N input polls (exit code 3)",
     [](HeadlessOptions& o, const std::string& v, std::string& error) {
       // Zero is rejected like a non-number, so a given limit is at least one poll.
       if (!parseNumber(std::string_view(v), o.maxPolls) || o.maxPolls == 0) {
         error = "--max-polls takes a positive number";
         return false;
       }
       return true;
     }},
    {"--dump-state", "FILE", false,
     "writes the final game record (the 150,560-byte save format) to FILE",
     [](HeadlessOptions& o, const std::string& v, std::string&) {
       o.dumpState = v;
       return true;
     }},
    {"--screenshot", "FILE@POLL", true,
     "writes the first picture presented after input poll POLL as a PNG",
     [](HeadlessOptions& o, const std::string& v, std::string& error) {
       const size_t at = v.rfind('@');
       Screenshot shot;
       if (at == std::string::npos || at == 0 ||
           !parseNumber(std::string_view(v).substr(at + 1), shot.poll)) {
         error = "--screenshot takes FILE@POLL";
         return false;
       }
       shot.path = v.substr(0, at);
       o.screenshots.push_back(shot);
       return true;
     }},
    {"--dump-sprites", "FILE@POLL", true,
     "writes what the 130 sprite slots hold after the first present at or after POLL, one line per "
     "occupied slot (format below)",
     [](HeadlessOptions& o, const std::string& v, std::string& error) {
       // Same FILE@POLL form as --screenshot, stored in spriteDumps with the same record type.
       const size_t at = v.rfind('@');
       Screenshot dump;
       if (at == std::string::npos || at == 0 ||
           !parseNumber(std::string_view(v).substr(at + 1), dump.poll)) {
         error = "--dump-sprites takes FILE@POLL";
         return false;
       }
       dump.path = v.substr(0, at);
       o.spriteDumps.push_back(dump);
       return true;
     }},
    {"--audio-out", "FILE.wav", false, "writes everything the mixer played as a WAV file",
     [](HeadlessOptions& o, const std::string& v, std::string&) {
       o.audioOut = v;
       return true;
     }},
    {"--debug-menu", "", false,
     "shows the debugging menu, so its items (`MnNowLine`, `MnFlag`) can be clicked by menu lines",
     [](HeadlessOptions& o, const std::string&, std::string&) {
       o.debugMenu = true;
       return true;
     }},
    {"--square-glyphs", "", false,
     "draws each character of a message as a filled square in its cell instead of its glyph, so "
     "pictures compared pixel for pixel do not depend on the fonts installed (without it the "
     "text is drawn as on the desktop: the same rasteriser and font, IPAGothic for "
     "\"ＭＳ ゴシック\", on Qt's offscreen platform, which needs no display)",
     [](HeadlessOptions& o, const std::string&, std::string&) {
       o.squareGlyphs = true;
       return true;
     }},
    {"--text-out", "FILE", false,
     "writes the text a reader would get (every message as shown, hero name substituted, and a "
     "choice's labels one per line; each followed by a line holding a form feed) to FILE, "
     "whatever the [Extra] settings say",
     [](HeadlessOptions& o, const std::string& v, std::string&) {
       o.textOut = v;
       return true;
     }},
};

// The lines of the input file, for the usage text and the README.
struct InputLineSpec {
  std::string_view form;
  std::string_view help;
};

// These rows only describe; the forms parseInputScript accepts must be kept in step with them by
// hand.
constexpr InputLineSpec kInputLines[] = {
    {"POLL BUTTONS [X,Y]",
     "from that input poll on, holds the buttons (names joined with `+`: Up Down Left Right Ok "
     "Cancel Control Center WheelUp WheelDown Load Save, or `-` for none) and puts the mouse at "
     "X,Y"},
    {"POLL pad LIST",
     "from that poll on, holds the virtual pad's controls (`B0`...`B31`, `Up`, `Down`, `Left`, "
     "`Right` joined with `+`, or `-`); pad lines are independent of the button lines"},
    {"POLL menu ITEM",
     "clicks the main menu item whose component name is ITEM (`MnTitle`, `MnSkip`, ...) at that "
     "poll, as a player's click would"},
    {"POLL dialog ok [TEXT]",
     "answers the first modal dialog that opens at or after that poll with OK, TEXT (UTF-8, the "
     "rest of the line) typed into it"},
    {"POLL dialog cancel", "cancels the first modal dialog that opens at or after that poll"},
    {"POLL key LIST",
     "from that poll on, holds the keys in LIST (`F1`...`F12`, `A`...`Z` joined with `+`, or `-`): "
     "F5 quick save, F9 quick load, A auto mode, V self-voicing; like a button line it holds until "
     "the next keyboard or mouse line (`POLL -` lets go)"},
};

// Words of text wrapped to width, each line after the first indented.
std::string wrap(std::string_view text, size_t width, std::string_view firstIndent,
                 std::string_view indent) {
  // Greedy fill: a word goes on the current line unless it and its joining space would pass width.
  // With width 10, first indent "  " and text "aa bbb cccc", the lines are "  aa bbb" (8
  // characters) and then indent plus "cccc", since 8+1+4 = 13 > 10. A word longer than width is
  // never split and stands on a line of its own.
  std::string out, line(firstIndent);
  bool lineEmpty = true;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    // With no space left the rest of the text is the last word.
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    if (!lineEmpty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = std::string(indent);
      lineEmpty = true;
    }
    if (!lineEmpty) line += ' ';
    line += word;
    lineEmpty = false;
  }
  // The line in progress is always emitted, so empty text still gives firstIndent and a newline.
  return out + line + "\n";
}

// Drops the markdown code marks for the terminal help; the README text keeps them.
std::string withoutBackquotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '`') out += c;
  return out;
}

std::string optionForm(const OptionSpec& o) {
  std::string form(o.name);
  if (!o.value.empty()) form += " " + std::string(o.value);
  return form;
}

struct ButtonName {
  std::string_view name;
  uint32_t bit;
};

constexpr ButtonName kButtonNames[] = {
    {"Up", kButtonUp},           {"Down", kButtonDown},
    {"Left", kButtonLeft},       {"Right", kButtonRight},
    {"Ok", kButtonOk},           {"Cancel", kButtonCancel},
    {"Control", kButtonControl}, {"Center", kButtonCenter},
    {"WheelUp", kButtonWheelUp}, {"WheelDown", kButtonWheelDown},
    {"Load", kButtonLoad},       {"Save", kButtonSave},
};

// ASCII case-insensitive equality. Bytes are cast to unsigned char because std::tolower is
// undefined for negative char values, which UTF-8 bytes give.
bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Names joined by '+' are ORed: "ok+Cancel" sets both bits and a repeated name changes nothing. An
// unknown name, an empty word as in "+Ok" or "Ok++Up", and a trailing '+' all fail.
bool parseButtons(std::string_view text, uint32_t& out) {
  out = 0;
  if (text == "-") return true;
  while (!text.empty()) {
    size_t plus = text.find('+');
    std::string_view word = text.substr(0, plus);
    bool found = false;
    for (const ButtonName& b : kButtonNames)
      if (sameWord(word, b.name)) {
        out |= b.bit;
        found = true;
      }
    if (!found) return false;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
    if (text.empty()) return false;  // a trailing "+"
  }
  return true;
}

// A pad line's controls: buttons B0-B31 and the stick at full deflection.
bool parsePadControls(std::string_view text, platform::JoystickState& out) {
  out = {};
  if (text == "-") return true;
  while (!text.empty()) {
    size_t plus = text.find('+');
    std::string_view word = text.substr(0, plus);
    uint32_t index = 0;
    // B0 to B31 only; B32 is refused because shifting a 32-bit 1 by 32 is undefined.
    if (word.size() > 1 && (word[0] == 'B' || word[0] == 'b') &&
        parseNumber(word.substr(1), index) && index < 32) {
      out.buttons |= uint32_t{1} << index;
    } else if (sameWord(word, "Up") && out.y == 0) {
      out.y = -32768;
    } else if (sameWord(word, "Down") && out.y == 0) {
      out.y = 32767;
    } else if (sameWord(word, "Left") && out.x == 0) {
      out.x = -32768;
    } else if (sameWord(word, "Right") && out.x == 0) {
      out.x = 32767;
    } else {
      return false;  // unknown, or both ways of one axis
    }
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
    if (text.empty()) return false;
  }
  return true;
}

// A key line's keys: F1-F12 and the letters, by their Windows codes.
bool parseKeys(std::string_view text, std::vector<int>& out) {
  out.clear();
  while (!text.empty()) {
    const size_t plus = text.find('+');
    const std::string_view word = text.substr(0, plus);
    unsigned number = 0;
    // A single letter is upper-cased to its ASCII code, which is also its Windows key code: "a"
    // and "A" both give 65.
    if (word.size() == 1 && std::isalpha(static_cast<unsigned char>(word[0]))) {
      out.push_back(std::toupper(static_cast<unsigned char>(word[0])));
    } else if (word.size() > 1 && (word[0] == 'F' || word[0] == 'f') &&
               parseNumber(word.substr(1), number) && number >= 1 && number <= 12) {
      out.push_back(platform::kVkF1 + static_cast<int>(number) - 1);
    } else {
      return false;
    }
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
    if (text.empty()) return false;
  }
  // A key line needs at least one key; "-" is not a key name here and fails.
  return !out.empty();
}

// Splits on runs of spaces and tabs and never yields an empty word. The views point into line, so
// they live only as long as the caller's text.
std::vector<std::string_view> splitBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

// Any argument starting with "--" is an option; everything else, "-" and "-x" included, is taken
// as the game folder. out is reset first, so no value survives from an earlier call.
bool parseHeadlessArguments(const std::vector<std::string>& args, HeadlessOptions& out,
                            std::string& error) {
  out = HeadlessOptions{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      const OptionSpec* spec = nullptr;
      for (const OptionSpec& o : kOptions)
        if (a == o.name) spec = &o;
      if (spec == nullptr) {
        error = "unknown option " + a;
        return false;
      }
      std::string value;
      if (!spec->value.empty()) {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return false;
        }
        // The next argument is taken as the value even if it looks like an option: "--input
        // --auto-ok" sets inputFile to "--auto-ok". A single-valued option given twice keeps its
        // last value, while --screenshot and --dump-sprites append each time.
        value = args[++i];
      }
      if (!spec->apply(out, value, error)) return false;
      continue;
    }
    // Only one positional argument is accepted.
    if (!out.gameFolder.empty()) {
      error = "more than one game folder";
      return false;
    }
    out.gameFolder = a;
  }
  return true;
}

// Gives one line such as "usage: kobre --headless [--input FILE] [--auto-ok] ... [--screenshot
// FILE@POLL]... GAME_DIR"; repeatable options get "..." after their bracket.
std::string headlessUsage() {
  std::string usage = "usage: kobre --headless";
  for (const OptionSpec& o : kOptions) {
    usage += " [";
    usage += o.name;
    if (!o.value.empty()) {
      usage += ' ';
      usage += o.value;
    }
    usage += ']';
    if (o.repeats) usage += "...";
  }
  return usage + " GAME_DIR";
}

std::string kobreUsage() {
  std::string u =
      "usage: kobre [GAME_DIR]\n"
      "       kobre --debug-menu [GAME_DIR]\n";
  // substr(7) drops "usage: " so the line starts with "kobre --headless" under the lines above it.
  // Continuation lines get 24 spaces, 7 plus the 17 characters of "kobre --headless ", so wrapped
  // options line up after the command.
  u += wrap(headlessUsage().substr(7), 80, "       ", "                        ");
  u += "       kobre --lint GAME_DIR\n"
       "       kobre --help | --version\n"
       "\n"
       "Plays the game in GAME_DIR (the bundled demo game when none is given) in a window.\n"
       "  --debug-menu  shows the debugging menu (current line, flags)\n"
       "With --headless the game runs without a window or sound card, in virtual time:\n";
  u += wrap(withoutBackquotes(kPollLength), 80, "", "");
  for (const OptionSpec& o : kOptions) {
    u += "  " + optionForm(o) + "\n";
    u += wrap(withoutBackquotes(o.help), 80, "      ", "      ");
  }
  u += "Lines of the input file (\"#\" starts a comment line):\n";
  for (const InputLineSpec& l : kInputLines) {
    u += "  " + std::string(l.form) + "\n";
    u += wrap(withoutBackquotes(l.help), 80, "      ", "      ");
  }
  u += wrap(withoutBackquotes(kHeadlessEnd), 80, "", "");
  u += "With --lint every script of GAME_DIR is read without running it; each fault is printed\n"
       "as SCRIPT:LINE: MESSAGE, and the exit code is 1 when anything was found.\n";
  return u;
}

std::string headlessOptionsMarkdown() {
  std::string md;
  // The README keeps the backquotes. Each option becomes a list item "  - `--input FILE`: ...",
  // continued with four spaces so it stays in the item; input-file lines are nested one level
  // deeper.
  md += wrap(kPollLength, 100, "  ", "  ");
  for (const OptionSpec& o : kOptions)
    md += wrap("`" + optionForm(o) + "`" + (o.repeats ? " (repeatable)" : "") + ": " +
                   std::string(o.help) + ".",
               100, "  - ", "    ");
  md += "  - Lines of the input file (`#` starts a comment line):\n";
  for (const InputLineSpec& l : kInputLines)
    md += wrap("`" + std::string(l.form) + "`: " + std::string(l.help) + ".", 100, "    - ",
               "      ");
  md += wrap(kHeadlessEnd, 100, "  - ", "    ");
  return md;
}

bool parseInputScript(std::string_view text, std::vector<InputStep>& out, std::string& error) {
  std::vector<platform::headless::PadStep> pad;
  // A convenience form: pad steps, like the step kinds of the other short overloads, are collected
  // into a local and discarded; only the six-argument form parses.
  return parseInputScript(text, out, pad, error);
}

bool parseInputScript(std::string_view text, std::vector<InputStep>& out,
                      std::vector<platform::headless::PadStep>& pad, std::string& error) {
  std::vector<MenuStep> menu;
  std::vector<platform::headless::DialogStep> dialogs;
  return parseInputScript(text, out, pad, menu, dialogs, error);
}

bool parseInputScript(std::string_view text, std::vector<InputStep>& out,
                      std::vector<platform::headless::PadStep>& pad, std::vector<MenuStep>& menu,
                      std::string& error) {
  std::vector<platform::headless::DialogStep> dialogs;
  return parseInputScript(text, out, pad, menu, dialogs, error);
}

bool parseInputScript(std::string_view text, std::vector<InputStep>& out,
                      std::vector<platform::headless::PadStep>& pad,
                      std::vector<platform::headless::DialogStep>& dialogs, std::string& error) {
  std::vector<MenuStep> menu;
  return parseInputScript(text, out, pad, menu, dialogs, error);
}

bool parseInputScript(std::string_view text, std::vector<InputStep>& out,
                      std::vector<platform::headless::PadStep>& pad, std::vector<MenuStep>& menu,
                      std::vector<platform::headless::DialogStep>& dialogs, std::string& error) {
  // All outputs are cleared first; on failure they keep the steps read before the bad line.
  out.clear();
  pad.clear();
  menu.clear();
  dialogs.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    // Lines ending in CRLF are read the same as LF lines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words = splitBlanks(line);
    // words[0] is never empty, so reading its first character is in bounds. '#' starts a comment
    // only as the first word; later on a line it is read as an ordinary word.
    if (words.empty() || words[0][0] == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    // The second word picks the kind, case-insensitively; a line whose second word is none of pad,
    // key, menu or dialog is read as a BUTTONS line.
    if (words.size() >= 2 && sameWord(words[1], "pad")) {
      platform::headless::PadStep step;
      if (words.size() != 3) return fail("expected POLL pad LIST");
      // Every kind rejects poll 0, so polls in the file count from 1.
      if (!parseNumber(words[0], step.poll) || step.poll == 0)
        return fail("bad poll number " + std::string(words[0]));
      if (!parsePadControls(words[2], step.state))
        return fail("bad pad controls " + std::string(words[2]));
      pad.push_back(step);
      continue;
    }
    if (words.size() >= 2 && sameWord(words[1], "key")) {
      InputStep step;
      if (words.size() != 3) return fail("expected POLL key LIST");
      if (!parseNumber(words[0], step.poll) || step.poll == 0)
        return fail("bad poll number " + std::string(words[0]));
      if (!parseKeys(words[2], step.keys)) return fail("bad keys " + std::string(words[2]));
      // Key steps share out with button steps; their buttons keep the InputStep defaults.
      out.push_back(step);
      continue;
    }
    if (words.size() >= 2 && sameWord(words[1], "menu")) {
      MenuStep step;
      if (words.size() != 3) return fail("expected POLL menu ITEM");
      if (!parseNumber(words[0], step.poll) || step.poll == 0)
        return fail("bad poll number " + std::string(words[0]));
      const auto& names = frame::MenuCommands::commandNames();
      // The item must equal one of MenuCommands' names exactly, case included, unlike the kind
      // words.
      if (std::find(names.begin(), names.end(), words[2]) == names.end())
        return fail("unknown menu item " + std::string(words[2]));
      step.item = std::string(words[2]);
      menu.push_back(step);
      continue;
    }
    // Dialog answers: "POLL dialog ok [TEXT]" or "POLL dialog cancel".
    if (words.size() >= 2 && sameWord(words[1], "dialog")) {
      platform::headless::DialogStep step;
      if (!parseNumber(words[0], step.poll) || step.poll == 0)
        return fail("bad poll number " + std::string(words[0]));
      // "cancel" must be the last word; "POLL dialog cancel x" is an error.
      if (words.size() == 3 && sameWord(words[2], "cancel")) {
        step.ok = false;
      } else if (words.size() >= 3 && sameWord(words[2], "ok")) {
        // The text starts 3 bytes past the "ok" word (its 2 letters and one blank), and every
        // later byte is kept. In "12 dialog ok  hi", "ok" is at offset 10, so the text is " hi"
        // with its second blank. "12 dialog ok" alone leaves the text empty.
        const size_t after = static_cast<size_t>(words[2].data() - line.data()) + 3;
        if (after < line.size()) step.text = std::string(line.substr(after));
      } else {
        return fail("expected POLL dialog ok [TEXT] or POLL dialog cancel");
      }
      dialogs.push_back(std::move(step));
      continue;
    }
    // A button line has two or three words: poll, buttons and an optional position.
    if (words.size() < 2 || words.size() > 3) return fail("expected POLL BUTTONS [X,Y]");
    InputStep step;
    if (!parseNumber(words[0], step.poll) || step.poll == 0)
      return fail("bad poll number " + std::string(words[0]));
    if (!parseButtons(words[1], step.buttons)) return fail("bad buttons " + std::string(words[1]));
    if (words.size() == 3) {
      std::string_view pos = words[2];
      size_t comma = pos.find(',');
      // The position must be "X,Y" with both parts non-negative whole numbers, as in "10 Ok
      // 320,240"; "320" without a comma and "-1,5" fail.
      if (comma == std::string_view::npos || !parseNumber(pos.substr(0, comma), step.x) ||
          !parseNumber(pos.substr(comma + 1), step.y) || step.x < 0 || step.y < 0)
        return fail("bad position " + std::string(pos));
    }
    out.push_back(step);
  }
  return true;
}

std::string boxLine(const platform::MessageBoxSpec& spec) {
  // Line breaks in the text become a literal backslash-n and carriage returns are dropped, so each
  // box stays on one stdout line.
  std::string line = "BOX\t" + spec.caption + "\t";
  for (char c : spec.text) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  return line;
}

}  // namespace kobre::app
