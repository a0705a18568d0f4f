// The folder chooser is Chinese whatever the locale (these tests run under none too): Qt's
// catalogue does not name a folder's type, and Qt writes dates in the environment's locale.
#include "platform/gui/folder_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include "gui_test_util.h"

namespace gui = platform::gui;

namespace {

// The row of path in the chooser's model, as its views show it.
QModelIndex shown_index(const QFileDialog& chooser, const QString& path, int column) {
    auto* proxy = chooser.proxyModel();
    if (proxy == nullptr) return {};
    auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
    if (files == nullptr) return {};
    return proxy->mapFromSource(files->index(path, column));
}

QString shown_text(const QFileDialog& chooser, const QString& path, int column) {
    return shown_index(chooser, path, column).data(Qt::DisplayRole).toString();
}

}  // namespace

TEST(FolderChooser, AFoldersTypeAndDateAreChinese) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral(u"书库"));
    ASSERT_TRUE(QDir().mkdir(folder));

    const auto chooser =
        gui::make_folder_chooser(nullptr, QStringLiteral(u"选择下载路径"), home.path());
    chooser->show();
    constexpr int type_column = 2;
    constexpr int date_column = 3;
    // The model learns a folder's type from a background scan.
    ASSERT_TRUE(gui_test::wait_until([&] {
        return !shown_text(*chooser, folder, type_column).isEmpty();
    })) << "the chooser never listed "
        << folder.toStdString();
    EXPECT_EQ(shown_text(*chooser, folder, type_column), QStringLiteral(u"文件夹"));

    const QDateTime modified = QFileInfo(folder).lastModified();
    const QString date = shown_text(*chooser, folder, date_column);
    EXPECT_EQ(date, gui::chinese_locale().toString(modified, QLocale::ShortFormat));
    EXPECT_TRUE(date.startsWith(QString::number(modified.date().year()))) << date.toStdString();
    EXPECT_EQ(chooser->proxyModel()->headerData(type_column, Qt::Horizontal).toString(),
              QStringLiteral(u"类型"));
    chooser->reject();
}

// Only what the catalogue lacks is the program's own: the rest stays Qt's.
TEST(FolderChooser, TheProgramsTextsFillOnlyTheCataloguesGaps) {
    EXPECT_EQ(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QStringLiteral(u"文件夹"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"),
              QStringLiteral(u"驱动器"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral(u"取消"));
    EXPECT_EQ(QCoreApplication::translate("NoSuchContext", "Folder"), QStringLiteral("Folder"));
}
