// The kobre program's way to the codecs: makeMovieStream, decodeMovieAudio,
// makeMidiRenderer, makeAvDecoder and support::sendMail defined over the
// modules (ModuleTables.h), each module opened on its first use. A module
// that cannot be opened is said once in the log with the loader's reason; the
// calls then fail as the feature fails otherwise (no decoder, no sending).
#pragma once

#include "platform/Log.h"

namespace kobre::modules {

struct SpeechModule;
struct TextSocketModule;

// The Qt modules' tables, opened on first call (LoadedPlayerAids.cpp); null
// after the log line.
const SpeechModule* speechModule();
const TextSocketModule* textSocketModule();

// Where the one line about a module that cannot be opened goes; standard
// error until this is called. The log must stay alive until the program ends
// (a mail may load its module on a worker thread).
void setModuleLog(platform::Log* log);

}  // namespace kobre::modules
