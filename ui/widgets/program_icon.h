// The program's own icon (the one installed for the menu entry), for the
// title bars of its windows.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
