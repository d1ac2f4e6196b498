#pragma once
// The journal every stand-in library writes: when the environment variable
// OSTRAK_STANDIN_JOURNAL names a file, each call appends one JSON line to it,
// {"args":[...],"function":"...","library":"..."}, in a single write so that
// lines of several processes never mix. Without the variable nothing is
// written.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace standin {

inline void Journal(const char* library, const char* function, const QStringList& args)
{
    const QByteArray file = qgetenv("OSTRAK_STANDIN_JOURNAL");
    if (file.isEmpty())
        return;
    QJsonObject line;
    line.insert(QStringLiteral("library"), QString::fromLatin1(library));
    line.insert(QStringLiteral("function"), QString::fromLatin1(function));
    line.insert(QStringLiteral("args"), QJsonArray::fromStringList(args));
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    (void)written;
    ::close(fd);
}

}  // namespace standin

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
