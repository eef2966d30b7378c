/*
 * Maps the command-string service's error codes to the texts shown for them. It searches a
 * constant table of code and text pairs, and any code not in the table gets one generic text.
 */
#include "media/MciErrors.h"

namespace kobre::mci {

namespace {

// One table row. The texts are string literals, so the views returned from the table stay valid
// for the whole run.
struct Entry {
  uint32_t code;
  std::string_view text;
};

// The texts a Japanese desktop shows for these codes, in its own words.
constexpr Entry kTexts[] = {
    {kErrInvalidDeviceId,
     "MCI デバイス ID が無効です。デバイスを開いたときに返された ID を使ってください。"},
    {kErrUnrecognizedKeyword, "指定されたコマンドのパラメータをドライバが認識できません。"},
    {kErrUnrecognizedCommand, "指定されたコマンドをドライバが認識できません。"},
    {kErrHardware,
     "メディア デバイスに問題があります。デバイスが正しく動作しているか確認してください。"},
    {kErrInvalidDeviceName, "指定されたデバイスは開かれていないか、MCI が認識できません。"},
    {kErrOutOfMemory, "この処理に使えるメモリが足りません。"},
    {kErrDeviceOpen,
     "このデバイス名は、このアプリケーションで既にエイリアスとして使われています。"},
    {kErrCannotLoadDriver, "指定されたデバイス ドライバを読み込めませんでした。"},
    {kErrMissingCommandString, "コマンドが指定されていません。"},
    {kErrBadInteger, "コマンド中の整数が無効か、指定されていません。"},
    {kErrMissingParameter,
     "指定されたコマンドにはパラメータが必要です。パラメータを指定してください。"},
    {kErrUnsupportedFunction, "使用中の MCI デバイスは、指定されたコマンドに対応していません。"},
    {kErrFileNotFound,
     "指定されたファイルが見つかりません。パスとファイル名が正しいか確認してください。"},
    {kErrDeviceNotReady, "デバイス ドライバの準備ができていません。"},
    {kErrInternal, "MCI の初期化中に問題が発生しました。"},
    {kErrExtensionNotFound, "指定された拡張子には、関連付けられたデバイスの種類がありません。"},
    {kErrOutOfRange, "指定されたパラメータは、このコマンドで使える範囲を超えています。"},
    {kErrDeviceTypeRequired,
     "指定されたデバイスが見つかりません。デバイスの種類を確認してください。"},
    {kErrNoClosingQuote, "閉じる二重引用符 (\") がありません。"},
    {kErrInvalidFile,
     "指定されたファイルは、指定された MCI デバイスでは再生できません。ファイルが壊れているか、"
     "形式が正しくない可能性があります。"},
    {kErrNoWindow, "表示するウィンドウがありません。"},
    {kErrFileRead, "指定されたファイルの読み込み中に問題が発生しました。"},
    {kErrSeqNoMidiPresent, "このシステムには MIDI デバイスがインストールされていません。"},
};

}  // namespace

// Scans the table in order and returns the first row whose code matches. If a code were listed
// twice, only its earlier text would ever be returned.
std::string_view errorText(uint32_t code) {
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  // Reached for 0 and for any code the table lacks, such as kErrBase + 2, which the header leaves
  // unnamed.
  return "不明な MCI エラーです。";
}

}  // namespace kobre::mci
