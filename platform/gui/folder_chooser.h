#pragma once
// The folder chooser's dialog: Qt's own, never the desktop's, so that it is Chinese as the rest
// of the window is, whatever the locale (its dates too: Qt writes them in the environment's).
#include <QLocale>
#include <QString>
#include <memory>

class QFileDialog;
class QWidget;

namespace platform::gui {

// The locale of the program's texts and dates.
QLocale chinese_locale();
// A chooser of folders only, starting in the folder, not yet shown.
std::unique_ptr<QFileDialog> make_folder_chooser(QWidget* parent, const QString& title,
                                                 const QString& folder);

}  // namespace platform::gui
