#pragma once
// The access-profile model: a user's data-access profiles ("PAD") as the
// filtering SQuery reads them. TZPacdaInfoList owns its items (one per
// module, company and user, each with its filter values), the filterable
// columns (OrigenFiltros), the tables and columns field filters apply to
// (FiltrosCampo), the relation filters (FiltrosRelacion), the cache of
// statements known to need no rewriting (SQLParsedList) and the data
// dictionary its queries share. Nothing here reads profiles from anywhere: a
// loader (or a test) fills the list and assigns it to SQuery::SPacdaInfo.
//
// Names are kept and compared in key form (trimmed, upper case). The
// table-wide marker, a field name made of the single character 0, stands
// for "field filters may apply to this table, columns not confirmed yet":
// it is never trimmed or upper-cased, and a look-up with it as field name
// matches any entry of the table. The list and its parts are used from one
// thread at a time.

#include "data/USDCOMConnection.h"  // the dictionary keeps a guarded pointer to one
#include "platform/db/FieldTypes.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.SQLParser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TADConnection;

// The table-wide marker: one character with code 0.
QString PacdaTableMarker();
// The key form of a name; the marker stays as it is.
QString PacdaKey(const QString& Name);

// A filterable column, the origin of a filter.
class TZPacdaInfoOrigFilt {
public:
    QString TableName;
    QString DisplayName;
    QString FieldName;  // key form
    TFieldType FieldType = ftUnknown;
    QString FieldNomb;
};

// Filterable columns by column key, in the order they were added.
class TZPacdaInfoOrigFiltDicc {
public:
    TZPacdaInfoOrigFiltDicc() = default;
    TZPacdaInfoOrigFiltDicc(const TZPacdaInfoOrigFiltDicc&) = delete;
    TZPacdaInfoOrigFiltDicc& operator=(const TZPacdaInfoOrigFiltDicc&) = delete;

    // The entry of that column: a new one with the type given, or the one
    // there already, unchanged.
    TZPacdaInfoOrigFilt& Add(const QString& FieldName, TFieldType FieldType);
    bool ContainsKey(const QString& FieldName) const;
    // The entry, or null.
    TZPacdaInfoOrigFilt* Find(const QString& FieldName) const;
    int Count() const { return int(m_items.size()); }
    TZPacdaInfoOrigFilt& Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear();

private:
    std::vector<std::unique_ptr<TZPacdaInfoOrigFilt>> m_items;
    QHash<QString, int> m_index;
};

// One filter value of one profile. Empty or null ValFilt means no filter.
struct TZPacdaInfoFiltro {
    int OrdPerf = 0;
    QString NomPerf;
    int OrdFilt = 0;
    TZPacdaInfoOrigFilt* OrgFilt = nullptr;  // an entry of the list's OrigenFiltros
    QVariant ValFilt;
    QString ValNomb;
    bool ExcLuir = false;  // true: rows with the value are left out ("<>")
};

// The filters of one module, company and user.
class TZPacdaInfoItem {
public:
    // With ADiccTablas null the item has a dictionary of its own.
    explicit TZPacdaInfoItem(QObject* AOwner, TZDiccTables* ADiccTablas = nullptr);
    ~TZPacdaInfoItem();
    TZPacdaInfoItem(const TZPacdaInfoItem&) = delete;
    TZPacdaInfoItem& operator=(const TZPacdaInfoItem&) = delete;

    QObject* Owner() const { return m_owner; }
    TZDiccTables* DiccTablas() const { return m_dicc; }
    QString IniModu = QStringLiteral("GN");
    int CodEmpr = 0;
    QString CodUsua;
    std::vector<TZPacdaInfoFiltro> Filtros;

private:
    QObject* m_owner;
    std::unique_ptr<TZDiccTables> m_ownDicc;
    TZDiccTables* m_dicc;
};

// A table column that field filters apply to.
struct TZPacdaInfoFiltroCampo {
    QString TableName;
    QString FieldName;  // key form, or the marker
    TZPacdaInfoOrigFilt* OrigenFiltro = nullptr;
};

class TZPacdaInfoFiltrosCampo {
public:
    // The existing entry's index; otherwise a real column replaces the
    // table's marker entry, and the new entry's index is returned.
    int Add(const QString& TableName, const QString& FieldName);
    int IndexOf(const QString& TableName, const QString& FieldName) const;
    int IndexOf(const QString& TableName) const;
    bool Contains(const QString& TableName, const QString& FieldName) const;
    TZPacdaInfoFiltroCampo* ItemByKey(const QString& TableName, const QString& FieldName);
    QList<TZPacdaInfoFiltroCampo*> ItemsByTable(const QString& TableName);
    // Former index of the entry removed, or -1.
    int Remove(const QString& TableName, const QString& FieldName);
    int Count() const { return int(m_items.size()); }
    TZPacdaInfoFiltroCampo& Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TZPacdaInfoFiltroCampo>> m_items;
};

// A relation filter: the rows of TableName are those whose FieldName value
// is a FieldRela value of the TableRela rows the profiles allow.
struct TZPacdaInfoFiltroRelacion {
    int Index = 0;  // 1-based creation number; names the sub-select's alias
    QString TableName;
    QString FieldName;
    QString TableRela;
    QString FieldRela;
};

class TZPacdaInfoFiltrosRelacion {
public:
    int Add(const QString& TableName, const QString& FieldName);
    // With the marker as field name, the table's first entry.
    int IndexOf(const QString& TableName, const QString& FieldName) const;
    bool Contains(const QString& TableName, const QString& FieldName) const
    {
        return IndexOf(TableName, FieldName) >= 0;
    }
    TZPacdaInfoFiltroRelacion* ItemByKey(const QString& TableName, const QString& FieldName);
    // With the marker every entry of the table; the last index removed, or -1.
    int Remove(const QString& TableName, const QString& FieldName);
    int Count() const { return int(m_items.size()); }
    TZPacdaInfoFiltroRelacion& Items(int index) const { return *m_items.at(size_t(index)); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TZPacdaInfoFiltroRelacion>> m_items;
};

class TZPacdaInfoList {
public:
    TZPacdaInfoList(QObject* AOwner, TADConnection* AConnection);
    ~TZPacdaInfoList();
    TZPacdaInfoList(const TZPacdaInfoList&) = delete;
    TZPacdaInfoList& operator=(const TZPacdaInfoList&) = delete;

    // The index of the item with that module, company and user; a new item
    // (sharing the list's dictionary) when there is none.
    int Add(const QString& pIniModu, int pCodEmpr, const QString& pCodUsua);
    int IndexOf(const QString& pIniModu, int pCodEmpr, const QString& pCodUsua) const;
    bool Contains(const QString& pIniModu, int pCodEmpr, const QString& pCodUsua) const
    {
        return IndexOf(pIniModu, pCodEmpr, pCodUsua) >= 0;
    }
    int Count() const { return int(m_items.size()); }
    TZPacdaInfoItem& Items(int index) const { return *m_items.at(size_t(index)); }

    QObject* Owner() const { return m_owner; }
    TZDiccTables* DiccTablas() const { return m_dicc.get(); }
    TZPacdaInfoOrigFiltDicc& OrigenFiltros() { return m_origenFiltros; }
    TZPacdaInfoFiltrosCampo& FiltrosCampo() { return m_filtrosCampo; }
    TZPacdaInfoFiltrosRelacion& FiltrosRelacion() { return m_filtrosRelacion; }
    TZSPSQLParsedList& SQLParsedList() { return m_sqlParsedList; }
    int FiltrosCount() const;
    bool AplicaFiltros() const;

    // Statements the rewriting of this list's queries has parsed so far.
    int ParseCount() const { return m_parseCount; }

private:
    friend class TZPacdaRewriter;

    QObject* m_owner;
    std::unique_ptr<TZDiccTables> m_dicc;
    TZPacdaInfoOrigFiltDicc m_origenFiltros;
    TZPacdaInfoFiltrosCampo m_filtrosCampo;
    TZPacdaInfoFiltrosRelacion m_filtrosRelacion;
    TZSPSQLParsedList m_sqlParsedList;
    std::vector<std::unique_ptr<TZPacdaInfoItem>> m_items;
    int m_parseCount = 0;
    // Tables whose relation sub-select is being built, outermost first.
    QStringList m_relationsOpening;
};
