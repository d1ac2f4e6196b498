/*
 * Keeps each exception's text both as a QString and as the UTF-8 bytes behind what(), and lets a
 * caught exception be copied and thrown again as its own class through the virtual Clone and
 * Raise.
 */
#include "platform/core/Exceptions.h"

Exception::Exception(const QString& message) : m_message(message), m_utf8(message.toStdString()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    m_message = message;
    m_utf8 = message.toStdString();
}

bool Exception::InheritsFrom(const QString& className) const
{
    // The chain ends here: each descendant tests its own name first and then asks its base.
    return className.compare(QLatin1String("Exception"), Qt::CaseInsensitive) == 0;
}

std::unique_ptr<Exception> Exception::Clone() const
{
    return std::make_unique<Exception>(*this);
}

void Exception::Raise() const
{
    throw Exception(*this);
}

bool EInOutError::InheritsFrom(const QString& className) const
{
    return className.compare(QLatin1String("EInOutError"), Qt::CaseInsensitive) == 0 ||
           Exception::InheritsFrom(className);
}

void Abort()
{
    throw EAbort(QStringLiteral("Operation aborted"));
}

void Assert(bool condition, const QString& message, const char* file, int line)
{
    if (condition)
        return;
    QString text = message.isEmpty() ? QStringLiteral("Assertion failure") : message;
    if (file)
        text += QStringLiteral(" (%1, line %2)").arg(QString::fromUtf8(file)).arg(line);
    throw EAssertionFailed(text);
}

void RaiseWithMessage(const Exception& e, const QString& message)
{
    // The virtual Clone keeps the class of e and its other fields, such as an error code; only the
    // message changes.
    std::unique_ptr<Exception> copy = e.Clone();
    copy->SetMessage(message);
    copy->Raise();
}

QString ExceptionMessage(const std::exception& e)
{
    // An Exception hands over its stored QString, with no detour through UTF-8.
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}
