/*
 * Sets and restores Qt's override cursor in pairs, so instances can nest.
 */
#include "ui/widgets/wait_cursor.h"

#include <QApplication>

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
