#pragma once

#include <QString>

#include <functional>

// The ways the widget's core tells the user something. ShowMessageBox: a modal box with an OK button,
// and the caller waits until the box is closed. ShowNotice: the same words without waiting (in the
// widget a box that holds nothing up), for what a process or a cycle must go on after. Without an
// installed handler (command line, tests) the text goes to standard error.

using MessageBoxHandler = std::function<void(const QString &text)>;

// Installs handler for every later ShowMessageBox; an empty handler restores standard error. Returns
// the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

void ShowMessageBox(const QString &text);

// The same for ShowNotice. A handler returns at once.
MessageBoxHandler SetNoticeHandler(MessageBoxHandler handler);

void ShowNotice(const QString &text);
