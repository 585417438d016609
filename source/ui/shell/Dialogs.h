#pragma once
// The platform's open and folder dialogs, shown without a nested event loop: each call
// returns at once and the answer arrives later, on the UI thread, exactly once.

#include <QString>
#include <QStringList>

#include <functional>

class QWindow;

namespace vemro {

// "Name|*.a;*.b|Other|*.c" (the engine's form) as Qt's "Name (*.a *.b);;Other (*.c)".
QString QtFileFilter(const QString& EngineFilter);

// The multi-selection open dialog; Chosen gets the files, none when cancelled.
void ChooseFilesDialog(QWindow* Owner, const QString& EngineFilter,
                       std::function<void(QStringList Files)> Chosen);

// BrowseForFolder: the folder dialog titled Caption, opening on Folder; Chosen gets the
// folder picked, "" when cancelled. Goes through the desktop portal where there is one.
void BrowseForFolder(QWindow* Owner, const QString& Caption, const QString& Folder,
                     std::function<void(QString Folder)> Chosen);

}  // namespace vemro
