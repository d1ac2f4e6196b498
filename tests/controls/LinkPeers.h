#pragma once
// The peers a followed link reaches, for the link tests: a home folder of
// its own (OSTRAK_HOME) with a program map in which the browsers and the
// suite's programs are a recording script, the stand-in libraries found by
// name (OSTRAK_LIB_PATH) and their journal (OSTRAK_STANDIN_JOURNAL).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "platform/core/ShellApi.h"

namespace linkpeers {

// Writes its arguments, NUL-separated, to argv.out beside itself.
inline const char* kRecorder =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv.out\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n";

class Peers {
public:
    Peers()
    {
        EXPECT_TRUE(home.isValid());
        m_old = {qgetenv("OSTRAK_HOME"), qgetenv("OSTRAK_LIB_PATH"), qgetenv("OSTRAK_STANDIN_JOURNAL")};
        qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        journal = home.path() + "/journal.jsonl";
        qputenv("OSTRAK_STANDIN_JOURNAL", journal.toLocal8Bit());
        recorder = home.path() + "/recorder.sh";
        QFile f(recorder);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kRecorder);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Map(true);
        ClearShellLog();
    }
    ~Peers()
    {
        qputenv("OSTRAK_HOME", m_old[0]);
        qputenv("OSTRAK_LIB_PATH", m_old[1]);
        qputenv("OSTRAK_STANDIN_JOURNAL", m_old[2]);
    }

    // Every program goes to the recorder; without edge, "msedge.exe" is
    // not found.
    void Map(bool edge)
    {
        QFile f(ProgramMapFile());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QString text = "[Programs]\nxdg-open=" + recorder + "\niexplore.exe=" + recorder +
                       "\nConsulta.exe=" + recorder + "\n";
        text += edge ? "msedge.exe=" + recorder + "\n" : "msedge.exe=/no/such/browser\n";
        f.write(text.toUtf8());
    }
    void LibraryPath(const QByteArray& path) { qputenv("OSTRAK_LIB_PATH", path); }

    // The arguments the recorder got (waits for the detached start).
    QStringList Received()
    {
        const QString out = home.path() + "/argv.out";
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(out) && t.elapsed() < 10000)
            QThread::msleep(20);
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing received>")};
        const QByteArray data = f.readAll();
        f.close();
        QFile::remove(out);
        QStringList args;
        for (const QByteArray& part : data.split('\0'))
            args << QString::fromUtf8(part);
        args.removeLast();
        return args;
    }

    // The journal's lines as "library.function(arg|arg...)".
    QStringList Journal() const
    {
        QFile f(journal);
        QStringList lines;
        if (!f.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QStringList args;
            for (const auto& a : o.value("args").toArray())
                args << a.toString();
            lines << o.value("library").toString() + "." + o.value("function").toString() + "(" +
                         args.join("|") + ")";
        }
        return lines;
    }

    QTemporaryDir home;
    QString journal;
    QString recorder;

private:
    QList<QByteArray> m_old;
};

}  // namespace linkpeers
