// The About box: the product version and legal notice from the version
// record (g_pMyInfo) and a link to the maker's home page, which opens in the
// desktop's browser through CShellExecute.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}
class QLabel;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  // The control with dialog id `id` (1009 version, 1010 link, 1011 notice, 1 OK).
  QWidget* Control(int id) const;

 public slots:
  // Opens the address that the clicked link carries.
  void OnHomePageClick(const QString& address);

 private:
  void OnInitDialog();

  std::unique_ptr<Ui::CAboutDlg> m_ui;
};
