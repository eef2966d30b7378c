/*
 * Speaks text through Qt TextToSpeech when the build defines KOBRE_HAVE_TEXTTOSPEECH. available()
 * looks for an engine only on its first call and keeps the reason for failure, so later calls just
 * repeat that answer. say() and stop() act only when an engine was started. Without the feature,
 * available() always gives a reason and the other calls do nothing.
 */
#include "platform/qt/QtSpeech.h"

#include "platform/qt/QtPlayerAids.h"

#include <QString>
#include <QStringList>
#include <algorithm>

#ifdef KOBRE_HAVE_TEXTTOSPEECH
#include <QTextToSpeech>
#endif

namespace kobre::platform::qt {

QtSpeech::QtSpeech() = default;
QtSpeech::~QtSpeech() = default;

bool QtSpeech::available(std::string& why) {
  if (!looked_) {
    // Looked for once, at the first reading: starting an engine may take a
    // moment, and a missing one stays missing.
    looked_ = true;
#ifdef KOBRE_HAVE_TEXTTOSPEECH
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.isEmpty()) {
      why_ = "no speech engine (qt6-speech-speechd-plugin and speech-dispatcher are needed)";
    } else {
      // speechd is preferred; otherwise the first engine listed is used.
      const QString engine =
          engines.contains(QStringLiteral("speechd")) ? QStringLiteral("speechd") : engines.front();
      tts_ = std::make_unique<QTextToSpeech>(engine);
      // An engine that fails at start is dropped, so say and stop then do nothing.
      if (tts_->state() == QTextToSpeech::Error) {
        why_ = "the speech engine " + engine.toStdString() +
               " does not start: " + tts_->errorString().toStdString();
        tts_.reset();
      }
    }
#else
    why_ = "this build has no Qt TextToSpeech (qt6-speech-dev)";
#endif
  }
  // An empty reason means speech is available.
  why = why_;
  return why_.empty();
}

void QtSpeech::say(std::string_view utf8, int volume) {
#ifdef KOBRE_HAVE_TEXTTOSPEECH
  // Before the first available() call no engine exists, so nothing is said.
  if (!tts_) return;
  // Stopping first makes new text replace whatever is still being spoken.
  tts_->stop();
  // Clamped to 0..100 and scaled to 0.0..1.0: 150 gives 1.0 and 40 gives 0.4.
  tts_->setVolume(std::clamp(volume, 0, 100) / 100.0);
  tts_->say(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
#else
  (void)utf8;
  (void)volume;
#endif
}

void QtSpeech::stop() {
#ifdef KOBRE_HAVE_TEXTTOSPEECH
  if (tts_) tts_->stop();
#endif
}

std::unique_ptr<Speech> makeQtSpeech() {
  return std::make_unique<QtSpeech>();
}

}  // namespace kobre::platform::qt
