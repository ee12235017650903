// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for bench_startup: the least a Qt Widgets program can show,
// one empty window of the program's size, so that what the program costs on
// top of it is what its own window costs.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(800, 460);
    window.show();
    return application.exec();
}
