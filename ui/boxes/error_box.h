// The one place where a failure is shown to the user.
#pragma once

#include <QString>
#include <exception>
#include <string_view>

// Shows a failure: EAbort silently, anything else in a modal error box,
// with `more` under the message when it is given.
void ShowException(std::exception_ptr failure, const QString& more = {});

// The text of the error box: the message, with a full stop appended when
// its last byte sorts after ".".
QString MessageForBox(std::string_view message);
