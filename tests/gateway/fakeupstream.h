#pragma once

#include "gateway/gateway.h"
#include "testserver.h"

#include <QUrlQuery>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

// Answers recorded from the real services by other projects (tests/data/upstream-recorded, copied
// unchanged by tools/import-recorded-answers), or written by us in their shape (tests/data/upstream).
QByteArray Recorded(const QString &name);
QByteArray Written(const QString &name);

// ip-api's answer (HTTP 200, with its allowance headers) for an address in China at a point, in the
// shape of its real answers; written by us for points no recording has.
QByteArray IpApiAnswer(double latitude, double longitude);

// ip-api and Open-Meteo on loopback. Every request is checked as the real services check it: an
// unknown variable, unit, time zone or a malformed coordinate gets the real service's error answer
// (HTTP 400 and its reason); a parameter the real service does not know is refused too (the real one
// ignores it, which would hide a misspelt name). Valid requests get the answer set for their
// endpoint and point, byte for byte.
class FakeUpstream
{
public:
    enum class Endpoint { IpApi, Forecast, AirQuality };

    struct Request
    {
        Endpoint endpoint = Endpoint::IpApi;
        QString path;
        QUrlQuery query;   // decoded
        int status = 0;    // of the answer
        QByteArray reason; // the error reason, for a refused request
    };

    // Answers the location with the Urumqi answer, and Beijing (both services), Urumqi and Sanya
    // (forecast) with our written answers, as the gateway asks for them.
    FakeUpstream();
    ~FakeUpstream();
    FakeUpstream(const FakeUpstream &) = delete;
    FakeUpstream &operator=(const FakeUpstream &) = delete;

    // The answer to a valid request of endpoint (at the point, to four decimals, or at any point).
    void answer(Endpoint endpoint, const QByteArray &raw);
    void answer(Endpoint endpoint, double latitude, double longitude, const QByteArray &raw);

    UpstreamUrls urls() const;
    QList<Request> requests() const;

    // Holds every request of endpoint before its answer, as a stalled service does, until release
    // (or a minute, so that a failing test ends); held() is how many are waiting now.
    void hold(Endpoint endpoint);
    void release();
    int held() const;
    // Waits until count requests are held; false after a generous while.
    bool waitUntilHeld(int count) const;

    // The reason the real service gives for a request, or nothing when it accepts it.
    static std::optional<QByteArray> Refusal(Endpoint endpoint, const QUrlQuery &query);

private:
    void handle(TestServer::Connection &connection);

    mutable std::mutex m_mutex;
    std::map<std::pair<Endpoint, QString>, QByteArray> m_answers; // key: endpoint and "lat,lon" or ""
    QList<Request> m_requests;
    std::optional<Endpoint> m_holding;
    int m_held = 0;
    mutable std::condition_variable m_holdChanged;
    TestServer m_server;
};
