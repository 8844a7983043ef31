#pragma once

#include "gateway/gateway.h"
#include "testserver.h"

#include <QFile>

#include <map>
#include <mutex>

// Answers recorded from the live sources (tests/data/upstream), written from their documentation.
inline QByteArray Recorded(const char *name)
{
    QFile file(QStringLiteral(ZAVU_TEST_DATA "/upstream/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ip-api's answer for a machine at a point.
inline QByteArray IpApiAnswer(double latitude, double longitude)
{
    return QStringLiteral(R"({"status":"success","country":"中国","lat":%1,"lon":%2})")
        .arg(latitude)
        .arg(longitude)
        .toUtf8();
}

// Open-Meteo and ip-api on loopback, answering from recorded answers by the latitude asked for.
class FakeUpstream
{
public:
    FakeUpstream()
        : m_server([this](TestServer::Connection &c) {
              const QByteArray target = c.request().target;
              std::lock_guard lock(m_mutex);
              for (const auto &[prefix, answer] : m_answers) {
                  if (target.contains(prefix)) {
                      c.send(answer);
                      return;
                  }
              }
              c.send(TestServer::response(404));
          })
    {
        answer("/json/", TestServer::response(200, Recorded("ip-api-urumqi.json")));
        answer("forecast?latitude=39.9050", TestServer::response(200, Recorded("forecast-beijing.json")));
        answer("forecast?latitude=43.7928", TestServer::response(200, Recorded("forecast-urumqi.json")));
        answer("forecast?latitude=18.2479", TestServer::response(200, Recorded("forecast-sanya.json")));
        answer("air-quality?latitude=39.9050", TestServer::response(200, Recorded("air-beijing.json")));
        answer("air-quality?latitude=18.2479", TestServer::response(200, Recorded("air-missing.json")));
    }

    // From now on, requests whose target holds part get raw as their answer.
    void answer(const QByteArray &part, const QByteArray &raw)
    {
        std::lock_guard lock(m_mutex);
        m_answers[part] = raw;
    }

    UpstreamUrls urls() const
    {
        const QString base = QString::fromLatin1(m_server.url(""));
        return {base, base, base};
    }
    qsizetype requests() const { return m_server.requests().size(); }

private:
    std::mutex m_mutex;
    std::map<QByteArray, QByteArray> m_answers;
    TestServer m_server;
};
