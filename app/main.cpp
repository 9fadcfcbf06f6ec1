// Program entry: the application object and its main window.
#include <QApplication>
#include <QMainWindow>

#include "dbclient/gui/DVXGuiHooks.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    InstallDVXGuiHooks();
    QMainWindow window;
    window.show();
    return QApplication::exec();
}
