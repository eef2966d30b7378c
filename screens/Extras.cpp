/*
 * Runs the extras: a menu leading to a picture gallery, a scene recollection and a music room. All
 * of them draw into sprite slots 40-79, using the chosen game's picture variants. readExtrasData
 * loads their tables from a loose file or the script archive and falls back to defaults.
 * ExtrasMenu stores those tables in rt->extrasData and then runs the screens, each of which
 * returns the code of the next one, until one returns kLeave. Each screen builds its slots, loops
 * on PollInput and Present, and maps the mouse to a hover index over a list of Areas; arrow keys
 * move that index, and redraws happen only when it changes. The recollection plays a scene in a
 * second Lexer on a copy of the record and reloads the record from the lasting save afterwards.
 */
#include "screens/Extras.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Buttons.h"
#include "screens/ScreenSprites.h"
#include "script/SceneSlots.h"
#include "storage/FileHandle.h"

namespace kobre {

using namespace extras;

namespace {

using screens::place;
using screens::releaseSlots;
using screens::setVisible;

// releaseSlots over kBackground..kLastScreenSlot clears a whole screen before it is rebuilt or
// left.
constexpr int kBackground = 40;
constexpr int kLastScreenSlot = 79;
constexpr int kLoopStart = 13;  // the extras menu's buttons repeat from this frame

// A button or tab picture that stays on the frame the screen gives it.
DIBSprite* placeStill(Runtime* rt, int slot, const std::string& picture, int x, int y,
                      int frame = 0) {
  DIBSprite* s = place(rt, slot, picture, x, y);
  if (s != nullptr) {
    s->setStill(true);
    s->setFrame(frame);
  }
  return s;
}

void setFrame(Runtime* rt, int slot, int frame) {
  if (DIBSprite* s = slotAt(rt, slot)) s->setFrame(frame);
}

// Shown on a given frame (setVisible starts a hidden sprite at frame 0).
void showFrame(Runtime* rt, int slot, int frame) {
  if (DIBSprite* s = slotAt(rt, slot)) {
    // setVisible comes first, since it would reset a frame set before it.
    s->setVisible(true);
    s->setFrame(frame);
  }
}

// Only unlocked thumbnails are given a sprite, so this tells a shown entry from a locked one.
bool slotShown(Runtime* rt, int slot) {
  DIBSprite* s = slotAt(rt, slot);
  return s != nullptr && s->isLoaded() && s->isVisible();
}

SoundBuffer* music(Runtime* rt) {
  return rt->soundChannels != nullptr ? &(*rt->soundChannels)[kBgmChannel] : nullptr;
}

// Screen music: streamed, at the music volume (remembered), looping.
void playMusic(Runtime* rt, const std::string& path) {
  SoundBuffer* bgm = music(rt);
  // Without a music channel, or when the file will not load, nothing changes.
  if (bgm == nullptr || !bgm->loadStreamed(path)) return;
  bgm->setVolume(rt->settings.volumeBgm, true);
  bgm->play(true);
}

void playTitleMusic(Runtime* rt, int game) {
  playMusic(rt, game == 0 ? "wav\\ki_01.wav" : "wav\\sd_01.wav");
}

// Only the exact value 1 picks the second game; any other value picks the first.
int chosenGame(const GameState& gs) {
  return gs.flags[kFlagSecondGame] == 1 ? 1 : 0;
}

// "cg\_<stem><1|2><ext>": the chosen game's variant of a picture.
std::string variant(const std::string& stem, int game, const char* ext) {
  // For example, variant("OmBack", 1, ".bmp") gives "cg\\_OmBack2.bmp".
  return "cg\\_" + stem + (game == 1 ? "2" : "1") + ext;
}

const GameExtras& tablesOf(Runtime* rt, int game) {
  // When no tables have been read yet, the defaults are built once and kept. game is used as an
  // index into games.
  if (!rt->extrasData) rt->extrasData = std::make_shared<const ExtrasData>(defaultExtras());
  return rt->extrasData->games[game];
}

// A hot area: left, top, width, height.
struct Area {
  int left, top, width, height;
  // Half-open on the right and bottom. kTab[0] covers x 390-412 and y 26-45.
  bool contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};
constexpr Area kTab[5] = {
    {390, 26, 23, 20}, {414, 12, 23, 20}, {438, 28, 23, 20}, {463, 12, 23, 20}, {487, 26, 23, 20}};
constexpr Area kTabGame1Third = {438, 26, 23, 20};
constexpr Area kSceneThirdTab = {448, 30, 79, 19};
constexpr Area kLeftJump = {624, 28, 54, 23};
constexpr Area kRightJump = {695, 28, 54, 23};
constexpr Area kMenuButton = {634, 558, 147, 31};
constexpr Area kStopButton = {393, 18, 114, 33};

Area thumbArea(int i) {
  return {thumbX(i), thumbY(i), kThumbWidth, kThumbHeight};
}

// Hot areas in hover order; the highest index under the point wins.
int hoverIndex(const std::vector<Area>& areas, int x, int y) {
  // Scans from the end, so when areas overlap the later one wins; -1 means the point is over none.
  for (int i = static_cast<int>(areas.size()) - 1; i >= 0; --i)
    if (areas[static_cast<size_t>(i)].contains(x, y)) return i;
  return -1;
}

// The tabs, the two jump buttons, the twenty thumbnails, the menu button.
std::vector<Area> thumbScreenAreas(std::vector<Area> tabs) {
  // Hover indices for t tabs: tabs 0..t-1, left jump t, right jump t+1, thumbnails t+2..t+21, menu
  // t+22.
  std::vector<Area> areas = std::move(tabs);
  areas.push_back(kLeftJump);
  areas.push_back(kRightJump);
  for (int i = 0; i < kPerPage; ++i) areas.push_back(thumbArea(i));
  areas.push_back(kMenuButton);
  return areas;
}

// Puts thumbnail i of the sheet into its slot: a blank sprite with frame 0
// of the sheet cut from the thumbnail's place. Without a sheet the entry
// stays a blank rectangle (the missing sheet has been reported).
void placeThumb(Runtime* rt, int slot, int i) {
  DIBSprite* s = slotAt(rt, slot);
  // When the blank cannot be made, the slot is left as it was.
  if (s == nullptr || !s->createBlank(kThumbWidth, kThumbHeight)) return;
  s->setPosition(thumbX(i), thumbY(i));
  DIBSprite* sheet = rt->gallerySheet;
  // The sheet is laid out like the screen, so each thumbnail is cut from its own screen position.
  if (sheet != nullptr && sheet->isLoaded()) s->copyFrom(sheet->bitmap(), thumbX(i), thumbY(i), 0);
}

// The copy under the mouse in slot 70: frame 1 of the sheet (frame 0 for a
// sheet of one frame).
void placeHover(Runtime* rt, int i) {
  DIBSprite* s = slotAt(rt, kHoverThumb);
  if (s == nullptr || !s->createBlank(kThumbWidth, kThumbHeight)) return;
  s->setPosition(thumbX(i), thumbY(i));
  DIBSprite* sheet = rt->gallerySheet;
  if (sheet != nullptr && sheet->isLoaded())
    s->copyFrom(sheet->bitmap(), thumbX(i), thumbY(i), sheet->frameCount() > 1 ? 1 : 0);
}

// Stem "Cg", page 0 and game 1 give "cg\\_Cg12.psd". A sheet that fails to load is released, so
// isLoaded turns false and the thumbnails stay blank.
void loadSheet(Runtime* rt, const char* stem, int page, int game) {
  if (rt->gallerySheet == nullptr) return;
  char name[64];
  std::snprintf(name, sizeof name, "cg\\_%s%d%d.psd", stem, page + 1, game + 1);
  if (!rt->gallerySheet->loadImage(name)) rt->gallerySheet->release();
}

// Moves a cursor by the arrow keys: Up - 5 (at least 0), Down + 5 (or
// + downFromTop from the top row), Left and Right by one, within 0..last.
int moveCursor(int cursor, uint32_t pressed, int last, int topRow, int downFromTop) {
  // The keys apply in the order Up, Down, Left, Right. From -1 (off every area), Up, Left and
  // Right all give 0, and Down gives 4. With last 25, 23 plus Down clamps to 25.
  if (pressed & kButtonUp) cursor = std::max(cursor - 5, 0);
  if (pressed & kButtonDown)
    cursor = std::min(cursor + (cursor >= 0 && cursor < topRow ? downFromTop : 5), last);
  if (pressed & kButtonLeft) cursor = std::max(cursor - 1, 0);
  if (pressed & kButtonRight) cursor = std::min(cursor + 1, last);
  return cursor;
}

}  // namespace

ExtrasData extras::readExtrasData(Lexer& lexer) {
  Runtime* rt = lexer.runtime();
  std::vector<uint8_t> bytes;
  // The loose file is tried first, then the archive. When neither has the file, the defaults come
  // back without any report.
  FileHandle loose(rt->platform.files);
  ArchiveFile& archive = rt->scriptArchive;
  uint32_t size = 0;
  const bool fromFile = loose.openRead(kDataFile);
  if (fromFile) {
    size = loose.size();
  } else if (archive.find(kDataFile)) {
    size = archive.size();
  } else {
    return defaultExtras();
  }
  ExtrasData data;
  ExtrasError error;
  // A file that is too large, a short read or a failed parse is reported with the message, line
  // and line text, and the defaults are used.
  if (size > kMaxDataBytes) {
    error.message = "the file is larger than 1 MiB";
  } else {
    bytes.resize(size);
    // An empty file reads nothing, and the empty bytes go to parseExtras.
    const uint32_t got = size == 0  ? 0
                         : fromFile ? loose.read(bytes.data(), size)
                                    : archive.read(bytes.data(), size);
    if (got != size) {
      error.message = "the file cannot be read whole";
    } else if (parseExtras(bytes, data, error)) {
      return data;
    }
  }
  lexer.ReportError("おまけデータが正しくありません", error.message, kDataFile, error.line,
                    error.lineText);
  return defaultExtras();
}

// Returns true for the return button, a return to the title or closing. Returns false when polling
// fails or once the chained screens have ended.
bool Lexer::ExtrasMenu() {
  Runtime* rt = runtime_;
  const int game = chosenGame(rt->gameState);
  // The tables are read again each time the menu opens, replacing any kept ones.
  rt->extrasData = std::make_shared<const ExtrasData>(readExtrasData(*this));

  auto build = [&] {
    releaseSlots(rt, kBackground + 1, kLastScreenSlot);
    static constexpr const char* kButtons[4] = {"OmCg", "OmKaisou", "OmMusic", "OmRet"};
    // Rows are per game. The first game's buttons step left by 48 px, the second's step right.
    static constexpr int kButtonX[2][4] = {{150, 102, 54, 6}, {539, 587, 635, 683}};
    static constexpr int kButtonY[4] = {236, 292, 348, 404};
    place(rt, kBackground, variant("OmBack", game, ".bmp"), 0, 0);
    place(rt, 41, variant("Mn5AnivAnime", game, ".psd"), game == 0 ? 460 : 0, 546);
    if (DIBSprite* s = place(rt, 42, variant("OmAnime", game, ".psd"), game == 0 ? 0 : 503, 291))
      s->setHoldLastFrame(true);
    for (int b = 0; b < 4; ++b) {
      DIBSprite* s =
          place(rt, 60 + b, variant(kButtons[b], game, ".psd"), kButtonX[game][b], kButtonY[b]);
      if (s == nullptr) continue;
      s->setLoopStart(kLoopStart);
      // The buttons start hidden; only the selected one is shown.
      s->hide();
    }
  };
  auto leave = [&](bool result) {
    ScreenFade(0);
    rt->pressedButtons = 0;
    return result;
  };

  ScreenFade(0);
  build();
  ScreenFade(1);
  // shown differs from selection, so the first pass shows button 0.
  int selection = 0, shown = -1;
  int lastX = rt->cursorX, lastY = rt->cursorY;
  while (!rt->closing) {
    if (!PollInput() || !Present()) return false;
    if (rt->returnToTitle) {
      rt->returnToTitle = false;
      ReleaseAllSprites();
      ReleaseAllChannels();
      return true;
    }
    // The mouse changes the selection only when it moves, so a key selection holds until then.
    // Buttons are tested from 3 down, and no hit gives -1, which hides them all.
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      selection = -1;
      for (int b = 3; b >= 0; --b) {
        DIBSprite* s = slotAt(rt, 60 + b);
        if (s != nullptr && s->hitTest(lastX, lastY)) {
          selection = b;
          break;
        }
      }
    }
    if (selection != shown) {
      if (shown >= 0) setVisible(rt, 60 + shown, false);
      if (selection >= 0) setVisible(rt, 60 + selection, true);
      shown = selection;
    }
    const uint32_t pressed = rt->pressedButtons;
    if ((pressed & kButtonOk) && selection >= 0) {
      if (selection == 3) return leave(true);
      // The screens lead to each other until one goes back to the title.
      int next = selection + 1;
      while (next != kLeave) {
        switch (next) {
          case kGallery:
            next = PictureGallery();
            break;
          case kRecollection:
            next = Recollection();
            break;
          default:
            next = MusicRoom();
            break;
        }
      }
      return leave(false);
    }
    // Up wraps from 0 (or -1) to 3. Down wraps from 3 (or -1) to 0.
    if (pressed & kButtonUp) selection = selection <= 0 ? 3 : selection - 1;
    if (pressed & kButtonDown) selection = selection >= 3 || selection < 0 ? 0 : selection + 1;
  }
  return leave(true);
}

int Lexer::PictureGallery() {
  Runtime* rt = runtime_;
  const GameState& gs = rt->gameState;
  const int game = chosenGame(gs);
  const GameExtras& tables = tablesOf(rt, game);
  const int tabs = kGalleryPages[game];
  // Only pages that have both a tab and a size in the tables can be opened. The page is remembered
  // per game in rt->galleryPage.
  const int pages = std::min(static_cast<int>(tables.galleryPageSizes.size()), tabs);
  int& page = rt->galleryPage[game];
  // A remembered page past the last openable one falls back to 0.
  if (page >= pages) page = 0;

  std::vector<Area> tabAreas(kTab, kTab + tabs);
  // The second game's third tab sits 2 px higher.
  if (game == 1) tabAreas[2] = kTabGame1Third;
  const std::vector<Area> areas = thumbScreenAreas(tabAreas);
  // With 5 tabs: recollection 5, music 6, thumbnails 7-26, menu 27.
  const int firstThumb = tabs + 2, menu = firstThumb + kPerPage;
  const int recollectionButton = tabs, musicButton = tabs + 1;
  constexpr int kTabs = 41, kTabHighlight = 42, kKaisou = 43, kMusic = 44, kMenu = 65;

  // Flags run on from galleryFirstFlag, kPerPage per page even on short pages. For example, first
  // flag 100, page 1, entry 3 gives 123.
  auto flagOf = [&](int p, int i) { return tables.galleryFirstFlag + kPerPage * p + i; };
  auto unlocked = [&](int p, int i) {
    // An entry past its page's size, or a flag outside 0..kFlagCount-1, counts as locked.
    if (p >= pages || i >= tables.galleryPageSizes[static_cast<size_t>(p)]) return false;
    const int flag = flagOf(p, i);
    return flag >= 0 && flag < kFlagCount && gs.flags[flag] != 0;
  };
  auto build = [&](int p) {
    releaseSlots(rt, kBackground, kLastScreenSlot);
    const bool lastPage = p == tabs - 1;
    place(rt, kBackground,
          game == 0 ? (lastPage ? "cg\\_CgBack31.bmp" : "cg\\_CgBack11.bmp")
                    : (lastPage ? "cg\\_CgBack52.bmp" : "cg\\_CgBack12.bmp"),
          0, 0);
    // The tab strip's frame marks the current page.
    placeStill(rt, kTabs, variant("CgPage", game, ".psd"), 385, 8, p);
    if (DIBSprite* s = placeStill(rt, kTabHighlight, variant("CgPageSel", game, ".psd"), 385, 8))
      s->hide();
    placeStill(rt, kKaisou, variant("CgKaisou", game, ".psd"), 593, 16);
    placeStill(rt, kMusic, variant("CgMusic", game, ".psd"), 593, 16);
    loadSheet(rt, "Cg", p, game);
    for (int i = 0; i < kPerPage; ++i)
      if (unlocked(p, i)) placeThumb(rt, kGalleryThumb + i, i);
    placeStill(rt, kMenu, variant("CgMenu", game, ".psd"), 634, 558);
  };
  auto leave = [&](int result) {
    ScreenFade(0);
    releaseSlots(rt, kBackground, kLastScreenSlot);
    rt->pressedButtons = 0;
    return result;
  };
  auto toTitle = [&] {
    rt->returnToTitle = false;
    ReleaseAllSprites();
    ReleaseAllChannels();
    return kLeave;
  };

  ScreenFade(0);
  build(page);
  ScreenFade(1);
  int cursor = 0, shown = -2;  // the first pass highlights the first tab
  int lastX = rt->cursorX, lastY = rt->cursorY;
  while (!rt->closing) {
    if (!PollInput() || !Present()) return kLeave;
    if (rt->returnToTitle) return toTitle();
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      cursor = hoverIndex(areas, lastX, lastY);
    }
    // Every highlight is reset and the hover copy released before the one for the cursor is set. A
    // locked thumbnail gets no hover.
    if (cursor != shown) {
      setFrame(rt, kTabs, page);
      setVisible(rt, kTabHighlight, false);
      for (int s : {kKaisou, kMusic, kMenu}) setFrame(rt, s, 0);
      releaseSlots(rt, kHoverThumb, kHoverThumb);
      if (cursor >= 0 && cursor < tabs) {
        showFrame(rt, kTabHighlight, cursor);
      } else if (cursor == recollectionButton) {
        setFrame(rt, kKaisou, 1);
      } else if (cursor == musicButton) {
        setFrame(rt, kMusic, 1);
      } else if (cursor == menu) {
        setFrame(rt, kMenu, 1);
      } else if (cursor >= firstThumb && slotShown(rt, kGalleryThumb + cursor - firstThumb)) {
        placeHover(rt, cursor - firstThumb);
      }
      shown = cursor;
    }
    const uint32_t pressed = rt->pressedButtons;
    if (pressed & kButtonOk) {
      if (cursor >= 0 && cursor < tabs) {
        // A tab past the openable pages does nothing.
        if (cursor < pages) {
          page = cursor;
          ScreenFade(0);
          build(page);
          ScreenFade(1);
          // -2 never equals a hover index, so the rebuilt page is redrawn on the next pass.
          shown = -2;
        }
      } else if (cursor == recollectionButton) {
        return leave(kRecollection);
      } else if (cursor == musicButton) {
        return leave(kMusicRoom);
      } else if (cursor == menu) {
        return leave(kLeave);
      } else if (cursor >= firstThumb && unlocked(page, cursor - firstThumb)) {
        // The full view: the picture whose def_cg value is its flag number.
        ScreenFade(0);
        // The visibility and frames of slots 40-79 are kept while the full view hides them, and
        // are brought back afterwards with showFrame.
        bool wasVisible[kLastScreenSlot - kBackground + 1] = {};
        int frames[kLastScreenSlot - kBackground + 1] = {};
        for (int s = kBackground; s <= kLastScreenSlot; ++s) {
          wasVisible[s - kBackground] = slotShown(rt, s);
          if (DIBSprite* sp = slotAt(rt, s)) frames[s - kBackground] = sp->frame();
          setVisible(rt, s, false);
        }
        // The picture is found by looking up the flag number as a value in cgTable. With no match,
        // nothing is shown and the page comes straight back.
        const std::string* name =
            rt->cgTable.findKeyByValue(std::to_string(flagOf(page, cursor - firstThumb)));
        if (name != nullptr) {
          // The full picture goes in slot 1, which is released when the view closes.
          if (DIBSprite* full = place(rt, 1, "cg\\" + *name + ".bmp", 0, 0)) full->show();
          ScreenFade(1);
          for (;;) {
            if (rt->closing) break;
            if (!PollInput() || !Present()) return kLeave;
            if (rt->returnToTitle) return toTitle();
            if (rt->pressedButtons & (kButtonOk | kButtonCancel)) break;
          }
        }
        ScreenFade(0);
        releaseSlots(rt, 1, 1);
        rt->pressedButtons = 0;
        for (int s = kBackground; s <= kLastScreenSlot; ++s)
          if (wasVisible[s - kBackground]) showFrame(rt, s, frames[s - kBackground]);
        ScreenFade(1);
        // The presses were cleared, so the cursor is not moved by the press that closed the view.
        continue;
      }
    }
    // Down from the tabs and jump buttons moves 7 for the second game and 5 for the first. For
    // example, 1 plus Down gives 8 with a step of 7.
    cursor = moveCursor(cursor, pressed, menu, tabs + 2, game == 1 ? 7 : 5);
  }
  return leave(kLeave);
}

namespace {

// The scene's copy of the global record: no backlog, F131 set, the scene's
// script as the current one.
std::unique_ptr<GameState> sceneRecord(const GameState& gs, const std::string& script) {
  // The whole record is copied, then the backlog is emptied so the scene starts with no log.
  auto copy = std::make_unique<GameState>(gs);
  std::memset(copy->backlog, 0, sizeof copy->backlog);
  copy->backlogIndex = 0;
  copy->backlogWrapped = 0;
  copy->flags[kFlagRecollection] = 1;
  std::memset(copy->scriptName, 0, sizeof copy->scriptName);
  // At most size - 1 bytes are copied into the zeroed name, so the name always ends in a
  // terminator; longer names are cut.
  std::memcpy(copy->scriptName, script.data(),
              std::min(script.size(), sizeof copy->scriptName - 1));
  return copy;
}

// The message window of a scene's record, as loading a game makes it: -1
// when it stands (or the record defines none), else the result the
// recollection leaves with.
int openSceneWindow(Lexer& lexer, const GameState& record) {
  Runtime* rt = lexer.runtime();
  // Returns kLeave when the box or frame cannot be made. Returns kGallery when neither the .bmp
  // nor the .psd picture exists.
  if (record.windowWidth <= 0 || record.windowHeight <= 0) return -1;
  DIBSprite* box = slotAt(rt, slots::kWindowBox);
  if (box == nullptr ||
      !box->createBox(record.windowX, record.windowY, record.windowWidth, record.windowHeight))
    return kLeave;
  // strnlen is bounded by kNameSize, since a record's name may lack a terminator.
  const std::string frameName(record.windowPicture, strnlen(record.windowPicture, kNameSize));
  std::string framePath = "cg\\" + frameName + ".bmp";
  if (!lexer.FileExists(framePath, true)) {
    framePath = "cg\\" + frameName + ".psd";
    if (!lexer.FileExists(framePath, false)) return kGallery;
  }
  DIBSprite* frame = slotAt(rt, slots::kWindowFrame);
  if (frame == nullptr || !frame->loadImage(framePath)) return kLeave;
  frame->setPosition(placed(int64_t{record.windowX} + record.windowPictureX),
                     placed(int64_t{record.windowY} + record.windowPictureY));
  return -1;
}

// Steps a loaded scene until it ends, the program closes or the scene is
// left. Cancel newly pressed at the scene's own waits asks them to end as
// the menu's recollection exit does; a backlog opened from a wait keeps its
// Cancel, which only closes the backlog.
void runScene(Runtime* rt, Lexer& scene) {
  platform::Host* host = rt->platform.host;
  // mainPoll is copied before the hook is replaced. The wrapper captures it by reference, which
  // holds because the hook is restored before this function returns.
  const std::function<bool()> mainPoll = rt->frame.pollInput;
  rt->frame.pollInput = [rt, host, &mainPoll] {
    bool ok = true;
    if (mainPoll) {
      ok = mainPoll();
    } else {
      // Without a main poll, events are pumped and polling succeeds until closing.
      if (host != nullptr) host->pumpEvents();
      ok = !rt->closing;
    }
    if ((rt->pressedButtons & kButtonCancel) && !rt->waitScreenOpen) rt->returnToMenu = true;
    return ok;
  };
  rt->returnToMenu = false;
  // The loop also ends when Step returns false.
  while (!rt->closing && !rt->returnToMenu && scene.Step()) {
  }
  rt->frame.pollInput = mainPoll;
  // Cleared so a Cancel from the scene does not carry over to the recollection.
  rt->returnToMenu = false;
}

// Plays a scene in a second Lexer on a copy of the game record; Cancel (or
// the recollection exit of the menu) ends it. Afterwards showPage puts the
// page back and Save00.dat comes back over the global record, so nothing the
// scene changed stays. -1 when the page is back on screen, else the result
// to leave with.
int playScene(Lexer& lexer, const Scene& sc, const std::function<void()>& showPage) {
  // Order: fade out, copy the record, load the scene, open its window, run it, then clean up and
  // restore. scene is declared after copy, so it is destroyed first and never outlives the record
  // it was loaded with.
  Runtime* rt = lexer.runtime();
  platform::Host* host = rt->platform.host;
  lexer.ScreenFade(0);
  auto copy = sceneRecord(rt->gameState, sc.script);
  auto scene = std::make_unique<Lexer>(rt);
  // Slots 0-2 are cleared before the scene loads. The page's slots 40-79 are released after the
  // load attempt.
  releaseSlots(rt, 0, 2);
  const bool loaded = scene->Load("scr\\" + sc.script + ".scr", copy.get(), false);
  releaseSlots(rt, kBackground, kLastScreenSlot);
  // When the load fails, nothing runs, but the page and record are still restored.
  if (loaded)
    if (const int failed = openSceneWindow(lexer, *copy); failed >= 0) return failed;

  if (host != nullptr) {
    host->setMenuEnabled("MnTitle", false);
    host->setMenuVisible("MnKaisouExit", true);
  }
  if (loaded) runScene(rt, *scene);
  // Read once after the run; it decides whether to fade, whether to rebuild the page and the
  // result.
  const bool closing = rt->closing;

  if (!closing) lexer.ScreenFade(0);
  if (host != nullptr) {
    // The title menu that opened the extras is still running: returning to
    // the title stays off until it ends.
    host->setMenuEnabled("MnTitle", !rt->titleMenuRunning);
    host->setMenuVisible("MnKaisouExit", false);
  }
  // What the scene put on screen or left sounding goes with it.
  releaseSlots(rt, 0, kLastScreenSlot);
  releaseSlots(rt, slots::kWaitCursor, slots::kWaitCursor);
  if (rt->soundChannels != nullptr) {
    (*rt->soundChannels)[kSeChannel].stop();
    (*rt->soundChannels)[kVoiceChannel].stop();
  }
  rt->pressedButtons = 0;
  if (!closing) showPage();
  // Save00.dat keeps the game that was chosen when it was last written;
  // the extras stay with the game they show.
  GameState& gs = rt->gameState;
  // The chosen game flag is kept across the reload and put back.
  const uint8_t chosen = gs.flags[kFlagSecondGame];
  lexer.ReadLastingRecord(kUnit, kCodeLastingCorrupted);
  gs.flags[kFlagSecondGame] = chosen;
  return closing ? kLeave : -1;
}

}  // namespace

namespace {

// The recollection's slots and hover indices.
namespace recollection {
constexpr int kPage1Tab = 41, kPage0Tab = 42, kThirdTab = 43, kMusic = 44, kGalleryJump = 45,
              kMenu = 66;
// Hover layout: tabs 0-2, music jump 3 (left jump area), gallery jump 4 (right jump area),
// thumbnails 5-24, menu 25.
constexpr int kTabCount = 3, kFirstThumb = 5, kMenuIndex = 25;
constexpr int kMusicIndex = 3, kGalleryIndex = 4;

// The scene of entry i on page p when it is unlocked, else null.
const Scene* sceneAt(const GameExtras& tables, const GameState& gs, int p, int i) {
  if (p < 0 || static_cast<size_t>(p) >= tables.scenePages.size()) return nullptr;
  const auto& entries = tables.scenePages[static_cast<size_t>(p)];
  if (i < 0 || static_cast<size_t>(i) >= entries.size()) return nullptr;
  const Scene& sc = entries[static_cast<size_t>(i)];
  return gs.flags[sc.flag] != 0 ? &sc : nullptr;
}

void buildRecollectionPage(Runtime* rt, const GameExtras& tables, int game, int p) {
  releaseSlots(rt, kBackground, kLastScreenSlot);
  // Page p uses background "KsBack<p+1>"; page 2 has its own third-tab picture.
  place(rt, kBackground, variant("KsBack" + std::to_string(p + 1), game, ".bmp"), 0, 0);
  if (DIBSprite* s = place(rt, kPage1Tab, variant("KsPage1", game, ".psd"), 385, 8)) s->hide();
  if (DIBSprite* s = place(rt, kPage0Tab, variant("KsPage2", game, ".psd"), 385, 8)) s->hide();
  if (DIBSprite* s =
          place(rt, kThirdTab, variant(p == 2 ? "KsName2" : "KsName1", game, ".psd"), 404, 26))
    s->hide();
  placeStill(rt, kMusic, variant("KsMusic", game, ".psd"), 593, 16);
  placeStill(rt, kGalleryJump, variant("KsCg", game, ".psd"), 593, 16);
  loadSheet(rt, "Ks", p, game);
  for (int i = 0; i < kPerPage; ++i)
    if (sceneAt(tables, rt->gameState, p, i) != nullptr) placeThumb(rt, kSceneThumb + i, i);
  placeStill(rt, kMenu, variant("KsMenu", game, ".psd"), 634, 558);
}

// The page for a cursor (hover index).
void showHover(Runtime* rt, int cursor, int page) {
  for (int s : {kPage1Tab, kPage0Tab, kThirdTab}) setVisible(rt, s, false);
  for (int s : {kMusic, kGalleryJump, kMenu}) setFrame(rt, s, 0);
  releaseSlots(rt, kHoverThumb, kHoverThumb);
  // Only the other page's tab highlights: tab 1 on page 0, tab 0 on page 1. The current page's tab
  // shows nothing, and the third tab always highlights.
  if (cursor == 1 && page == 0) {
    setVisible(rt, kPage1Tab, true);
  } else if (cursor == 0 && page == 1) {
    setVisible(rt, kPage0Tab, true);
  } else if (cursor == 2) {
    setVisible(rt, kThirdTab, true);
  } else if (cursor == kMusicIndex) {
    setFrame(rt, kMusic, 1);
  } else if (cursor == kGalleryIndex) {
    setFrame(rt, kGalleryJump, 1);
  } else if (cursor == kMenuIndex) {
    setFrame(rt, kMenu, 1);
  } else if (cursor >= kFirstThumb && cursor < kMenuIndex &&
             slotShown(rt, kSceneThumb + cursor - kFirstThumb)) {
    placeHover(rt, cursor - kFirstThumb);
  }
}

}  // namespace recollection

}  // namespace

int Lexer::Recollection() {
  using namespace recollection;
  Runtime* rt = runtime_;
  GameState& gs = rt->gameState;
  const int game = chosenGame(gs);
  const GameExtras& tables = tablesOf(rt, game);

  // In the first game, seeing every story scene sets the special scene's flag in the global
  // record.
  if (game == 0) {
    bool all = true;
    for (int f = kFirstStoryScene; f <= kLastStoryScene; ++f) all = all && gs.flags[f] != 0;
    if (all) gs.flags[kSpecialScene] = 1;
  }

  const std::vector<Area> areas = thumbScreenAreas({kTab[0], kTab[1], kSceneThirdTab});
  auto leave = [&](int result) {
    ScreenFade(0);
    releaseSlots(rt, kBackground, kLastScreenSlot);
    rt->pressedButtons = 0;
    return result;
  };
  int page = 0;
  auto turnTo = [&](int p) {
    page = p;
    ScreenFade(0);
    buildRecollectionPage(rt, tables, game, page);
    ScreenFade(1);
  };
  // Called by playScene after a scene. There is no fade-out here, since playScene has already
  // faded; the title music restarts.
  auto showPage = [&] {
    buildRecollectionPage(rt, tables, game, page);
    ScreenFade(1);
    playTitleMusic(rt, game);
  };

  turnTo(0);
  int cursor = 0, shown = -2;
  int lastX = rt->cursorX, lastY = rt->cursorY;
  while (!rt->closing) {
    if (!PollInput() || !Present()) return kLeave;
    if (rt->returnToTitle) {
      rt->returnToTitle = false;
      ReleaseAllSprites();
      ReleaseAllChannels();
      return kLeave;
    }
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      cursor = hoverIndex(areas, lastX, lastY);
    }
    if (cursor != shown) {
      showHover(rt, cursor, page);
      shown = cursor;
    }
    const uint32_t pressed = rt->pressedButtons;
    if (pressed & kButtonOk) {
      if (cursor >= 0 && cursor < kTabCount) {
        // From the third page every tab leads back to the first.
        turnTo(page == 2 ? 0 : cursor);
        shown = -2;
      } else if (cursor == kMusicIndex) {
        return leave(kMusicRoom);
      } else if (cursor == kGalleryIndex) {
        return leave(kGallery);
      } else if (cursor == kMenuIndex) {
        return leave(kLeave);
      } else if (cursor >= kFirstThumb && cursor < kMenuIndex) {
        if (const Scene* sc = sceneAt(tables, gs, page, cursor - kFirstThumb)) {
          // A copy is passed, so playScene holds no pointer into the tables while the scene runs.
          const Scene chosen = *sc;
          const int result = playScene(*this, chosen, showPage);
          // A result of 0 or more leaves with that code. -1 means the page is back, and the redraw
          // is forced.
          if (result >= 0) return result;
          shown = -2;
          continue;
        }
      }
    }
    // Here Down always moves 5; for example, from tab 1 to thumbnail 6.
    cursor = moveCursor(cursor, pressed, kMenuIndex, 5, 5);
  }
  return leave(kLeave);
}

namespace {

// The music room's slots and hover indices.
namespace music_room {
constexpr int kStop = 41, kCgJump = 42, kKaisouJump = 43, kNames = 44, kTrackCursor = 45,
              kPlaying = 46, kMenu = 47;
// Hover layout: stop 0, gallery jump 1, recollection jump 2, tracks 3-13, menu 14.
constexpr int kFirstTrack = 3, kMenuIndex = 14;
// The eleven track buttons zigzag between y 389 and y 410.
constexpr Area kTrackAt[kMaxTracks] = {{200, 389, 33, 25}, {237, 410, 33, 25}, {274, 389, 33, 25},
                                       {310, 410, 33, 25}, {347, 389, 33, 25}, {383, 410, 33, 25},
                                       {420, 389, 33, 25}, {456, 410, 33, 25}, {493, 389, 33, 25},
                                       {530, 410, 33, 25}, {567, 389, 33, 25}};

void buildMusicRoom(Runtime* rt, int game) {
  releaseSlots(rt, kBackground, kLastScreenSlot);
  place(rt, kBackground, variant("MuBack", game, ".bmp"), 0, 0);
  placeStill(rt, kStop, variant("MuStop", game, ".psd"), 393, 18);
  placeStill(rt, kCgJump, variant("MuCg", game, ".psd"), 593, 16);
  placeStill(rt, kKaisouJump, variant("MuKaisou", game, ".psd"), 593, 16);
  if (DIBSprite* s = placeStill(rt, kNames, variant("MuName", game, ".psd"), 128, 144)) s->hide();
  if (DIBSprite* s = placeStill(rt, kTrackCursor, variant("MuSel", game, ".psd"), 191, 380))
    s->hide();
  if (DIBSprite* s = placeStill(rt, kPlaying, variant("MuPlay", game, ".psd"), 191, 380)) s->hide();
  // The first game's menu button uses the gallery's picture.
  placeStill(rt, kMenu, game == 0 ? "cg\\_CgMenu1.psd" : "cg\\_MuMenu2.psd", 634, 558);
}

// The screen for a cursor (hover index) and the track playing (-1: none);
// track is the cursor's track, or -1 off the tracks.
void showMusicRoom(Runtime* rt, int cursor, int track, int playing) {
  // While a track plays, the stop button shows frame 1 and the playing mark sits on that track's
  // frame. The name and cursor use the hovered track's frame.
  for (int s : {kStop, kCgJump, kKaisouJump, kMenu}) setFrame(rt, s, 0);
  for (int s : {kNames, kTrackCursor, kPlaying}) setVisible(rt, s, false);
  if (playing >= 0) {
    setFrame(rt, kStop, 1);
    showFrame(rt, kPlaying, playing);
  }
  if (cursor == 1) setFrame(rt, kCgJump, 1);
  if (cursor == 2) setFrame(rt, kKaisouJump, 1);
  if (track >= 0) {
    showFrame(rt, kNames, track);
    showFrame(rt, kTrackCursor, track);
  }
  if (cursor == kMenuIndex) setFrame(rt, kMenu, 1);
}

}  // namespace music_room

}  // namespace

int Lexer::MusicRoom() {
  using namespace music_room;
  Runtime* rt = runtime_;
  const int game = chosenGame(rt->gameState);
  const GameExtras& tables = tablesOf(rt, game);
  // Tracks past the table have areas but do not count as tracks. With 8 tracks, indices 11-13 are
  // off the tracks.
  const int trackCount = std::min(static_cast<int>(tables.tracks.size()), kMaxTracks);
  std::vector<Area> areas = {kStopButton, kLeftJump, kRightJump};
  for (const Area& a : kTrackAt) areas.push_back(a);
  areas.push_back(kMenuButton);

  ScreenFade(0);
  // Entering stops any music; leave restarts the title music.
  if (SoundBuffer* bgm = music(rt)) bgm->stop();
  buildMusicRoom(rt, game);
  ScreenFade(1);

  auto leave = [&](int result) {
    ScreenFade(0);
    playTitleMusic(rt, game);
    releaseSlots(rt, kBackground, kLastScreenSlot);
    rt->pressedButtons = 0;
    return result;
  };
  int cursor = 0, shown = -2, playing = -1;
  int lastX = rt->cursorX, lastY = rt->cursorY;
  while (!rt->closing) {
    if (!PollInput() || !Present()) return kLeave;
    if (rt->returnToTitle) {
      rt->returnToTitle = false;
      ReleaseAllSprites();
      ReleaseAllChannels();
      return kLeave;
    }
    if (rt->cursorX != lastX || rt->cursorY != lastY) {
      lastX = rt->cursorX;
      lastY = rt->cursorY;
      cursor = hoverIndex(areas, lastX, lastY);
    }
    const int track = cursor - kFirstTrack;
    const bool onTrack = track >= 0 && track < trackCount && cursor < kMenuIndex;
    if (cursor != shown) {
      showMusicRoom(rt, cursor, onTrack ? track : -1, playing);
      shown = cursor;
    }
    const uint32_t pressed = rt->pressedButtons;
    if (pressed & kButtonOk) {
      if (cursor == 1) return leave(kGallery);
      if (cursor == 2) return leave(kRecollection);
      if (cursor == kMenuIndex) return leave(kLeave);
      // Stopping or starting a track redraws the screen as hovering does,
      // so the stop button and the playing mark follow the music at once.
      if (cursor == 0) {
        if (SoundBuffer* bgm = music(rt)) bgm->stop();
        playing = -1;
        shown = -2;
      } else if (onTrack) {
        playMusic(rt, "wav\\" + tables.tracks[static_cast<size_t>(track)] + ".wav");
        playing = track;
        shown = -2;
      }
    }
    // Only Left and Right move the cursor here, within 0..14. From -1 both give 0.
    if (pressed & kButtonLeft) cursor = std::max(cursor - 1, 0);
    if (pressed & kButtonRight) cursor = std::min(cursor + 1, kMenuIndex);
  }
  return leave(kLeave);
}

}  // namespace kobre
