#include "ui/settingsdialog.h"

#include "places/citydirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "support/filesizelimit.h"
#include "uitest.h"

#include <gtest/gtest.h>

namespace {

const QList<PlaceEntry> &ShippedPlaces()
{
    static const QList<PlaceEntry> places =
        LoadPlaceEntries(CityDirectoryFile(QStringLiteral(ZAVU_SOURCE_DIR)));
    return places;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// What a second zavu reads from the file.
Settings ReadBack(const QString &path)
{
    QStringList args = {QStringLiteral("--config"), path};
    return LoadSettings(args).settings;
}

const QByteArray kHandWritten = "; my zavu\n"
                                "[widget]\n"
                                "Province = 广东省\n"
                                "City = 深圳市   # where I live\n"
                                "RefreshIntervalSeconds = 900\n"
                                "Unknown = kept\n"
                                "\n"
                                "[window]\n"
                                "LockPosition = true\n"
                                "Opacity = 80\n"
                                "[calendar]\n"
                                "WeekStartsOn = 7\n";

class Dialog : public testing::Test
{
protected:
    Dialog()
    {
        WriteAll(file, kHandWritten);
        QStringList args = {QStringLiteral("--config"), file};
        current = LoadSettings(args).settings;
    }

    SettingsDialog make()
    {
        return SettingsDialog(current, file, ShippedPlaces(),
                              {[this] { return autostartOn; },
                               [this](bool on) {
                                   autostartCalls << on;
                                   return autostartProblem;
                               }});
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("zavu.conf"));
    Settings current;
    bool autostartOn = true;
    QList<bool> autostartCalls;
    QString autostartProblem;
};

TEST_F(Dialog, ShowsTheCurrentSettings)
{
    current.urls.forecastBaseUrl = QStringLiteral("http://127.0.0.1:8765");
    SettingsDialog dialog(current, file, ShippedPlaces(), {[] { return true; }, {}});
    EXPECT_TRUE(Find<QRadioButton>(dialog, "chosenPlace")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dialog, "province")->currentText(), u"广东省");
    ASSERT_NE(Find<QListWidget>(dialog, "cities")->currentItem(), nullptr);
    EXPECT_EQ(Find<QListWidget>(dialog, "cities")->currentItem()->text(), u"深圳市");
    EXPECT_EQ(Find<QSpinBox>(dialog, "interval")->value(), 15);
    EXPECT_FALSE(Find<QCheckBox>(dialog, "builtInGateway")->isChecked()) << "a service is configured";
    EXPECT_EQ(Find<QLineEdit>(dialog, "forecastBaseUrl")->text(), u"http://127.0.0.1:8765");
    EXPECT_TRUE(Find<QCheckBox>(dialog, "lockPosition")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(dialog, "stayBelow")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(dialog, "opacity")->value(), 80);
    EXPECT_EQ(Find<QComboBox>(dialog, "weekStart")->currentText(), u"星期日");
    EXPECT_TRUE(Find<QCheckBox>(dialog, "autostart")->isChecked());
    EXPECT_TRUE(dialog.changes().isEmpty()) << "nothing changed yet";

    Settings automatic;
    SettingsDialog defaults(automatic, file, ShippedPlaces(), {});
    EXPECT_TRUE(Find<QRadioButton>(defaults, "autoPlace")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(defaults, "builtInGateway")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(defaults, "interval")->value(), 10);
    EXPECT_EQ(Find<QSpinBox>(defaults, "opacity")->value(), 100);
    EXPECT_EQ(Find<QComboBox>(defaults, "weekStart")->currentText(), u"星期一");
    // The place the IP address gave shows beside 自动; it changes nothing in the file.
    defaults.showFoundPlace(QStringLiteral("广东"), QStringLiteral("广州"));
    EXPECT_EQ(Find<QRadioButton>(defaults, "autoPlace")->text(), u"自动（当前：广东 广州）");
    EXPECT_TRUE(defaults.changes().isEmpty());
    defaults.showFoundPlace({}, {});
    EXPECT_EQ(Find<QRadioButton>(defaults, "autoPlace")->text(), u"自动（按 IP 地址确定城市）");
}

// A search by Chinese name, full pinyin or initials lists the places; choosing one sets the place.
TEST_F(Dialog, FindsPlacesByNamePinyinAndInitials)
{
    SettingsDialog dialog = make();
    const struct
    {
        const char *query;
        const char16_t *found;
        bool first; // else among those listed (朔州, 苏州, 随州 ... share the initials sz)
    } cases[] = {
        {"sz", u"深圳市（广东省）", false},      {"SZ", u"深圳市（广东省）", false},
        {"shenzhen", u"深圳市（广东省）", true}, {"深圳", u"深圳市（广东省）", true},
        {"bj", u"北京市（北京市）", true},       {"xian", u"西安市（陕西省）", true},
    };
    for (const auto &c : cases) {
        dialog.search(QString::fromUtf8(c.query));
        ASSERT_GT(Find<QListWidget>(dialog, "cities")->count(), 0) << c.query;
        QStringList listed;
        for (int row = 0; row < Find<QListWidget>(dialog, "cities")->count(); ++row)
            listed << Find<QListWidget>(dialog, "cities")->item(row)->text();
        if (c.first)
            EXPECT_EQ(listed.front(), QString::fromUtf16(c.found)) << c.query;
        else
            EXPECT_TRUE(listed.contains(QString::fromUtf16(c.found))) << c.query;
    }
    dialog.search(QStringLiteral("qqqqqq"));
    EXPECT_EQ(Find<QListWidget>(dialog, "cities")->count(), 0);

    Find<QRadioButton>(dialog, "autoPlace")->setChecked(true);
    dialog.search(QStringLiteral("xian"));
    dialog.chooseCity(0);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "chosenPlace")->isChecked());
    EXPECT_EQ(dialog.values().province, u"陕西省");
    EXPECT_EQ(dialog.values().city, u"西安市");

    dialog.search(QString());
    EXPECT_EQ(Find<QListWidget>(dialog, "cities")->count(),
              CitiesOf(ShippedPlaces(), Find<QComboBox>(dialog, "province")->currentText()).size())
        << "an empty search lists the province's cities again";
}

QStringList Listed(const SettingsDialog &dialog)
{
    QStringList listed;
    for (int row = 0; row < Find<QListWidget>(dialog, "cities")->count(); ++row)
        listed << Find<QListWidget>(dialog, "cities")->item(row)->text();
    return listed;
}

// Enter in the search picks the selected match, or the only one, and keeps the dialog open; the list
// taking the focus chooses nothing; the arrow keys choose; the province box follows the choice.
TEST_F(Dialog, KeyboardInTheCitySearch)
{
    current.province.clear();
    current.city.clear();
    SettingsDialog dialog = make();
    dialog.show();
    int accepted = 0;
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });

    // One match: Enter chooses it, and the dialog stays.
    QTest::keyClicks(Find<QLineEdit>(dialog, "search"), QStringLiteral("shenzhen"));
    ASSERT_EQ(Listed(dialog), QStringList{QStringLiteral("深圳市（广东省）")});
    EXPECT_TRUE(Find<QRadioButton>(dialog, "autoPlace")->isChecked()) << "typing chooses nothing";
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Return);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Find<QRadioButton>(dialog, "chosenPlace")->isChecked());
    EXPECT_EQ(dialog.values().city, u"深圳市");
    EXPECT_EQ(Find<QComboBox>(dialog, "province")->currentText(), u"广东省") << "the province box follows";
    EXPECT_EQ(Listed(dialog), QStringList{QStringLiteral("深圳市（广东省）")}) << "the search's list stays";

    // Several matches: the list taking the focus (as by Tab) chooses nothing, nor does Enter in the
    // search with none selected; it closes nothing either.
    Find<QLineEdit>(dialog, "search")->clear();
    QTest::keyClicks(Find<QLineEdit>(dialog, "search"), QStringLiteral("xian"));
    ASSERT_GT(Find<QListWidget>(dialog, "cities")->count(), 1);
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Find<QListWidget>(dialog, "cities"), &tabbedIn);
    EXPECT_EQ(dialog.values().city, u"深圳市") << "focus alone chooses nothing";
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Enter);
    EXPECT_EQ(dialog.values().city, u"深圳市");
    EXPECT_EQ(accepted, 0);

    // The arrow keys in the search walk the list and choose; Enter keeps that choice.
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Down);
    EXPECT_EQ(dialog.values().city, u"西安市");
    EXPECT_EQ(Find<QComboBox>(dialog, "province")->currentText(), u"陕西省");
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Down);
    EXPECT_EQ(dialog.values().province, u"黑龙江省") << "the district 西安, second";
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Up);
    EXPECT_EQ(dialog.values().city, u"西安市");
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Return);
    EXPECT_EQ(dialog.values().city, u"西安市");
    EXPECT_EQ(accepted, 0);

    // In the list: the arrow keys and Enter choose, and Enter does not close the dialog.
    QTest::keyClick(Find<QListWidget>(dialog, "cities"), Qt::Key_Down);
    EXPECT_EQ(dialog.values().province, u"黑龙江省");
    QTest::keyClick(Find<QListWidget>(dialog, "cities"), Qt::Key_Return);
    EXPECT_EQ(accepted, 0);

    // An empty search leaves Enter to the dialog: OK.
    Find<QLineEdit>(dialog, "search")->clear();
    QTest::keyClick(Find<QLineEdit>(dialog, "search"), Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(ReadBack(file).province, u"黑龙江省");
}

// Without a search, the list shows the province's cities: the list taking the focus chooses nothing
// there either, and a click does.
TEST_F(Dialog, TheProvinceListChoosesOnSelectionOnly)
{
    current.province.clear();
    current.city.clear();
    SettingsDialog dialog = make();
    dialog.show();
    ASSERT_GT(Find<QListWidget>(dialog, "cities")->count(), 1);
    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(Find<QListWidget>(dialog, "cities"), &tabbedIn);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "autoPlace")->isChecked());
    EXPECT_TRUE(dialog.changes().isEmpty());
    const QRect second =
        Find<QListWidget>(dialog, "cities")->visualItemRect(Find<QListWidget>(dialog, "cities")->item(1));
    QTest::mouseClick(Find<QListWidget>(dialog, "cities")->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(Find<QRadioButton>(dialog, "chosenPlace")->isChecked());
    EXPECT_EQ(dialog.values().city, Find<QListWidget>(dialog, "cities")->item(1)->text());
}

// Apply writes the changed keys only: the comments, the unknown key, the order and a hand edit made
// meanwhile stay; a second zavu reads the new values.
TEST_F(Dialog, SavesTheChangedKeysAndKeepsEverythingElse)
{
    SettingsDialog dialog = make();
    std::optional<Settings> applied;
    QObject::connect(&dialog, &SettingsDialog::applied, [&](const Settings &s) { applied = s; });
    Find<QSpinBox>(dialog, "opacity")->setValue(60);
    Find<QCheckBox>(dialog, "stayBelow")->setChecked(true);
    dialog.search(QStringLiteral("bj"));
    dialog.chooseCity(0);
    // Meanwhile, by hand:
    WriteAll(
        file,
        QByteArray(kHandWritten).replace("RefreshIntervalSeconds = 900", "RefreshIntervalSeconds = 1234"));

    ASSERT_EQ(dialog.changes().size(), 4); // Province, City, StayBelow, Opacity
    ASSERT_TRUE(dialog.apply()) << dialog.error().toStdString();
    const QByteArray written = ReadAll(file);
    for (const char *kept : {"; my zavu\n", "Unknown = kept\n", "RefreshIntervalSeconds = 1234\n",
                             "LockPosition = true\n", "City = 北京市   # where I live\n"})
        EXPECT_TRUE(written.contains(kept)) << kept << "\n" << written.constData();
    const Settings back = ReadBack(file);
    EXPECT_EQ(back.province, u"北京市");
    EXPECT_EQ(back.city, u"北京市");
    EXPECT_EQ(back.opacity, 60);
    EXPECT_TRUE(back.stayBelow);
    EXPECT_EQ(back.refreshInterval, Milliseconds(1'234'000)) << "the hand edit";
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->opacity, 60);
    EXPECT_EQ(applied->city, u"北京市");
    EXPECT_TRUE(dialog.changes().isEmpty());
    EXPECT_TRUE(autostartCalls.isEmpty()) << "autostart was not touched";

    // Back to the place by IP: the keys are emptied.
    Find<QRadioButton>(dialog, "autoPlace")->setChecked(true);
    ASSERT_TRUE(dialog.apply());
    EXPECT_TRUE(ReadBack(file).city.isEmpty());
}

// The month view's week numbers: one check box, one key, read back as the widget reads it.
TEST_F(Dialog, WeekNumbersAreOneCheckBox)
{
    SettingsDialog dialog = make();
    auto *weekNumbers = dialog.findChild<QCheckBox *>(QStringLiteral("weekNumbers"));
    ASSERT_NE(weekNumbers, nullptr);
    EXPECT_FALSE(weekNumbers->isChecked());
    weekNumbers->setChecked(true);
    ASSERT_EQ(dialog.changes().size(), 1);
    ASSERT_TRUE(dialog.apply()) << dialog.error().toStdString();
    EXPECT_TRUE(ReadAll(file).contains("WeekNumbers = true\n")) << ReadAll(file).constData();
    EXPECT_TRUE(ReadBack(file).weekNumbers);
}

// A file that cannot be written whole (a file size limit stands in for a full disk, and works for
// root too): the reason in the dialog, the old file and the dialog's values kept.
TEST_F(Dialog, AFailedSaveLosesNothing)
{
    SettingsDialog dialog = make();
    bool applied = false;
    QObject::connect(&dialog, &SettingsDialog::applied, [&] { applied = true; });
    Find<QSpinBox>(dialog, "opacity")->setValue(55);
    bool saved = false;
    {
        const FileSizeLimit full(64);
        ASSERT_TRUE(full.ok());
        saved = dialog.apply();
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(dialog.error().startsWith(u"无法保存设置")) << dialog.error().toStdString();
    EXPECT_FALSE(applied);
    EXPECT_EQ(ReadAll(file), kHandWritten);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zavu.conf"})
        << "no leftovers";
    EXPECT_EQ(Find<QSpinBox>(dialog, "opacity")->value(), 55);
    EXPECT_EQ(dialog.changes().size(), 1) << "still to be saved";
    ASSERT_TRUE(dialog.apply()) << "writable again";
    EXPECT_EQ(ReadBack(file).opacity, 55);
}

// A file the reader ignores (over 1 MiB) is not written, and the dialog says why instead of taking the
// settings as applied; the reason, quoting the file's name, shows as plain text.
TEST_F(Dialog, AFileTheReaderWouldNotReadIsNotWritten)
{
    const QByteArray nearlyFull =
        kHandWritten + QByteArray(1024 * 1024 - kHandWritten.size() - 20, '#') + '\n';
    WriteAll(file, nearlyFull);
    SettingsDialog dialog = make();
    bool applied = false;
    QObject::connect(&dialog, &SettingsDialog::applied, [&] { applied = true; });
    Find<QCheckBox>(dialog, "builtInGateway")->setChecked(false);
    Find<QLineEdit>(dialog, "ipLookupBaseUrl")
        ->setText(QStringLiteral("http://127.0.0.1:8765/a/long/path/that/makes/the/file/too/large"));
    EXPECT_FALSE(dialog.apply());
    EXPECT_FALSE(applied);
    EXPECT_TRUE(dialog.error().startsWith(QStringLiteral("无法保存设置：") + file +
                                          QStringLiteral(": not written: it would be ")))
        << dialog.error().toStdString();
    EXPECT_TRUE(dialog.error().endsWith(u"larger than the 1 MiB that is read back"))
        << dialog.error().toStdString();
    EXPECT_EQ(ReadAll(file), nearlyFull);
    EXPECT_EQ(dialog.changes().size(), 1) << "still to be saved";
    for (const QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text() == dialog.error()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << "a file name is never taken for markup";
        }
    }
}

TEST_F(Dialog, AFileThatIsADirectory)
{
    const QString directory = dir.filePath(QStringLiteral("conf.d"));
    ASSERT_TRUE(QDir().mkpath(directory));
    SettingsDialog dialog(current, directory, ShippedPlaces(), {});
    Find<QCheckBox>(dialog, "lockPosition")->setChecked(false);
    EXPECT_FALSE(dialog.apply());
    EXPECT_FALSE(dialog.error().isEmpty());
    EXPECT_TRUE(QFileInfo(directory).isDir());
}

// A malformed service URL is refused before anything is written.
TEST_F(Dialog, ABadServiceUrlIsRefused)
{
    SettingsDialog dialog = make();
    Find<QCheckBox>(dialog, "builtInGateway")->setChecked(false);
    Find<QLineEdit>(dialog, "ipLookupBaseUrl")->setText(QStringLiteral("ftp://example.com"));
    EXPECT_FALSE(dialog.apply());
    EXPECT_TRUE(dialog.error().contains(u"IpLookupBaseUrl")) << dialog.error().toStdString();
    EXPECT_EQ(ReadAll(file), kHandWritten);

    Find<QLineEdit>(dialog, "ipLookupBaseUrl")->setText(QStringLiteral("http://127.0.0.1:8765/"));
    ASSERT_TRUE(dialog.apply()) << dialog.error().toStdString();
    EXPECT_EQ(ReadBack(file).urls.ipLookupBaseUrl, u"http://127.0.0.1:8765");
    EXPECT_EQ(dialog.values().urls.ipLookupBaseUrl, u"http://127.0.0.1:8765");
}

TEST_F(Dialog, AutostartGoesThroughItsEntry)
{
    SettingsDialog dialog = make();
    Find<QCheckBox>(dialog, "autostart")->setChecked(false);
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(autostartCalls, QList<bool>{false});
    EXPECT_EQ(ReadAll(file), kHandWritten) << "not a key of the settings file";

    autostartProblem = QStringLiteral("read-only");
    Find<QCheckBox>(dialog, "autostart")->setChecked(true);
    EXPECT_FALSE(dialog.apply());
    EXPECT_TRUE(dialog.error().contains(u"read-only"));
}

} // namespace
