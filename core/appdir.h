#pragma once

#include <QString>

// The directory of the running executable, without a trailing slash. Resources are found beside it.
// Works without an application object.
QString ExecutableDir();
