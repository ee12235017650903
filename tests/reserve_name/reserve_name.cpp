// SPDX-License-Identifier: GPL-3.0-or-later
// Another running copy of the program, as far as names go: holds one
// reservation until told to let go.
//
//   reserve_name FOLDER BASE_NAME RESERVATION_DIRECTORY
//
// Prints "ready" and waits for a line on stdin, so that several copies can
// be set off at one moment; then reserves, prints the chosen name (prefixed
// with "held " or "unheld ") and waits for another line or the end of stdin
// before it releases and exits.

#include "job/name_reservation.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::cerr << "usage: reserve_name FOLDER BASE_NAME RESERVATION_DIRECTORY\n";
        return 2;
    }
    std::string line;
    std::cout << "ready" << std::endl;
    std::getline(std::cin, line);
    NameReservation name = reserve_free_file_name(arguments.at(1), arguments.at(2), arguments.at(3));
    std::cout << (name.is_held() ? "held " : "unheld ") << name.name().toStdString() << std::endl;
    std::getline(std::cin, line);
    name.release();
    return 0;
}
