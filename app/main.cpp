#include "cli.h"

#include <QString>
#include <QStringList>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    if (IsCommandLine(args))
        return RunCommandLine(args);
    return PrintToday();
}
