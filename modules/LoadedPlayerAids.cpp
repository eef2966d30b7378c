// The kobre program's self-voicing and message text socket: stand-ins that
// open the speech or text socket module when the player first turns the
// feature on and hand every call to what the module makes. The clipboard
// needs no module: until the socket is served, the text goes there directly.
#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "modules/LoadedCodecs.h"
#include "modules/ModuleTables.h"
#include "platform/qt/QtPlayerAids.h"

namespace kobre::platform::qt {

namespace {

class ModuleSpeech : public Speech {
 public:
  bool available(std::string& why) override {
    if (!looked_) {
      looked_ = true;
      if (const modules::SpeechModule* m = modules::speechModule()) engine_ = m->makeSpeech();
    }
    if (!engine_) {
      why = "the speech module cannot be opened (the log says why)";
      return false;
    }
    return engine_->available(why);
  }
  void say(std::string_view utf8, int volume) override {
    if (engine_) engine_->say(utf8, volume);
  }
  void stop() override {
    if (engine_) engine_->stop();
  }

 private:
  bool looked_ = false;
  std::unique_ptr<Speech> engine_;
};

class ModuleTextOut : public TextOut {
 public:
  explicit ModuleTextOut(Log* log) : log_(log) {}

  bool serve(int port) override {
    if (!out_) {
      if (port <= 0) return true;  // nothing served, nothing to stop
      if (const modules::TextSocketModule* m = modules::textSocketModule())
        out_ = m->makeTextOut(log_);
      if (!out_) {
        if (!reported_ && log_)
          log_->write(
              "WebSocket: the text socket module cannot be opened; message text is not "
              "served");
        reported_ = true;
        return false;
      }
    }
    return out_->serve(port);
  }

  void publish(std::string_view utf8, bool toClipboard, bool toSocket) override {
    if (out_) {
      out_->publish(utf8, toClipboard, toSocket);
      return;
    }
    if (!toClipboard) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
      clipboard->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }

 private:
  Log* log_;
  std::unique_ptr<TextOut> out_;
  bool reported_ = false;
};

}  // namespace

std::unique_ptr<Speech> makeQtSpeech() {
  return std::make_unique<ModuleSpeech>();
}

std::unique_ptr<TextOut> makeQtTextOut(Log* log) {
  return std::make_unique<ModuleTextOut>(log);
}

}  // namespace kobre::platform::qt
