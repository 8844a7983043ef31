#pragma once

#include "core/messagebox.h"

#include <QStringList>

// Records message boxes instead of showing them, for the life of the object.
class MessageBoxRecorder
{
public:
    MessageBoxRecorder() : m_previous(SetMessageBoxHandler([this](const QString &text) { texts << text; })) {}
    ~MessageBoxRecorder() { SetMessageBoxHandler(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    QStringList texts;

private:
    MessageBoxHandler m_previous;
};
