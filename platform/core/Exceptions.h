#pragma once
// The platform's exception classes. Every error the layer or the suite raises
// is an Exception (or a descendant) carrying a message; the class name is kept
// so that a handler can tell the kinds apart and so that an exception can be
// raised again with a new message and its own class (RaiseWithMessage).
// EAbort is the silent exception: handlers swallow it without a message.
//
// Declare a new kind with OSTRAK_EXCEPTION(EName, EBase): it gets the
// constructors, ClassName, Clone and Raise of its own class.

#include <QString>

#include <exception>
#include <memory>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(const QString& message = QString());
    ~Exception() override;

    QString Message() const { return m_message; }
    void SetMessage(const QString& message);

    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }

    const char* what() const noexcept override { return m_utf8.c_str(); }

    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    // True when this exception is of the named class or descends from it.
    virtual bool InheritsFrom(const QString& className) const;
    virtual std::unique_ptr<Exception> Clone() const;
    [[noreturn]] virtual void Raise() const;

private:
    QString m_message;
    std::string m_utf8;
    int m_helpContext = 0;
};

#define OSTRAK_EXCEPTION(Name, Base)                                                                \
    class Name : public Base {                                                                      \
    public:                                                                                         \
        using Base::Base;                                                                           \
        QString ClassName() const override { return QStringLiteral(#Name); }                        \
        bool InheritsFrom(const QString& className) const override                                  \
        {                                                                                           \
            return className.compare(QLatin1String(#Name), Qt::CaseInsensitive) == 0 ||             \
                   Base::InheritsFrom(className);                                                   \
        }                                                                                           \
        std::unique_ptr<Exception> Clone() const override { return std::make_unique<Name>(*this); } \
        [[noreturn]] void Raise() const override { throw Name(*this); }                             \
    }

OSTRAK_EXCEPTION(EAbort, Exception);
OSTRAK_EXCEPTION(EDatabaseError, Exception);
OSTRAK_EXCEPTION(EConvertError, Exception);
OSTRAK_EXCEPTION(EVariantError, Exception);
OSTRAK_EXCEPTION(EAssertionFailed, Exception);
OSTRAK_EXCEPTION(EListError, Exception);
OSTRAK_EXCEPTION(EStringListError, Exception);
OSTRAK_EXCEPTION(EComponentError, Exception);
OSTRAK_EXCEPTION(EInvalidOperation, Exception);
OSTRAK_EXCEPTION(EOSError, Exception);

// File and I/O errors carry the error code of the failed operation.
class EInOutError : public Exception {
public:
    explicit EInOutError(const QString& message = QString(), int errorCode = 0)
        : Exception(message), m_errorCode(errorCode) {}
    int ErrorCode() const { return m_errorCode; }
    QString ClassName() const override { return QStringLiteral("EInOutError"); }
    bool InheritsFrom(const QString& className) const override;
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EInOutError>(*this); }
    [[noreturn]] void Raise() const override { throw EInOutError(*this); }

private:
    int m_errorCode;
};

// Raises the silent EAbort ("Operation aborted").
[[noreturn]] void Abort();

// Raises EAssertionFailed with the message (and where it happened) when the
// condition is false; tests and callers can catch it like any other error.
void Assert(bool condition, const QString& message = QString(),
            const char* file = nullptr, int line = 0);
#define OSTRAK_ASSERT(cond, msg) ::Assert((cond), (msg), __FILE__, __LINE__)

// Raises a copy of e of the same class with a new message.
[[noreturn]] void RaiseWithMessage(const Exception& e, const QString& message);

// The message of any caught exception: an Exception's own message, or the
// text of a standard exception.
QString ExceptionMessage(const std::exception& e);
