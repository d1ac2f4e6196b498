/*
 * Runs one business call of the library on the host's database session. PubFuncsEjecutarLlamada
 * makes a module, hands it with the checked company code to a method and frees it afterwards. The
 * method's steps belong inside EjecutarOperacion, which binds the session, opens a transaction
 * level, runs them and commits or rolls back. LeerPlexflag and PaisEmpresa read through the same
 * Database, so they need that binding first. Failures travel as exceptions up to these two frames,
 * where they turn into a text and the result 1.
 */
#include "pubfuncs/DGnFupub.h"

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "formsvc/UGnLibre.h"
#include "platform/core/DateUtils.h"
#include "platform/core/DynLibs.h"
#include "platform/core/Exceptions.h"
#include "platform/db/TypeMapAbi.h"

#include <cmath>
#include <exception>
#include <limits>

TDtmGnFupub* DtmGnFupub = nullptr;

// The type codes cross the C table as plain ints and FupubAddRule casts them straight back to
// TADDataType, so the two numberings must agree. The values tested include both ends of the range
// it accepts.
static_assert(int(dtUnknown) == AD_DT_UNKNOWN && int(dtInt16) == AD_DT_INT16 &&
                  int(dtDouble) == AD_DT_DOUBLE && int(dtBCD) == AD_DT_BCD && int(dtFmtBCD) == AD_DT_FMTBCD &&
                  int(dtDateTimeStamp) == AD_DT_DATETIMESTAMP && int(dtWideString) == AD_DT_WIDESTRING &&
                  int(dtGUID) == AD_DT_GUID,
              "TypeMapAbi.h numbers the data types as TADDataType does");

namespace {

template <class T>
T* FupubComponente(TComponent* owner, const QString& name)
{
    T* c = new T(owner);
    c->SetName(name);
    return c;
}

// The C table handed to TypeMapLib, acting on one connection's options.
void FupubSetOwnMapRules(void* context, int on)
{
    static_cast<TADFormatOptions*>(context)->OwnMapRules = on != 0;
}

// Gives -1 and adds nothing when either type code is out of range, else appends the rule and gives
// 0. The limits are stored as received; -1 is what the built-in rules carry for a precision or
// scale they don't state.
int FupubAddRule(void* context, int sourceType, int targetType, int precMin, int precMax, int scaleMin,
                 int scaleMax, int sizeMin, int sizeMax)
{
    auto valido = [](int t) { return t >= AD_DT_UNKNOWN && t <= AD_DT_GUID; };
    if (!valido(sourceType) || !valido(targetType))
        return -1;
    TADMapRule r;
    r.SourceDataType = TADDataType(sourceType);
    r.TargetDataType = TADDataType(targetType);
    r.PrecMin = precMin;
    r.PrecMax = precMax;
    r.ScaleMin = scaleMin;
    r.ScaleMax = scaleMax;
    r.SizeMin = sizeMin;
    r.SizeMax = sizeMax;
    static_cast<TADFormatOptions*>(context)->MapRules.append(r);
    return 0;
}

int FupubRuleCount(void* context)
{
    return int(static_cast<TADFormatOptions*>(context)->MapRules.size());
}

// Leaves SizeMin and SizeMax as TADMapRule sets them, since no built-in rule depends on size.
TADMapRule FupubRegla(TADDataType source, TADDataType target, int precMin = -1, int precMax = -1,
                      int scaleMin = -1, int scaleMax = -1)
{
    TADMapRule r;
    r.SourceDataType = source;
    r.TargetDataType = target;
    r.PrecMin = precMin;
    r.PrecMax = precMax;
    r.ScaleMin = scaleMin;
    r.ScaleMax = scaleMax;
    return r;
}

}  // namespace

QList<TADMapRule> ReglasMapeoIncorporadas(const QString& pStDriver)
{
    if (pStDriver == QLatin1String("MSSQL"))
        return {FupubRegla(dtBCD, dtDouble), FupubRegla(dtFmtBCD, dtDouble), FupubRegla(dtCurrency, dtDouble),
                FupubRegla(dtDateTimeStamp, dtDateTime), FupubRegla(dtWideString, dtAnsiString)};
    // The narrow integer rules stand before the wide one, which they overlap: a BCD of precision 8
    // and scale 0 fits both the dtInt32 rule and the dtDouble rule. Precision 12 with scale 2 fits
    // the dtDouble rule alone.
    if (pStDriver == QLatin1String("ORA"))
        return {FupubRegla(dtBCD, dtInt16, 4, 5, 0, 0), FupubRegla(dtBCD, dtInt32, 6, 10, 0, 0),
                FupubRegla(dtBCD, dtDouble, 1, 30, 0, 20), FupubRegla(dtFmtBCD, dtDouble)};
    if (pStDriver == QLatin1String("PG"))
        return {FupubRegla(dtDateTimeStamp, dtDateTime), FupubRegla(dtBCD, dtDouble),
                FupubRegla(dtFmtBCD, dtDouble), FupubRegla(dtWideString, dtAnsiString)};
    return {};
}

namespace {
// Invalid until set, which means the system clock. Once set, the time stands still at that
// instant; passing an invalid QDateTime to PubFuncsFijarReloj returns to the system clock.
QDateTime g_pubFuncsReloj;
}

QDateTime PubFuncsAhora()
{
    return g_pubFuncsReloj.isValid() ? g_pubFuncsReloj : QDateTime::currentDateTime();
}

void PubFuncsFijarReloj(const QDateTime& pDtAhora)
{
    g_pubFuncsReloj = pDtAhora;
}

QDate PubFuncsFecha(double pDtOle)
{
    if (pDtOle == 0 || !std::isfinite(pDtOle))
        return QDate();
    return DateTimeToQDate(std::floor(pDtOle));
}

TDtmGnFupub::TDtmGnFupub(TComponent* AOwner) : TDataModule(AOwner)
{
    // Made before the queries because the loop below connects them to it.
    Database = FupubComponente<SDatabase>(this, QStringLiteral("Database"));
    Database->SetLoginPrompt(false);
    Database->SetSTransac(false);
    Database->SetSIsolationLevel(0);

    // EMP_VARI holds the company's COD_PXFL, not its code, hence the subquery on GN_EMPRE. Zero
    // marks a general row, so the descending sort puts it after positive codes. EMP_VARI sorts
    // first: a company row with country 0 beats a general row for the right country.
    QryGnPlexf = FupubComponente<SQuery>(this, QStringLiteral("QryGnPlexf"));
    // The most specific row first: a company's own row, then its country's,
    // then the general one.
    QryGnPlexf->SQL()->SetText(
        QStringLiteral("SELECT VAL_VARI, TIP_DATO\n"
                       "FROM GN_PLEXF\n"
                       "WHERE (COD_VARI = :PCODVARI)\n"
                       "AND (PAI_VARI = :PCODPAIS OR PAI_VARI = 0)\n"
                       "AND (\n"
                       "EXISTS (\n"
                       "SELECT DISTINCT 1 FROM GN_EMPRE\n"
                       "WHERE COD_EMPR = :PCODEMPR\n"
                       "AND EMP_VARI = COD_PXFL\n"
                       ") OR\n"
                       "(EMP_VARI = 0)\n"
                       ")\n"
                       "ORDER BY EMP_VARI DESC, PAI_VARI DESC"));
    QryGnPlexf->ParamByName(QStringLiteral("PCODVARI"))->SetDataType(ftString);
    QryGnPlexf->ParamByName(QStringLiteral("PCODPAIS"))->SetDataType(ftSmallint);
    QryGnPlexf->ParamByName(QStringLiteral("PCODEMPR"))->SetDataType(ftSmallint);

    QrGnEmpre = FupubComponente<SQuery>(this, QStringLiteral("QrGnEmpre"));
    QrGnEmpre->SQL()->SetText(
        QStringLiteral("SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR\n"
                       "FROM GN_EMPRE\n"
                       "WHERE (COD_EMPR = :PSM_COD_EMPR)"));
    QrGnEmpre->ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetDataType(ftSmallint);

    for (SQuery* q : {QryGnPlexf, QrGnEmpre}) {
        q->SetConnection(Database);
        q->SetCompany(0);
        q->SetDebugMode(false);
        q->SetSLogSQL(false);
        // Only read: opening it needs no description of its table.
        q->UpdateOptions().ReadOnly = true;
    }
    CrearConsultasVacaciones();
    CrearCdsNewVaca();
    CrearConsultasNovedades();
    OnCreate = [this](TComponent* sender) { DataModuleCreate(sender); };
    OnDestroy = [this](TComponent* sender) { DataModuleDestroy(sender); };
}

TDtmGnFupub::~TDtmGnFupub() = default;

// FDtmGnLibre stays null until this handler runs. It is created without an owner, so
// DataModuleDestroy has to free it.
void TDtmGnFupub::DataModuleCreate(TComponent*)
{
    FDtmGnLibre = TDataModule::Create<TDtmGnLibre>(nullptr);
}

void TDtmGnFupub::DataModuleDestroy(TComponent*)
{
    if (FDtmGnLibre) {
        FDtmGnLibre->Free();
        FDtmGnLibre = nullptr;
    }
}

QString TDtmGnFupub::NombreDriver() const
{
    // A session of the platform is always PostgreSQL's, whatever the
    // adopting component's own DriverName says.
    return QStringLiteral("PG");
}

void TDtmGnFupub::EnlazarConexion(void* ACliHandle)
{
    // A null handle would make the component open a session of its own.
    if (!ACliHandle)
        throw EDatabaseError(QStringLiteral("The shared connection handle is not a live session"));
    Database->SetSharedCliHandle(ACliHandle);
    // A reference to the connection's own options, so the rules act on it directly. Both branches
    // below append, so without the clear a second binding would pile up duplicates. The rules are
    // in place before the connection is opened at the end.
    TADFormatOptions& opciones = Database->FormatOptions();
    opciones.OwnMapRules = true;
    opciones.MapRules.clear();

    // Since this is "PG" for each session, the built-in MSSQL and ORA lists are not reached from
    // here.
    const QString driver = NombreDriver();
    // Loaded again on every call and never freed, as the maker's library
    // expects to stay for the life of the process.
    const HMODULE lib = LoadLibrary(QStringLiteral("TypeMapLib.dll"));
    const auto asignar = lib ? GetProcAddressAs<TADAsignarMapeoFn>(lib, "AsignarMapeo") : nullptr;
    if (asignar) {
        // The table and the bytes of the name live only until this block ends, so the library may
        // use them during the call but not keep them.
        TADMapConnectionC tabla{&opciones, &FupubSetOwnMapRules, &FupubAddRule, &FupubRuleCount};
        const QByteArray nombre = driver.toUtf8();
        asignar(&tabla, nombre.constData());
    } else {
        opciones.MapRules.append(ReglasMapeoIncorporadas(driver));
    }
    if (!Database->Connected())
        Database->SetConnected(true);
}

// Needs gSmCodigoEmpresa set before the first use, as a later change would not be noticed. The
// flag is raised only after a complete read, so a failed one is tried again. A company without a
// row gives country 0, which in LeerPlexflag matches just the rows valid for any country.
int TDtmGnFupub::PaisEmpresa()
{
    if (!m_paisLeido) {
        QrGnEmpre->Close();
        QrGnEmpre->ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetValue(int(gSmCodigoEmpresa));
        QrGnEmpre->Open();
        m_pais = QrGnEmpre->IsEmpty() ? 0 : QrGnEmpre->FieldByName(QStringLiteral("PAI_EMPR"))->AsInteger();
        QrGnEmpre->Close();
        m_paisLeido = true;
    }
    return m_pais;
}

QString TDtmGnFupub::LeerPlexflag(const QString& pStCodVari)
{
    // A level of its own: a failed read leaves the call's (and the host's)
    // transaction usable.
    Database->StartTransaction();
    try {
        QryGnPlexf->Close();
        QryGnPlexf->ParamByName(QStringLiteral("PCODVARI"))->SetValue(pStCodVari);
        // PaisEmpresa may run its own query here, inside the level, so its failure is rolled back
        // and reported as a failure of this parameter.
        QryGnPlexf->ParamByName(QStringLiteral("PCODPAIS"))->SetValue(PaisEmpresa());
        QryGnPlexf->ParamByName(QStringLiteral("PCODEMPR"))->SetValue(int(gSmCodigoEmpresa));
        QryGnPlexf->Open();
        // The default applies only when no row matches; a row whose value is all blanks gives an
        // empty text, not "0".
        QString valor = QStringLiteral("0");
        if (!QryGnPlexf->IsEmpty()) {
            QryGnPlexf->First();
            valor = QryGnPlexf->FieldByName(QStringLiteral("VAL_VARI"))->AsString().trimmed();
        }
        QryGnPlexf->Close();
        Database->Commit();
        return valor;
    } catch (Exception& e) {
        QryGnPlexf->Close();
        // An error of the rollback is dropped so that the original one reaches the caller.
        try {
            Database->Rollback();
        } catch (...) {
        }
        // The exception is caught by reference, so the rethrow carries the new message and keeps
        // its original type.
        e.SetMessage(QStringLiteral("Error leyendo PLEXFLAG '%1': %2").arg(pStCodVari, e.Message()));
        throw;
    }
}

int TDtmGnFupub::EjecutarOperacion(void* ACliHandle, const QString& pStPrefijo, QString& pStError,
                                   const std::function<void()>& pasos)
{
    // Stays false until StartTransaction has succeeded, so a failed binding does not roll back a
    // level that belongs to the host.
    bool nivelAbierto = false;
    try {
        EnlazarConexion(ACliHandle);
        // A savepoint when the host has a transaction open, else our own.
        Database->StartTransaction();
        nivelAbierto = true;
        pasos();
        nivelAbierto = false;
        Database->Commit();
        return 0;
    } catch (const Exception& e) {
        pStError = pStPrefijo + e.Message();
    } catch (const std::exception& e) {
        pStError = pStPrefijo + QString::fromUtf8(e.what());
    } catch (...) {
        pStError = pStPrefijo + QStringLiteral("error desconocido");
    }
    // Runs after pStError has been filled, so a failing rollback cannot replace the message of the
    // first error.
    if (nivelAbierto) {
        try {
            Database->Rollback();
        } catch (...) {
            // The session itself failed; nothing of the call was kept.
        }
    }
    return 1;
}

int PubFuncsEjecutarLlamada(QString& pStError, int pInCodEmpr, const QString& pStPrefijo,
                            const std::function<int(TDtmGnFupub& modulo, qint16 empresa)>& metodo)
{
    pStError.clear();
    // Checked before the cast below, which would otherwise turn 70000 into 4464 and run the call
    // for another company.
    if (pInCodEmpr < std::numeric_limits<qint16>::min() || pInCodEmpr > std::numeric_limits<qint16>::max()) {
        pStError = pStPrefijo + QStringLiteral("el código de compañía %1 está fuera del rango %2 a %3")
                                    .arg(pInCodEmpr)
                                    .arg(std::numeric_limits<qint16>::min())
                                    .arg(std::numeric_limits<qint16>::max());
        return 1;
    }
    TDtmGnFupub* modulo = nullptr;
    // Counts as failed until metodo returns a result of its own.
    int resultado = 1;
    try {
        modulo = TDataModule::Create<TDtmGnFupub>(nullptr);
        DtmGnFupub = modulo;
        // The company is only passed on here; the module still holds 0 in gSmCodigoEmpresa until
        // metodo stores it.
        resultado = metodo(*modulo, qint16(pInCodEmpr));
    } catch (const Exception& e) {
        pStError = pStPrefijo + e.Message();
        resultado = 1;
    } catch (const std::exception& e) {
        pStError = pStPrefijo + QString::fromUtf8(e.what());
        resultado = 1;
    } catch (...) {
        pStError = pStPrefijo + QStringLiteral("error desconocido");
        resultado = 1;
    }
    DtmGnFupub = nullptr;
    // Null when creating the module itself failed. An error while freeing it leaves the result and
    // the text as they are.
    if (modulo) {
        try {
            modulo->Free();
        } catch (...) {
        }
    }
    return resultado;
}
