// Qt's own texts come in Chinese whatever the locale (these tests run under none too).
#include "platform/gui/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTranslator>
#include <memory>

#include "gui_test_util.h"
#include "platform/gui/dialogs.h"
#include "platform/threads/workers.h"

namespace gui = platform::gui;
namespace threads = platform::threads;

namespace {

// Scans the top-level widgets for a visible QMessageBox and returns nullptr until the worker's box
// has appeared, which is why it is polled through wait_until.
QMessageBox* shown_message_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Separators are skipped, so the filters below see only real entries.
QStringList action_texts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

}  // namespace

TEST(QtTranslations, TheCatalogueIsInQtsTranslationsFolder) {
    ASSERT_TRUE(QFile::exists(gui::qt_chinese_translations_file()))
        << gui::qt_chinese_translations_file().toStdString()
        << " is missing: install qt6-translations-l10n (scripts/bootstrap.sh)";
}

// The box a worker shows, as the program's messages are: its one button says 确定.
TEST(QtTranslations, AMessageBoxSaysOkInChinese) {
    const threads::Handle worker =
        threads::start_worker_thread([] { gui::message_box(gui_test::gbk("下载完成")); });
    // A QPointer becomes null if the box is deleted, instead of dangling.
    QPointer<QMessageBox> box;
    // The worker stays inside message_box until OK is clicked, so the join can only come after the
    // click.
    ASSERT_TRUE(gui_test::wait_until([&] { return (box = shown_message_box()) != nullptr; }));
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral(u"确定"));
    ok->click();
    EXPECT_TRUE(threads::join(worker));
}

TEST(QtTranslations, ATextFieldsContextMenuIsInChinese) {
    QLineEdit field;
    field.setText(QStringLiteral(u"玄幻"));
    field.selectAll();
    // createStandardContextMenu gives ownership of the menu to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QStringList texts = action_texts(*menu);
    // filter matches substrings, so an entry with a shortcut suffix still counts; each word must
    // match exactly one entry.
    EXPECT_TRUE(texts.filter(QStringLiteral(u"复制")).size() == 1)
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.filter(QStringLiteral(u"粘贴")).size() == 1)
        << texts.join(u'|').toStdString();
    // No untranslated English entry may remain beside the Chinese ones.
    EXPECT_TRUE(texts.filter(QStringLiteral("Copy")).isEmpty());
}

// Without a catalogue Qt's texts stay as they are, and nothing fails.
TEST(QtTranslations, AMissingOrBrokenCatalogueInstallsNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath(QStringLiteral("broken.qm"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a catalogue");
    file.close();
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {{"missing", folder.filePath(QStringLiteral("qtbase_zh_CN.qm"))},
                          {"broken", broken},
                          {"empty name", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad file gives nullptr, yet a fresh box still says 确定, so the Chinese texts already
        // in place are not disturbed.
        EXPECT_EQ(gui::install_qt_translations(c.file), nullptr);
        EXPECT_EQ(QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok)
                      .button(QMessageBox::Ok)
                      ->text(),
                  QStringLiteral(u"确定"));
    }
}
