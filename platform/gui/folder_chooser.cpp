#include "platform/gui/folder_chooser.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace platform::gui {
namespace {

// Qt's file model writes its "Date Modified" column in the environment's locale (the C locale,
// "14 Dec 2026 …", when none is set); this column is written in Chinese instead.
class ChineseDates : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        constexpr int date_column = 3;
        if (role == Qt::DisplayRole && index.column() == date_column) {
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid()) {
                    return chinese_locale().toString(modified, QLocale::ShortFormat);
                }
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QLocale chinese_locale() {
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

std::unique_ptr<QFileDialog> make_folder_chooser(QWidget* parent, const QString& title,
                                                 const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's dialog, chosen before anything else is set: a desktop's own would follow the
    // environment's language.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setWindowTitle(title);
    dialog->setDirectory(folder);
    dialog->setLocale(chinese_locale());
    dialog->setProxyModel(new ChineseDates(dialog.get()));  // owned by the dialog
    return dialog;
}

}  // namespace platform::gui
