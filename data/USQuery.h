#pragma once
// SQuery: the suite's query, a TADQuery on an SDatabase (or any
// TADConnection) that carries the settings screens and data modules store on
// it: main table, company, criteria, sort criteria, debug flag, program and
// user, the original SQL, the client's IP and machine, and the SQL-log
// settings. Every setting is stored unchanged and read by nothing here;
// opening, parameters, live editing and ExecSQL are the base query's own,
// apart from the open hook below, through which the access-profile
// rewriting (sqlrewrite/Ostrak.PacdaQuery.h) replaces the SQL lines.
//
// SPasswordDataBaseLog lives in memory only: it is not a published property,
// has no default and is wiped when the query goes.
//
// Open hook. A query given an open hook (SetOpenHook; the access-profile
// layer supplies one) hands the hook every open before anything else runs,
// while the query is still inactive, so the hook may replace the SQL lines
// (parameters whose names stay keep their values) or fail the open; an
// assignment of SPacdaInfo is handed on too. With a hook, a failing open or
// close re-raises the same exception object with its message wrapped:
//   engine error, missing object: "Objeto no Encontrato: <ObjName> <SQL> <msg>"
//   other engine error:           "Error de Base de Datos: <ObjName> <SQL> <msg>"
//   any other Exception:          "Error aplicando abriendo consulta: <Name> <msg>"
// where <SQL> is every SQL line followed by CR LF. Class, Kind and ObjName
// stay; errors of the hook itself pass unwrapped. Without a hook the query
// opens, closes and reports as the base query does.

#include "platform/db/ADQuery.h"

#include <QString>

#include <memory>

class SQuery;
class TZPacdaInfoList;

class TSQueryOpenHook {
public:
    virtual ~TSQueryOpenHook();
    // Before every open, the query still inactive.
    virtual void BeforeOpen(SQuery& query) = 0;
    // After SPacdaInfo was stored (also when the same list is given again).
    virtual void PacdaInfoAssigned(SQuery& query) = 0;
};

class SQuery : public TADQuery {
    Q_OBJECT
    Q_PROPERTY(QString SMainTable READ SMainTable WRITE SetSMainTable)
    Q_PROPERTY(int Company READ Company WRITE SetCompany)
    Q_PROPERTY(QString Criteria READ Criteria WRITE SetCriteria)
    Q_PROPERTY(QString SortCriteria READ SortCriteria WRITE SetSortCriteria)
    Q_PROPERTY(bool DebugMode READ DebugMode WRITE SetDebugMode)
    Q_PROPERTY(QString SProgramName READ SProgramName WRITE SetSProgramName)
    Q_PROPERTY(QString SUser READ SUser WRITE SetSUser)
    Q_PROPERTY(QString OriginalSQL READ OriginalSQL WRITE SetOriginalSQL)
    Q_PROPERTY(QString SIPcliente READ SIPcliente WRITE SetSIPcliente)
    Q_PROPERTY(QString SMaquinaCliente READ SMaquinaCliente WRITE SetSMaquinaCliente)
    Q_PROPERTY(bool SLogSQL READ SLogSQL WRITE SetSLogSQL)
    Q_PROPERTY(QString SFiltrarUsuarioLog READ SFiltrarUsuarioLog WRITE SetSFiltrarUsuarioLog)
    Q_PROPERTY(QString SFiltrarProgramaLog READ SFiltrarProgramaLog WRITE SetSFiltrarProgramaLog)
    Q_PROPERTY(QString STiempoLog READ STiempoLog WRITE SetSTiempoLog)
    Q_PROPERTY(QString SHostNameLog READ SHostNameLog WRITE SetSHostNameLog)
    Q_PROPERTY(QString SDataBaseLog READ SDataBaseLog WRITE SetSDataBaseLog)
    Q_PROPERTY(QString SUserDataBaseLog READ SUserDataBaseLog WRITE SetSUserDataBaseLog)
public:
    explicit SQuery(TComponent* AOwner = nullptr);
    ~SQuery() override;

    QString SMainTable() const { return m_sMainTable; }
    void SetSMainTable(const QString& value) { m_sMainTable = value; }
    int Company() const { return m_company; }
    void SetCompany(int value) { m_company = value; }
    QString Criteria() const { return m_criteria; }
    void SetCriteria(const QString& value) { m_criteria = value; }
    QString SortCriteria() const { return m_sortCriteria; }
    void SetSortCriteria(const QString& value) { m_sortCriteria = value; }
    bool DebugMode() const { return m_debugMode; }
    void SetDebugMode(bool value) { m_debugMode = value; }
    QString SProgramName() const { return m_sProgramName; }
    void SetSProgramName(const QString& value) { m_sProgramName = value; }
    QString SUser() const { return m_sUser; }
    void SetSUser(const QString& value) { m_sUser = value; }
    QString OriginalSQL() const { return m_originalSQL; }
    void SetOriginalSQL(const QString& value) { m_originalSQL = value; }
    QString SIPcliente() const { return m_sIPcliente; }
    void SetSIPcliente(const QString& value) { m_sIPcliente = value; }
    QString SMaquinaCliente() const { return m_sMaquinaCliente; }
    void SetSMaquinaCliente(const QString& value) { m_sMaquinaCliente = value; }
    bool SLogSQL() const { return m_sLogSQL; }
    void SetSLogSQL(bool value) { m_sLogSQL = value; }
    QString SFiltrarUsuarioLog() const { return m_sFiltrarUsuarioLog; }
    void SetSFiltrarUsuarioLog(const QString& value) { m_sFiltrarUsuarioLog = value; }
    QString SFiltrarProgramaLog() const { return m_sFiltrarProgramaLog; }
    void SetSFiltrarProgramaLog(const QString& value) { m_sFiltrarProgramaLog = value; }
    QString STiempoLog() const { return m_sTiempoLog; }
    void SetSTiempoLog(const QString& value) { m_sTiempoLog = value; }
    QString SHostNameLog() const { return m_sHostNameLog; }
    void SetSHostNameLog(const QString& value) { m_sHostNameLog = value; }
    QString SDataBaseLog() const { return m_sDataBaseLog; }
    void SetSDataBaseLog(const QString& value) { m_sDataBaseLog = value; }
    QString SUserDataBaseLog() const { return m_sUserDataBaseLog; }
    void SetSUserDataBaseLog(const QString& value) { m_sUserDataBaseLog = value; }
    QString SPasswordDataBaseLog() const { return m_sPasswordDataBaseLog; }
    void SetSPasswordDataBaseLog(const QString& value);

    const std::shared_ptr<TSQueryOpenHook>& OpenHook() const { return m_openHook; }
    void SetOpenHook(std::shared_ptr<TSQueryOpenHook> hook) { m_openHook = std::move(hook); }
    // The access-profile list the hook filters with; not owned, it must
    // outlive its assignment.
    TZPacdaInfoList* SPacdaInfo() const { return m_sPacdaInfo; }
    void SetSPacdaInfo(TZPacdaInfoList* value);
    // The text the hook last put into the SQL lines, or "".
    QString LastRewrittenSQL() const { return m_lastRewrittenSQL; }
    void SetLastRewrittenSQL(const QString& value) { m_lastRewrittenSQL = value; }

    void SetActive(bool active) override;

private:
    void WrapError(Exception& e) const;

    QString m_sMainTable;
    int m_company = 0;
    QString m_criteria;
    QString m_sortCriteria;
    bool m_debugMode = false;
    QString m_sProgramName;
    QString m_sUser;
    QString m_originalSQL;
    QString m_sIPcliente;
    QString m_sMaquinaCliente;
    bool m_sLogSQL = false;
    QString m_sFiltrarUsuarioLog;
    QString m_sFiltrarProgramaLog;
    QString m_sTiempoLog;
    QString m_sHostNameLog;
    QString m_sDataBaseLog;
    QString m_sUserDataBaseLog;
    QString m_sPasswordDataBaseLog;
    std::shared_ptr<TSQueryOpenHook> m_openHook;
    TZPacdaInfoList* m_sPacdaInfo = nullptr;
    QString m_lastRewrittenSQL;
};
