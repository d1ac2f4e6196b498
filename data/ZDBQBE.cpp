/*
 * Runs a query-by-example button: a click shows a dialog over the dataset's fields and reopens the
 * dataset with its base SQL narrowed by the entries. Inicializar, or else the first click, keeps
 * the base text in FSQLOrig; CalificarQry finds the main table's qualifier and the select items,
 * with which ActualizarCampos names the dialog's fields. Click passes the dialog's text to Kquery,
 * which appends it, or to KqueryJoin, which also joins contracts and employees. Both start again
 * from FSQLOrig, so searches do not pile up. Tag 0 stands for a base text without its own WHERE.
 */
#include "data/ZDBQBE.h"

#include <QRegularExpression>
#include <QToolButton>

#include <memory>

#include "data/QbeTexto.h"
#include "data/UClausulasSQL.h"
#include "data/UGNDLG.h"
#include "data/ZGlifos.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Forms.h"

namespace {

// Blank, CR, LF and the null character end a word in the scans of CalificarQry; a tab does not and
// stays part of the word.
bool EsSeparador(QChar c)
{
    const ushort u = c.unicode();
    return u == 0 || u == 10 || u == 13 || u == 32;
}

// Column names of the contract and employee filter values, in value order.
const std::array<const char*, 20> kColContrato = {"COD_CARG", "COD_CCOS", "COD_CENP", "COD_AREA", "COD_GPRO",
                                                  "COD_TNOM", "TIP_CONT", "TIP_SALA", "FOR_PAGO", "COD_ARBO",
                                                  "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4",
                                                  "COD_NIV5", "COD_NIV6", "COD_NIV7", "RMT_NIVE", "FEC_INGR"};
// KqueryJoin pairs entry i with FEmpleado[i], as it pairs the 20 names above with FContrato, so
// reordering one side alone would compare values with the wrong columns.
const std::array<const char*, 9> kColEmpleado = {"NOM_EMPL", "APE_EMPL", "TIP_DOCU", "COD_INTE", "SEX_EMPL",
                                                 "NAC_IONA", "FEC_NACI", "EST_CIVI", "REL_EMPL"};

// The statement's own clauses, its own text and its FROM items come from the
// shared clause scanner (data/UClausulasSQL.h).
using ClausulasSQL::FueraDeParentesis;
using ClausulasSQL::TextoPropio;
using ClausulasSQL::UbicarClausulas;
using Clausulas = ClausulasSQL::TClausulasSQL;

// The first table of a FROM part (which starts with FROM): its name, or the
// whole parenthesised sub-query when the part starts with one.
QString PrimeraTabla(const QString& from)
{
    // The character class includes dots and quotes, so DBO.NM_CONTR comes back whole. An opening
    // parenthesis fails this match and leaves the part to the second pattern.
    static const QRegularExpression primera(QStringLiteral("^FROM\\s+([A-Za-z0-9_$#.\"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = primera.match(from);
    if (m.hasMatch())
        return m.captured(1);
    static const QRegularExpression abre(QStringLiteral("^FROM\\s+\\("),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch a = abre.match(from);
    if (!a.hasMatch())
        return QString();
    const QList<bool> fuera = FueraDeParentesis(from);
    // The match ends just past the opening parenthesis, so one back is the parenthesis itself. The
    // scan runs from there to the first character flagged as outside, or to the end of the text.
    const int inicio = int(a.capturedEnd()) - 1;
    int fin = inicio;
    while (fin < from.size() && !fuera[fin])
        ++fin;
    return from.mid(inicio, fin - inicio);
}

// The base text's own ORDER BY: conditions appended to the statement have to
// go before it. Returns the clause, taken off sql, or an empty text when sql
// has none outside parentheses.
QString SepararOrden(QString& sql)
{
    const Clausulas c = UbicarClausulas(sql);
    if (c.Order < 0)
        return QString();
    // Everything from ORDER BY to the end is taken: "SELECT A FROM T ORDER BY A" leaves "SELECT A
    // FROM T" in the caller's text and returns "ORDER BY A".
    const QString clausula = sql.mid(c.Order).trimmed();
    sql = sql.left(c.Order);
    while (!sql.isEmpty() && sql.back().isSpace())
        sql.chop(1);
    return clausula;
}

// Where the analysis of the FROM part (from the statement's FROM on) stops:
// WHERE, GROUP BY or ORDER BY.
int FinDeFrom(const QString& from)
{
    const Clausulas c = UbicarClausulas(from);
    if (c.Ok)
        return c.FinFrom;
    // When the scanner does not report Ok, the first keyword counts wherever it stands. A result
    // of -1 makes CalificarQry keep the FROM part uncut.
    static const QRegularExpression fin(QStringLiteral("WHERE|\\bGROUP\\s+BY\\b|\\bORDER\\s+BY\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return int(from.indexOf(fin));
}

// True when an ORDER BY clause reads in a statement over q's table alone:
// every qualified name uses q, and, when the base statement reads several
// tables, every item is qualified or a column number (a bare name could
// belong to any of them).
bool OrdenLeeSoloDe(const QString& clausula, const QString& q, bool variasTablas)
{
    // Each name before a dot is compared: with q = C, "ORDER BY C.FEC_INGR" passes and "ORDER BY
    // E.NOM_EMPL" fails.
    static const QRegularExpression calificado(QStringLiteral("([A-Za-z0-9_$#\"]+)\\s*\\."));
    for (auto it = calificado.globalMatch(clausula); it.hasNext();)
        if (it.next().captured(1).compare(q.trimmed(), Qt::CaseInsensitive) != 0)
            return false;
    if (!variasTablas)
        return true;
    static const QRegularExpression por(QStringLiteral("\\bBY\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = por.match(clausula);
    // Only the first word of an item is tested, so a trailing DESC does not matter: with several
    // tables "ORDER BY C.FEC_INGR DESC, 2" passes and "ORDER BY FEC_INGR" fails. Commas inside a
    // call split too, and a piece with neither a dot nor a number rejects the whole clause.
    for (const QString& item : clausula.mid(m.capturedEnd()).split(QLatin1Char(','))) {
        const QString primero = item.trimmed().section(QLatin1Char(' '), 0, 0);
        bool numero = false;
        primero.toInt(&numero);
        if (!numero && !primero.contains(QLatin1Char('.')))
            return false;
    }
    return true;
}

// The name the statement's FROM part gives a table: its alias when it has
// one ("NM_CONTR C", "NM_CONTR AS C"), else the table name.
QString NombreEnFrom(const QString& from, const QString& tabla)
{
    // The table name enters the pattern unescaped, so it has to be a plain identifier, as NM_CONTR
    // and BI_EMPLE are. Only its first match is looked at.
    const QRegularExpression re(
        QStringLiteral("\\b") + tabla + QStringLiteral("\\b(?:\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_$#]*))?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList noAlias = {
        QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("INNER"),
        QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("FULL"),  QStringLiteral("CROSS"),
        QStringLiteral("JOIN"),  QStringLiteral("ON"),    QStringLiteral("UNION"), QStringLiteral("HAVING")};
    const QRegularExpressionMatch m = re.match(from);
    const QString alias = m.captured(1);
    // In "FROM NM_CONTR WHERE" the optional group captures WHERE as if it were an alias, so
    // keywords are refused and the table name is returned.
    if (alias.isEmpty() || noAlias.contains(alias.toUpper()))
        return tabla;
    return alias;
}

}  // namespace

TZSDBQbe::TZSDBQbe(TComponent* AOwner)
    : TControl(AOwner, new QToolButton), m_button(static_cast<QToolButton*>(Widget()))
{
    SetHeight(28);
    SetWidth(28);
    m_button->setAutoRaise(true);
    m_button->setIcon(GlifoBoton(QStringLiteral("QBE")));
    m_button->setIconSize(QSize(20, 20));
    SetHint(QStringLiteral("Query By Example"));
    // The button is also the context object, so Qt drops the connection when the button is
    // destroyed.
    QObject::connect(m_button, &QToolButton::clicked, m_button, [this] { SafeCall([this] { Click(); }); });
}

TZSDBQbe::~TZSDBQbe() = default;

// Stores the pointer only. FSQLOrig and FInicializo stay as they are, so once the control is
// initialised, Inicializar has to run again to take the new dataset's text as the base.
void TZSDBQbe::SetDataset(TDataSet* value)
{
    if (FDataset != value)
        FDataset = value;
}

QString TZSDBQbe::TextoComando() const
{
    if (auto* cds = dynamic_cast<TClientDataSet*>(FDataset))
        return cds->CommandText();
    return QString();
}

// A dataset of another class is left alone without an error, and TextoComando gives an empty text
// for it.
void TZSDBQbe::AsignarComando(const QString& texto)
{
    if (auto* cds = dynamic_cast<TClientDataSet*>(FDataset))
        cds->SetCommandText(texto);
}

// Analyses the current command text, so callers assign the text to be read first. FExJoin and
// FExAlias are only raised here, not lowered; Inicializar resets them when a new base text is
// taken.
void TZSDBQbe::CalificarQry()
{
    GStTabEmpr.clear();
    const QString X = TextoComando();
    // The statement's own FROM, not one of a sub-select in its select list.
    const Clausulas clausulas = UbicarClausulas(X);
    const int posFrom = clausulas.Ok ? clausulas.From : int(X.toUpper().indexOf(QStringLiteral("FROM")));
    QString from = posFrom >= 0 ? X.mid(posFrom) : QString();
    const int posWhere = FinDeFrom(from);
    if (posWhere >= 0)
        from = from.left(posWhere);
    // A sub-query of the FROM part is one item: its tables, commas and
    // blanks are its own.
    const QList<bool> fromPropio = FueraDeParentesis(from);
    const QString fromU = TextoPropio(from).toUpper();
    FBoBiEmple = fromU.contains(QStringLiteral("BI_EMPLE"));
    FBoNmContr = fromU.contains(QStringLiteral("NM_CONTR"));
    if (fromU.contains(QLatin1Char(',')))
        FExJoin = true;

    // The last word before the first comma qualifies the main table.
    bool pasoPrimera = false, nuevaPalabra = false, enPalabra = false;
    for (int i = 0; i < from.size(); ++i) {
        const QChar c = from[i];
        if (c == QLatin1Char(',') && fromPropio[i])
            break;
        if (EsSeparador(c) && fromPropio[i]) {
            if (!pasoPrimera && enPalabra)
                pasoPrimera = true;
            // The test for an empty GStTabEmpr skips the blank after FROM. Without it the table's
            // first letter would count as a new word and set FExAlias on a statement that has no
            // alias.
            if (pasoPrimera && enPalabra && !GStTabEmpr.isEmpty())
                nuevaPalabra = true;
            enPalabra = false;
            continue;
        }
        enPalabra = true;
        if (!pasoPrimera)
            continue;
        // A later word replaces the one before it. "FROM NM_CONTR C, BI_EMPLE E" first gathers
        // NM_CONTR, then C starts over and sets FExAlias, and the comma ends the scan with C.
        // "FROM NM_CONTR" keeps the table name and leaves the flag alone.
        if (nuevaPalabra) {
            GStTabEmpr = c;
            FExAlias = true;
            nuevaPalabra = false;
        } else {
            GStTabEmpr += c;
        }
    }

    // ActualizarCampos reads FCampos only when FExJoin is set, so a single table needs no scan of
    // the select list.
    if (!FExJoin)
        return;
    const QString sel = posFrom >= 0 ? X.left(posFrom) : X;
    // A select item that holds a sub-query or a call is one item, whatever
    // commas and blanks it has inside.
    const QList<bool> selPropio = FueraDeParentesis(sel);
    FCampos.clear();
    QString item;
    pasoPrimera = false;
    nuevaPalabra = false;
    enPalabra = false;
    // Closes an item at a comma, and once more after the loop for the last item, which no comma
    // follows. Empty items are not stored.
    auto cerrar = [&] {
        if (!item.isEmpty() && !item.toUpper().contains(QStringLiteral("DISTINCT")))
            FCampos << item;
        item.clear();
        nuevaPalabra = false;
    };
    for (int i = 0; i < sel.size(); ++i) {
        const QChar c = sel[i];
        if (c == QLatin1Char(',') && selPropio[i]) {
            cerrar();
            continue;
        }
        if (EsSeparador(c) && selPropio[i]) {
            if (!pasoPrimera && enPalabra)
                pasoPrimera = true;
            if (pasoPrimera && enPalabra && !item.isEmpty())
                nuevaPalabra = true;
            enPalabra = false;
            continue;
        }
        enPalabra = true;
        if (!pasoPrimera)
            continue;
        // The last word stands for the item, as in the FROM scan: "SELECT DISTINCT C.COD_EMPL,
        // E.NOM_EMPL" gives C.COD_EMPL and E.NOM_EMPL, because C.COD_EMPL replaces DISTINCT. An
        // item with an alias gives the alias.
        if (nuevaPalabra) {
            item = c;
            nuevaPalabra = false;
        } else {
            item += c;
        }
    }
    cerrar();
}

// With Refrescar set the analysis waits, since Kquery and KqueryJoin then run CalificarQry
// themselves on the base text at each search.
void TZSDBQbe::KArreglo()
{
    if (!Refrescar)
        CalificarQry();
}

// The command text held at this call becomes the base of later searches. The flags are lowered
// before KArreglo because CalificarQry only raises them, and emptying the field list keeps
// ActualizarCampos from carrying over values entered for an earlier text.
void TZSDBQbe::Inicializar(bool Auditor)
{
    gArCampos.clear();
    gSiCantCampos = 0;
    FAuditor = Auditor;
    FExJoin = false;
    FExAlias = false;
    KArreglo();
    FSQLOrig = QStringList{TextoComando()};
    FInicializo = true;
}

void TZSDBQbe::ActualizarCampos()
{
    if (!FDataset)
        return;
    auto excluida = [this](const QString& n) {
        for (const QString& e : FExcluirCampos)
            if (e.trimmed().compare(n.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The exclusion list follows the field on each call: a visible CAS_CONT loses all its entries,
    // a hidden or absent one gets an entry if it has none. The removal loop runs backwards so that
    // removeAt does not shift entries still to be tested.
    TField* cas = FDataset->FindField(QStringLiteral("CAS_CONT"));
    if (cas && cas->Visible()) {
        for (int i = FExcluirCampos.size() - 1; i >= 0; --i)
            if (FExcluirCampos[i].trimmed().compare(QStringLiteral("CAS_CONT"), Qt::CaseInsensitive) == 0)
                FExcluirCampos.removeAt(i);
    } else if (!excluida(QStringLiteral("CAS_CONT"))) {
        FExcluirCampos << QStringLiteral("CAS_CONT");
    }

    // Values entered earlier survive the rebuild under the upper-case field name without its
    // qualifier, as the lookup below uses it: C.COD_EMPL with 12 is kept as COD_EMPL. Blank values
    // are not kept.
    QMap<QString, TValorCampo> previos;
    for (const TArCampos& c : gArCampos) {
        const QString valor = c.lStValoCampo.trimmed();
        if (valor.isEmpty())
            continue;
        const int punto = c.lStNombCampo.indexOf(QLatin1Char('.'));
        const QString clave =
            (punto >= 0 ? c.lStNombCampo.mid(punto + 1, 8) : c.lStNombCampo).trimmed().toUpper();
        previos[clave].VAL_CAMP = valor;
    }
    gArCampos.clear();

    const TFields& fields = FDataset->Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        TField* f = fields.Fields(i);
        const QString n = f->FieldName().toUpper();
        // Kquery and KqueryJoin add the condition on an active company themselves; the field joins
        // the list only with Refrescar set.
        if (n == QLatin1String("COD_EMPR") && !Refrescar)
            continue;
        if (f->Calculated() || f->Lookup() || !f->Visible())
            continue;
        if (f->ClassName().trimmed().toUpper() == QLatin1String("TBLOBFIELD"))
            continue;
        if (n == QLatin1String("ADJ_GUID") || excluida(f->FieldName()))
            continue;
        if (!FAuditor && (n == QLatin1String("ACT_USUA") || n == QLatin1String("ACT_HORA") ||
                          n == QLatin1String("ACT_ESTA")))
            continue;
        // FCampos is matched by position, so i has to count the skipped fields too: the third
        // field takes the third select item even when the first two were left out. With one
        // aliased table the name is built instead, as in C.NRO_CONT.
        TArCampos e;
        // A select list shorter than the field list leaves the plain name.
        if (FExJoin && i < FCampos.size())
            e.lStNombCampo = FCampos[i];
        else if (FExAlias && !FExJoin)
            e.lStNombCampo = GStTabEmpr + QLatin1Char('.') + f->FieldName();
        else
            e.lStNombCampo = f->FieldName();
        switch (f->DataType()) {
            case TFieldType::ftString:
                e.lStTipoCampo = TipoTexto;
                break;
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
                e.lStTipoCampo = TipoFecha;
                break;
            case TFieldType::ftMemo:
            case TFieldType::ftOraClob:
                e.lStTipoCampo = TipoMemo;
                break;
            default:
                e.lStTipoCampo = TipoOtro;
        }
        e.lStValoCampo = previos.value(n).VAL_CAMP;
        e.lStDescCampo = f->DisplayLabel();
        gArCampos << e;
    }
    gSiCantCampos = std::int16_t(gArCampos.size());
}

void TZSDBQbe::Click()
{
    TControl::Click();
    // The base text is read only once. After a search the command text already holds conditions,
    // and reading it again would make them part of the base.
    if (!FInicializo) {
        KArreglo();
        FSQLOrig = QStringList{TextoComando()};
        FInicializo = true;
    }
    const QString emp = FCodEmpr.trimmed();
    // The value is 1 when the dialog's text has to open the WHERE itself: Tag 0 says the base text
    // has none, and no company condition will supply one. With company 7, or with a nonzero Tag,
    // it is 0.
    const std::int16_t where = ((emp.isEmpty() || emp == QLatin1String("0")) && Tag() == 0) ? 1 : 0;
    FStTabla = GStTabEmpr.left(255);

    std::unique_ptr<TZQBE> dlg(TForm::Create<TZQBE>(Owner()));
    ZQBE = dlg.get();
    ActualizarCampos();
    dlg->ColumnasPantalla = ColumnasPantalla();
    QString texto;
    TFiltroContrato contrato;
    TFiltroEmpleado empleado;
    for (int i = 0; i < 20; ++i)
        contrato[i] = FContrato[i];
    for (int i = 0; i < 9; ++i)
        empleado[i] = FEmpleado[i];
    const bool ok =
        dlg->FboGn_LlamarQBE(FBoBiEmple, FBoNmContr, PermiteFiltro, FStTabla, FBoFiltroAdicionalContr,
                             FBoFiltroAdicionalEmple, contrato, empleado, FStValorIndicador, 255, gArCampos,
                             gSiCantCampos, where, texto, Restingir, PregTodo, FormatoFecha);
    // The filter values go back before the result is tested, so what the dialog left in them is
    // kept even when the call returns false.
    for (int i = 0; i < 20; ++i)
        FContrato[i] = contrato[i];
    for (int i = 0; i < 9; ++i)
        FEmpleado[i] = empleado[i];
    if (!ok)
        return;
    if (FBoFiltroAdicionalContr || FBoFiltroAdicionalEmple || !FStValorIndicador.isEmpty())
        KqueryJoin(texto);
    else
        Kquery(texto);
}

bool TZSDBQbe::EmpresaActiva() const
{
    const QString emp = FCodEmpr.trimmed();
    return !emp.isEmpty() && emp != QLatin1String("0");
}

// Blanks around the number and leading zeros disappear: "007" gives "7", while "12A" throws. A
// blank code throws as well, so callers ask EmpresaActiva first.
QString TZSDBQbe::CodigoEmpresa() const
{
    // The code goes into the statement as written, so only a whole number passes.
    bool ok = false;
    const qlonglong n = FCodEmpr.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Código de empresa no valido [") + FCodEmpr + QLatin1Char(']'));
    return QString::number(n);
}

QStringList TZSDBQbe::ColumnasPantalla() const
{
    QStringList nombres;
    if (FDataset)
        for (int i = 0; i < FDataset->Fields().Count(); ++i)
            nombres << FDataset->Fields().Fields(i)->FieldName();
    return nombres;
}

// Looks in gArCampos, not in the dataset, so a field that ActualizarCampos left out does not
// count. The answer decides which form of statement KqueryJoin builds.
bool TZSDBQbe::TieneNroCont() const
{
    for (const TArCampos& c : gArCampos)
        if (c.lStNombCampo.toUpper().contains(QStringLiteral("NRO_CONT")))
            return true;
    return false;
}

void TZSDBQbe::AppException(const QString& texto)
{
    throw Exception(texto);
}

// KqueryJoin opens through here, with its statement complete. Kquery calls Abrir directly because
// it has already run OnSetupParametros.
void TZSDBQbe::AbrirConsulta()
{
    if (OnSetupParametros)
        OnSetupParametros();
    Abrir();
}

void TZSDBQbe::Abrir()
{
    // An EDatabaseError leaves as a plain Exception whose text adds the SQL that failed; the same
    // text stays in FMensajeError. Other exceptions pass unchanged.
    try {
        FDataset->Open();
    } catch (const EDatabaseError& e) {
        FMensajeError = e.Message() + QLatin1Char('\r') + QStringLiteral("Criterio de Busqueda :") +
                        QLatin1Char('\r') + TextoComando();
        AppException(FMensajeError);
    }
}

// Appends the company condition and the dialog's text to the base text, then puts its ORDER BY
// back. With Tag 0, company 7 and "SELECT * FROM NM_CONTR C ORDER BY C.NRO_CONT", the text grows
// to "SELECT * FROM NM_CONTR C WHERE C.COD_EMPR = 7", then pStConsulta, then "ORDER BY
// C.NRO_CONT".
void TZSDBQbe::Kquery(const QString& pStConsulta)
{
    if (!FDataset)
        return;
    FDataset->Close();
    AsignarComando(QString());
    QString baseSql = FSQLOrig.join(QLatin1Char('\n'));
    const QString orden = SepararOrden(baseSql);
    AsignarComando(baseSql);
    // CalificarQry reads the command text, so this has to follow the assignment of the base text
    // and precede the use of GStTabEmpr.
    if (Refrescar)
        CalificarQry();
    if (EmpresaActiva()) {
        QString filtro = Tag() == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
        if (FExJoin || FExAlias)
            filtro += GStTabEmpr + QLatin1Char('.');
        filtro += QStringLiteral("COD_EMPR = ") + CodigoEmpresa();
        AsignarComando(TextoComando().trimmed() + filtro.toUpper());
    }
    // The handler runs before the dialog's conditions are added. The command text is read again
    // afterwards, so a change the handler makes to it stays.
    if (OnSetupParametros)
        OnSetupParametros();
    // Nothing is put between the two texts, so pStConsulta has to bring its own leading blank and
    // its WHERE or AND.
    AsignarComando(TextoComando().trimmed() + pStConsulta);
    if (!orden.isEmpty())
        AsignarComando(TextoComando().trimmed() + QLatin1Char(' ') + orden);
    Abrir();
}

// Builds one condition on column C of table T, with its leading AND. A value that is empty,
// forbidden or not admitted gives an empty text, so it is dropped without an error and the other
// conditions still apply.
QString TZSDBQbe::AgregarCondicion(const QString& T, const QString& C, const QString& V,
                                   const QStringList& Columnas)
{
    if (V.isEmpty())
        return QString();
    // Filter values are typed by the user just as conditions are, and what
    // goes in as written passes the same grammar, over the filtered column
    // and the screen's own.
    if (TQbeTexto::TextoProhibido(V) || V.contains(QLatin1Char('\\')))
        return QString();
    auto admitido = [&] {
        return TQbeTexto::TextoLiteralSeguro(V) && TQbeTexto::TextoAdmitido(V, Columnas + QStringList{C});
    };
    static const QStringList comoTexto = {
        QStringLiteral("COD_CARG"), QStringLiteral("TIP_CONT"), QStringLiteral("TIP_SALA"),
        QStringLiteral("FOR_PAGO"), QStringLiteral("IDE_ARBO"), QStringLiteral("NOM_EMPL"),
        QStringLiteral("APE_EMPL"), QStringLiteral("TIP_DOCU"), QStringLiteral("COD_INTE"),
        QStringLiteral("SEX_EMPL"), QStringLiteral("NAC_IONA"), QStringLiteral("EST_CIVI"),
        QStringLiteral("REL_EMPL")};
    // These columns compare in upper case on both sides, so the case of the entry does not matter.
    // The value passes through Citar and therefore skips the check in admitido.
    if (comoTexto.contains(C))
        return QStringLiteral(" AND (UPPER(") + T + QLatin1Char('.') + C + QStringLiteral(") LIKE UPPER(") +
               TQbeTexto::Citar(V) + QStringLiteral("))");
    const QChar c0 = V.at(0);
    // A value that does not start with a digit brings its own operator: once admitted, "> 5" on
    // COD_CCOS gives "(C.COD_CCOS > 5)". A plain "12" gets past this test and ends as
    // "(C.COD_CCOS=12)".
    if (!(c0 >= QLatin1Char('0') && c0 <= QLatin1Char('9'))) {
        if (!admitido())
            return QString();
        return QStringLiteral(" AND (") + T + QLatin1Char('.') + C + QLatin1Char(' ') + V + QLatin1Char(')');
    }
    // Only dates that start with a digit arrive here and are compared for equality through Citar;
    // one with its own operator was handled above.
    if (C == QLatin1String("FEC_INGR") || C == QLatin1String("FEC_NACI"))
        return QStringLiteral(" AND (") + T + QLatin1Char('.') + C + QLatin1Char('=') + TQbeTexto::Citar(V) +
               QLatin1Char(')');
    if (!admitido())
        return QString();
    return QStringLiteral(" AND (") + T + QLatin1Char('.') + C + QLatin1Char('=') + V + QLatin1Char(')');
}

// Builds a new statement that reads the main table's columns and uses contracts and employees only
// to restrict its rows. The FROM part, company condition, join conditions and dialog text are
// gathered in Fp, Pr, W and resto and put together at the end.
void TZSDBQbe::KqueryJoin(const QString& pStConsulta)
{
    if (!FDataset)
        return;
    gStDriver = QStringLiteral("MSSQL");
    // Closing drops the dataset's fields: read what the statement needs of
    // them first.
    const QStringList columnas = ColumnasPantalla();
    const bool tieneCodEmpr = FDataset->FindField(QStringLiteral("COD_EMPR")) != nullptr;
    FDataset->Close();
    AsignarComando(QString());
    // Upper case lets the plain searches below find the keywords when the scanner does not report
    // Ok.
    QString O = FSQLOrig.join(QLatin1Char('\n')).trimmed().toUpper();
    // The base text's order goes after everything the join adds.
    const QString orden = SepararOrden(O);
    // The statement's own clauses: words inside parentheses (a window's
    // ORDER BY, a sub-select's FROM or WHERE) belong to something else.
    const Clausulas clausulas = UbicarClausulas(O);
    const int pFrom = clausulas.Ok ? clausulas.From : int(O.indexOf(QStringLiteral("FROM")));
    const int pWhere = clausulas.Ok ? clausulas.Where : int(O.indexOf(QStringLiteral("WHERE")));
    const int pOrder = clausulas.Ok ? clausulas.Order : int(O.indexOf(QStringLiteral("ORDER BY")));
    QString Fp;
    // With Tag 0 the FROM part is the rest of the text. Otherwise it stops one character before
    // WHERE, and the WHERE text is held back until the joined tables have been added.
    if (Tag() == 0)
        Fp = O.mid(pFrom).trimmed();
    else if (pWhere >= 0)
        Fp = O.mid(pFrom, pWhere - 1 - pFrom).trimmed();
    else if (pOrder >= 0)
        Fp = O.mid(pFrom, pOrder - 1 - pFrom).trimmed();
    else
        Fp = O.mid(pFrom).trimmed();
    if (Refrescar) {
        // The analysis reads the command text, cleared above; the qualifier
        // has to come from the base text.
        AsignarComando(FSQLOrig.join(QLatin1Char('\n')));
        CalificarQry();
        AsignarComando(QString());
    }
    const bool activa = EmpresaActiva();
    const QString emp = activa ? CodigoEmpresa() : QString();
    QString Pr;
    // Pr holds either a whole company condition or, without a company, a bare WHERE or AND. W must
    // therefore start with AND in the first case and with a term in the second, which the blocks
    // below take care of.
    if (activa && Tag() == 0)
        Pr = (QStringLiteral(" WHERE ") + GStTabEmpr + QStringLiteral(".COD_EMPR =") + emp).toUpper();
    else if (activa)
        Pr = (QStringLiteral(" AND ") + GStTabEmpr + QStringLiteral(".COD_EMPR = ") + emp).toUpper();
    else
        Pr = Tag() == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    QString Q = GStTabEmpr;
    // When the analysis gave no qualifier, the text between FROM and the first comma serves: 4
    // skips the word FROM, and a length of -1 takes the rest when there is no comma.
    if (Q.trimmed().isEmpty()) {
        const int coma = Fp.indexOf(QLatin1Char(','));
        Q = Fp.mid(4, coma >= 0 ? coma - 4 : -1).trimmed();
    }
    const bool nroCont = TieneNroCont();
    QString W;
    bool hayContr = false;
    for (const QString& v : FContrato)
        hayContr = hayContr || !v.trimmed().isEmpty();
    // An indicator alone brings in NM_CONTR, because IND_ACTI is read from it. Contract values
    // need both their flag and at least one entry that is not blank.
    if ((FBoFiltroAdicionalContr && hayContr) || !FStValorIndicador.isEmpty()) {
        // A table read only inside a sub-query of the FROM part is not one
        // the statement joins.
        if (!TextoPropio(Fp).toUpper().contains(QStringLiteral("NM_CONTR")))
            Fp += QStringLiteral(", NM_CONTR");
        // A base text that reads the contracts under an alias names them so.
        const QString C = NombreEnFrom(TextoPropio(Fp), QStringLiteral("NM_CONTR"));
        if (activa)
            W += QStringLiteral(" AND ");
        W += QLatin1Char(' ') + Q + QStringLiteral(".COD_EMPR = ") + C + QStringLiteral(".COD_EMPR AND");
        // NRO_CONT narrows the match to the row's own contract. Without it an employee can match
        // several contracts and repeat rows, so that case goes through the IN form below.
        if (nroCont)
            W += QLatin1Char(' ') + Q + QStringLiteral(".COD_EMPL = ") + C + QStringLiteral(".COD_EMPL AND") +
                 QLatin1Char(' ') + Q + QStringLiteral(".NRO_CONT = ") + C + QStringLiteral(".NRO_CONT");
        else
            W += QLatin1Char(' ') + Q + QStringLiteral(".COD_EMPL = ") + C + QStringLiteral(".COD_EMPL");
        for (int i = 0; i < 20; ++i)
            W += AgregarCondicion(C, QLatin1String(kColContrato[i]), FContrato[i], columnas);
        if (!FStValorIndicador.isEmpty()) {
            QStringList items;
            // Only these six letters are taken, in this order and each once: "PA" gives "in
            // ('A','P')". If none of them occurs, no condition is added.
            for (QChar l : QStringLiteral("AIPJBR"))
                if (FStValorIndicador.contains(l))
                    items << QLatin1Char('\'') + l + QLatin1Char('\'');
            if (!items.isEmpty())
                W += QStringLiteral(" AND ") + C + QStringLiteral(".IND_ACTI in ") + QLatin1Char('(') +
                     items.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    bool hayEmple = false;
    for (const QString& v : FEmpleado)
        hayEmple = hayEmple || !v.trimmed().isEmpty();
    if (FBoFiltroAdicionalEmple && hayEmple) {
        if (!TextoPropio(Fp).toUpper().contains(QStringLiteral("BI_EMPLE")))
            Fp += QStringLiteral(", BI_EMPLE");
        const QString B = NombreEnFrom(TextoPropio(Fp), QStringLiteral("BI_EMPLE"));
        // Contract conditions already in W need a connector even when no company is active.
        if (activa || !W.isEmpty())
            W += QStringLiteral(" AND ");
        if (activa && tieneCodEmpr)
            W += QLatin1Char(' ') + Q + QStringLiteral(".COD_EMPR = ") + B + QStringLiteral(".COD_EMPR AND");
        W += QLatin1Char(' ') + Q + QStringLiteral(".COD_EMPL = ") + B + QStringLiteral(".COD_EMPL");
        for (int i = 0; i < 9; ++i)
            W += AgregarCondicion(B, QLatin1String(kColEmpleado[i]), FEmpleado[i], columnas);
    }
    // Nothing to join (all values blank): a bare connector still needs a term.
    if (W.isEmpty() && !activa)
        W = QStringLiteral(" 1 = 1");
    // The base text's own WHERE goes back only now, because the tables added above have to stand
    // before it. The AND in Pr then continues it.
    if (Tag() != 0 && pWhere >= 0)
        Fp += QLatin1Char(' ') + (pOrder > pWhere ? O.mid(pWhere, pOrder - pWhere) : O.mid(pWhere)).trimmed();

    // The join statement always has its WHERE open, so the dialog's text
    // joins it with AND.
    QString resto = pStConsulta;
    // The prefix has 7 characters with its blanks: " where (A = 1)" becomes " and (A = 1)".
    if (resto.startsWith(QStringLiteral(" where "), Qt::CaseInsensitive))
        resto = QStringLiteral(" and ") + resto.mid(7);

    QString sql;
    // With the contract number at hand the join is direct. For main table N, company 7 and Tag 0
    // it reads "SELECT N.* FROM ... N, NM_CONTR WHERE N.COD_EMPR =7 AND ...", followed by the
    // dialog's text.
    if (nroCont) {
        sql = QStringLiteral("SELECT ") + Q + QStringLiteral(".*") + QLatin1Char(' ') + Fp +
              QLatin1Char(' ') + Pr + QLatin1Char(' ') + W + QLatin1Char(' ') + resto;
    } else {
        const QString inner = QStringLiteral("SELECT DISTINCT ") + Q + QStringLiteral(".COD_EMPL") +
                              QLatin1Char(' ') + Fp + QLatin1Char(' ') + Pr + QLatin1Char(' ') + W;
        const QString T1 = PrimeraTabla(Fp);
        QString filtroExterno;
        // The outer statement needs its own WHERE. Pr supplies it only with Tag 0 and a company;
        // with another Tag, Pr starts with AND and continues the base WHERE, which stays in the
        // inner statement.
        if (activa && Tag() == 0)
            filtroExterno = Pr + QLatin1Char(' ') + QStringLiteral(" AND ");
        else if (activa)
            filtroExterno = QStringLiteral(" WHERE ") + Q.toUpper() + QStringLiteral(".COD_EMPR = ") + emp +
                            QStringLiteral(" AND ");
        else
            filtroExterno = QStringLiteral(" WHERE ");
        // The inner select yields the employee codes that pass the filters, and the outer one
        // reads each main row once however many contracts match. T1 gets Q as its alias, so the
        // dialog's conditions, which apply outside, can still use that qualifier.
        sql = QStringLiteral("SELECT ") + Q + QStringLiteral(".* ") + QLatin1Char(' ') +
              QStringLiteral("FROM ") + T1 + QLatin1Char(' ') + Q + QLatin1Char(' ') + filtroExterno + Q +
              QStringLiteral(".COD_EMPL IN ") + QStringLiteral("( ") + inner + QLatin1Char(')') +
              QLatin1Char(' ') + resto;
    }
    // The outer statement of the IN form reads the first table alone: an
    // order by another table's columns would not run there and is left out.
    if (!orden.isEmpty() && (nroCont || OrdenLeeSoloDe(orden, Q, FExJoin)))
        sql = sql.trimmed() + QLatin1Char(' ') + orden;
    AsignarComando(sql);
    AbrirConsulta();
}
