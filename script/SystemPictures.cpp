/*
 * Holds the table of files the runtime opens on its own, grouped by the screen or feature that
 * needs them and by the command words whose use needs each group. It also holds the helpers that
 * turn a table name into one game's file name and then into the path that is opened. A caller
 * takes a name from a group, passes it through systemPictureName for the game, and then through
 * systemFilePath.
 */
#include "script/SystemPictures.h"

namespace kobre {

namespace {

// What a message wait offers (the wait cursor, the three icons and the
// screens they open) is needed by every text line and by ret.
const std::vector<std::string_view> kMessageUsers = {"text", "ret", "ret_noskip"};

}  // namespace

// Built once on the first call as a function-local static, so the returned reference stays valid
// for the whole run. Groups that give no fourth list take an empty secondGameOnly from the
// member's default.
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
        "_MnOmake#.psd", "_MnEnd#.psd", "_MnGameSel#.bmp", "wav\\ki_01.wav"},
       {"wav\\sd_01.wav"}},
      {"the game select (menu)",
       {"menu"},
       {"_MnGsBack.bmp", "_MnGsMorvane.bmp", "_MnGsQuellan.bmp", "_MnGsAnime.psd",
        "wav\\ki_07.wav"}},
      {"the route select (menu, new game)",
       {"menu"},
       {"_MnPsBack#.bmp", "_MnPsHLine#.psd", "_MnPsLeftAnm#.psd", "_MnPsRightAnm#.psd",
        "_MnPsRead#.psd", "_MnPsLeft#.bmp", "_MnPsRight#.bmp", "_MnPsMain#.psd",
        "_MnPsLeftSel#.bmp", "_MnPsRightSel#.bmp", "_MnPsMainSel#.psd", "_MnPsLeftWaku#.psd",
        "_MnPsRightWaku#.psd", "_MnPsLeftName#.psd", "_MnPsRightName#.psd"}},
      // The extras open from the title menu once a game is completed.
      {"the extras menu (menu, once the game is completed)",
       {"menu"},
       {"_OmBack#.bmp", "_OmAnime#.psd", "_OmCg#.psd", "_OmKaisou#.psd", "_OmMusic#.psd",
        "_OmRet#.psd"}},
      {"the picture gallery (extras)",
       {"menu"},
       {"_CgBack1#.bmp", "_CgBack31.bmp", "_CgPage#.psd", "_CgPageSel#.psd", "_CgKaisou#.psd",
        "_CgMusic#.psd", "_CgMenu#.psd", "_Cg1#.psd", "_Cg2#.psd", "_Cg3#.psd"},
       {"_CgBack52.bmp", "_Cg42.psd", "_Cg52.psd"}},
      {"the recollection (extras)",
       {"menu"},
       {"_KsBack1#.bmp", "_KsBack2#.bmp", "_KsBack3#.bmp", "_KsPage1#.psd", "_KsPage2#.psd",
        "_KsName1#.psd", "_KsName2#.psd", "_KsMusic#.psd", "_KsCg#.psd", "_Ks1#.psd", "_Ks2#.psd",
        "_Ks3#.psd", "_KsMenu#.psd"}},
      {"the music room (extras)",
       {"menu"},
       {"_MuBack#.bmp", "_MuStop#.psd", "_MuCg#.psd", "_MuKaisou#.psd", "_MuName#.psd",
        "_MuSel#.psd", "_MuPlay#.psd", "_CgMenu1.psd", "wav\\ki_02.wav", "wav\\ki_03.wav",
        "wav\\ki_04.wav", "wav\\ki_05.wav", "wav\\ki_06.wav", "wav\\ki_08.wav", "wav\\ki_09.wav",
        "wav\\ki_10.wav"},
       {"_MuMenu2.psd", "wav\\sd_02.wav", "wav\\sd_03.wav", "wav\\sd_04.wav", "wav\\sd_05.wav",
        "wav\\sd_06.wav", "wav\\sd_07.wav", "wav\\sd_08.wav", "wav\\sd_09.wav", "wav\\sd_10.wav",
        "wav\\sd_11.wav"}},
  };
  return groups;
}

std::string systemFilePath(std::string_view name) {
  // A sound name is already a path under wav. substr keeps this check in range for names shorter
  // than four characters.
  if (name.substr(0, 4) == "wav\\") return std::string(name);
  return "cg\\" + std::string(name);
}

std::string systemPictureName(std::string_view tableName, int game) {
  std::string name(tableName);
  for (char& c : name)
    if (c == '#') c = game == 1 ? '2' : '1';
  return name;
}

}  // namespace kobre
