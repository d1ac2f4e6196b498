#pragma once
// What the export tests share: a private OSTRAK_HOME (registry, program map)
// and a folder for the files, the shell's document opener mapped to "true",
// and the employee dataset the exports read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/Registry.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"

namespace export_test {

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
        QFile map(ProgramMapFile());
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("[Programs]\nxdg-open=true\n");
        map.close();
        ResetFormatSettings();
        ClearShellLog();
    }
    void TearDown() override
    {
        ResetFormatSettings();
        qputenv("OSTRAK_HOME", m_oldHome);
    }
    QString Out(const QString& name) const { return m_dir.filePath(QStringLiteral("out/") + name); }
    QStringList OutFiles() const
    {
        return QDir(m_dir.filePath(QStringLiteral("out")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static void SetOfficeKey(const QString& version)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(
            QStringLiteral("\\Software\\Microsoft\\Office\\") + version + QStringLiteral("\\Excel"), true));
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

}  // namespace export_test
