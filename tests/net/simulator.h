#pragma once

#include "support/plainfork.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The service simulator (tools/simulator) as a child process on a free loopback port, answering from
// the data given, with further simulator options if wanted.
class Simulator
{
public:
    explicit Simulator(const QJsonObject &data, const QStringList &options = {})
    {
        const QString dataFile = m_dir.filePath(QStringLiteral("data.json"));
        QFile file(dataFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(data).toJson());
        file.close();
        UsePlainFork(m_process);
        m_process.start(QStringLiteral("python3"),
                        QStringList{QStringLiteral(ZAVU_SOURCE_DIR "/tools/simulator/zavu-sim.py"),
                                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                    dataFile} +
                            options);
        m_process.waitForStarted(10'000);
        while (!m_output.contains('\n') && m_process.waitForReadyRead(10'000))
            m_output += m_process.readAllStandardOutput();
        const QByteArray first = m_output.left(m_output.indexOf('\n'));
        m_base = QString::fromUtf8(first.mid(first.indexOf("http://")));
    }
    ~Simulator()
    {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // The base URL of every service; empty when the simulator did not start.
    QString base() const { return m_base; }

    // The requests served so far, as "GET PATH STATUS BYTES".
    QStringList requests()
    {
        // The simulator logs a request before answering it, so every request answered is in the log
        // by now; reading on until it is quiet (half a second) also takes in those still in flight.
        do
            m_output += m_process.readAllStandardOutput();
        while (m_process.waitForReadyRead(500));
        QStringList lines;
        for (const QByteArray &line : m_output.split('\n'))
            if (line.startsWith("GET "))
                lines << QString::fromUtf8(line);
        return lines;
    }
    int count(const QString &pathStart)
    {
        int n = 0;
        for (const QString &line : requests())
            n += line.startsWith(QStringLiteral("GET ") + pathStart);
        return n;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QString m_base;
};
