/*
 * Turns the engine's pipe-separated filter into Qt's form and shows non-blocking QFileDialogs.
 * Each public call builds a dialog on the heap and sets its mode. It then hands the dialog to
 * ShowDialog, which ties the finished signal to the callback and shows it.
 */
#include "ui/shell/Dialogs.h"

#include <QFileDialog>
#include <QWindow>

namespace vemro {
namespace {

// A dialog that lives until it is answered and then goes; Done runs once with the
// selection, empty when it was cancelled or closed.
void ShowDialog(QFileDialog* Dialog, QWindow* Owner, std::function<void(QStringList)> Done) {
  // The dialog frees itself when closed, so callers never delete it.
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->setWindowModality(Qt::ApplicationModal);
  // Giving Dialog as the context ties the lambda to the dialog's lifetime.
  QObject::connect(Dialog, &QFileDialog::finished, Dialog,
                   [Dialog, Done = std::move(Done)](int Result) {
                     Done(Result == QDialog::Accepted ? Dialog->selectedFiles() : QStringList());
                   });
  Dialog->show();
  // The native window handle can be null before show, hence the check; setting the transient
  // parent keeps the dialog tied to Owner.
  if (Owner && Dialog->windowHandle()) Dialog->windowHandle()->setTransientParent(Owner);
}

}  // namespace

QString QtFileFilter(const QString& EngineFilter) {
  const QStringList Parts = EngineFilter.split(u'|');
  QStringList Filters;
  // Parts are read as name then patterns, so a trailing name with no patterns is dropped:
  // "A|*.a|B" gives "A (*.a)".
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns = Parts[I + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& Pattern : Patterns) Pattern = Pattern.trimmed();
    Filters.append(Parts[I].trimmed() + " (" + Patterns.join(u' ') + ")");
  }
  return Filters.join(";;");
}

void ChooseFilesDialog(QWindow* Owner, const QString& EngineFilter,
                       std::function<void(QStringList Files)> Chosen) {
  auto* Dialog = new QFileDialog;
  Dialog->setFileMode(QFileDialog::ExistingFiles);
  Dialog->setNameFilter(QtFileFilter(EngineFilter));
  ShowDialog(Dialog, Owner, std::move(Chosen));
}

void BrowseForFolder(QWindow* Owner, const QString& Caption, const QString& Folder,
                     std::function<void(QString Folder)> Chosen) {
  auto* Dialog = new QFileDialog(nullptr, Caption, Folder);
  Dialog->setFileMode(QFileDialog::Directory);
  Dialog->setOption(QFileDialog::ShowDirsOnly);
  ShowDialog(Dialog, Owner, [Chosen = std::move(Chosen)](const QStringList& Files) {
    Chosen(Files.isEmpty() ? QString() : Files.first());
  });
}

}  // namespace vemro
