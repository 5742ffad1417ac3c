// The main dialog: the folder field, the comparison folder field, a box for
// each language of the registry, the status line, the action button that starts a job or
// stops it, and a row for what to leave out (patterns, generated code). With the comparison field empty (after trimming) a job counts the
// folder; filled, it compares the folder (NEW) against that one (OLD).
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
//   action button: "中止" while a worker runs, else "カウント&&Excel保存";
//                  enabled when the trimmed folder text is not empty and at
//                  least one language is ticked;
//   folder field, comparison field, their "..." buttons, the comparison
//   field's label, language boxes, the exclusion row: enabled while no
//   worker runs.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "engine/LanguageSelection.h"
#include "job/JobPipeline.h"
#include "job/MessageQueue.h"
#include "job/Prompt.h"
#include "ui/DialogMessageSink.h"

namespace Ui {
class CVelmoraDlg;
}
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;

class CVelmoraDlg : public QDialog, public IJobView, public IPrompt {
  Q_OBJECT

 public:
  explicit CVelmoraDlg(QWidget* parent = nullptr);
  ~CVelmoraDlg() override;

  // IJobView, on the user-interface thread.
  void SetStatusText(const std::u16string& text) override;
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
  // The "..." buttons: pick the folder, or the comparison folder.
  void OnBrowse();
  void OnBrowseOld();
  // The languages of the ticked boxes, as the next job searches for them.
  CLanguageSelection Selection() const;
  // The language boxes, one per registry entry in its order.
  const std::vector<QCheckBox*>& LanguageBoxes() const { return m_boxes; }
  void OnAbout();
  void UpdateControls();

  // Waits until `thread` has ended, serving the worker's prompts meanwhile.
  void WaitForThread(CWorkerThread& thread);
  bool IsWaiting() const { return m_waitDepth > 0; }

  CJobPipeline& Pipeline() { return *m_pipeline; }
  // The status line's whole text (the label may show it shortened).
  QString StatusText() const;
  // The control with dialog id `id`.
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
  // puts the chosen folder there.
  void BrowseInto(QLineEdit* field);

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
  // and lays them out, in dialog units, before they are converted.
  void CreateLanguageBoxes();
  // The row under the 対象 group and the buttons: the exclusion patterns'
  // field and the generated-code box; the dialog grows by the row.
  void CreateExclusionControls();
  // What the next job leaves out, from that row.
  CExclusions Exclusions() const;

  std::vector<QCheckBox*> m_boxes;  // owned by the dialog, in registry order
  QLabel* m_excludeLabel = nullptr;
  QLineEdit* m_excludeField = nullptr;  // "除外パターン": patterns separated by spaces or ";"
  QCheckBox* m_generatedBox = nullptr;  // "生成コードを除外"
};
