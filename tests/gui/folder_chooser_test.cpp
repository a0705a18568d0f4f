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
#include <string>

#include "gui_test_util.h"

namespace gui = platform::gui;

namespace {

// The row of path in the chooser's model, as its views show it.
QModelIndex shown_index(const QFileDialog& chooser, const QString& path, int column) {
    auto* files = chooser.findChild<QFileSystemModel*>();
    if (files == nullptr) return {};
    auto* proxy = chooser.proxyModel();
    if (proxy == nullptr) return files->index(path, column);
    return proxy->mapFromSource(files->index(path, column));
}

// UTF-8, so that a failure shows the text.
std::string shown_text(const QFileDialog& chooser, const QString& path, int column) {
    return shown_index(chooser, path, column).data(Qt::DisplayRole).toString().toStdString();
}

std::string utf8(const QString& text) {
    return text.toStdString();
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
        return !shown_text(*chooser, folder, type_column).empty();
    })) << "the chooser never listed "
        << folder.toStdString();
    EXPECT_EQ(shown_text(*chooser, folder, type_column), utf8(QStringLiteral(u"文件夹")));

    const QDateTime modified = QFileInfo(folder).lastModified();
    const std::string date = shown_text(*chooser, folder, date_column);
    EXPECT_EQ(date, utf8(gui::chinese_locale().toString(modified, QLocale::ShortFormat)));
    EXPECT_EQ(date.rfind(std::to_string(modified.date().year()), 0), 0u) << date;
    EXPECT_EQ(utf8(shown_index(*chooser, folder, type_column)
                       .model()
                       ->headerData(type_column, Qt::Horizontal)
                       .toString()),
              utf8(QStringLiteral(u"类型")));
    chooser->reject();
}

// Only what the catalogue lacks is the program's own: the rest stays Qt's.
TEST(FolderChooser, TheProgramsTextsFillOnlyTheCataloguesGaps) {
    EXPECT_EQ(utf8(QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                               "All other platforms")),
              utf8(QStringLiteral(u"文件夹")));
    EXPECT_EQ(utf8(QCoreApplication::translate("QAbstractFileIconProvider", "Drive")),
              utf8(QStringLiteral(u"驱动器")));
    EXPECT_EQ(utf8(QCoreApplication::translate("QPlatformTheme", "Cancel")),
              utf8(QStringLiteral(u"取消")));
    EXPECT_EQ(utf8(QCoreApplication::translate("NoSuchContext", "Folder")), "Folder");
}
