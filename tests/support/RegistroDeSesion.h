#pragma once
// The statements the server ran for one session, read from its log: the
// session is asked to log every statement, and the lines written under its
// process id after Marcar are the ones it received (simple and extended
// protocol alike; a prepared statement run again shows as "execute").
// Needs the fixture's cluster (its server.log) and a superuser session.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "data/USClientDataSet.h"
#include "platform/db/ADConnection.h"
#include "support/PgFixture.h"

namespace ostrak::test {

class RegistroDeSesion {
public:
    // Takes the application server's session through the client dataset.
    explicit RegistroDeSesion(SClientDataSet& cds)
    {
        cds.Close();
        cds.SetCommandText(QString::fromLatin1(kPreparar));
        cds.Open();
        m_pid = cds.FieldByName(QStringLiteral("PID"))->AsInteger();
        cds.Close();
        Marcar();
    }

    // Takes the connection's own session.
    explicit RegistroDeSesion(TADConnection& conexion)
    {
        const TADRowSet filas = conexion.OpenSQL(QString::fromLatin1(kPreparar));
        m_pid = filas.Rows.value(0).value(0).toInt();
        Marcar();
    }

    int Pid() const { return m_pid; }

    void Marcar()
    {
        m_desde = pgScalar(QStringLiteral("SELECT (pg_stat_file(%1)).size").arg(kRuta)).toLongLong();
    }

    QStringList Sentencias() const
    {
        const QByteArray crudo =
            pgScalar(QStringLiteral("SELECT pg_read_binary_file(%1, %2, 100000000)").arg(kRuta).arg(m_desde))
                .toByteArray();
        const QString texto = QString::fromUtf8(crudo);
        const QRegularExpression linea(
            QStringLiteral("\\[%1\\] LOG:  (?:statement|execute [^:]*): (.*)$").arg(m_pid),
            QRegularExpression::MultilineOption);
        QStringList out;
        for (auto it = linea.globalMatch(texto); it.hasNext();)
            out << it.next().captured(1).trimmed();
        return out;
    }

private:
    static constexpr const char* kPreparar =
        "SELECT pg_backend_pid() AS PID, set_config('log_statement', 'all', false) AS REGISTRO";
    static constexpr const char* kRuta = "current_setting('data_directory') || '/../server.log'";
    int m_pid = 0;
    qlonglong m_desde = 0;
};

}  // namespace ostrak::test
