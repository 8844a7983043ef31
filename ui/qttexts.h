#pragma once

#include <QLocale>

class QCoreApplication;

// Installs Qt's own translations (the buttons and texts of its standard dialogs, such as the About
// box's OK) so that they speak the widget's language: Chinese as the locale writes it where the
// locale is Chinese (zh_TW, zh_HK: traditional), else as the mainland writes it. False when Qt's
// translations are not installed: its texts then stay English.
bool InstallQtTexts(QCoreApplication *app, const QLocale &locale = QLocale::system());
