// The user-facing texts of a job, shared by the dialog and velmora-cli, so
// that each is spelled out once.
#pragma once

#include <string_view>

namespace JobTexts {
inline constexpr std::u16string_view kCaption = u"Velmora";
// Status line, stage by stage.
inline constexpr std::u16string_view kSearching = u"対象ファイル検索中";
inline constexpr std::u16string_view kCounting = u"カウント中 ";  // followed by "NN%" and the path
inline constexpr std::u16string_view kWritingReport = u"Excelファイル作成中";
inline constexpr std::u16string_view kReportFailed = u"Excelファイル作成に失敗しました";
// How a job ended; stays on the status line until the next job starts.
inline constexpr std::u16string_view kStopped = u"中止しました";
inline constexpr std::u16string_view kSaved = u"保存しました";  // followed by " (N ファイル): PATH"
inline constexpr std::u16string_view kNotSaved = u"保存しませんでした";
// Boxes and questions.
inline constexpr std::u16string_view kNotFound = u"対象ファイルが見つかりませんでした。";
// After kNotFound, on a line of its own, when subfolders were not searched.
inline constexpr std::u16string_view kSubfoldersNotSearched = u"サブフォルダーは検索していません。";
inline constexpr std::u16string_view kAskSubfolders = u"サブフォルダーも対象にしますか？";
inline constexpr std::u16string_view kAskOpenSaved = u"保存したファイルを開きますか？";
// After the save dialog was cancelled: "はい" ends the job without a
// workbook, "いいえ" (the default, and Escape) goes back to the save dialog.
inline constexpr std::u16string_view kAskDiscard =
    u"カウント結果を保存せずに終了しますか？\n「いいえ」を選ぶと保存先の選択に戻ります。";
inline constexpr std::u16string_view kSkippedFolders =
    u"次のフォルダーは読み込めなかったため、カウントしていません。";
// After the folders, in a comparison: what became of the files below them.
inline constexpr std::u16string_view kNotComparedNote =
    u"その下にあって片方にしかないファイルは「比較不可」とし、ステップに数えていません。";
// velmora-cli's line after "比較不可 N ファイル: ".
inline constexpr std::u16string_view kNotComparedWhy =
    u"読み込めなかったフォルダーの下にあり、ステップに数えていません";
}  // namespace JobTexts
