// The desktop's self-voicing (Qt TextToSpeech, QtSpeech.h) and message text
// socket (Qt WebSockets, QtTextOut.h), made where the desktop is assembled.
// The tests link QtSpeech and QtTextOut; the kobre program gets objects that
// open its speech and text socket modules when the player first turns the
// feature on, so that Qt's speech and network libraries are not loaded at
// start-up.
#pragma once

#include <memory>

#include "platform/Log.h"
#include "platform/Speech.h"
#include "platform/TextOut.h"

namespace kobre::platform::qt {

std::unique_ptr<Speech> makeQtSpeech();
// log: where serving and its failures are said; must outlive the result.
std::unique_ptr<TextOut> makeQtTextOut(Log* log);

}  // namespace kobre::platform::qt
