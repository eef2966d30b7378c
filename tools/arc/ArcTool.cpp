/*
 * Implements the kobre-arc command line. run parses the arguments once into Options and hands them
 * to list, extract or pack, which return 0, 1 when something fails, or 2 on a usage error. list
 * and extract read the whole archive into memory, open it with the runtime's ArchiveFile in the
 * plain or scrambled index form, and check every entry's name and bounds before reading data. pack
 * gathers host files, converts pictures and scripts for the archive kind, and gives them to
 * ArchiveWriter. The kind, from --kind or the extension, picks the default index form and whether
 * entries get picture or script handling.
 */
#include "tools/arc/ArcTool.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>

#include "common/AsciiCase.h"
#include "common/ByteOrder.h"
#include "common/ByteReader.h"
#include "common/Sjis.h"
#include "common/Utf8.h"
#include "graphics/DIBitmap.h"
#include "graphics/Lzss.h"
#include "platform/posix/IconvTextCodec.h"
#include "storage/ArchiveFile.h"
#include "storage/FileHandle.h"
#include "tools/writers/ArchiveWriter.h"
#include "tools/writers/LzssCompressor.h"
#include "tools/writers/ScriptWriter.h"

namespace kobre::arc {

namespace fs = std::filesystem;

namespace {

// Goes to err with exit 2 on a usage error, or to out with exit 0 for --help or -h.
constexpr const char* kUsage =
    "usage:\n"
    "  kobre-arc list ARCHIVE [--plain|--scrambled]\n"
    "  kobre-arc extract ARCHIVE DIR [--plain|--scrambled] [--raw]\n"
    "  kobre-arc pack ARCHIVE FILE|DIR... [--kind scr|cg|wav] [--plain|--scrambled]\n"
    "                 [--store pak|scrambled] [--from-utf8]\n"
    "The kind follows the archive's extension (.scr scripts and .cg pictures have a\n"
    "scrambled index, .wav sounds a plain one). Picture entries are extracted as the\n"
    "game reads them (unpacked, unscrambled) unless --raw is given, and packed with\n"
    "LZSS behind a \"PAK \" header unless --store scrambled is given. Scripts (.scr,\n"
    ".txt) must be Shift-JIS with CR LF line ends; --from-utf8 converts UTF-8 ones\n"
    "while packing (a .scr gets its format marker byte).\n";

// Reads a whole host file into out, refusing folders before opening. On failure why holds a phrase
// that follows the path in an error message.
bool readHostFile(const fs::path& path, std::vector<uint8_t>& out, std::string& why) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    why = "is a folder";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be opened";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the position cannot be told, which size < 0 catches. Sizes up to
  // 0xFFFFFFFF bytes pass, matching the 4 GiB limit in the message.
  if (size < 0 || size > std::streamoff{0xFFFFFFFF}) {
    why = "is too large for an archive (4 GiB at most)";
    return false;
  }
  in.seekg(0);
  out.resize(static_cast<size_t>(size));
  // A zero-length file skips the read and yields an empty vector with success.
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    why = "cannot be read";
    return false;
  }
  return true;
}

// An archive read into memory and opened with the runtime's reader.
struct OpenArchive {
  // The whole archive file. entriesValid checks entry bounds against it, and list slices picture
  // entries straight out of it.
  std::vector<uint8_t> bytes;
  ArchiveFile archive;
  // The index form of the last open attempt; list reports it.
  bool scrambled = false;
};

// Whether every entry is usable: its data inside the file and its name
// terminated inside its 24 bytes. Fills why with the first fault.
bool entriesValid(const OpenArchive& a, std::string& why) {
  for (int i = 0; i < a.archive.entryCount(); ++i) {
    const ArchiveEntry& e = a.archive.entry(i);
    if (std::memchr(e.name, 0, kArchiveNameSize) == nullptr) {
      why = "entry " + std::to_string(i) + " has no terminated name";
      return false;
    }
    // The sum is taken in 64 bits, so a large offset plus size cannot wrap back to a value inside
    // the file.
    if (uint64_t{e.dataOffset} + e.dataSize > a.bytes.size()) {
      why = "entry " + std::to_string(i) + " lies outside the file";
      return false;
    }
  }
  return true;
}

// Tries one index form and then validates every entry. A failed open is blamed on a too-short file
// when the bytes cannot hold a header, and on the index overrunning the file otherwise.
bool openWith(OpenArchive& a, bool scrambled, std::string& why) {
  a.scrambled = scrambled;
  if (!a.archive.open(std::make_unique<MemoryFile>(a.bytes), scrambled)) {
    why = a.bytes.size() < kArchiveHeaderSize ? "shorter than an archive header"
                                              : "its index runs past the end of the file";
    return false;
  }
  return entriesValid(a, why);
}

// Opens an archive in the requested index form, or (when none is forced)
// in the kind's form and failing that the other one, with a note.
bool openArchive(const std::string& path, std::optional<bool> forced, bool preferred,
                 OpenArchive& a, std::ostream& err) {
  std::string why;
  if (!readHostFile(path, a.bytes, why)) {
    err << "kobre-arc: " << path << ": " << why << "\n";
    return false;
  }
  // A forced form gets a single attempt and no fallback.
  if (forced) {
    if (openWith(a, *forced, why)) return true;
    err << "kobre-arc: " << path << ": not a valid " << (*forced ? "scrambled" : "plain")
        << " archive: " << why << "\n";
    return false;
  }
  // Only the preferred form's reason reaches the final message; otherWhy is discarded. For
  // example, a .wav archive is tried plain, then scrambled, and on success gets the note "has a
  // scrambled index".
  if (openWith(a, preferred, why)) return true;
  std::string otherWhy;
  if (openWith(a, !preferred, otherWhy)) {
    err << "kobre-arc: note: " << path << " has a " << (preferred ? "plain" : "scrambled")
        << " index\n";
    return true;
  }
  err << "kobre-arc: " << path << ": not a valid archive: " << why << "\n";
  return false;
}

// strnlen stops at kArchiveNameSize even when the name has no terminator.
std::string entryName(const ArchiveEntry& e) {
  return std::string(e.name, strnlen(e.name, kArchiveNameSize));
}

// Whether an earlier entry has a name the archive's lookup takes as equal.
int shadowedBy(const ArchiveFile& archive, int i) {
  // Returns the lowest earlier index whose name archiveNameEquals takes as equal, or -1. Each call
  // scans every earlier entry, so a full listing compares every pair once.
  const std::string name = entryName(archive.entry(i));
  for (int j = 0; j < i; ++j)
    if (archiveNameEquals(archive.entry(j).name, kArchiveNameSize, name)) return j;
  return -1;
}

// The 12-byte minimum covers the "PAK " tag, four skipped bytes and the 32-bit little-endian size
// read after them. Anything else, short data included, is reported as head-scrambled.
std::string describePicture(const std::vector<uint8_t>& stored) {
  ByteReader r(stored);
  if (stored.size() >= 12 && r.match("PAK ")) {
    r.skip(4);
    return "PAK " + std::to_string(r.le32());
  }
  return "head-scrambled";
}

// scrambled and kind stay empty unless given, so each command can fall back on the archive's name.
// A later flag overrides an earlier one.
struct Options {
  std::optional<bool> scrambled;
  std::optional<ArchiveKind> kind;
  PictureStore store = PictureStore::Pak;
  bool raw = false;
  bool fromUtf8 = false;
  std::vector<std::string> positional;
};

// args[0] is the command and is skipped. value consumes the following argument by advancing i, so
// "--kind scr" takes two slots, and a trailing --kind is an error. Unknown words starting with
// "--" are rejected; all other words, single-dash ones included, become positional arguments in
// order.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::ostream& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        err << "kobre-arc: " << a << " needs a value\n";
        return false;
      }
      v = args[++i];
      return true;
    };
    if (a == "--plain") {
      o.scrambled = false;
    } else if (a == "--scrambled") {
      o.scrambled = true;
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--from-utf8") {
      o.fromUtf8 = true;
    } else if (a == "--kind") {
      std::string v;
      if (!value(v)) return false;
      if (v == "scr") {
        o.kind = ArchiveKind::Script;
      } else if (v == "cg") {
        o.kind = ArchiveKind::Image;
      } else if (v == "wav") {
        o.kind = ArchiveKind::Sound;
      } else {
        err << "kobre-arc: unknown kind \"" << v << "\" (scr, cg or wav)\n";
        return false;
      }
    } else if (a == "--store") {
      std::string v;
      if (!value(v)) return false;
      if (v == "pak") {
        o.store = PictureStore::Pak;
      } else if (v == "scrambled") {
        o.store = PictureStore::Scrambled;
      } else {
        err << "kobre-arc: unknown store \"" << v << "\" (pak or scrambled)\n";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      err << "kobre-arc: unknown option " << a << "\n";
      return false;
    } else {
      o.positional.push_back(a);
    }
  }
  return true;
}

// --kind wins over the extension. With required false, an unrecognised name falls back to Sound
// (entries as stored, plain index), so the call then never fails.
bool resolveKind(const Options& o, const std::string& path, ArchiveKind& kind, bool required,
                 std::ostream& err) {
  if (o.kind) {
    kind = *o.kind;
    return true;
  }
  if (kindFromName(path, kind)) return true;
  if (required) {
    err << "kobre-arc: " << path << ": cannot tell the kind from the name; give --kind\n";
    return false;
  }
  kind = ArchiveKind::Sound;  // entries as stored
  return true;
}

// Prints one line per entry: index, offset, size and the name converted to UTF-8, plus notes for
// pictures and for names an earlier entry hides.
int list(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.positional.size() != 1) {
    err << kUsage;
    return 2;
  }
  const std::string& path = o.positional[0];
  std::optional<ArchiveKind> known = o.kind;
  ArchiveKind byName;
  if (!known && kindFromName(path, byName)) known = byName;
  OpenArchive a;
  // With no known kind the scrambled form is tried first.
  if (!openArchive(path, o.scrambled, known ? scrambledIndex(*known) : true, a, err)) return 1;
  out << path << ": " << a.archive.entryCount() << " entries, "
      << (a.scrambled ? "scrambled" : "plain") << " index\n";
  for (int i = 0; i < a.archive.entryCount(); ++i) {
    const ArchiveEntry& e = a.archive.entry(i);
    out << std::setw(5) << i << std::setw(11) << e.dataOffset << std::setw(10) << e.dataSize << "  "
        << platform::cp932ToUtf8(entryName(e));
    // Only picture archives describe each entry's storage. The copy spans exactly the entry's
    // bytes, which lie within the file because openArchive validated every entry.
    if (known == ArchiveKind::Image) {
      std::vector<uint8_t> stored(a.bytes.begin() + e.dataOffset,
                                  a.bytes.begin() + e.dataOffset + e.dataSize);
      out << "  (" << describePicture(stored) << ")";
    }
    const int by = shadowedBy(a.archive, i);
    if (by >= 0) out << "  [hidden by entry " << by << "]";
    out << "\n";
  }
  return 0;
}

// Accepts only names that denote a file directly inside the target folder: not empty, "." or "..",
// and without a slash or backslash.
bool safeHostName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Writes each readable entry as its own file in DIR. Failures on one entry set exit status 1 but
// do not stop the others, and the summary counts only the files written.
int extract(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.positional.size() != 2) {
    err << kUsage;
    return 2;
  }
  const std::string& path = o.positional[0];
  const fs::path dir = o.positional[1];
  ArchiveKind kind;
  // With required false this always succeeds, so its result is not checked.
  resolveKind(o, path, kind, false, err);
  const bool image = kind == ArchiveKind::Image;
  OpenArchive a;
  if (!openArchive(path, o.scrambled, scrambledIndex(kind), a, err)) return 1;
  std::error_code ec;
  // A creation error is not reported by itself; the is_directory check covers both an existing
  // folder and a failed creation.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    err << "kobre-arc: " << dir.string() << ": cannot create the folder\n";
    return 1;
  }
  int status = 0;
  int written = 0;
  for (int i = 0; i < a.archive.entryCount(); ++i) {
    const std::string name = entryName(a.archive.entry(i));
    const std::string hostName = platform::cp932ToUtf8(name);
    const int by = shadowedBy(a.archive, i);
    // A hidden entry is skipped without changing the status, because readEntry looks entries up by
    // name and the earlier entry takes that name.
    if (by >= 0) {
      err << "kobre-arc: skipped entry " << i << " \"" << hostName
          << "\": the game never reads it (entry " << by << " has the same name)\n";
      continue;
    }
    if (!safeHostName(hostName)) {
      err << "kobre-arc: skipped entry " << i << ": unsafe name \"" << hostName << "\"\n";
      status = 1;
      continue;
    }
    std::vector<uint8_t> data;
    // Data is read through the runtime's lookup by name, so the file gets what the game would
    // read.
    if (!a.archive.readEntry(name, data)) {
      err << "kobre-arc: entry " << i << " \"" << hostName << "\" cannot be read\n";
      status = 1;
      continue;
    }
    // Picture entries are unpacked unless --raw asks for the bytes as stored.
    if (image && !o.raw) {
      std::vector<uint8_t> decoded;
      if (!decodePictureEntry(data, decoded)) {
        err << "kobre-arc: entry " << i << " \"" << hostName
            << "\": damaged packed picture (its size exceeds what its data can hold)\n";
        status = 1;
        continue;
      }
      data.swap(decoded);
    }
    // The host name is the UTF-8 form of the entry name, checked by safeHostName above.
    if (!writers::writeHostFile((dir / hostName).string(), data)) {
      err << "kobre-arc: " << (dir / hostName).string() << ": cannot be written\n";
      status = 1;
      continue;
    }
    ++written;
  }
  out << "extracted " << written << " of " << a.archive.entryCount() << " entries into "
      << dir.string() << "\n";
  return status;
}

// A script or text entry as the game reads it. With --from-utf8 a file that
// is UTF-8 is converted (CP932, CR LF; a .scr gets the marker byte a plain
// script starts with); without it a UTF-8 file is packed as it is, with a
// line that says the game will not read it right.
bool scriptText(const fs::path& file, std::vector<uint8_t>& data, bool fromUtf8,
                std::ostream& err) {
  // The extension test ignores ASCII case, so .SCR and .Txt count. Files with any other extension
  // come back unchanged with success.
  std::string ext = file.extension().string();
  for (char& c : ext) c = toLowerAscii(c);
  if (ext != ".scr" && ext != ".txt") return true;
  if (!fromUtf8) {
    if (looksLikeUtf8Script(data))
      err << "kobre-arc: " << file.string()
          << ": UTF-8 text, not Shift-JIS: the game will not read it right (--from-utf8 "
             "converts it)\n";
    return true;
  }
  // Data that fails UTF-8 validation is left alone and still returns true.
  if (!isValidUtf8(data)) {
    err << "kobre-arc: " << file.string() << ": not UTF-8, packed as it is\n";
    return true;
  }
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // A three-byte leading marker, when present, is dropped before conversion.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<uint8_t> converted;
  bool ok = true;
  // A .scr goes through the full ScriptWriter build. A .txt is converted to CP932, passed through
  // buildRaw for its line handling, and then loses the leading marker byte that buildRaw writes.
  if (ext == ".scr") {
    ok = writers::ScriptWriter().build(text, {}, converted);
  } else {
    std::string cp932;
    ok = writers::utf8ToCp932(text, cp932);
    converted = writers::ScriptWriter::buildRaw(cp932, {});
    converted.erase(converted.begin());  // a text file has no marker byte
  }
  // A false return makes pack stop with exit 1 before anything is written.
  if (!ok) {
    err << "kobre-arc: " << file.string() << ": has characters Shift-JIS cannot hold\n";
    return false;
  }
  data = std::move(converted);
  return true;
}

// Builds the archive from files and folders in argument order and writes it only after every file
// has been read and converted, so any failure leaves no archive. The kind must be known here,
// since it decides how each entry is converted.
int pack(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.positional.size() < 2) {
    err << kUsage;
    return 2;
  }
  const std::string& path = o.positional[0];
  ArchiveKind kind;
  if (!resolveKind(o, path, kind, true, err)) return 2;
  // --plain or --scrambled overrides the kind's default: scrambled for .scr and .cg, plain for
  // .wav.
  const bool scrambled = o.scrambled.value_or(scrambledIndex(kind));

  // Folders contribute their regular files in name order, so a pack of the
  // same folder is the same archive every time.
  std::vector<fs::path> files;
  for (size_t i = 1; i < o.positional.size(); ++i) {
    const fs::path p = o.positional[i];
    std::error_code ec;
    // Only a folder's direct regular files are taken, and subfolders are not descended. A folder
    // that cannot be listed contributes nothing, because the iterator is built with an error code.
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> inDir;
      for (const auto& e : fs::directory_iterator(p, ec))
        if (e.is_regular_file()) inDir.push_back(e.path());
      std::sort(inDir.begin(), inDir.end());
      files.insert(files.end(), inDir.begin(), inDir.end());
    } else {
      files.push_back(p);
    }
  }
  writers::ArchiveWriter writer;
  std::map<std::string, std::string> seen;  // upper-cased name -> file
  for (const fs::path& file : files) {
    std::vector<uint8_t> data;
    std::string why;
    if (!readHostFile(file, data, why)) {
      err << "kobre-arc: " << file.string() << ": " << why << "\n";
      return 1;
    }
    // Entry names come from the file name alone, converted from UTF-8 to CP932.
    const std::string name = platform::utf8ToCp932(file.filename().string());
    // The name plus its terminator must fit the 24-byte field, so at most 23 bytes remain. A '?'
    // in the result counts as a character that did not convert.
    if (name.empty() || name.size() >= kArchiveNameSize || name.find('?') != std::string::npos) {
      err << "kobre-arc: " << file.string()
          << ": the name must convert to Shift-JIS and fit in 23 bytes\n";
      return 1;
    }
    // Names are compared after upperAsciiSjis, so "a.bmp" and "A.BMP" collide just as they would
    // in the game's lookup.
    auto [it, fresh] = seen.emplace(upperAsciiSjis(name), file.string());
    if (!fresh) {
      err << "kobre-arc: " << file.string() << " and " << it->second
          << " have the same name in an archive\n";
      return 1;
    }
    // Sound entries are stored exactly as read; only pictures and scripts are converted.
    if (kind == ArchiveKind::Image) data = encodePictureEntry(data, o.store);
    if (kind == ArchiveKind::Script && !scriptText(file, data, o.fromUtf8, err)) return 1;
    writer.add(name, data);
  }
  if (!writer.writeFile(path, scrambled)) {
    err << "kobre-arc: " << path << ": cannot be written\n";
    return 1;
  }
  out << "packed " << writer.entries().size() << " entries into " << path << "\n";
  return 0;
}

}  // namespace

// Only the extension is compared, ignoring ASCII case, so "BGM.WAV" is Sound. kind is left
// untouched when false is returned.
bool kindFromName(const std::string& path, ArchiveKind& kind) {
  const std::string l = lowerAscii(fs::path(path).extension().string());
  if (l == ".scr") {
    kind = ArchiveKind::Script;
  } else if (l == ".cg") {
    kind = ArchiveKind::Image;
  } else if (l == ".wav") {
    kind = ArchiveKind::Sound;
  } else {
    return false;
  }
  return true;
}

// Scripts and pictures have scrambled indexes; sounds have plain ones.
bool scrambledIndex(ArchiveKind kind) {
  return kind != ArchiveKind::Sound;
}

// The runtime's own unpacking, with a fresh window per entry: an extracted
// file must not depend on the entries before it.
bool decodePictureEntry(const std::vector<uint8_t>& stored, std::vector<uint8_t>& out) {
  // A "PAK " head too short for its size field is damaged, not scrambled.
  if (stored.size() < 12 && ByteReader(stored).match("PAK ")) return false;
  // Works on a copy, so the caller's stored bytes stay untouched. Any result other than
  // PictureRead::kOk is a failure.
  std::vector<uint8_t> entry = stored;
  auto window = std::make_unique<LzssWindow>();
  return unpackPictureEntry(entry, *window, UINT32_MAX, out) == PictureRead::kOk;
}

// Pak packs the file with LZSS behind a "PAK " header; Scrambled stores it in the head-scrambled
// form that describePicture reports.
std::vector<uint8_t> encodePictureEntry(const std::vector<uint8_t>& file, PictureStore store) {
  return store == PictureStore::Pak ? writers::makePakEntry(file)
                                    : writers::makeScrambledEntry(file);
}

// Entry point: the first argument is the command, and the rest are options and positional
// arguments for it.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // An empty argument list is a usage error. Help goes to out and succeeds.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  Options o;
  // Options are parsed before the command is checked, so a bad option is reported even for an
  // unknown command.
  if (!parseOptions(args, o, err)) return 2;
  if (args[0] == "list") return list(o, out, err);
  if (args[0] == "extract") return extract(o, out, err);
  if (args[0] == "pack") return pack(o, out, err);
  err << "kobre-arc: unknown command \"" << args[0] << "\"\n" << kUsage;
  return 2;
}

}  // namespace kobre::arc
