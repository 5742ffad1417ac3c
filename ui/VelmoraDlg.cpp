#include "ui/VelmoraDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QThread>

#include "engine/ExtInfo.h"
#include "job/JobTexts.h"
#include "platform/FolderSource.h"
#include "resources/Strings.h"
#include "ui/AboutDlg.h"
#include "ui/BrowseFolderDialog.h"
#include "ui/DialogUnits.h"
#include "ui/Prompts.h"
#include "ui/Resources.h"
#include "ui_VelmoraDlg.h"

namespace {

QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

const QString kStartCaption = QStringLiteral("カウント&&Excel保存");
const QString kStopCaption = QStringLiteral("中止");

}  // namespace

CVelmoraDlg::CVelmoraDlg(QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::CVelmoraDlg>()),
      m_sink(this),
      m_pipeline(std::make_unique<CJobPipeline>(*this, m_sink, *this)) {
  InitVelmoraResources();
  m_ui->setupUi(this);
  // A top-level window (so it has its own task-bar entry) with a caption, a
  // close box and a minimise box, in a fixed frame.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  ApplyDialogUnits(this, DialogFont());
  setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));

  m_boxes[0] = m_ui->chkC;
  m_boxes[1] = m_ui->chkCpp;
  m_boxes[2] = m_ui->chkH;
  m_boxes[3] = m_ui->chkVb;
  m_boxes[4] = m_ui->chkCs;
  m_boxes[5] = m_ui->chkSql;
  for (int i = 0; i < 6; ++i) {
    QCheckBox* box = m_boxes[i];
    box->setChecked(true);  // no click: the language table starts all selected
    const int id = 1003 + i;
    connect(box, &QCheckBox::clicked, this, [this, id] { OnLanguageCheck(id); });
    connect(box, &QCheckBox::toggled, this, &CVelmoraDlg::UpdateControls);
  }
  connect(m_ui->edtFolder, &QLineEdit::textChanged, this, &CVelmoraDlg::UpdateControls);
  connect(m_ui->btnBrowse, &QPushButton::clicked, this, &CVelmoraDlg::OnBrowse);
  connect(m_ui->btnOldBrowse, &QPushButton::clicked, this, &CVelmoraDlg::OnBrowseOld);
  connect(m_ui->btnAction, &QPushButton::clicked, this, &CVelmoraDlg::OnOK);
  connect(m_ui->btnClose, &QPushButton::clicked, this, &CVelmoraDlg::OnCancel);

  // Progress can arrive thousands of times a second; the label is redrawn at
  // most every 50 ms with the latest text, so that it never slows the job.
  m_statusTimer.setSingleShot(true);
  m_statusTimer.setInterval(50);
  connect(&m_statusTimer, &QTimer::timeout, this, [this] {
    if (!m_statusDirty) return;
    ApplyStatusText();
    m_statusTimer.start();
  });

  m_ui->edtFolder->setFocus();
  m_ready = true;
  UpdateControls();
}

CVelmoraDlg::~CVelmoraDlg() {
  m_ready = false;
  m_closed = true;
  if (m_pipeline->IsRunning()) m_pipeline->CloseJob(Waiter());
  m_pipeline.reset();
}

QWidget* CVelmoraDlg::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->property("dlgId").toInt() == id) return child;
  }
  return nullptr;
}

QString CVelmoraDlg::StatusText() const { return ToQ(m_statusText); }

// ---- the enabling rules ---------------------------------------------------

bool CVelmoraDlg::ActionAllowed() const {
  if (m_ui->edtFolder->text().trimmed().isEmpty()) return false;
  for (const QCheckBox* box : m_boxes) {
    if (box->isChecked()) return true;
  }
  return false;
}

void CVelmoraDlg::UpdateControls() {
  if (!m_ready) return;
  const bool running = m_pipeline->IsRunning();
  const QString& caption = running ? kStopCaption : kStartCaption;
  if (m_ui->btnAction->text() != caption) m_ui->btnAction->setText(caption);
  const bool allowed = ActionAllowed();
  if (m_ui->btnAction->isEnabled() != allowed) m_ui->btnAction->setEnabled(allowed);

  QWidget* const inputs[] = {m_ui->edtFolder,    m_ui->btnBrowse,    m_ui->lblOldFolder,
                             m_ui->edtOldFolder, m_ui->btnOldBrowse, m_boxes[0],
                             m_boxes[1],         m_boxes[2],         m_boxes[3],
                             m_boxes[4],         m_boxes[5]};
  for (QWidget* input : inputs) {
    if (input->isEnabled() == running) input->setEnabled(!running);
  }
}

bool CVelmoraDlg::event(QEvent* e) {
  if (e->type() == QEvent::Show) m_closed = false;
  const bool handled = QDialog::event(e);
  UpdateControls();
  return handled;
}

// ---- commands -------------------------------------------------------------

CJobPipeline::Waiter CVelmoraDlg::Waiter() {
  return [this](CWorkerThread& thread) { WaitForThread(thread); };
}

void CVelmoraDlg::OnOK() {
  if (m_waitDepth > 0 || m_closed) return;
  if (!m_pipeline->IsRunning()) {
    if (!ActionAllowed()) return;
    // Both folders go to the search as typed, spaces and all; a comparison
    // field holding nothing but spaces asks for no comparison.
    const std::string folder = QFile::encodeName(m_ui->edtFolder->text()).toStdString();
    const QString oldFolder = m_ui->edtOldFolder->text();
    if (oldFolder.trimmed().isEmpty()) {
      m_pipeline->StartJob(std::make_unique<CFolderSource>(folder));
    } else {
      m_pipeline->StartDiffJob(
          std::make_unique<CFolderSource>(folder),
          std::make_unique<CFolderSource>(QFile::encodeName(oldFolder).toStdString()));
    }
  } else {
    m_pipeline->StopJob(Waiter());
    ReplayHeldMessages();
  }
  UpdateControls();
}

void CVelmoraDlg::OnCancel() {
  if (m_waitDepth > 0 || m_closed) return;
  m_pipeline->CloseJob(Waiter());
  m_held.clear();  // a closing dialog handles no further worker message
  m_closed = true;
  QDialog::reject();
}

void CVelmoraDlg::accept() {}

void CVelmoraDlg::reject() { OnCancel(); }

void CVelmoraDlg::OnBrowse() { BrowseInto(m_ui->edtFolder); }

void CVelmoraDlg::OnBrowseOld() { BrowseInto(m_ui->edtOldFolder); }

void CVelmoraDlg::BrowseInto(QLineEdit* field) {
  const QString text = field->text();
  CBrowseFolderDialog browser(this, QStringLiteral("フォルダーの選択"));
  browser.Reset();
  if (!text.isEmpty()) browser.SetInitialPath(text);
  if (browser.Browse() == 1) field->setText(browser.ChosenPath());
}

void CVelmoraDlg::OnLanguageCheck(int id) {
  auto* box = qobject_cast<QCheckBox*>(Control(id));
  if (box == nullptr) return;
  // "C++ [.cpp]" → "cpp": after the first "[", up to the next "[", without
  // leading dots and trailing "]".
  QString key = box->text();
  const qsizetype open = key.indexOf(u'[');
  if (open >= 0) key.remove(0, open + 1);
  const qsizetype next = key.indexOf(u'[');
  if (next >= 0) key.truncate(next);
  while (key.startsWith(u'.')) key.remove(0, 1);
  while (key.endsWith(u']')) key.chop(1);
  if (CExtInfo* info = LookupExtInfo(key.toStdU16String())) {
    info->m_selected = box->isChecked() ? 1 : 0;
  }
}

void CVelmoraDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

std::unique_ptr<QMenu> CVelmoraDlg::CreateContextMenu() {
  // Stands in for the window's system menu, which desktops here do not offer
  // to programs: the window commands, then the About item after a separator.
  auto menu = std::make_unique<QMenu>(this);
  connect(menu->addAction(QStringLiteral("最小化(&N)")), &QAction::triggered, this,
          &QWidget::showMinimized);
  connect(menu->addAction(QStringLiteral("閉じる(&C)")), &QAction::triggered, this,
          &CVelmoraDlg::OnCancel);
  const std::u16string_view about = LoadStringResource(IDS_ABOUTBOX);
  if (!about.empty()) {
    menu->addSeparator();
    connect(menu->addAction(ToQ(about)), &QAction::triggered, this, &CVelmoraDlg::OnAbout);
  }
  return menu;
}

void CVelmoraDlg::contextMenuEvent(QContextMenuEvent* e) {
  const std::unique_ptr<QMenu> menu = CreateContextMenu();
  menu->exec(e->globalPos());
}

// ---- worker messages and waits -------------------------------------------

void CVelmoraDlg::customEvent(QEvent* e) {
  if (e->type() != CWorkerEvent::EventType()) {
    QDialog::customEvent(e);
    return;
  }
  const WorkerMessage& message = static_cast<CWorkerEvent*>(e)->m_message;
  if (m_closed) return;
  if (m_waitDepth > 0) {
    m_held.push_back(message);
    return;
  }
  m_pipeline->HandleMessage(message);
}

void CVelmoraDlg::ReplayHeldMessages() {
  std::vector<WorkerMessage> held;
  held.swap(m_held);
  for (const WorkerMessage& message : held) m_pipeline->HandleMessage(message);
}

void CVelmoraDlg::WaitForThread(CWorkerThread& thread) {
  if (thread.HasEnded()) return;
  // While waiting, the dialog ignores the user (see eventFilter) but the
  // event loop keeps running, so a worker's prompt can still be answered.
  if (m_waitDepth++ == 0) QCoreApplication::instance()->installEventFilter(this);
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (thread.HasEnded()) {
      loop.quit();
      return;
    }
    // Delivers a worker's prompt call (a blocking queued call to this
    // dialog) from here as well: when the wait itself began inside the
    // delivery of a posted event (a queued click), the GLib dispatcher does
    // not always deliver posted events again in this nested loop, and the
    // worker and this wait would each wait for the other.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  });
  poll.start(2);
  if (!thread.HasEnded()) loop.exec();
  if (--m_waitDepth == 0) QCoreApplication::instance()->removeEventFilter(this);
}

bool CVelmoraDlg::eventFilter(QObject* watched, QEvent* e) {
  if (m_waitDepth > 0 && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::Close:
        e->ignore();
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// ---- the job's view and prompts -------------------------------------------

void CVelmoraDlg::SetStatusText(const std::u16string& text) {
  m_statusText = text;
  if (m_statusTimer.isActive()) {
    m_statusDirty = true;
    return;
  }
  ApplyStatusText();
  m_statusTimer.start();
}

void CVelmoraDlg::ApplyStatusText() {
  m_statusDirty = false;
  QLabel* label = m_ui->lblStatus;
  // Too long a text loses its middle, as a path does: "/home/…/main.cpp".
  label->setText(
      label->fontMetrics().elidedText(ToQ(m_statusText), Qt::ElideMiddle, label->width()));
}

void CVelmoraDlg::ShowNotFound() {
  CMessageBox::Show(this, QMessageBox::Information,
                    ToQ(JobTexts::kNotFound), ToQ(JobTexts::kCaption),
                    QMessageBox::Ok);
  m_ui->btnAction->setText(kStartCaption);
}

void CVelmoraDlg::ShowSkippedFolders(const CSkippedFolderList& folders) {
  // A box cannot hold thousands of lines: the first ones, then how many more.
  constexpr size_t kShown = 20;
  QString text = ToQ(JobTexts::kSkippedFolders) + u'\n';
  for (size_t i = 0; i < folders.size() && i < kShown; ++i) {
    text += u'\n' + QFile::decodeName(QByteArray::fromStdString(folders[i].m_nativePath)) +
            QStringLiteral(": ") + ToQ(FolderErrorText(folders[i].m_error));
  }
  if (folders.size() > kShown) {
    text += QStringLiteral("\nほか %1 フォルダー").arg(folders.size() - kShown);
  }
  if (m_pipeline->IsDiffJob()) text += u'\n' + ToQ(JobTexts::kNotComparedNote);
  CMessageBox::Show(this, QMessageBox::Information, text, ToQ(JobTexts::kCaption),
                    QMessageBox::Ok);
}

void CVelmoraDlg::OnReportEnded(const CItemFileList& files, bool failed) {
  if (m_reportObserver) m_reportObserver(files, failed);
}

void CVelmoraDlg::OnDiffReportEnded(const CDiffFileList& entries, const CItemFileList& newFiles,
                                    bool failed) {
  if (m_diffReportObserver) m_diffReportObserver(entries, newFiles, failed);
}

bool CVelmoraDlg::AskYesNo(Question, const std::u16string& text, const std::u16string& caption, Icon icon) {
  auto ask = [&] {
    const QMessageBox::Icon shown =
        icon == Icon::Question ? QMessageBox::Question : QMessageBox::Information;
    return CMessageBox::Show(this, shown, ToQ(text), ToQ(caption),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  if (QThread::currentThread() == thread()) return ask();
  bool answer = false;
  QMetaObject::invokeMethod(this, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
  return answer;
}

std::optional<std::string> CVelmoraDlg::AskSaveFile(const std::u16string& filter,
                                                    const std::u16string& defaultExt) {
  auto ask = [&]() -> std::optional<std::string> {
    const std::optional<QString> path = CSaveFileDialog::Ask(this, ToQ(filter), ToQ(defaultExt));
    if (!path) return std::nullopt;
    return QFile::encodeName(*path).toStdString();
  };
  if (QThread::currentThread() == thread()) return ask();
  std::optional<std::string> answer;
  QMetaObject::invokeMethod(this, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
  return answer;
}
