// kobre-textsocket.so: QtTextOut behind the text socket table.
#include "modules/ModuleTables.h"
#include "platform/qt/QtPlayerAids.h"

const kobre::modules::TextSocketModule* kobre_textsocket_module() {
  static const kobre::modules::TextSocketModule table{kobre::modules::kBuild,
                                                      &kobre::platform::qt::makeQtTextOut};
  return &table;
}
