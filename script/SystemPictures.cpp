#include "script/SystemPictures.h"

namespace kobre {

namespace {

// What a message wait offers (the wait cursor, the three icons and the
// screens they open) is needed by every text line and by ret.
const std::vector<std::string_view> kMessageUsers = {"text", "ret", "ret_noskip"};

}  // namespace

const std::vector<SystemPictureGroup>& systemPictureGroups() {
  static const std::vector<SystemPictureGroup> groups = {
      {"every message",
       kMessageUsers,
       {"_Ret.psd", "_iLogAnm1.psd", "_iLog#.psd", "_iLogSel#.psd", "_iSaveAnm1.psd", "_iSave#.psd",
        "_iSaveSel#.psd", "_iLoadAnm1.psd", "_iLoad#.psd", "_iLoadSel#.psd"}},
      {"the backlog (opened during a message)",
       kMessageUsers,
       {"_Log#.psd", "_iVoAnm1.psd", "_iVo#.psd", "_iVoSel#.psd", "_iLogUpAnm1.psd", "_iLogUp#.psd",
        "_iLogUpSel#.psd", "_iLogDownAnm1.psd", "_iLogDown#.psd", "_iLogDownSel1.psd"}},
      {"the save screen (save, and the save icon of a message)",
       {"save", "text", "ret", "ret_noskip"},
       {"_SaveBack#.bmp", "_SaveSel.psd", "_SaveRet#.psd"}},
      {"the load screen (load, and the load icon of a message)",
       {"load", "text", "ret", "ret_noskip"},
       {"_LoadBack#.bmp", "_LoadSel.psd", "_LoadRet#.psd"}},
      {"choices (select)", {"select"}, {"_SelectSel#.psd"}},
      {"the title menu (menu)",
       {"menu"},
       {"_MnBack#.bmp", "_Mn5AnivAnime#.psd", "_MnAnime#.psd", "_MnFirst#.psd", "_MnCont#.psd",
        "_MnOmake#.psd", "_MnEnd#.psd", "_MnGameSel#.bmp"}},
      {"the route select (menu, new game)",
       {"menu"},
       {"_MnPsBack#.bmp", "_MnPsHLine#.psd", "_MnPsLeftAnm#.psd", "_MnPsRightAnm#.psd",
        "_MnPsRead#.psd", "_MnPsLeft#.bmp", "_MnPsRight#.bmp", "_MnPsMain#.psd",
        "_MnPsLeftSel#.bmp", "_MnPsRightSel#.bmp", "_MnPsMainSel#.psd", "_MnPsLeftWaku#.psd",
        "_MnPsRightWaku#.psd", "_MnPsLeftName#.psd", "_MnPsRightName#.psd"}},
  };
  return groups;
}

std::string systemPictureName(std::string_view tableName, int game) {
  std::string name(tableName);
  for (char& c : name)
    if (c == '#') c = game == 1 ? '2' : '1';
  return name;
}

}  // namespace kobre
