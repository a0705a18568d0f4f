#include "platform/gui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/gui/folder_chooser.h"
#include "platform/gui/marshal.h"
#include "platform/gui/text_convert.h"
#include "platform/threads/workers.h"

namespace platform::gui {
namespace {

std::mutex hooks_lock;  // guards the hook state below
bool recording_messages = false;
std::vector<ShownMessage> shown_messages;
std::deque<Text> folder_answers;
std::vector<Text> folder_titles;

// The box a worker waits on; its QPointer is touched on the GUI thread only.
struct WaitingBox {
    std::mutex mutex;  // guards closed
    std::condition_variable closed_changed;
    bool closed = false;
    QPointer<QMessageBox> box;

    void close() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        closed_changed.notify_all();
    }
};

Text default_caption() {
    static const QString caption = QStringLiteral(u"信息：");
    return from_qstring(caption);
}

// Box texts come from the web too (an update page's notes): shown as written, never as markup
// that could draw pictures from local files or offer links to any address. The format is set
// before the text, so that the text is never laid out as markup even once.
void set_plain_text(QMessageBox& box, const Text& text) {
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);  // copyable, no link is active
    for (QLabel* label : box.findChildren<QLabel*>()) label->setOpenExternalLinks(false);
    box.setText(to_qstring(text));
}

void show_box_for_worker(const std::shared_ptr<WaitingBox>& waiting, const Text& caption,
                         const Text& text) {
    // No owner and not modal: the windows stay usable while the worker waits for OK.
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, to_qstring(caption), {}, QMessageBox::Ok, nullptr);
    set_plain_text(*box, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [waiting](int) { waiting->close(); });
    QObject::connect(box, &QObject::destroyed, [waiting] { waiting->close(); });
    waiting->box = box;
    box->show();
}

}  // namespace

void message_box(const Text& text, std::optional<Text> caption) {
    const Text shown_caption = caption.value_or(default_caption());
    // A worker asked to stop, or one that outlives the end of the program, shows nothing; the
    // recording hook keeps to that too, so that a test sees what a user would.
    const bool on_gui_thread = threads::on_gui_thread();
    if (!on_gui_thread && (!gui_accepts_calls() || threads::stop_requested())) return;
    {
        std::lock_guard lock(hooks_lock);
        if (recording_messages) {
            shown_messages.push_back({shown_caption, text});
            return;
        }
    }
    if (on_gui_thread) {
        QMessageBox box(QMessageBox::NoIcon, to_qstring(shown_caption), {}, QMessageBox::Ok,
                        QApplication::activeWindow());
        set_plain_text(box, text);
        box.exec();
        return;
    }
    auto waiting = std::make_shared<WaitingBox>();
    // Texts cross as GBK bytes; Qt strings are made and dropped on the GUI thread only.
    post_to_gui(
        [waiting, shown_caption, text] { show_box_for_worker(waiting, shown_caption, text); });
    std::unique_lock lock(waiting->mutex);
    while (!waiting->closed) {
        waiting->closed_changed.wait_for(lock, std::chrono::milliseconds(20));
        if (!waiting->closed && (!gui_accepts_calls() || threads::stop_requested())) break;
    }
    if (!waiting->closed) {
        lock.unlock();
        post_to_gui([waiting] {
            if (waiting->box) waiting->box->close();
        });
    }
}

Text choose_folder(const Text& title) {
    {
        std::lock_guard lock(hooks_lock);
        if (!folder_answers.empty()) {
            folder_titles.push_back(title);
            Text answer = std::move(folder_answers.front());
            folder_answers.pop_front();
            return answer;
        }
    }
    return call_on_gui([&] {
        const auto chooser =
            make_folder_chooser(QApplication::activeWindow(), to_qstring(title), QDir::homePath());
        if (chooser->exec() != QDialog::Accepted) return Text();
        const QString chosen = chooser->selectedFiles().value(0);
        if (chosen.isEmpty()) return Text();
        QString path = QDir::cleanPath(chosen);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        return from_qstring(path);
    });
}

void record_message_boxes(bool on) {
    std::lock_guard lock(hooks_lock);
    recording_messages = on;
}

std::vector<ShownMessage> recorded_message_boxes() {
    std::lock_guard lock(hooks_lock);
    return shown_messages;
}

void answer_folder_choosers(std::vector<Text> answers) {
    std::lock_guard lock(hooks_lock);
    for (auto& answer : answers) folder_answers.push_back(std::move(answer));
}

std::vector<Text> recorded_folder_chooser_titles() {
    std::lock_guard lock(hooks_lock);
    return folder_titles;
}

void reset_dialog_hooks() {
    std::lock_guard lock(hooks_lock);
    recording_messages = false;
    shown_messages.clear();
    folder_answers.clear();
    folder_titles.clear();
}

}  // namespace platform::gui
