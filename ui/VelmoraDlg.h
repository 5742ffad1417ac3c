// The main dialog: the folder field, the comparison folder field, each with
// a revision field beside it, a box for each language of the registry, the
// status line and the action button that starts a job or stops it. With the
// comparison field and its revision empty (after trimming) a job counts the
// folder; otherwise it compares the folder (NEW) against the comparison
// folder (OLD; the folder above when only its revision is filled).
//
// A folder field takes a folder or an archive file; a revision (trimmed;
// empty: the files on disk) takes the tree of that revision of the git
// repository that holds the folder. Both sides are made into sources before
// the job starts (MakeRequestedSource), so that a missing folder, an
// unreadable archive or an unknown revision is named in a message and no
// job starts, before any question.
//
// A row under the 対象 group and the buttons says what to leave out: the
// exclusion patterns and generated code.
//
// The dialog drives the toolkit-free job chain (CJobPipeline). Workers post
// their messages through CDialogMessageSink, which turns each into a
// CWorkerEvent for the dialog; the dialog hands them to the chain on its own
// thread. It is also the chain's view (status line, not-found box) and its
// prompt: workers ask their questions from their own threads, and the dialog
// runs the real message box or save dialog on the user-interface thread while
// the worker waits.
//
// Stopping or closing waits for the running worker in a local event loop, so
// that the prompts a worker still puts up can be answered; meanwhile the
// dialog ignores the user's input, and worker messages are held back and
// handed to the chain once the wait is over.
//
// The enabling rules are re-evaluated after every event the dialog handles
// and whenever the folder text or a check box changes:
//   action button: "中止" while a job is active (a worker runs or its end
//                  message is on its way), else "カウント&&Excel保存";
//                  enabled when the trimmed folder text is not empty and at
//                  least one language is ticked;
//   folder field, comparison field, their "..." buttons and revision
//   fields, the comparison field's label, language boxes, the exclusion
//   row: enabled while no
//   worker runs.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ExtInfo.h"
#include "engine/LanguageSelection.h"
#include "job/JobPipeline.h"
#include "job/MessageQueue.h"
#include "job/Prompt.h"
#include "ui/DialogMessageSink.h"

namespace Ui {
class CVelmoraDlg;
}
class CCheckColumns;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

class CVelmoraDlg : public QDialog, public IJobView, public IPrompt {
  Q_OBJECT

 public:
  // One language box for each of `languages`, in their order (a test may
  // give entries of its own).
  explicit CVelmoraDlg(QWidget* parent = nullptr,
                       const std::vector<CExtInfo>& languages = Languages());
  ~CVelmoraDlg() override;

  // IJobView, on the user-interface thread.
  void SetStatusText(const std::u16string& text) override;
  // The not-found box; it names the chosen folder instead when that could
  // not be read, and says so when subfolders were not searched.
  void ShowNotFound() override;
  // One information box listing the folders the search could not read.
  void ShowSkippedFolders(const CSkippedFolderList& folders) override;
  void OnReportEnded(const CItemFileList& files, bool failed) override;
  void OnDiffReportEnded(const CDiffFileList& entries, const CItemFileList& newFiles,
                         bool failed) override;

  // IPrompt, called by workers from their own threads (or from this thread).
  bool AskYesNo(Question question, const std::u16string& text, const std::u16string& caption, Icon icon) override;
  std::optional<std::string> AskSaveFile(const std::u16string& filter,
                                         const std::u16string& defaultExt) override;

  // The action button: starts a job when none runs, else stops it.
  void OnOK();
  // "閉じる", Escape and the close box: ends every worker, then the dialog.
  void OnCancel();
  // Enter reaches the action button through QDialog's default-button handling;
  // accepting never closes this dialog.
  void accept() override;
  // Escape and the close box: the same as "閉じる".
  void reject() override;
  // The "..." buttons: pick the folder, or the comparison folder (a folder
  // or an archive file).
  void OnBrowse();
  void OnBrowseOld();
  // The languages of the ticked boxes, as the next job searches for them.
  CLanguageSelection Selection() const;
  // The language boxes, one per registry entry in its order, and the
  // scrolling list in "対象" that holds them.
  const std::vector<QCheckBox*>& LanguageBoxes() const { return m_boxes; }
  CCheckColumns* LanguageList() const { return m_languageList; }
  void OnAbout();
  void UpdateControls();

  // What is remembered between runs: both folders and revisions, the ticked
  // languages, the exclusion row, the save folder and the window position.
  // LoadSettings fills the dialog from them and makes it write them back
  // when a job starts, a workbook is saved and the dialog closes; a dialog
  // that never loaded them (tests, screenshots) leaves them alone.
  void LoadSettings();
  void SaveSettings();
  // The name the save dialog suggests: the counted folder's or archive's
  // name and today's date ("src_20261216.xlsx"), in the folder saved to last.
  QString SuggestedSavePath() const;

  // Waits until `thread` has ended, serving the worker's prompts meanwhile.
  void WaitForThread(CWorkerThread& thread);
  bool IsWaiting() const { return m_waitDepth > 0; }

  CJobPipeline& Pipeline() { return *m_pipeline; }
  // The status line's whole text (the label may show it shortened).
  QString StatusText() const;
  // The control with dialog id `id` (a language box too).
  QWidget* Control(int id) const;
  // The context menu: the window commands, a separator, the About item.
  std::unique_ptr<QMenu> CreateContextMenu();

  // Test hook: called with the found-file list when the report stage ends.
  std::function<void(const CItemFileList&, bool failed)> m_reportObserver;
  // Test hook: the same for a comparison job, with its entries and NEW's list.
  std::function<void(const CDiffFileList&, const CItemFileList&, bool failed)>
      m_diffReportObserver;

 protected:
  bool event(QEvent* e) override;
  void customEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  CJobPipeline::Waiter Waiter();
  void ReplayHeldMessages();
  bool ActionAllowed() const;
  void ApplyStatusText();
  // Shows the folder browser, starting at the folder typed in `field`, and
  // puts the chosen folder or archive there.
  void BrowseInto(QLineEdit* field);
  // Makes the sources of the fields and starts the job; a side that cannot
  // be made is named in a message instead.
  void StartFromFields();

  std::unique_ptr<Ui::CVelmoraDlg> m_ui;
  CDialogMessageSink m_sink;
  std::unique_ptr<CJobPipeline> m_pipeline;

  std::u16string m_statusText;     // what the status line says
  bool m_statusDirty = false;      // not yet on the label
  QTimer m_statusTimer;            // paces progress updates of the label

  bool m_ready = false;  // set once the controls exist
  int m_waitDepth = 0;
  bool m_closed = false;
  std::vector<WorkerMessage> m_held;  // messages that arrived during a wait
  // Makes the language boxes (ids from 1003 up that no other control has)
  // in the scrolling list of "対象".
  void CreateLanguageBoxes(const std::vector<CExtInfo>& languages);
  // Fits the list into its group, once the group's geometry is in pixels.
  void PlaceLanguageList();

  CCheckColumns* m_languageList = nullptr;  // owned by the group box
  std::vector<QCheckBox*> m_boxes;  // owned by the list, in registry order
  // The paths the running job was started with (NEW, OLD), to name the one
  // whose root could not be read.
  std::string m_startedFolder;
  std::string m_startedOldFolder;
  // The rows under the 対象 group and the buttons: the exclusion patterns'
  // field and the generated-code box, and under that box the details box;
  // the dialog grows by the rows.
  void CreateExclusionControls();
  // What the next job leaves out, from that row.
  CExclusions Exclusions() const;

  bool m_remember = false;  // LoadSettings was called
  QString m_saveFolder;     // where the last workbook went; empty: the documents folder

  QLabel* m_excludeLabel = nullptr;
  QLineEdit* m_excludeField = nullptr;  // "除外パターン": patterns separated by spaces or ";"
  QCheckBox* m_generatedBox = nullptr;  // "生成コードを除外"
  QCheckBox* m_detailsBox = nullptr;    // "差分明細を出力", a comparison's only
  // Whether the comparison folder or its revision holds anything: the next
  // start compares.
  bool ComparisonFilled() const;
  // Left of the details box, under the exclusion field: the box that hides a
  // comparison's unchanged files (enabled only for a comparison).
  void CreateComparisonOptions();
  QCheckBox* m_changedOnlyBox = nullptr;  // "変更のないファイルを隠す"
};
