// Two mends to Qt's own open dialog (the non-native QFileDialog):
//
// - Qt lists only the names that are valid UTF-8: the others (old Latin-1
//   names) it skips while reading a folder, in every view and model alike.
//   The dialog says how many names of the folder it shows are so hidden,
//   and where they can be added (the directory scan lists every name).
// - After Enter on a typed folder path, the dialog goes into the folder but
//   leaves its file name completer's popup open; it is closed.
#pragma once

class QFileDialog;

void MendOpenDialog(QFileDialog& dialog);
