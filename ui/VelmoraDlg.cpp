#include "ui/VelmoraDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <set>

#include "engine/ExtInfo.h"
#include "job/JobTexts.h"
#include "job/SourceRequest.h"
#include "resources/Strings.h"
#include "search/FolderSearch.h"
#include "ui/AboutDlg.h"
#include "ui/BrowseFolderDialog.h"
#include "ui/CheckColumns.h"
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

CVelmoraDlg::CVelmoraDlg(QWidget* parent, const std::vector<CExtInfo>& languages)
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
  CreateLanguageBoxes(languages);
  CreateExclusionControls();
  CreateComparisonOptions();
  ApplyDialogUnits(this, DialogFont());
  PlaceLanguageList();
  setWindowIcon(QIcon(QString::fromLatin1(kIconResource)));

  connect(m_ui->edtFolder, &QLineEdit::textChanged, this, &CVelmoraDlg::UpdateControls);
  // The comparison's option boxes follow the comparison fields.
  connect(m_ui->edtOldFolder, &QLineEdit::textChanged, this, &CVelmoraDlg::UpdateControls);
  connect(m_ui->edtOldRevision, &QLineEdit::textChanged, this, &CVelmoraDlg::UpdateControls);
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

void CVelmoraDlg::CreateLanguageBoxes(const std::vector<CExtInfo>& languages) {
  std::set<int> taken;
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->property("dlgId").isValid()) taken.insert(child->property("dlgId").toInt());
  }
  m_languageList = new CCheckColumns(m_ui->grpTarget);
  m_languageList->setObjectName(QStringLiteral("lstLanguages"));
  int id = 1003;
  QWidget* previous = m_ui->edtOldRevision;
  for (const CExtInfo& language : languages) {
    QString caption = ToQ(language.m_name) + QStringLiteral(" [");
    for (size_t k = 0; k < language.m_extensions.size(); ++k) {
      caption += (k > 0 ? QStringLiteral(" .") : QStringLiteral(".")) + ToQ(language.m_extensions[k]);
    }
    caption += u']';
    QCheckBox* box = m_languageList->AddBox(caption);
    box->setObjectName(QStringLiteral("chk_") + ToQ(language.m_key));
    while (taken.contains(id)) ++id;
    box->setProperty("dlgId", id++);
    box->setProperty("languageKey", ToQ(language.m_key));
    box->setChecked(language.m_tickedAtStart);
    connect(box, &QCheckBox::toggled, this, &CVelmoraDlg::UpdateControls);
    setTabOrder(previous, box);
    previous = box;
    m_boxes.push_back(box);
  }
  setTabOrder(previous, m_ui->btnAction);
  setTabOrder(m_ui->btnAction, m_ui->btnClose);
}

void CVelmoraDlg::PlaceLanguageList() {
  // Below the group's title and inside its frame: 5 units in from its sides
  // and bottom, 13 down from its top; its height decides how many rows show.
  const DialogBaseUnits base = GetDialogBaseUnits(font());
  const QSize inset = DluToPixels(QSize(5, 13), base);
  const int bottom = DluToPixels(QSize(0, 5), base).height();
  const QRect group = m_ui->grpTarget->rect();
  m_languageList->setGeometry(inset.width(), inset.height(), group.width() - 2 * inset.width(),
                              group.height() - inset.height() - bottom);
  m_languageList->LayOut();
}

void CVelmoraDlg::CreateExclusionControls() {
  // In dialog units, 5 below the lower of the group and the buttons: the
  // label, the field (13 high, as the folder fields) and the box beside it.
  const int top = std::max(m_ui->grpTarget->y() + m_ui->grpTarget->height(),
                           m_ui->btnAction->y() + m_ui->btnAction->height()) + 5;
  m_excludeLabel = new QLabel(QStringLiteral("除外パターン"), this);
  m_excludeLabel->setObjectName(QStringLiteral("lblExclude"));
  m_excludeLabel->setGeometry(7, top + 3, 42, 8);
  m_excludeLabel->setProperty("dlgId", 1102);
  m_excludeField = new QLineEdit(this);
  m_excludeField->setObjectName(QStringLiteral("edtExclude"));
  m_excludeField->setGeometry(51, top, 160, 13);
  m_excludeField->setProperty("dlgId", 1103);
  m_excludeField->setToolTip(QStringLiteral("スペースまたは ; で区切ります (例: vendor/ *.min.js;/docs)"));
  m_excludeLabel->setBuddy(m_excludeField);
  m_generatedBox = new QCheckBox(QStringLiteral("生成コードを除外"), this);
  m_generatedBox->setObjectName(QStringLiteral("chkGenerated"));
  m_generatedBox->setGeometry(219, top + 2, 93, 10);
  m_generatedBox->setProperty("dlgId", 1104);
  // Under the generated-code box: the details of a comparison, which only
  // a comparison has (enabled while the comparison folder or revision is filled).
  m_detailsBox = new QCheckBox(QStringLiteral("差分明細を出力"), this);
  m_detailsBox->setObjectName(QStringLiteral("chkDetails"));
  m_detailsBox->setGeometry(219, top + 16, 93, 10);
  m_detailsBox->setProperty("dlgId", 1105);
  // Options before the action: after the language boxes, before the buttons.
  QWidget* before = m_boxes.empty() ? static_cast<QWidget*>(m_ui->btnOldBrowse) : m_boxes.back();
  setTabOrder(before, m_excludeField);
  setTabOrder(m_excludeField, m_generatedBox);
  setTabOrder(m_generatedBox, m_detailsBox);
  setTabOrder(m_detailsBox, m_ui->btnAction);
  resize(width(), top + 16 + 10 + 7);
}

bool CVelmoraDlg::ComparisonFilled() const {
  return !m_ui->edtOldFolder->text().trimmed().isEmpty() || !m_ui->edtOldRevision->text().trimmed().isEmpty();
}

void CVelmoraDlg::CreateComparisonOptions() {
  // In dialog units, 3 below the exclusion row, lined up with its field
  // (the row the details box starts).
  const int top = m_excludeField->y() + m_excludeField->height() + 3;
  m_changedOnlyBox = new QCheckBox(QStringLiteral("変更のないファイルを隠す"), this);
  m_changedOnlyBox->setObjectName(QStringLiteral("chkChangedOnly"));
  m_changedOnlyBox->setGeometry(51, top, 160, 10);
  m_changedOnlyBox->setProperty("dlgId", 1106);
  m_changedOnlyBox->setToolTip(QStringLiteral("差分カウントで、同一のファイルの行を隠します (合計には含まれます)"));
  // On the details box's row, left of it: tabbed to before it.
  setTabOrder(m_generatedBox, m_changedOnlyBox);
  setTabOrder(m_changedOnlyBox, m_detailsBox);
  setTabOrder(m_detailsBox, m_ui->btnAction);
  resize(width(), top + 10 + 7);
}

CExclusions CVelmoraDlg::Exclusions() const {
  CExclusions exclusions;
  exclusions.patterns.AddField(QFile::encodeName(m_excludeField->text()).toStdString());
  exclusions.excludeGenerated = m_generatedBox->isChecked();
  return exclusions;
}

QWidget* CVelmoraDlg::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->property("dlgId").toInt() == id) return child;
  }
  return nullptr;
}

QString CVelmoraDlg::StatusText() const { return ToQ(m_statusText); }

// ---- what is remembered between runs --------------------------------------

void CVelmoraDlg::LoadSettings() {
  m_remember = true;
  QSettings settings(QStringLiteral("velmora"), QStringLiteral("velmora"));
  m_ui->edtFolder->setText(settings.value(QStringLiteral("folder")).toString());
  m_ui->edtRevision->setText(settings.value(QStringLiteral("revision")).toString());
  m_ui->edtOldFolder->setText(settings.value(QStringLiteral("oldFolder")).toString());
  m_ui->edtOldRevision->setText(settings.value(QStringLiteral("oldRevision")).toString());
  // Languages by key: one the registry no longer has is ignored, and a new
  // one keeps its tick at start.
  if (settings.contains(QStringLiteral("languages"))) {
    const QStringList ticked = settings.value(QStringLiteral("languages")).toStringList();
    const QStringList known = settings.value(QStringLiteral("knownLanguages")).toStringList();
    for (QCheckBox* box : m_boxes) {
      const QString key = box->property("languageKey").toString();
      if (known.isEmpty() || known.contains(key)) box->setChecked(ticked.contains(key));
    }
  }
  m_excludeField->setText(settings.value(QStringLiteral("exclude")).toString());
  m_generatedBox->setChecked(settings.value(QStringLiteral("excludeGenerated"), false).toBool());
  m_detailsBox->setChecked(settings.value(QStringLiteral("details"), false).toBool());
  m_changedOnlyBox->setChecked(settings.value(QStringLiteral("changedOnly"), false).toBool());
  m_saveFolder = settings.value(QStringLiteral("saveFolder")).toString();
  // The window goes back where it was, if that is still on a screen.
  const QPoint position = settings.value(QStringLiteral("position")).toPoint();
  if (settings.contains(QStringLiteral("position")) && QGuiApplication::screenAt(position) != nullptr) {
    move(position);
  }
  UpdateControls();
}

void CVelmoraDlg::SaveSettings() {
  if (!m_remember) return;
  QSettings settings(QStringLiteral("velmora"), QStringLiteral("velmora"));
  settings.setValue(QStringLiteral("folder"), m_ui->edtFolder->text());
  settings.setValue(QStringLiteral("revision"), m_ui->edtRevision->text());
  settings.setValue(QStringLiteral("oldFolder"), m_ui->edtOldFolder->text());
  settings.setValue(QStringLiteral("oldRevision"), m_ui->edtOldRevision->text());
  QStringList ticked, known;
  for (const QCheckBox* box : m_boxes) {
    const QString key = box->property("languageKey").toString();
    known << key;
    if (box->isChecked()) ticked << key;
  }
  settings.setValue(QStringLiteral("languages"), ticked);
  settings.setValue(QStringLiteral("knownLanguages"), known);
  settings.setValue(QStringLiteral("exclude"), m_excludeField->text());
  settings.setValue(QStringLiteral("excludeGenerated"), m_generatedBox->isChecked());
  settings.setValue(QStringLiteral("details"), m_detailsBox->isChecked());
  settings.setValue(QStringLiteral("changedOnly"), m_changedOnlyBox->isChecked());
  settings.setValue(QStringLiteral("saveFolder"), m_saveFolder);
  settings.setValue(QStringLiteral("position"), pos());
}

QString CVelmoraDlg::SuggestedSavePath() const {
  // The counted side's last part; an archive loses its extensions.
  QString path = QFile::decodeName(QByteArray::fromStdString(m_startedFolder));
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  const QFileInfo counted(path);
  QString name = counted.fileName();
  if (counted.isFile()) {
    name = counted.completeBaseName();
    if (name.endsWith(QStringLiteral(".tar"))) name.chop(4);
  }
  if (name.isEmpty() || name == QStringLiteral("/")) name = QStringLiteral("velmora");
  name += u'_' + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".xlsx");
  const QString folder =
      !m_saveFolder.isEmpty() && QFileInfo(m_saveFolder).isDir() ? m_saveFolder : CSaveFileDialog::InitialFolder();
  return QDir(folder).filePath(name);
}

// ---- the enabling rules ---------------------------------------------------

bool CVelmoraDlg::ActionAllowed() const {
  if (m_ui->edtFolder->text().trimmed().isEmpty()) return false;
  return std::any_of(m_boxes.begin(), m_boxes.end(),
                     [](const QCheckBox* box) { return box->isChecked(); });
}

CLanguageSelection CVelmoraDlg::Selection() const {
  CLanguageSelection selection;
  for (const QCheckBox* box : m_boxes) {
    if (box->isChecked()) selection.Add(box->property("languageKey").toString().toStdU16String());
  }
  return selection;
}

void CVelmoraDlg::UpdateControls() {
  if (!m_ready) return;
  const bool running = m_pipeline->IsActive();
  const QString& caption = running ? kStopCaption : kStartCaption;
  if (m_ui->btnAction->text() != caption) m_ui->btnAction->setText(caption);
  const bool allowed = ActionAllowed();
  if (m_ui->btnAction->isEnabled() != allowed) m_ui->btnAction->setEnabled(allowed);

  std::vector<QWidget*> inputs = {m_ui->edtFolder,   m_ui->btnBrowse,    m_ui->edtRevision,
                                  m_ui->lblOldFolder, m_ui->edtOldFolder, m_ui->btnOldBrowse,
                                  m_ui->edtOldRevision, m_excludeLabel,
                                  m_excludeField,     m_generatedBox};
  inputs.insert(inputs.end(), m_boxes.begin(), m_boxes.end());
  for (QWidget* input : inputs) {
    if (input->isEnabled() == running) input->setEnabled(!running);
  }
  // The boxes only a comparison has are enabled while one is asked for.
  const bool comparison = !running && ComparisonFilled();
  if (m_detailsBox->isEnabled() != comparison) m_detailsBox->setEnabled(comparison);
  if (m_changedOnlyBox->isEnabled() != comparison) m_changedOnlyBox->setEnabled(comparison);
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
  if (!m_pipeline->IsActive()) {
    if (!ActionAllowed()) return;
    StartFromFields();
  } else {
    m_pipeline->StopJob(Waiter());
    ReplayHeldMessages();
  }
  UpdateControls();
}

void CVelmoraDlg::StartFromFields() {
  // Both folders go to the search as typed, spaces and all; a comparison
  // field holding nothing but spaces asks for no comparison unless its
  // revision is filled, which compares that revision of the folder above.
  // Revisions are trimmed: no revision begins or ends with a space.
  const auto native = [](const QString& text) { return QFile::encodeName(text).toStdString(); };
  const CSourceRequest newSide{native(m_ui->edtFolder->text()),
                               native(m_ui->edtRevision->text().trimmed())};
  const QString oldFolder = m_ui->edtOldFolder->text();
  const QString oldRevision = m_ui->edtOldRevision->text().trimmed();
  const bool diff = !oldFolder.trimmed().isEmpty() || !oldRevision.isEmpty();
  const CSourceRequest oldSide{oldFolder.trimmed().isEmpty() ? newSide.m_path : native(oldFolder),
                               native(oldRevision)};

  // Every side that cannot be had is named, each on its line, and nothing
  // starts.
  QStringList failures;
  CSourceFailure failure;
  std::unique_ptr<ISource> newSource = MakeRequestedSource(newSide, /*probe=*/true, failure);
  if (newSource == nullptr) failures << ToQ(failure.m_message);
  std::unique_ptr<ISource> oldSource;
  if (diff) {
    failure = {};
    oldSource = MakeRequestedSource(oldSide, /*probe=*/true, failure);
    if (oldSource == nullptr) failures << ToQ(failure.m_message);
  }
  if (!failures.isEmpty()) {
    CMessageBox::Show(this, QMessageBox::Warning, failures.join(u'\n'), ToQ(JobTexts::kCaption),
                      QMessageBox::Ok);
    return;
  }
  m_startedFolder = newSide.m_path;
  m_startedOldFolder = diff ? oldSide.m_path : std::string();
  SaveSettings();
  m_pipeline->SetLanguages(Selection());
  m_pipeline->SetExclusions(Exclusions());
  m_pipeline->SetChangedOnly(m_changedOnlyBox->isChecked());
  if (diff) {
    m_pipeline->SetDetails(m_detailsBox->isChecked());
    m_pipeline->StartDiffJob(std::move(newSource), std::move(oldSource));
  } else {
    m_pipeline->StartJob(std::move(newSource));
  }
}

void CVelmoraDlg::OnCancel() {
  if (m_waitDepth > 0 || m_closed) return;
  SaveSettings();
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
  CBrowseFolderDialog browser(this, QStringLiteral("フォルダーまたはアーカイブの選択"));
  browser.m_archives = true;
  browser.Reset();
  if (!text.isEmpty()) browser.SetInitialPath(text);
  if (browser.Browse() == 1) field->setText(browser.ChosenPath());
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
  // A folder that went missing (or became unreadable) after the job was
  // started is named, as it would have been before.
  const int newError = m_pipeline->SearchErrors().m_folderError;
  const int oldError = m_pipeline->IsDiffJob() ? m_pipeline->OldSearchErrors().m_folderError : 0;
  QString text;
  if (newError != 0) {
    text = ToQ(SourceErrorText(m_startedFolder, newError));
  } else if (oldError != 0) {
    text = ToQ(SourceErrorText(m_startedOldFolder, oldError));
  } else {
    text = ToQ(JobTexts::kNotFound);
    if (m_pipeline->SubfoldersDeclined()) text += u'\n' + ToQ(JobTexts::kSubfoldersNotSearched);
  }
  CMessageBox::Show(this, newError != 0 || oldError != 0 ? QMessageBox::Warning : QMessageBox::Information,
                    text, ToQ(JobTexts::kCaption), QMessageBox::Ok);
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

bool CVelmoraDlg::AskYesNo(Question question, const std::u16string& text, const std::u16string& caption, Icon icon) {
  auto ask = [&] {
    // Checked here, on this thread, where 中止 is handled: a stop pressed
    // while the question was on its way opens nothing.
    if (question == Question::OpenSavedFile && m_pipeline->StopRequested()) return false;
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
    // A stopped job never shows the save dialog, however late the stop came
    // (see CJobPipeline::StopRequested).
    while (!m_pipeline->StopRequested()) {
      const std::optional<QString> path =
          CSaveFileDialog::Ask(this, ToQ(filter), ToQ(defaultExt), SuggestedSavePath());
      if (path) {
        if (m_remember) m_saveFolder = QFileInfo(*path).absolutePath();
        SaveSettings();
        return QFile::encodeName(*path).toStdString();
      }
      // A cancelled save throws the count away only when the user says so;
      // "いいえ", the default and Escape, go back to the save dialog. A box
      // that nobody answered (tests' scripted-only mode) ends the job.
      if (CMessageBox::Show(this, QMessageBox::Question, ToQ(JobTexts::kAskDiscard), ToQ(JobTexts::kCaption),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::No) {
        break;
      }
    }
    return std::nullopt;
  };
  if (QThread::currentThread() == thread()) return ask();
  std::optional<std::string> answer;
  QMetaObject::invokeMethod(this, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
  return answer;
}
