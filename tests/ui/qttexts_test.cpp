#include "ui/qttexts.h"

#include <QApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Qt's own dialog buttons follow the widget's language: the traditional characters where the
// locale reads them, the simplified ones everywhere else (an English desktop included).
TEST(QtTexts, StandardButtonsSpeakChinese)
{
    const struct
    {
        QLocale locale;
        const char16_t *ok;
    } cases[] = {
        {QLocale(QLocale::Chinese, QLocale::China), u"确定"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), u"確定"},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong), u"確定"},
        {QLocale(QLocale::English, QLocale::UnitedStates), u"确定"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        ASSERT_TRUE(InstallQtTexts(qApp, c.locale));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QString::fromUtf16(c.ok));
        for (QTranslator *translator : qApp->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), u"OK");
}

} // namespace
