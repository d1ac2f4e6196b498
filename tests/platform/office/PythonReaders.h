#pragma once
// Reading the office files back with the programs users have, independent of
// the writers under test: Debian's Python with python3-openpyxl and
// python3-docx (scripts/install-deps.sh installs them), and LibreOffice
// headless for conversions. A test runs a small script that prints JSON and
// checks what it prints; a reader that is missing or fails is a failure,
// never a skip.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>

namespace office_test {

// The interpreter that sees Debian's Python packages (the first python3 on
// PATH may not).
inline const char* DebianPython()
{
    return "/usr/bin/python3";
}

// Runs the script with the arguments; on success fills out with the JSON it
// printed and returns an empty text, else the reason.
inline QString RunPythonJson(const QByteArray& script, const QStringList& args, nlohmann::json& out)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QStringLiteral("no temporary folder");
    const QString path = dir.filePath(QStringLiteral("lector.py"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
        return QStringLiteral("cannot write the script");
    f.close();
    QProcess p;
    p.start(QString::fromLatin1(DebianPython()), QStringList{path} + args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("the reader did not finish");
    const QByteArray stdOut = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("the reader failed (%1): %2")
            .arg(p.exitCode())
            .arg(QString::fromUtf8(p.readAllStandardError()));
    try {
        out = nlohmann::json::parse(stdOut.toStdString());
    } catch (const std::exception& e) {
        return QStringLiteral("not JSON: %1").arg(QString::fromUtf8(e.what()));
    }
    return QString();
}

// Converts a file with LibreOffice headless into outDir ("docx:MS Word 2007
// XML", "csv:..."); a profile folder of its own keeps parallel runs apart.
// Returns an empty text on success, else the reason.
inline QString ConvertWithLibreOffice(const QString& file, const QString& filter, const QString& outDir)
{
    QProcess p;
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/perfil-lo"),
             QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir, file});
    if (!p.waitForStarted(30000))
        return QStringLiteral("LibreOffice (soffice) cannot be started");
    if (!p.waitForFinished(120000))
        return QStringLiteral("LibreOffice did not finish");
    if (p.exitCode() != 0)
        return QStringLiteral("LibreOffice failed: %1").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString();
}

inline QString JsonText(const nlohmann::json& j)
{
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString::fromStdString(j.dump());
}

}  // namespace office_test
