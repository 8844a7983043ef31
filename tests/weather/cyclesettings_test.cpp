/*
 * Checks how the settings of a cycle travel as JSON and how two sets of them are compared.
 * CycleSettingsJson writes the object, and ReadCycleSettings takes it, or its text, and gives back
 * either settings or a problem that names what is wrong. CycleSettingsDiffer looks only at what a
 * cycle uses, so a change to the window's settings does not count as a difference.
 */
#include "weather/cyclesettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Settings with every field a cycle uses away from its default.
Settings Unusual()
{
    Settings s;
    // These braces fill the members by position, so reordering the fields of the struct would
    // silently move the values.
    s.urls = {
        "http://a.test", "http://b.test", "", "http://d.test:8080", {"https://p.test", "http://q.test"}};
    s.province = QStringLiteral("广东");
    s.city = QStringLiteral("深圳");
    s.airQualityRetry = Milliseconds(0);
    s.upstream = {"https://ip.test", "https://f.test", "https://aq.test"};
    // The values include edges the reader has to accept: 1 ms for a timeout, and a body size that
    // needs more than 32 bits. The retry of 0 above is valid too, while a connect timeout of 0 is
    // refused further down.
    s.fetch = {{Milliseconds(1), Milliseconds(2), Milliseconds(3), Milliseconds(86'400'000)},
               qint64(1) << 40};
    s.download = {{Milliseconds(5), Milliseconds(6), Milliseconds(7), Milliseconds(8)}, 1};
    return s;
}

TEST(CycleSettings, ReadBackAsWritten)
{
    // Defaults alone would prove little: a field the reader forgot would keep its default and
    // still match. The unusual settings expose that.
    for (const Settings &written : {Settings(), Unusual()}) {
        const CycleSettingsRead read = ReadCycleSettings(CycleSettingsJson(written));
        ASSERT_TRUE(read.settings) << read.problem.toStdString();
        EXPECT_FALSE(CycleSettingsDiffer(*read.settings, written));
        const Settings &s = *read.settings;
        // CycleSettingsDiffer is itself under test, so a field that it and the reader both
        // overlooked would pass unseen. Comparing some fields directly guards against that.
        EXPECT_EQ(s.urls.airQualityBaseUrl, written.urls.airQualityBaseUrl);
        EXPECT_EQ(s.urls.probeUrls, written.urls.probeUrls);
        EXPECT_EQ(s.city, written.city);
        EXPECT_EQ(s.upstream.airQuality, written.upstream.airQuality);
        EXPECT_EQ(s.airQualityRetry, written.airQualityRetry);
        EXPECT_EQ(s.fetch.timeouts.dataReceive, written.fetch.timeouts.dataReceive);
        EXPECT_EQ(s.fetch.maxBodyBytes, written.fetch.maxBodyBytes);
        EXPECT_EQ(s.download.timeouts.connect, written.download.timeouts.connect);
        EXPECT_EQ(s.download.maxBodyBytes, written.download.maxBodyBytes);
    }
}

// Each field a cycle uses changes what it does; the window's do not.
TEST(CycleSettings, OnlyWhatACycleUsesDiffers)
{
    // Each change starts from fresh defaults and touches one field, so a field the comparison
    // ignores cannot hide behind another.
    const std::function<void(Settings &)> cycles[] = {
        [](Settings &s) { s.urls.weatherBaseUrl = "http://w.test"; },
        [](Settings &s) { s.urls.probeUrls = {"http://p.test"}; },
        [](Settings &s) { s.province = "广东"; },
        [](Settings &s) { s.city = "深圳"; },
        [](Settings &s) { s.airQualityRetry = Milliseconds(1); },
        [](Settings &s) { s.upstream.forecast = "http://f.test"; },
        [](Settings &s) { s.fetch.timeouts.receive = Milliseconds(9); },
        [](Settings &s) { s.download.maxBodyBytes = 9; },
    };
    for (const auto &change : cycles) {
        Settings changed;
        change(changed);
        EXPECT_TRUE(CycleSettingsDiffer(Settings(), changed));
    }
    const std::function<void(Settings &)> others[] = {
        [](Settings &s) { s.refreshInterval = Milliseconds(1000); },
        [](Settings &s) { s.opacity = 50; },
        [](Settings &s) { s.position = QPoint(1, 2); },
        [](Settings &s) { s.weekNumbers = true; },
        [](Settings &s) { s.calendarPageUrl = "http://c.test"; },
    };
    for (const auto &change : others) {
        Settings changed;
        change(changed);
        EXPECT_FALSE(CycleSettingsDiffer(Settings(), changed));
    }
}

TEST(CycleSettings, AnythingElseIsAProblem)
{
    // Each case changes one member of this valid object, so the problem reported has to come from
    // that member.
    const QJsonObject good = CycleSettingsJson(Settings());
    const struct
    {
        // The problem names the type even when only the range or the count is wrong: 3'600'001,
        // one millisecond over an hour, is "not a whole number", and three probe addresses are
        // "not a list". A member the cycle does not know is refused, not skipped.
        const char *field;
        QJsonValue value; // undefined: left out
        const char *problem;
    } cases[] = {
        {"City", QJsonValue::Undefined, "City is not a text"},
        {"City", 7, "City is not a text"},
        {"IpLookupBaseUrl", QJsonValue::Null, "IpLookupBaseUrl is not a text"},
        {"AirQualityRetryMs", QJsonValue::Undefined, "AirQualityRetryMs is not a whole number"},
        {"AirQualityRetryMs", "5000", "AirQualityRetryMs is not a whole number"},
        {"AirQualityRetryMs", -1, "AirQualityRetryMs is not a whole number"},
        {"AirQualityRetryMs", 3'600'001, "AirQualityRetryMs is not a whole number"},
        {"FetchConnectTimeoutMs", 0, "FetchConnectTimeoutMs is not a whole number"},
        {"FetchConnectTimeoutMs", 1.5, "FetchConnectTimeoutMs is not a whole number"},
        {"DownloadMaxBodyBytes", double(qint64(1) << 41), "DownloadMaxBodyBytes is not a whole number"},
        {"ProbeUrls", "http://p.test", "ProbeUrls is not a list"},
        {"ProbeUrls", QJsonArray{"a", "b", "c"}, "ProbeUrls is not a list"},
        {"ProbeUrls", QJsonArray{1}, "ProbeUrls is not a list"},
        {"RefreshIntervalMs", 1000, "fields a cycle does not take"},
    };
    for (const auto &c : cases) {
        QJsonObject json = good;
        // Undefined stands for a missing member. There are no defaults for gaps: the object has to
        // be complete, and the empty one below fails as well.
        if (c.value.isUndefined())
            json.remove(QLatin1StringView(c.field));
        else
            json.insert(QLatin1StringView(c.field), c.value);
        const CycleSettingsRead read = ReadCycleSettings(json);
        EXPECT_FALSE(read.settings) << c.field;
        EXPECT_TRUE(read.problem.contains(QLatin1StringView(c.problem))) << read.problem.toStdString();
    }
    EXPECT_FALSE(ReadCycleSettings(QJsonObject()).settings);
}

TEST(CycleSettings, TheTextMustBeAnObject)
{
    // Compact output ends with the closing brace, so cutting off the last byte below leaves an
    // object that is never closed.
    const QByteArray good = QJsonDocument(CycleSettingsJson(Settings())).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(ReadCycleSettings(QByteArrayView(good)).settings);
    const struct
    {
        QByteArray text;
        const char *problem;
    } cases[] = {
        {"", "not JSON"},
        {good.left(good.size() - 1), "not JSON"},
        {"[" + good + "]", "not a JSON object"},
        {"\"x\"", "not "}, // a text alone: not JSON to some Qt versions, not an object to all
    };
    for (const auto &c : cases) {
        // Reads through the overload that takes text, which has to parse it before any field can
        // be checked. Its problems therefore speak of the JSON and not of a member.
        const CycleSettingsRead read = ReadCycleSettings(QByteArrayView(c.text));
        EXPECT_FALSE(read.settings) << c.text.toStdString();
        EXPECT_TRUE(read.problem.startsWith(QLatin1StringView(c.problem))) << read.problem.toStdString();
    }
}

} // namespace
