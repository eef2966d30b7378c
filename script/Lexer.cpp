/*
 * Loads one script, from a loose file or else the script archive, into a buffer ending in a zero
 * byte, and steps through it one word at a time. If the script starts with 'X', it is unscrambled
 * first. Step calls ReadToken, which leaves `position` on the word and records where it ends, then
 * ReadLine, which copies the rest of the line for error boxes. It then sorts the word into a
 * comment, assignment, condition, block close, text or command. PassToken moves past the word only
 * to the end ReadToken recorded, so ReadToken must always come first. The frame services use
 * Runtime::frame hooks when they are set and platform defaults otherwise.
 */
#include "script/Lexer.h"

#include <cstring>

#include "common/AsciiCase.h"
#include "common/PathName.h"
#include "common/Sjis.h"
#include "common/UntilZero.h"
#include "storage/ArchiveFile.h"
#include "storage/FileHandle.h"

namespace kobre {

namespace {

// A script larger than this is refused as if memory had run out.
// Largest script file held (a game's scripts are a few megabytes at most):
// with the pictures and sounds a game holds at once, the runtime stays well
// inside its memory budget.
constexpr uint32_t kMaxScriptBytes = 64u << 20;

// Error codes of the load failures, shown in the place of the line number.
constexpr int kCodeCannotOpen = 297;
constexpr int kCodeBadSize = 303;
constexpr int kCodeNoMemory = 309;
constexpr int kCodeBadRead = 315;

// Frame time the default present lets pass when start-up set no present.
constexpr uint32_t kDefaultFrameMs = 16;

}  // namespace

Lexer::Lexer(Runtime* runtime) : runtime_(runtime) {
  // Allocated once per Lexer; Reset clears the script but keeps this buffer.
  messageText = std::make_unique<char[]>(kMessageSize);
}

Lexer::~Lexer() {
  Reset();
  messageText.reset();
  scriptPath[0] = 0;
  // The runtime's pointer is cleared only while it still names this Lexer, so another Lexer
  // registered as top stays registered.
  if (runtime_ != nullptr && runtime_->topLexer == this) runtime_->topLexer = nullptr;
}

void Lexer::Reset() {
  source.clear();
  // shrink_to_fit gives back the previous script's memory, not just its size.
  source.shrink_to_fit();
  sourceSize = 0;
  lineText[0] = 0;
  token[0] = 0;
  lineNumber = 1;
  // Scanning restarts at 1: byte 0 is the marker finishLoad checks and is never read as a word.
  position = 1;
  lineLength = 0;
  messageDone = true;
  choiceCount = 0;
  for (auto& c : choiceTexts) c.reset();
  wordStart_ = 1;
  tokenEnd_ = 1;
}

// The archive is searched only when the loose file cannot be opened, so a loose file takes
// precedence. On failure a box is shown and false returned, but `state` and `isTopScript` are
// already set.
bool Lexer::Load(std::string_view path, GameState* newState, bool topScript) {
  Reset();
  isTopScript = topScript;
  state = newState;
  const std::string pathText(untilZero(path));

  platform::FileSystem* files = runtime_->platform.files;
  FileHandle loose(files);
  ArchiveFile& archive = runtime_->scriptArchive;
  bool fromFile = loose.openRead(pathText);
  uint32_t size = 0;
  if (fromFile) {
    size = loose.size();
  } else if (archive.find(pathText)) {
    size = archive.size();
  } else {
    ReportError("オープンできません", "", "Script", kCodeCannotOpen, pathText);
    return false;
  }
  // `sourceSize` and every position are int32_t, so a size they cannot hold is reported as a bad
  // size.
  if (size == 0 || size > static_cast<uint32_t>(INT32_MAX)) {
    ReportError("サイズがおかしい", "", "Script", kCodeBadSize, pathText);
    return false;
  }
  if (size > kMaxScriptBytes) {
    ReportError("メモリが足りません", "", "Script", kCodeNoMemory, pathText);
    return false;
  }
  // One zero byte after the text keeps every scan inside the buffer.
  source.assign(static_cast<size_t>(size) + 1, 0);
  const uint32_t got =
      fromFile ? loose.read(source.data(), size) : archive.read(source.data(), size);
  if (got != size) {
    ReportError("読み取りサイズがおかしい", "", "Script", kCodeBadRead, pathText);
    // After a short read nothing of the partial text stays, and `sourceSize` is 0 again.
    Reset();
    return false;
  }
  sourceSize = static_cast<int32_t>(size);
  finishLoad(pathText);
  return true;
}

bool Lexer::LoadFromBytes(std::span<const uint8_t> bytes, std::string_view path,
                          GameState* newState, bool topScript) {
  Reset();
  isTopScript = topScript;
  state = newState;
  const std::string pathText(untilZero(path));
  // No INT32_MAX test is needed here: kMaxScriptBytes (64 MiB) is already below it.
  if (bytes.empty() || bytes.size() > kMaxScriptBytes) {
    ReportError(bytes.empty() ? "サイズがおかしい" : "メモリが足りません", "", "Script",
                bytes.empty() ? kCodeBadSize : kCodeNoMemory, pathText);
    return false;
  }
  source.assign(bytes.begin(), bytes.end());
  // The terminator is not counted in `sourceSize`.
  source.push_back(0);
  sourceSize = static_cast<int32_t>(bytes.size());
  finishLoad(pathText);
  return true;
}

void Lexer::finishLoad(const std::string& pathText) {
  // `sourceSize` is at least 1 here, so size - 1 cannot wrap. Bytes 1 onward are unscrambled in
  // place and the marker becomes 'N'.
  if (source[0] == 'X') {
    applyScrambleKey(std::span<uint8_t>(source.data() + 1, static_cast<size_t>(sourceSize) - 1), 0);
    source[0] = 'N';
  }
  // Longer paths are cut to 259 bytes so the terminator always fits.
  const size_t n = std::min(pathText.size(), sizeof scriptPath - 1);
  std::memcpy(scriptPath, pathText.data(), n);
  scriptPath[n] = 0;
  position = 1;
  lineNumber = 1;
}

// Blanks are skipped and each LF raises `lineNumber`. A quoted word runs to its closing quote
// across blanks. An unquoted word ends at a space, tab, CR or zero byte. Example: on `  "a b" c`
// the word is `a b`, `position` stays on the quote, and `tokenEnd_` lies just past the closing
// quote.
void Lexer::ReadToken(char* buffer, int capacity) {
  // Separators: line breaks (an LF counts a line), spaces and tabs.
  while (position < sourceSize) {
    const uint8_t c = source[static_cast<size_t>(position)];
    if (c == '\n') {
      ++lineNumber;
      lineLength = 0;
    } else if (c != '\r' && c != ' ' && c != '\t') {
      break;
    }
    ++position;
  }
  const bool quoted = at(position) == '"' && position < sourceSize;
  int32_t p = quoted ? position + 1 : position;
  wordStart_ = p;
  tokenQuoted_ = quoted;
  int n = 0;
  bool tooLong = false;
  while (p < sourceSize) {
    const uint8_t c = source[static_cast<size_t>(p)];
    if (quoted ? c == '"' : (c == ' ' || c == '\t' || c == '\r' || c == 0)) break;
    if (n < capacity) {
      buffer[n++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
    ++p;
  }
  // A word that fills the whole buffer leaves no room for the terminator. With capacity 64, a
  // 64-byte word is reported and cut to 63 bytes.
  if (n >= capacity) tooLong = true;
  // A quoted word ends after its closing quote; a cut word is still passed
  // over whole, so its rest never runs as a new word.
  tokenEnd_ = (quoted && p < sourceSize) ? p + 1 : p;
  if (tooLong) {
    n = capacity - 1;
    buffer[n] = 0;
    ReportScriptError("トークンが長すぎる", std::string_view(buffer, static_cast<size_t>(n)));
  } else {
    buffer[n] = 0;
  }
}

void Lexer::ReadArgument(char* buffer, int capacity) {
  ReadToken(buffer, capacity);
  PassToken();
}

void Lexer::ReadName(char* buffer) {
  ReadArgument(buffer, kArgumentSize);
  const std::string* value = runtime_->defineTable.find(buffer);
  if (value != nullptr) {
    const size_t n = std::min(value->size(), static_cast<size_t>(kArgumentSize - 1));
    std::memcpy(buffer, value->data(), n);
    buffer[n] = 0;
  }
}

// `position` does not move here. A line of 1023 bytes fits; a 1024th byte is reported, and the
// text is cut there.
void Lexer::ReadLine() {
  int32_t p = position;
  int n = 0;
  while (p < sourceSize) {
    const uint8_t c = source[static_cast<size_t>(p)];
    if (c == '\r' || c == '\n') break;
    if (n == kTokenSize - 1) {
      lineText[n] = 0;
      lineLength = n;
      ReportScriptError("１行が１０２４文字を超えている", "");
      return;
    }
    lineText[n++] = static_cast<char>(c);
    ++p;
  }
  lineText[n] = 0;
  lineLength = n;
}

bool Lexer::Step() {
  ReadToken(token, kTokenSize);
  // Because ReadToken has already skipped blanks, `lineText` starts at the word, and that is what
  // error boxes show.
  ReadLine();
  // An empty unquoted word means the end of the script or a zero byte. An empty quoted word (`""`)
  // does not take this path.
  if (token[0] == 0 && !tokenQuoted_) {
    if (position >= sourceSize) {
      ReportScriptError("最後まで実行しました", "");
      return false;
    }
    // A stray zero byte: pass over it like a blank.
    ++position;
    return true;
  }
  const uint8_t first = static_cast<uint8_t>(token[0]);
  if (first == ';') {
    PassToken();
    while (position < sourceSize && source[static_cast<size_t>(position)] != '\r') ++position;
    return true;
  }
  if (first >= 'A' && first <= 'Z') return Assign();
  if (first == '[') return Condition();
  if (first == '}') {
    // Only the brace byte is passed, so anything directly after it is read as the next word.
    position = wordStart_ + 1;
    return true;
  }
  // Text and commands stop stepping only when they return Unwind.
  if (isWideLead(first)) return AddText() != Flow::Unwind;
  return Dispatch() != Flow::Unwind;
}

bool Lexer::FileExists(std::string_view path, bool silent) {
  platform::FileSystem* files = runtime_->platform.files;
  bool found = files != nullptr && files->exists(path);
  // When the file system does not find the path, the lowercased last four bytes choose which
  // archive to search.
  if (!found && path.size() >= 4) {
    char ext[5];
    for (int i = 0; i < 4; ++i) {
      char c = path[path.size() - 4 + static_cast<size_t>(i)];
      ext[i] = toLowerAscii(c);
    }
    ext[4] = 0;
    const std::string_view e(ext, 4);
    if (e == ".scr") {
      found = runtime_->scriptArchive.find(path);
    } else if (e == ".wav") {
      found = true;  // the sound layer looks it up itself
    } else if (e == ".bmp" || e == ".psd") {
      found = runtime_->imageArchive.find(path);
    }
  }
  if (!found && !silent) ReportScriptError("ファイルが存在しない", path);
  return found;
}

void Lexer::SeekTo(int32_t offset) {
  if (offset < 0) offset = 0;
  if (offset > sourceSize) offset = sourceSize;
  position = offset;
  int32_t lines = 1;
  for (int32_t i = 0; i < offset; ++i)
    if (source[static_cast<size_t>(i)] == '\n') ++lines;
  lineNumber = lines;
}

// Parsing stops at the first non-digit and saturates. `12ab` gives 12, an empty word gives 0, and
// `3000000000` gives INT32_MAX.
int32_t Lexer::ParseNumber(const char* word) {
  int64_t v = 0;
  for (const char* p = word; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

void Lexer::ReportError(std::string_view message, std::string_view detail,
                        std::string_view sourceFile, int line, std::string_view text) {
  platform::Host* host = runtime_->platform.host;
  // Without a host, the error is dropped.
  if (host == nullptr) return;
  platform::TextCodec* codec = runtime_->platform.text;
  // Each engine string is cut at its first zero byte, then converted to UTF-8 when a codec exists;
  // otherwise its bytes pass through unchanged.
  auto utf8 = [&](std::string_view bytes) {
    bytes = untilZero(bytes);
    return codec != nullptr ? codec->toUtf8(bytes) : std::string(bytes);
  };
  std::string body(message);
  body += ' ';
  body += utf8(detail);
  body += '\n';
  // Only the part after the last backslash is shown.
  body += utf8(afterLastBackslash(untilZero(sourceFile)));
  body += " (";
  body += std::to_string(line);
  body += ")\n";
  body += utf8(text);
  platform::MessageBoxSpec spec;
  spec.caption = "スクリプトエラー";
  spec.text = std::move(body);
  spec.buttons = platform::BoxButtons::Ok;
  host->messageBox(spec);
}

void Lexer::ReportScriptError(std::string_view message, std::string_view detail) {
  std::string_view name;
  // The name is read within kNameSize bytes and cut at its first zero byte; without a state it is
  // empty.
  if (state != nullptr) name = untilZero(std::string_view(state->scriptName, kNameSize));
  ReportError(message, detail, name, lineNumber, lineText);
}

void Lexer::ReportBadParameter(std::string_view text) {
  ReportScriptError("パラメータが不正", text);
}

bool Lexer::PollInput() {
  // Without a hook, events are pumped, and polling fails once `runtime_->closing` is set.
  if (runtime_->frame.pollInput) return runtime_->frame.pollInput();
  if (runtime_->platform.host != nullptr) runtime_->platform.host->pumpEvents();
  return !runtime_->closing;
}

bool Lexer::Present() {
  if (runtime_->frame.present) return runtime_->frame.present();
  // The default present draws nothing; it only sleeps 16 ms so that waits keep a frame pace.
  if (runtime_->platform.clock != nullptr) runtime_->platform.clock->sleep(kDefaultFrameMs);
  return true;
}

bool Lexer::PresentShaken(int offset) {
  if (runtime_->frame.presentShaken) return runtime_->frame.presentShaken(offset);
  // Without a shaken hook the offset is ignored.
  return Present();
}

void Lexer::SetSkip(bool on) {
  // The skip flag lives in Runtime, so every Lexer sees it, and the menu caption follows it.
  runtime_->skipMode = on;
  if (runtime_->platform.host != nullptr)
    runtime_->platform.host->setMenuCaption("MnSkip", on ? "スキップ中(&S)" : "スキップ停止中(&S)");
}

}  // namespace kobre
