// Shows one top-level window titled "简介" through the form run time's Application and prints
// its X window id; runs until it is ended. Used by window_name_test.sh on a real display.
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "platform/gui/application.h"

int main() {
    platform::gui::Application application;
    QWidget window;
    window.setWindowTitle(QStringLiteral(u"简介"));
    window.resize(200, 100);
    window.show();
    QTimer::singleShot(0, [&window] {
        std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    return application.run();
}
