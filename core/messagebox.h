#pragma once

#include <QString>

#include <functional>

// The one way the widget's core tells the user something: a modal box with an OK button. The caller
// waits until the box is closed. Without an installed handler (command line, tests) the text goes to
// standard error.

using MessageBoxHandler = std::function<void(const QString &text)>;

// Installs handler for every later ShowMessageBox; an empty handler restores standard error. Returns
// the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

void ShowMessageBox(const QString &text);
