#include "ui/AboutDlg.h"

#include <QIcon>

#include "platform/ShellExecute.h"
#include "resources/Strings.h"
#include "ui/DialogUnits.h"
#include "ui_AboutDlg.h"
#include "version/MyInfo.h"

namespace {
QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
  m_ui->setupUi(this);
  // A caption with a close box in a fixed frame; no minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ApplyDialogUnits(this, DialogFont());
  const QIcon icon(QString::fromLatin1(kIconResource));
  m_ui->lblIcon->setPixmap(icon.pixmap(m_ui->lblIcon->size()));
  connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_ui->lblHomePage, &QLabel::linkActivated, this, &CAboutDlg::OnHomePageClick);
  OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnInitDialog() {
  const std::u16string version = g_pMyInfo != nullptr ? g_pMyInfo->GetProductVersion() : u"";
  const std::u16string notice = g_pMyInfo != nullptr ? g_pMyInfo->GetLegalNotice() : u"";
  m_ui->lblVersion->setText(QStringLiteral("Velmora Version %1").arg(ToQString(version)));
  m_ui->lblLegal->setText(ToQString(notice));

  // The link label's own text is the format: the address goes in as the shown
  // text of its one link and as that link's target.
  const QString address = ToQString(LoadStringResource(IDS_HOMEPAGE));
  const QString escaped = address.toHtmlEscaped();
  QString text = m_ui->lblHomePage->text();
  text.replace(QStringLiteral("%s"), escaped);
  text.replace(QStringLiteral("<a>"), QStringLiteral("<a href=\"%1\">").arg(escaped));
  m_ui->lblHomePage->setText(text);
  for (QWidget* label : {m_ui->lblVersion, m_ui->lblHomePage, m_ui->lblLegal}) WidenToText(label);
}

QWidget* CAboutDlg::Control(int id) const {
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child->property("dlgId").toInt() == id) return child;
  }
  return nullptr;
}

void CAboutDlg::OnHomePageClick(const QString& address) {
  CShellExecute shell;
  shell.Add(address.toStdString());
  shell.Execute();
}
