#pragma once
// Qt's own texts (message box buttons, the folder chooser, a text field's context menu) in
// Chinese, as the rest of the window is, in every locale.
#include <QString>
#include <memory>

class QTranslator;

namespace platform::gui {

// Qt's Chinese catalogue in Qt's translations folder (Debian: qt6-translations-l10n).
QString qt_chinese_translations_file();
// Loads a catalogue and installs it in the application; nullptr when the file is missing or
// unreadable, and Qt's texts stay as they were. The translator must live as long as it is
// installed; destroying it uninstalls it.
std::unique_ptr<QTranslator> install_qt_translations(const QString& catalogue_file);
// The program's own Chinese for Qt texts that the catalogue lacks (Qt 6.4's has no "Folder" for
// the folder chooser's type column). Installed before the catalogue, it is asked after it, so a
// catalogue that has a text wins. Same lifetime rule as above.
std::unique_ptr<QTranslator> install_missing_qt_texts();

}  // namespace platform::gui
