/*
 * Drives a whole RunningWidget inside a temporary folder, with a shell script in zavu's place, and
 * checks what reaches the settings file, the events file, the window and the script's log. The
 * tests push it through the signals of its window, menu and updater, and through its dialogs,
 * which are found among the application's top-level widgets. The fixture points the XDG folders at
 * the temporary directory before a test builds its widget from the settings loaded there. A drag
 * or a dialog's save is checked in the file straight after the call, while cycles run as processes
 * of their own and must be waited for.
 */
#include "app/runningwidget.h"

#include "core/messagebox.h"
#include "settings/settingsfile.h"
#include "ui/eventdialog.h"
#include "ui/settingsdialog.h"
#include "ui/widgetmenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a log not yet written counts as no cycles
// instead of ending the test.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only: after a failed open the caller goes on, with the
// failure recorded. It also needs a function returning void, so the constructor can write its
// files only through a helper like this.
void WriteAll(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // The script needs the owner's execute bit to be started. The other callers pass no
    // permissions, and their files keep the mode they were created with.
    if (permissions)
        file.setPermissions(permissions);
}

// What a second zavu reads from the file.
Settings ReadBack(const QString &path)
{
    // Goes through the same option and loader as the fixture's constructor, so a check sees the
    // parsed value, whatever the line in the file looks like.
    QStringList args = {QStringLiteral("--config"), path};
    return LoadSettings(args).settings;
}

// The widget with the shipped face and city directory, a settings file of its own, and in place of
// zavu a program that notes each cycle's arguments and input (the settings it is handed) and ends
// without a report, as a cycle that did not finish.
class RunningWidgetTest : public testing::Test
{
protected:
    RunningWidgetTest()
    {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); // the autostart entry the dialog asks for
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());   // the user's dates
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());  // the reminders shown
        // The comment and the unknown key are there to be found again after zavu writes the file.
        // The 3600 seconds give the hour between cycles that a later test shortens.
        WriteAll(file, "; mine\n[widget]\nRefreshIntervalSeconds = 3600\nUnknown = kept\n");
        // One run appends its arguments as one line, then its input up to the end, then a line
        // end. As $0 is the path it was started by, the log lies beside the program, where
        // cycles() looks for it; appending keeps the earlier runs.
        WriteAll(program, "#!/bin/sh\n{ echo \"$*\"; cat; echo; } >> \"$0.log\"\n",
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QStringList args = {QStringLiteral("--config"), file};
        settings = LoadSettings(args).settings;
    }

    // The test's own widget is gone by now, but a dialog may remain as a top-level widget and
    // would be found by the next test's search. The list is a copy, so deleting while walking it
    // does not disturb the loop.
    ~RunningWidgetTest() override
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<SettingsDialog *>(top) || qobject_cast<EventDialog *>(top))
                delete top;
        }
    }

    // Asks for the dialog as the month view does and returns the one then visible, or nullptr if
    // none opened. An empty uid asks for a new event on that day, a filled one for the event that
    // has it. Hidden dialogs are passed over, as a closed one may not be deleted yet.
    EventDialog *openEvent(RunningWidget &widget, QDate day, const QString &uid) const
    {
        emit widget.window().eventRequested(day, uid);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<EventDialog *>(top); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // The inputs of the cycles started so far, each its arguments' line then what it was handed.
    QList<QByteArray> cycles() const
    {
        QList<QByteArray> runs = ReadAll(program + QStringLiteral(".log")).split('\n');
        QList<QByteArray> inputs;
        // An empty log splits into one empty piece, so the loop does not run. The bound keeps
        // runs[i + 1] inside the list, while value(i + 2) gives an empty array past its end. Just
        // the two lines after the arguments are kept.
        for (qsizetype i = 0; i + 1 < runs.size(); ++i) {
            if (runs[i] == "cycle --for-widget")
                inputs << runs[i + 1] + '\n' + runs.value(i + 2);
        }
        return inputs;
    }

    // The settings handed to the cycle that started count-th (from 1): the input's JSON line with a
    // Province field.
    QJsonObject handed(qsizetype count) const
    {
        // count starts at 1, so the second cycle is inputs[1]; a cycle not yet logged gives an
        // empty object. A line that is not JSON parses to an empty object too, and is passed over.
        const QList<QByteArray> inputs = cycles();
        if (inputs.size() < count)
            return {};
        for (const QByteArray &line : inputs[count - 1].split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.contains(QStringLiteral("Province")))
                return object;
        }
        return {};
    }

    // Counting is not enough: once the script has written its arguments' line, cycles() counts the
    // run although its input may still be on the way. Asking handed() as well waits for the
    // settings to arrive. The wait runs the event loop, so the widget's timers and process signals
    // are served meanwhile.
    bool waitForCycles(qsizetype count) const
    {
        return QTest::qWaitFor([&] { return cycles().size() >= count && !handed(count).isEmpty(); }, 20'000);
    }

    // Works as openEvent() does, through the menu's signal. Asking again while the dialog is
    // visible returns that same dialog if the widget keeps to one.
    SettingsDialog *openDialog(RunningWidget &widget) const
    {
        emit widget.menu().settingsRequested();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<SettingsDialog *>(top); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Must stay ahead of the paths below: members are initialised in the order they are declared,
    // and file, program and events are built from this folder's path.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("zavu.conf"));
    QString program = dir.filePath(QStringLiteral("fakezavu"));
    // Inside the folder XDG_DATA_HOME names. The zavu subfolder is not made here, so a test that
    // writes this file makes it first.
    QString events = dir.filePath(QStringLiteral("zavu/events.ics"));
    QString appDir = QStringLiteral(ZAVU_SOURCE_DIR);
    Settings settings;
};

// Month and day carry no leading zero: 5 March gives "3" and "5".
WeatherRecord TodaysWeatherIn(const QString &city)
{
    const QDate today = QDate::currentDate();
    WeatherRecord record;
    record.year = QString::number(today.year());
    record.month = QString::number(today.month());
    record.day = QString::number(today.day());
    record.province = QStringLiteral("北京");
    record.city = city;
    record.temperature = QStringLiteral("3℃");
    record.weather = QStringLiteral("晴");
    return record;
}

TEST_F(RunningWidgetTest, ADragOrAResetIsRememberedAndTheRestOfTheFileKept)
{
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    emit widget.window().dragged(QPoint(120, -45));
    // The whole text is compared, so a lost comment, a dropped key or a changed order would show.
    // The file had no window section, so one is added at the end after a blank line.
    EXPECT_EQ(ReadAll(file), "; mine\n[widget]\nRefreshIntervalSeconds = 3600\nUnknown = kept\n\n"
                             "[window]\nPosition = 120,-45\n");
    emit widget.window().dragged(QPoint(7, 8));
    EXPECT_EQ(ReadBack(file).position, QPoint(7, 8)) << "the line changed in place";
    // A second Position line, added instead of changing the first, need not show in the value read
    // back, so the lines are counted.
    EXPECT_EQ(ReadAll(file).count("Position"), 1);

    emit widget.menu().resetPositionRequested();
    EXPECT_EQ(ReadBack(file).position, widget.window().pos()) << "the default place, remembered";

    // Without a settings file (no home) a drag is kept for the session only.
    RunningWidget homeless(settings, {}, appDir, program);
    // The empty path stands for no settings file. The shared file must still hold the first
    // widget's place, not 1,2.
    homeless.window().setUp();
    emit homeless.window().dragged(QPoint(1, 2));
    EXPECT_EQ(ReadBack(file).position, widget.window().pos());
}

TEST_F(RunningWidgetTest, ReportsReachTheWindowAndACycleWithoutOneSaysSo)
{
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    // The script never reports any weather, so the test sends the updater's signal itself.
    emit widget.updater().weatherReported(TodaysWeatherIn(QStringLiteral("北京")));
    EXPECT_EQ(widget.window().record().city, u"北京");
    EXPECT_TRUE(widget.window().summary().contains(u"晴")) << widget.window().summary().toStdString();

    widget.startWeather();
    ASSERT_TRUE(waitForCycles(1));
    // The cycle is handed the settings in force, and reads no file.
    EXPECT_EQ(handed(1).value(QStringLiteral("Province")).toString(), QString());
    // A missing key would read as an empty string too. Province is known to be present, since
    // handed() picks the line by it.
    EXPECT_EQ(handed(1).value(QStringLiteral("IpLookupBaseUrl")).toString(), QString())
        << "the built-in gateway";
    // The log is written before the process ends, so a logged cycle may still be running; the tool
    // tip tells of the outcome only after the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updater().cycleRunning(); }, 20'000));
    EXPECT_TRUE(widget.window().weatherToolTip().contains(u"天气更新未完成"))
        << widget.window().weatherToolTip().toStdString();
    EXPECT_EQ(widget.window().record().city, u"北京") << "the last weather stays";
}

TEST_F(RunningWidgetTest, ANewPlaceFromTheDialogRestartsTheCycleWithIt)
{
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    emit widget.updater().weatherReported(TodaysWeatherIn(QStringLiteral("北京")));
    widget.startWeather();
    ASSERT_TRUE(waitForCycles(1));
    // The first cycle is let finish, so the second one in the log can only come from the new
    // place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updater().cycleRunning(); }, 20'000));

    SettingsDialog *dialog = openDialog(widget);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openDialog(widget), dialog) << "a second 设置… shows the same dialog";
    auto *search = dialog->findChild<QLineEdit *>(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);
    // The short name is enough: 深圳 becomes 深圳市 in 广东省, as the file and the second cycle show.
    search->setText(QStringLiteral("深圳"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(dialog->apply()) << dialog->error().toStdString();

    // The place is written, the old place's weather goes, and a cycle for the new one starts at once.
    EXPECT_EQ(ReadBack(file).city, u"深圳市");
    EXPECT_TRUE(ReadAll(file).contains("Unknown = kept"));
    EXPECT_EQ(widget.window().record().city, QString());
    // This has to be checked before the wait below. Waiting runs the event loop, and a cycle that
    // ends without a report changes the tool tip to 天气更新未完成.
    EXPECT_TRUE(widget.window().weatherToolTip().contains(u"正在更新天气"))
        << widget.window().weatherToolTip().toStdString();
    EXPECT_TRUE(widget.window().options().placeSetByHand);
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_EQ(handed(2).value(QStringLiteral("Province")).toString(), u"广东省");
    EXPECT_EQ(handed(2).value(QStringLiteral("City")).toString(), u"深圳市");
}

TEST_F(RunningWidgetTest, WindowSettingsApplyAtOnceWithoutACycle)
{
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    widget.startWeather();
    ASSERT_TRUE(waitForCycles(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !widget.updater().cycleRunning(); }, 20'000));
    // 3600 seconds are 3,600,000 ms; the lower bound leaves ten minutes for a slow run.
    EXPECT_GT(widget.updater().msUntilNextCycle(), 3'000'000) << "an hour apart";

    SettingsDialog *dialog = openDialog(widget);
    ASSERT_NE(dialog, nullptr);
    // The dialog was filled before this drag, so applying it must not put back the place it was
    // opened with.
    emit widget.window().dragged(QPoint(30, 40)); // while the dialog is open
    dialog->findChild<QSpinBox *>(QStringLiteral("opacity"))->setValue(70);
    dialog->findChild<QCheckBox *>(QStringLiteral("lockPosition"))->setChecked(true);
    dialog->findChild<QCheckBox *>(QStringLiteral("stayBelow"))->setChecked(true);
    dialog->findChild<QSpinBox *>(QStringLiteral("interval"))->setValue(10);
    ASSERT_TRUE(dialog->apply()) << dialog->error().toStdString();

    const CalendarWindow::Placement &placement = widget.window().placement();
    EXPECT_EQ(placement.opacity, 70);
    EXPECT_TRUE(placement.locked);
    EXPECT_TRUE(placement.stayBelow);
    EXPECT_EQ(placement.position, QPoint(30, 40)) << "the dragged place, which the dialog did not know";
    EXPECT_FALSE(widget.updater().cycleRunning()) << "the place and the services are as they were";
    // The box counts minutes: 10 are 600,000 ms, and the bound leaves some room. An interval not
    // taken over would still show close to 3,600,000.
    EXPECT_LT(widget.updater().msUntilNextCycle(), 700'000)
        << "ten minutes after the last start, not an hour";
    EXPECT_EQ(ReadBack(file).position, QPoint(30, 40));
}

} // namespace

// The month view's dialog changes the file as it is on disk: another program's change made since
// the widget read it stays, and so does what zavu does not know (a to-do, an X- property).
TEST_F(RunningWidgetTest, DatesFromTheMonthViewAreSavedAndRemovedInTheFileAsItIsNow)
{
    QDir(dir.path()).mkpath(QStringLiteral("zavu"));
    // The rule repeats each year on the 15th of the eighth Chinese month. 12 September 2000 is
    // such a day, and so is 25 September 2026, the day opened below.
    const QByteArray mother = "BEGIN:VEVENT\r\nUID:mother@test\r\nDTSTAMP:20260101T000000Z\r\n"
                              "DTSTART;VALUE=DATE:20000912\r\n"
                              "RRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15\r\n"
                              "SUMMARY:妈妈生日\r\nX-OTHER-APP:kept\r\nEND:VEVENT\r\n";
    WriteAll(events,
             "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + mother + "END:VCALENDAR\r\n");
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    widget.startEvents();
    ASSERT_EQ(widget.events().events().size(), 1);

    // Another program adds a to-do meanwhile.
    WriteAll(events, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + mother +
                         "BEGIN:VTODO\r\nUID:todo@test\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:买蛋糕\r\n"
                         "END:VTODO\r\nEND:VCALENDAR\r\n");

    // Nothing has waited for the file watch since the to-do was added, so the save has to read the
    // file again to keep it.
    EventDialog *dialog = openEvent(widget, QDate(2026, 9, 25), {});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"添加事件");
    EXPECT_EQ(openEvent(widget, QDate(2026, 9, 26), {}), dialog) << "one dialog at a time";
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("name"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("奶奶生日"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttons"));
    ASSERT_NE(buttons, nullptr);
    // The file is read right after the click, so the save must be finished when click() returns.
    // The widget's own list may follow later, hence the wait for two events.
    buttons->button(QDialogButtonBox::Save)->click();
    QByteArray saved = ReadAll(events);
    EXPECT_TRUE(saved.contains("SUMMARY:奶奶生日")) << saved.toStdString();
    for (const char *kept : {"X-OTHER-APP:kept", "BEGIN:VTODO", "SUMMARY:妈妈生日"})
        EXPECT_TRUE(saved.contains(kept)) << kept;
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.events().events().size() == 2; }, 5'000));

    dialog = openEvent(widget, QDate(2026, 9, 25), QStringLiteral("mother@test"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"编辑事件");
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("name"))->text(), u"妈妈生日");
    // Ends the dialog with the result that asks for removal, without going through a button.
    dialog->done(EventDialog::Removed);
    saved = ReadAll(events);
    EXPECT_FALSE(saved.contains("SUMMARY:妈妈生日")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("SUMMARY:奶奶生日"));
    EXPECT_TRUE(saved.contains("BEGIN:VTODO"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.events().events().size() == 1; }, 5'000));
}

// A save the file refuses (a line libical skipped: writing would lose it) says why and opens the
// dialog again with what was typed; an event gone from the file since the menu was made is said to
// be gone, not opened as a new one.
TEST_F(RunningWidgetTest, AFailedSaveKeepsWhatWasTypedAndAGoneEventIsSaidToBeGone)
{
    QDir(dir.path()).mkpath(QStringLiteral("zavu"));
    const QByteArray damaged = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                               "UID:mother@test\r\nDTSTART;VALUE=DATE:20000912\r\nBADLINE\r\n"
                               "SUMMARY:妈妈生日\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    WriteAll(events, damaged);
    QStringList said;
    // Messages go into a list, so no box waits for an answer. The handler refers to the local
    // list, so the former one is put back at the end.
    const MessageBoxHandler before = SetMessageBoxHandler([&](const QString &text) { said << text; });
    RunningWidget widget(settings, file, appDir, program);
    widget.window().setUp();
    widget.startEvents();

    EventDialog *dialog = openEvent(widget, QDate(2026, 9, 25), {});
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("奶奶生日"));
    dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttons"))->button(QDialogButtonBox::Save)->click();
    // Exactly one message: reading the damaged file at the start raised none, the refused save
    // did.
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(u"事件没有保存：")) << said[0].toStdString();
    EXPECT_EQ(ReadAll(events), damaged);
    EventDialog *again = nullptr;
    // Searched by hand, since openEvent() would ask for a dialog itself; here the widget must have
    // opened it again unasked.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<EventDialog *>(top); d && d->isVisible())
            again = d;
    }
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->findChild<QLineEdit *>(QStringLiteral("name"))->text(), u"奶奶生日");
    EXPECT_EQ(again->windowTitle(), u"添加事件");
    // Left visible, this dialog would be what the next openEvent() returns, and the nullptr
    // expected there would fail.
    again->reject();

    said.clear();
    EXPECT_EQ(openEvent(widget, QDate(2026, 9, 25), QStringLiteral("gone@test")), nullptr);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(u"已不在事件文件中")) << said[0].toStdString();
    SetMessageBoxHandler(before);
}
