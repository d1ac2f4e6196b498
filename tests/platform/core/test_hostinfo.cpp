// Host identity: computer and user names and the first IPv4 address.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <pwd.h>
#include <unistd.h>

#include "platform/core/HostInfo.h"
#include "support/QtPrinters.h"

namespace {

bool IsDottedQuad(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        // The pattern alone would let 999 through, so each number is checked against 255. Capture
        // 0 is the whole text, which is why the loop starts at 1.
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

// Sets or clears an environment variable for the life of the object.
class EnvironmentOverride {
public:
    // Both initialisers run before the body changes the variable, so m_had tells the state found
    // at the start.
    EnvironmentOverride(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as string literals do.
    const char* m_name;
    // Tells a variable that was unset from one that was empty, since qgetenv gives an empty array
    // for both.
    bool m_had;
    QByteArray m_old;
};

}  // namespace

TEST(HostInfo, ComputerNameComesFromTheEnvironmentOrTheHostName)
{
    {
        // The inner block ends the override, so the old value is back before the next block clears
        // the variable.
        EnvironmentOverride env("COMPUTERNAME", "PC-NOMINA01");
        EXPECT_EQ(ComputerName(), QString("PC-NOMINA01"));
    }
    {
        EnvironmentOverride env("COMPUTERNAME", nullptr);
        const QString host = HostName();
        ASSERT_FALSE(host.isEmpty());
        // Keeps the part before the first dot in capitals: nomina.red.local would give NOMINA.
        EXPECT_EQ(ComputerName(), host.section('.', 0, 0).toUpper());
        EXPECT_FALSE(ComputerName().contains('.'));
    }
}

TEST(HostInfo, UserNameIsTheLoginOfTheProcess)
{
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    // A false USER shows that the name comes from the account of the effective user id and not
    // from the environment.
    EnvironmentOverride env("USER", "someone-else");
    EXPECT_EQ(UserName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST(HostInfo, TheAddressIsTheFirstUsableIPv4OfTheHost)
{
    const QString address = LocalIPAddress();
    EXPECT_TRUE(IsDottedQuad(address)) << address.toStdString();

    const QStringList looked = HostIPv4Addresses();
    const QStringList interfaces = InterfaceIPv4Addresses();
    for (const QString& a : looked + interfaces)
        EXPECT_TRUE(IsDottedQuad(a)) << a.toStdString();

    QString expected;
    // Works out the rule again: looked-up addresses come before those of the interfaces, and the
    // first one outside 127.* wins. A host whose name leads only to loopback therefore gets an
    // interface's address. If all are loopback, the first looked-up one counts.
    for (const QString& a : looked + interfaces) {
        if (!a.startsWith("127.")) {
            expected = a;
            break;
        }
    }
    if (expected.isEmpty())
        expected = looked.isEmpty() ? QString("127.0.0.1") : looked.first();
    EXPECT_EQ(address, expected);
}
