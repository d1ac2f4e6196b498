/*
 * Narrows the plain visitor that AcceptParserVisitor receives to the full interface, and reports
 * the offending class by name when it does not implement it.
 */
#include "sqlparser/qpParserVisitor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/core/Exceptions.h"

TqpParserVisitorBase::~TqpParserVisitorBase() = default;

QString TqpParserVisitorBase::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates its result with malloc, so free releases it, after the copy into
    // name; free also accepts the null of a failed call.
    std::free(demangled);
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

TqpCustomParserVisitor* qpCheckParserVisitor(TqpParserVisitorBase* Visitor)
{
    auto* visitor = dynamic_cast<TqpCustomParserVisitor*>(Visitor);
    if (!visitor)
        Assert(false, QStringLiteral("Incorrect parser visitor class %1")
                          .arg(Visitor ? Visitor->ClassName() : QStringLiteral("nil")));
    return visitor;
}
